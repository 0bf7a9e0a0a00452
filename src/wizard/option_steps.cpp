#include "wizard/option_steps.h"

#include "base/message_box.h"
#include "base/number_input.h"
#include "base/string_lists.h"
#include "pages/backup_password_manager.h"
#include "pages/secret_text.h"
#include "settings/job_configuration.h"
#include "shell/standard_exclusions.h"

namespace wizard {

namespace {

enum : UINT {
  kPasswordRequired = 2230,
  kDateInPast = 2055,
  kArchivingNote = 5073,
  kArchiveHelp = 255,
};

// The number fields check without a unit text and offer only OK.
bool ReadNumber(const MyCString& text, int& value, int maximum) {
  BOOL cancel = FALSE;
  return ValidateIntInput(text, value, 1, maximum, MyCString(), cancel, TRUE) != FALSE;
}

}  // namespace

TargetRecord* FullBackupRule(WizardController& wizard) {
  if (wizard.schedules.IsEmpty())
    wizard.schedules.Add(JobConfig().NewScheduleRecord(TARGET_FULL_BACKUP, wizard.parSet));
  return static_cast<TargetRecord*>(wizard.schedules.GetAt(0));
}

// ---- Exclusions and forced paths

void ExclusionsToEdit(const WizardController& wizard, CStringList& list) {
  CopyStringList(list, wizard.job.ExcludeList);
  if (list.IsEmpty() && !wizard.exclusionsEdited) AddStandardExclusions(list, wizard.job.SourcePath);
  wizard.Destination().ExcludeFrom(list);
  SortStringListNoCase(list, TRUE);
}

void TakeEditedExclusions(WizardController& wizard, const CStringList& list) {
  CopyStringList(wizard.job.ExcludeList, list);
  wizard.exclusionsEdited = true;
}

bool ExclusionNext(WizardController& wizard) {
  wizard.BaseNext();
  wizard.state += wizard.job.ExcludeList.IsEmpty() ? 3 : 1;
  return true;
}

bool ForceNext(WizardController& wizard) {
  wizard.BaseNext();
  ++wizard.state;
  return true;
}

// ---- First copy

bool InitialCopyNext(WizardController& wizard, bool saveExisting) {
  wizard.job.InitialBackup = saveExisting ? 1 : 0;
  return wizard.BaseNext();
}

// ---- ZIP packing and the backup password

bool CompressNext(WizardController& wizard, bool zip) {
  wizard.job.ZipPacking = zip ? 1 : 0;
  wizard.BaseNext();
  if (!zip) ++wizard.state;
  return true;
}

void CompressBack(WizardController& wizard, bool zip) {
  wizard.job.ZipPacking = zip ? 1 : 0;
  wizard.BaseBack();
}

bool PasswordPreselectYes(const WizardController& wizard, bool passwordSet) {
  return wizard.job.ZipPassword && wizard.job.ZipPacking && passwordSet;
}

bool ConfirmPasswordChoice(pages::BackupPasswordManager* passwords, CWnd* parent) {
  // Only whether there is one matters: the wizard keeps no copy of the password.
  if (passwords) {
    MyCString password = passwords->GetPassword(parent, true);
    const bool set = !password.IsEmpty();
    WipeText(password);
    if (set) return true;
  }
  ShowMessageBox(parent, LoadStr(kPasswordRequired), MB_OK | MB_ICONINFORMATION);
  return false;
}

bool PasswordNext(WizardController& wizard, bool protect) {
  wizard.job.ZipPassword = protect ? 1 : 0;
  return wizard.BaseNext();
}

void PasswordBack(WizardController& wizard, bool protect) {
  wizard.job.ZipPassword = protect ? 1 : 0;
  wizard.BaseBack();
}

// ---- Retention mode, time horizon, archived-only rule

void ConfigurationModeChoose(WizardController& wizard, bool byHand) { wizard.job.SimpleMode = byHand ? 0 : 1; }

bool ConfigurationModeNext(WizardController& wizard) {
  wizard.BaseNext();
  if (!wizard.job.SimpleMode) wizard.state += 2;
  return true;
}

bool TimeHorizonNext(WizardController& wizard, const MyCString& text) {
  if (!ReadNumber(text, wizard.job.Keep_Zeithorizont, kTimeHorizonMax)) return false;
  return wizard.BaseNext();
}

void ArchiveChoose(WizardController& wizard, bool onlyArchived) { wizard.job.KeepUnarchived = onlyArchived ? 1 : 0; }

bool ArchiveNext(WizardController& wizard) {
  if (wizard.job.KeepUnarchived && wizard.archivingNotePending) {
    if (ShowMessageBox(wizard.Host().MessageParent(), LoadStr(kArchivingNote), MB_OKCANCEL | MB_ICONINFORMATION,
                       kArchiveHelp) != IDOK)
      return false;
    wizard.archivingNotePending = false;
  }
  wizard.BaseNext();
  wizard.state += 8;
  return true;
}

// ---- Full backups

bool FullBackupsNext(WizardController& wizard, bool yes) {
  FullBackupRule(wizard)->Active = yes ? 1 : 0;
  wizard.BaseNext();
  if (!yes) wizard.state += 4;
  return true;
}

bool CriteriaCountsChanges(WizardController& wizard) { return FullBackupRule(wizard)->DaySelection == 3; }

bool CriteriaNext(WizardController& wizard, bool countChanges) {
  FullBackupRule(wizard)->DaySelection = countChanges ? 3 : 2;
  wizard.BaseNext();
  if (!countChanges) ++wizard.state;
  return true;
}

void CriteriaBack(WizardController& wizard, bool countChanges) {
  FullBackupRule(wizard)->DaySelection = countChanges ? 3 : 2;
  wizard.BaseBack();
}

bool ChangeIntervalNext(WizardController& wizard, const MyCString& text) {
  TargetRecord* rule = FullBackupRule(wizard);
  if (!ReadNumber(text, rule->Separation, kFullBackupIntervalMax)) return false;
  wizard.BaseNext();
  rule->FBCounter = rule->Separation;
  ++wizard.state;
  return true;
}

void IntervalBack(WizardController& wizard, const MyCString& text) {
  // An interval out of range would be saved by a later Finish on another page.
  ParseIntInRange(text, FullBackupRule(wizard)->Separation, 1, kFullBackupIntervalMax);
  wizard.BaseBack();
}

TimeValue CalendarStartDate(WizardController& wizard) {
  const TimeValue now = GetCurrentDateTime();
  const TimeValue next = TimeValue(FullBackupRule(wizard)->NextDate).GetDate();
  return next.GetTime() < now.GetTime() ? now : next;
}

bool CalendarIntervalNext(WizardController& wizard, const MyCString& text, const TimeValue& date) {
  TargetRecord* rule = FullBackupRule(wizard);
  if (!ReadNumber(text, rule->Separation, kFullBackupIntervalMax)) return false;
  const TimeValue today = GetCurrentDateTime().GetDate();
  if (date.GetTime() < today.GetTime()) {
    ShowMessageBox(wizard.Host().MessageParent(), LoadStr(kDateInPast), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  wizard.BaseNext();
  rule->NextDate = DateValue(date);
  return true;
}

bool PostponeNext(WizardController& wizard, bool fullBackupAnyway) {
  wizard.job.FullBackupEvenUnchanged = fullBackupAnyway ? 1 : 0;
  return wizard.BaseNext();
}

}  // namespace wizard
