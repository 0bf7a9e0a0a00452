/*
 * Loads two flags of the job configuration into check boxes and writes them back on OK. A click
 * changes only the box, so leaving by Cancel keeps the configuration as it was; OnOK is the one
 * place that copies the boxes into JobConfig.
 */
#include "pages_ui/modem_dialog.h"

#include <QPlainTextEdit>

#include "settings/job_configuration.h"
#include "toolkit/button_catalogue.h"

namespace pages {

BEGIN_MESSAGE_MAP(ModemDialog, KitDialog)
  ON_BN_CLICKED(kConfigurationBox, OnConfigurationBox)
  ON_BN_CLICKED(kBackupBox, OnBackupBox)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

ModemDialog::ModemDialog(CWnd* parent) : KitDialog(kModemTemplate, parent, 3000) { RegisterButtonClasses(); }

BOOL ModemDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // Boxes and labels are attached first, because the label links and the check marks further down
  // work on these members.
  configuration_.SubclassDlgItem(kConfigurationBox, this);
  backup_.SubclassDlgItem(kBackupBox, this);
  configurationLabel_.SubclassDlgItem(kConfigurationLabel, this);
  backupLabel_.SubclassDlgItem(kBackupLabel, this);
  PlaceControls({kHeading, kConfigurationBox, kConfigurationLabel, kBackupBox, kBackupLabel, kGroup, kNote, kSettingsLabel,
                 kSettingsButton, kHelpButton, IDOK, IDCANCEL});
  SetButtonCaptions({IDOK, IDCANCEL, kHelpButton, kSettingsButton}, IDOK);
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  SetTexts({{kHeading, 2887}, {kConfigurationLabel, 2888}, {kBackupLabel, 2889}, {kGroup, 2890}, {kNote, 2891},
            {kSettingsLabel, 2892}});
  // The two-line label reads as a label: no frame, no scroll bar, shown from its start.
  if (auto* text = qobject_cast<QPlainTextEdit*>(configurationLabel_.GetWidget())) {
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->viewport()->setAutoFillBackground(false);
    text->setContentsMargins(0, 0, 0, 0);
    text->document()->setDocumentMargin(0);
  }
  configurationLabel_.SetSel(0, 0);
  // Each label is a control of its own beside its box, and this link tells it which box it belongs
  // to.
  configurationLabel_.SetCheckBox(&configuration_);
  backupLabel_.SetCheckBox(&backup_);
  const JobConfiguration& config = JobConfig();
  // The option is named by its bit number, not by a mask: 18 stands for 1 << 18 = 0x40000 and 19
  // for 0x80000.
  configuration_.SetStyle(config.GetGenFlagOption(kHangUpAfterConfigurationBit), 0);
  backup_.SetStyle(config.GetGenFlagOption(kHangUpAfterBackupBit), 0);
  // No telephony panel to open here.
  if (auto* settings = dynamic_cast<CImageButton*>(GetDlgItem(kSettingsButton))) settings->EnableWindow(FALSE);
  return TRUE;
}

void ModemDialog::OnOK() {
  JobConfiguration& config = JobConfig();
  config.SetGenFlagOption(kHangUpAfterConfigurationBit, configuration_.checked);
  config.SetGenFlagOption(kHangUpAfterBackupBit, backup_.checked);
  // Written after both options are set, so that one write carries both.
  config.WriteGenFlags(TRUE);
  EndDialog(IDOK);
}

}  // namespace pages
