#pragma once
// Data Base Repair options (template 5003): add the missing entries and keep the database, or
// reconstruct it without the old entries. The caller sets the caption and texts, runs it
// modally and reads `choice` after IDOK.
#include <array>

#include "base/mycstring.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

class RepairOptionsDialog : public CMyDialog {
 public:
  enum : int {
    kTemplate = 5003, kQuestion = 1076, kPicture = 1164, kAddLabel = 1060, kReconstructLabel = 1061,
    kAddMissing = 4943, kReconstruct = 4944, kHelpButton = 57670, kPictureBitmap = 216,
  };
  enum : int { kAddMissingChoice = 0, kReconstructChoice = 1 };

  explicit RepairOptionsDialog(CWnd* parent);
  ~RepairOptionsDialog() override;

  MyCString caption;  // empty: the product name
  MyCString question;
  std::array<MyCString, 2> options;
  int choice = kAddMissingChoice;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  CRadioButton& Radio(int i) { return radios_[static_cast<size_t>(i)]; }
  // The dialog open now (null when none).
  static RepairOptionsDialog* Shown();

 protected:
  void OnChoice(UINT id);
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void Choose(int i);

  CLabelEdit question_;
  std::array<CCheckLabel, 2> labels_;
  std::array<CRadioButton, 2> radios_;
  CRadioGroup group_;
  CStatic picture_;
  CBitmap pictureBitmap_;
};
