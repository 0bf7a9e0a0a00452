#pragma once
// The button classes of the program. Each fixes its pictures (plain, hover, pressed, disabled;
// some an alternate set used while `alternate` is set) and most a caption row, whose SetText()
// gives the window text and the hot key. A dialog holds one member per button, binds it to its
// template control, calls SetText() and SetHelp.
#include <string>
#include <vector>

#include "toolkit/image_button.h"

// One class's pictures; 0 = none. Without a disabled picture neither focus nor disabled is
// passed. The alternate set keeps the normal disabled picture unless altDisabled is given.
struct ButtonPictures {
  const char* name;
  int captionRow;  // 0: the text comes from the template or the creating code
  UINT plain, hover, pressed, disabled;
  UINT altPlain = 0, altHover = 0, altPressed = 0, altDisabled = 0;
};

class CatalogueButton : public CImageButton {
 public:
  explicit CatalogueButton(const ButtonPictures& pictures) : pictures_(pictures) {}
  void LoadBitmaps(BOOL hover) override;
  using CImageButton::SetText;
  // The class's own caption row.
  void SetText() { CImageButton::SetText(pictures_.captionRow); }
  const ButtonPictures& Pictures() const { return pictures_; }

 private:
  const ButtonPictures& pictures_;
};

// Every class of the catalogue: its pictures and a maker (for templates and the tests).
struct CatalogueEntry {
  const ButtonPictures* pictures;
  CImageButton* (*make)();
};
const std::vector<CatalogueEntry>& ButtonCatalogue();
// Lets dialog templates name the classes (class:OKButton); idempotent.
void RegisterButtonClasses();

// What a group button asks of the window that holds the group-button column.
class GroupColumnOwner {
 public:
  virtual ~GroupColumnOwner() = default;
  // TRUE while the user drags the mouse along the group-button column.
  virtual BOOL DraggingGroups() const = 0;
  // Shows the group's page (nothing when it is shown already). May destroy the calling button.
  virtual void SwitchToGroup(int group) = 0;
};

// The buttons of the group column: while the owner reports a drag along the column, the mouse
// moving over one switches the owner to its group; otherwise the picture button's handling.
class GroupButton : public CatalogueButton {
 public:
  GroupButton(const ButtonPictures& pictures, int groupOfClass)
      : CatalogueButton(pictures), groupOfClass_(groupOfClass) {}
  GroupColumnOwner* owner = nullptr;  // none until the owner creates the button
  int group = -1;                     // -1 until created, then 0..4
  // Binds the button to its owner and takes the class's group number.
  void SetOwner(GroupColumnOwner* columnOwner) {
    owner = columnOwner;
    group = groupOfClass_;
  }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int groupOfClass_;
};

#define TALVO_BUTTON_CLASS(Name)                          \
  extern const ButtonPictures k##Name##Pictures;          \
  class Name : public CatalogueButton {                   \
   public:                                                \
    Name() : CatalogueButton(k##Name##Pictures) {}        \
  };
#define TALVO_GROUP_BUTTON_CLASS(Name, group)             \
  extern const ButtonPictures k##Name##Pictures;          \
  class Name : public GroupButton {                       \
   public:                                                \
    Name() : GroupButton(k##Name##Pictures, group) {}     \
  };
#include "toolkit/button_classes.inc"
#undef TALVO_BUTTON_CLASS
#undef TALVO_GROUP_BUTTON_CLASS

// Yes and No: while alternate is set and the mouse is away, the plain picture is also the focus
// picture (the same as everywhere else: kept for the table's sake).

// The job-order button shows 389 in every look while latched.
class JobOrderButton : public CatalogueButton {
 public:
  JobOrderButton();
  int latched = 0;
  void SetText(int n) override;
  void LoadBitmaps(BOOL hover) override;
};

// The link button of the notice box: its pictures follow its mode (1 or 2).
class NoticeModeButton : public CImageButton {
 public:
  int mode = 2;
  void LoadBitmaps(BOOL hover) override;
};
