#pragma once
// What the wizard's middle pages do with the job: the exclusions and forced paths, the first
// copy, ZIP packing and the backup password, whether the system sets the retention or the
// user does, the time horizon and the archived-only rule, and the full backups. Each Next
// stores the page's choice and moves on, skipping the pages the choice makes needless; a refusal
// has shown its message and leaves the page (and the record's old value) in place.
#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"
#include "wizard/wizard_controller.h"

class TargetRecord;

namespace pages {
class BackupPasswordManager;
}

namespace wizard {

enum : int {
  kExclusionStep = 6,
  kForceStep = 8,
  kInitialCopyStep = 10,
  kCompressStep = 11,
  kPasswordStep = 12,
  kConfigurationModeStep = 13,
  kTimeHorizonStep = 14,
  kArchiveStep = 15,
  kFullBackupsStep = 16,
  kFullBackupCriteriaStep = 17,
  kChangeIntervalStep = 18,
  kCalendarIntervalStep = 19,
  kPostponeStep = 20,
  kFullBackupIntervalMax = 200,
  kTimeHorizonMax = 999,
};

// ---- Exclusions (state 6; the editor opens with NewJob::ExclusionsToEdit) and forced paths (state 8)
// To the force page when the job excludes something, else straight to the first copy page.
bool ExclusionNext(WizardController& wizard);
bool ForceNext(WizardController& wizard);

// ---- First copy (state 10)
bool InitialCopyNext(WizardController& wizard, bool saveExisting);

// ---- ZIP packing (state 11) and the backup password (state 12)
bool CompressNext(WizardController& wizard, bool zip);
void CompressBack(WizardController& wizard, bool zip);
// Yes is shown only for a ZIP job that had protection and while a backup password is set.
bool PasswordPreselectYes(const WizardController& wizard, bool passwordSet);
// The user chose Yes: the backup password, asked for when none is set. FALSE (after message
// 2230) when there is still none; the page then shows No.
bool ConfirmPasswordChoice(pages::BackupPasswordManager* passwords, CWnd* parent);
bool PasswordNext(WizardController& wizard, bool protect);
void PasswordBack(WizardController& wizard, bool protect);

// ---- Retention mode (state 13), time horizon (14), archived-only rule (15)
// Stored at the click: by hand means the user sets full backups and deletion.
void ConfigurationModeChoose(WizardController& wizard, bool byHand);
bool ConfigurationModeNext(WizardController& wizard);
// The horizon in days, 1..999; refused with the number messages.
bool TimeHorizonNext(WizardController& wizard, const MyCString& text);
void ArchiveChoose(WizardController& wizard, bool onlyArchived);
// With the archived-only rule the note about external archiving comes once per wizard run;
// Cancel on it keeps the page. Goes on with the additional input page.
bool ArchiveNext(WizardController& wizard);

// ---- Full backups (states 16 to 20)
bool FullBackupsNext(WizardController& wizard, bool yes);
// The criteria page shows "days with changes" only for selection 3.
bool CriteriaCountsChanges(WizardController& wizard);
bool CriteriaNext(WizardController& wizard, bool countChanges);
void CriteriaBack(WizardController& wizard, bool countChanges);
// The interval in days with file changes, 1..200; the counter starts at it.
bool ChangeIntervalNext(WizardController& wizard, const MyCString& text);
// Back keeps a typed interval only when it lies in 1..200.
void IntervalBack(WizardController& wizard, const MyCString& text);
// The date the calendar page shows: the rule's next date, or now when that has passed.
TimeValue CalendarStartDate(WizardController& wizard);
// The interval in calendar days and the first full backup's date, not before today (2055;
// the interval is kept then).
bool CalendarIntervalNext(WizardController& wizard, const MyCString& text, const TimeValue& date);
bool PostponeNext(WizardController& wizard, bool fullBackupAnyway);

}  // namespace wizard
