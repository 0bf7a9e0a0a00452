#pragma once
// Check boxes and radio buttons drawn entirely with pictures, on the picture button base.
// Neither changes its state when clicked: the click reaches the dialog as BN_CLICKED and the
// dialog calls CCheckButton::Toggle or CRadioGroup::Select. The picture sets by style:
//   check box 0: 313..320, 1: 321..328, 2: 3997..4004 (20x20), 3: 6199..6206 (13x13),
//   4: 6209..6216 (13x14 / 13x13); radio 0: 100..103, 200, 201, 311, 312 (26x15),
//   radio 1: 3990..3996 (26x16). A check style outside 0..4 loads nothing; a radio style
//   other than 0 uses set 1.
#include <vector>

#include "toolkit/image_button.h"

class CRadioGroup;

// The picture ids of one look: plain, hover, pressed, disabled.
struct CheckPictures {
  UINT plain, hover, pressed, disabled;
};
// The check box's set for a style and state; FALSE for a style without pictures.
BOOL CheckBoxPictures(int style, BOOL checked, CheckPictures* out);
CheckPictures RadioPictures(int style, BOOL checked);

class CCheckButton : public CImageButton {
 public:
  int style = 0;
  BOOL checked = FALSE;

  void SetStyle(BOOL check, int newStyle);
  void SetCheck(BOOL check);
  void Toggle();
  void LoadBitmaps(BOOL hover) override;
  BOOL EnableWindow(BOOL enable = TRUE) { return CImageButton::EnableWindow(enable); }
  // Return on a box confirms the dialog, as on any box.
  bool TakesReturn() const override { return false; }
};

class CRadioButton : public CImageButton {
 public:
  int style = 0;
  CRadioGroup* group = nullptr;
  BOOL checked = FALSE;

  void SetGroup(CRadioGroup* radioGroup, int newStyle, BOOL check);
  void SetChecked(BOOL force);
  void SetUnchecked(BOOL force);
  void LoadBitmaps(BOOL hover) override;
  void SetPressed(BOOL pressed) override;
  BOOL EnableWindow(BOOL enable = TRUE) { return CImageButton::EnableWindow(enable); }
  bool TakesReturn() const override { return false; }
};

// Checks one of its buttons and unchecks the others; holds any number of buttons.
class CRadioGroup : public CObject {
 public:
  CWnd* ownerWindow = nullptr;
  UINT notifyMessage = 0;

  void Add(CRadioButton* button);
  // Checks `button` (also one from outside the group), unchecks every other button of the
  // group, then sends the owner the notify message (0, 0); answers its result or 0.
  LRESULT Select(CRadioButton* button);
  int Count() const { return static_cast<int>(buttons_.size()); }
  CRadioButton* Button(int i) const { return buttons_[static_cast<size_t>(i)]; }

 private:
  std::vector<CRadioButton*> buttons_;
};
