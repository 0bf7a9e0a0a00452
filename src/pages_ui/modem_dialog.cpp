#include "pages_ui/modem_dialog.h"

#include <QPlainTextEdit>

#include <initializer_list>

#include "settings/job_configuration.h"
#include "toolkit/button_catalogue.h"

namespace pages {

BEGIN_MESSAGE_MAP(ModemDialog, CMyDialog)
  ON_BN_CLICKED(kConfigurationBox, OnConfigurationBox)
  ON_BN_CLICKED(kBackupBox, OnBackupBox)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

ModemDialog::ModemDialog(CWnd* parent) : CMyDialog(kModemTemplate, parent, 3000) { RegisterButtonClasses(); }

BOOL ModemDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  configuration_.SubclassDlgItem(kConfigurationBox, this);
  backup_.SubclassDlgItem(kBackupBox, this);
  configurationLabel_.SubclassDlgItem(kConfigurationLabel, this);
  backupLabel_.SubclassDlgItem(kBackupLabel, this);
  for (int id : std::initializer_list<int>{kHeading, kConfigurationBox, kConfigurationLabel, kBackupBox, kBackupLabel, kGroup, kNote,
                 kSettingsLabel, kSettingsButton, kHelpButton, IDOK, IDCANCEL})
    PlaceControl(id, GetDlgItem(id));
  for (int id : std::initializer_list<int>{IDOK, IDCANCEL, kHelpButton, kSettingsButton})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  if (auto* ok = dynamic_cast<CImageButton*>(GetDlgItem(IDOK))) {
    ok->alternate = TRUE;
    ok->Refresh(FALSE, TRUE, FALSE);
  }
  GetDlgItem(kHeading)->SetWindowText(LoadStr(2887));
  GetDlgItem(kConfigurationLabel)->SetWindowText(LoadStr(2888));
  GetDlgItem(kBackupLabel)->SetWindowText(LoadStr(2889));
  GetDlgItem(kGroup)->SetWindowText(LoadStr(2890));
  GetDlgItem(kNote)->SetWindowText(LoadStr(2891));
  GetDlgItem(kSettingsLabel)->SetWindowText(LoadStr(2892));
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
  backupLabel_.SetSel(0, 0);
  configurationLabel_.SetCheckBox(&configuration_);
  backupLabel_.SetCheckBox(&backup_);
  const JobConfiguration& config = JobConfig();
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
  config.WriteGenFlags(TRUE);
  EndDialog(IDOK);
}

}  // namespace pages
