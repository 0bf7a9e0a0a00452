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

#define TALVO_BUTTON_CLASS(Name)                          \
  extern const ButtonPictures k##Name##Pictures;          \
  class Name : public CatalogueButton {                   \
   public:                                                \
    Name() : CatalogueButton(k##Name##Pictures) {}        \
  };
#include "toolkit/button_classes.inc"
#undef TALVO_BUTTON_CLASS

// Yes and No: while alternate is set and the mouse is away, the plain picture is also the focus
// picture (the same as everywhere else: kept for the table's sake).

// The job-order button shows 389 in every look while latched.
class JobOrderButton : public CatalogueButton {
 public:
  JobOrderButton();
  int latched = 0;
  void SetText(int n);
  void LoadBitmaps(BOOL hover) override;
};

// The link button of the notice box: its pictures follow its mode (1 or 2).
class NoticeModeButton : public CImageButton {
 public:
  int mode = 2;
  void LoadBitmaps(BOOL hover) override;
};
