#pragma once
// Select Configuration (template 237): seven choices that lead quickly to a group of settings.
// Three lead to a page (the parameter wizard, the run settings, the program settings); four lead
// into the settings of one backup job and first ask which job (Path Selection). The dialog only
// collects the choice; the start page acts on it after OK.
#include <array>

#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

class CKonfigurationsAuswahl : public CMyDialog {
 public:
  enum : int {
    kTemplate = 237,
    kWizardChoice = 2341,
    kRunSettingsChoice = 1011,
    kProgramSettingsChoice = 1017,
    kExclusionsChoice = 1012,
    kJobOptionsChoice = 1013,
    kFullBackupChoice = 1014,
    kDeletionChoice = 1015,
    kHeadingId = 1060,
    kSubHeadingId = 1062,
    kHelpButtonId = 57670,
    kPathSelectionHelp = 469,
  };
  // The radio buttons in order, their labels and the labels' texts.
  static constexpr std::array<int, 7> kChoices{2341, 1011, 1017, 1012, 1013, 1014, 1015};
  static constexpr std::array<int, 7> kLabels{1061, 1069, 1158, 1063, 1064, 1065, 1128};
  static constexpr std::array<int, 7> kTexts{2167, 2539, 2540, 2169, 2170, 2171, 2172};

  explicit CKonfigurationsAuswahl(CWnd* parent);
  ~CKonfigurationsAuswahl() override;

  int chosenJob = -1;  // the job picked in Path Selection (an index of the job list)

  BOOL OnInitDialog() override;
  void OnOK() override;
  // The id of the checked radio button, 0 when none is.
  int CheckedRadio() const;
  // The job page a job choice opens (12-15), 0 for the other choices.
  static int JobPageOf(int choice);
  CRadioButton& Choice(int i) { return radios_[static_cast<size_t>(i)]; }
  // Runs the Path Selection dialog; replaceable by tests (IDOK or IDCANCEL).
  static std::function<INT_PTR(CKonfigurationsAuswahl& owner)>& PathSelectionRunner();

 protected:
  void OnChoice(UINT id);
  void OnPaint();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  std::array<CRadioButton, 7> radios_;
  std::array<CCheckLabel, 7> labels_;
  CLabelEdit heading_, subHeading_;
  HelpButton help_;
  OKButton ok_;
  AbbrechenButton cancel_;
  CRadioGroup group_;
};
