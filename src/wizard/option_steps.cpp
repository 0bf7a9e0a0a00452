/*
 * Puts the answers of the option pages into the job and passes over pages that an answer makes
 * pointless. A Next function stores its answer, calls BaseNext and then, where needed, Skip; one
 * that returns false early leaves the wizard on its page. The full-backup pages all work on the
 * job's first rule, which FullBackupRule creates when there is none, so even answering no leaves
 * an inactive rule in the job.
 */
#include "wizard/option_steps.h"

#include "base/message_box.h"
#include "base/number_input.h"
#include "pages/backup_password_manager.h"
#include "pages/secret_text.h"
#include "settings/job_configuration.h"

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

// ---- Exclusions and forced paths

bool ExclusionNext(WizardController& wizard) {
  wizard.BaseNext();
  // An empty exclusion list passes over two more pages than a filled one.
  wizard.Skip(wizard.Job().record.ExcludeList.IsEmpty() ? 3 : 1);
  return true;
}

bool ForceNext(WizardController& wizard) {
  wizard.BaseNext();
  wizard.Skip(1);
  return true;
}

// ---- First copy

bool InitialCopyNext(WizardController& wizard, bool saveExisting) {
  wizard.Job().record.InitialBackup = saveExisting ? 1 : 0;
  return wizard.BaseNext();
}

// ---- ZIP packing and the backup password

bool CompressNext(WizardController& wizard, bool zip) {
  wizard.Job().record.ZipPacking = zip ? 1 : 0;
  wizard.BaseNext();
  // Without ZIP packing the password page is left out. ZipPassword keeps its earlier value here,
  // and NewJob::Complete clears it before the job is stored.
  if (!zip) wizard.Skip(1);
  return true;
}

void CompressBack(WizardController& wizard, bool zip) {
  wizard.Job().record.ZipPacking = zip ? 1 : 0;
  wizard.BaseBack();
}

bool PasswordPreselectYes(const WizardController& wizard, bool passwordSet) {
  // ZipPassword alone is not enough: it can still be set from an earlier answer after ZIP packing
  // was switched off.
  return wizard.Job().record.ZipPassword && wizard.Job().record.ZipPacking && passwordSet;
}

bool ConfirmPasswordChoice(pages::BackupPasswordManager* passwords, CWnd* parent) {
  // Only whether there is one matters: the wizard keeps no copy of the password.
  if (passwords) {
    MyCString password = passwords->GetPassword(parent, true);
    const bool set = !password.IsEmpty();
    // Wiped on both outcomes, and only after the empty test, which needs the text.
    WipeText(password);
    if (set) return true;
  }
  // Reached without a password manager as well as with an empty password.
  ShowMessageBox(parent, LoadStr(kPasswordRequired), MB_OK | MB_ICONINFORMATION);
  return false;
}

bool PasswordNext(WizardController& wizard, bool protect) {
  wizard.Job().record.ZipPassword = protect ? 1 : 0;
  return wizard.BaseNext();
}

void PasswordBack(WizardController& wizard, bool protect) {
  wizard.Job().record.ZipPassword = protect ? 1 : 0;
  wizard.BaseBack();
}

// ---- Retention mode, time horizon, archived-only rule

void ConfigurationModeChoose(WizardController& wizard, bool byHand) { wizard.Job().record.SimpleMode = byHand ? 0 : 1; }

bool ConfigurationModeNext(WizardController& wizard) {
  wizard.BaseNext();
  // Relies on ConfigurationModeChoose having stored the choice already, since the page's answer is
  // not passed in.
  if (!wizard.Job().record.SimpleMode) wizard.Skip(2);
  return true;
}

bool TimeHorizonNext(WizardController& wizard, const MyCString& text) {
  // The job's own field is the target, so an accepted number needs no separate store.
  if (!ReadNumber(text, wizard.Job().record.Keep_Zeithorizont, kTimeHorizonMax)) return false;
  return wizard.BaseNext();
}

void ArchiveChoose(WizardController& wizard, bool onlyArchived) { wizard.Job().record.KeepUnarchived = onlyArchived ? 1 : 0; }

bool ArchiveNext(WizardController& wizard) {
  if (wizard.Job().record.KeepUnarchived && wizard.Job().archivingNotePending) {
    if (ShowMessageBox(wizard.Host().MessageParent(), LoadStr(kArchivingNote), MB_OKCANCEL | MB_ICONINFORMATION,
                       kArchiveHelp) != IDOK)
      return false;
    // Set only after OK, so a cancelled note comes up again at the next try. StartNext leaves the
    // flag alone, so further jobs of the run do not repeat an accepted note.
    wizard.Job().archivingNotePending = false;
  }
  wizard.BaseNext();
  wizard.Skip(8);
  return true;
}

// ---- Full backups

bool FullBackupsNext(WizardController& wizard, bool yes) {
  wizard.Job().FullBackupRule()->Active = yes ? 1 : 0;
  wizard.BaseNext();
  // Passes over the four pages that describe a full backup: criterion, change interval, calendar
  // interval and the choice for unchanged data.
  if (!yes) wizard.Skip(4);
  return true;
}

// DaySelection 3 counts changes and 2 goes by the calendar; any value other than 3 is shown as
// calendar.
bool CriteriaCountsChanges(WizardController& wizard) { return wizard.Job().FullBackupRule()->DaySelection == 3; }

bool CriteriaNext(WizardController& wizard, bool countChanges) {
  wizard.Job().FullBackupRule()->DaySelection = countChanges ? 3 : 2;
  wizard.BaseNext();
  if (!countChanges) wizard.Skip(1);
  return true;
}

void CriteriaBack(WizardController& wizard, bool countChanges) {
  wizard.Job().FullBackupRule()->DaySelection = countChanges ? 3 : 2;
  wizard.BaseBack();
}

bool ChangeIntervalNext(WizardController& wizard, const MyCString& text) {
  TargetRecord* rule = wizard.Job().FullBackupRule();
  if (!ReadNumber(text, rule->Separation, kFullBackupIntervalMax)) return false;
  wizard.BaseNext();
  // The counter starts at the full interval: the text 10 sets both Separation and FBCounter to 10.
  rule->FBCounter = rule->Separation;
  // Passes over the calendar page, the other branch of the criterion.
  wizard.Skip(1);
  return true;
}

void IntervalBack(WizardController& wizard, const MyCString& text) {
  // An interval out of range would be saved by a later Finish on another page.
  ParseIntInRange(text, wizard.Job().FullBackupRule()->Separation, 1, kFullBackupIntervalMax);
  wizard.BaseBack();
}

TimeValue CalendarStartDate(WizardController& wizard) {
  const TimeValue now = GetCurrentDateTime();
  const TimeValue next = TimeValue(wizard.Job().FullBackupRule()->NextDate).GetDate();
  // The stored date counts from midnight, so a next date of today is usually earlier than now, and
  // now is returned, which is the same day.
  return next.GetTime() < now.GetTime() ? now : next;
}

bool CalendarIntervalNext(WizardController& wizard, const MyCString& text, const TimeValue& date) {
  TargetRecord* rule = wizard.Job().FullBackupRule();
  // The interval is stored before the date is checked, so a refused date leaves the new interval
  // in the job but the old NextDate.
  if (!ReadNumber(text, rule->Separation, kFullBackupIntervalMax)) return false;
  // Cut to midnight so that today itself is accepted; compared with the current time, a date of
  // today at 00:00 would count as past.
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
  wizard.Job().record.FullBackupEvenUnchanged = fullBackupAnyway ? 1 : 0;
  return wizard.BaseNext();
}

}  // namespace wizard
