/*
 * Takes the answers of the deletion pages into the job record and picks the step that follows. A
 * table of member pointers and ranges serves both directions: CriteriaOf fills the fields from the
 * job and StoreCriteria writes them back, so a row's index is also its field's index. Boxes are
 * stored before numbers are checked, so a refused page has already changed the job. On the
 * criteria pages the step moves only once the checks have passed.
 */
#include "wizard/deletion_steps.h"

#include "base/message_box.h"
#include "base/number_input.h"
#include "pages/deletion_rules.h"
#include "settings/job_configuration.h"

namespace wizard {

namespace {

enum : UINT {
  kNoFullBackupsQuestion = 2056,
  kProtectionNotice = 2057,
};

int Shown(WizardController& wizard, const MyCString& text, UINT type) {
  return ShowMessageBox(wizard.Host().MessageParent(), text, type);
}

}  // namespace

const std::array<CriterionNumber, 3>& DeleteCriteria() {
  static const std::array<CriterionNumber, 3> numbers{{
      {&SourcePathRecord::DeleteOverCount, &SourcePathRecord::Del_AfterBackups, 1, 999, 2567},
      {&SourcePathRecord::DeleteOverAge, &SourcePathRecord::Del_AfterDays, 1, 999, 2568},
      {&SourcePathRecord::DeleteOverSpace, &SourcePathRecord::Del_AfterMemory, 1, 999999, 2569},
  }};
  return numbers;
}

// The third row must stay the full-backup criterion, because KeepCriteriaNext hands
// fields[2].checked to ConfirmFullBackupRule.
const std::array<CriterionNumber, 3>& KeepCriteria() {
  static const std::array<CriterionNumber, 3> numbers{{
      {&SourcePathRecord::KeepMinCount, &SourcePathRecord::Keep_Backups, 1, 999, 2570},
      {&SourcePathRecord::KeepMinAge, &SourcePathRecord::Keep_Days, 1, 999, 0},
      {&SourcePathRecord::KeepMinFullBackups, &SourcePathRecord::Keep_FullBackups, 1, 99, 0},
  }};
  return numbers;
}

CriteriaFields CriteriaOf(const SourcePathRecord& job, const std::array<CriterionNumber, 3>& numbers) {
  CriteriaFields fields;
  for (size_t i = 0; i < numbers.size(); ++i) {
    fields[i].checked = job.*numbers[i].flag != 0;
    // The number is shown even when its box is off, so ticking the box starts from the stored
    // value.
    fields[i].text.Format("%d", job.*numbers[i].value);
  }
  return fields;
}

bool AutoDeletionNext(WizardController& wizard, bool automatic) {
  wizard.Job().record.DeleteEnabled = automatic ? 1 : 0;
  wizard.BaseNext();
  // Passes over the two criteria pages, states 22 and 23, which matter only with automatic
  // deletion.
  if (!automatic) wizard.Skip(2);
  return true;
}

bool StoreCriteria(WizardController& wizard, const std::array<CriterionNumber, 3>& numbers, CriteriaFields& fields,
                   bool check, int* refused) {
  SourcePathRecord& job = wizard.Job().record;
  for (size_t i = 0; i < numbers.size(); ++i) job.*numbers[i].flag = fields[i].checked ? 1 : 0;
  // Without the check the typed numbers are dropped: the job keeps its old ones and only the boxes
  // are new.
  if (!check) return true;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const CriterionNumber& n = numbers[i];
    MyCString stored;
    stored.Format("%d", job.*n.value);
    // Parsing works on a local copy, so the job's number changes only after the text was accepted.
    int value = job.*n.value;
    if (!fields[i].checked) {
      // An unchecked criterion never stops the user.
      if (ParseIntInRange(fields[i].text, value, n.minimum, n.maximum)) job.*n.value = value;
      else fields[i].text = stored;
      continue;
    }
    BOOL cancel = TRUE;
    if (ValidateIntInput(fields[i].text, value, n.minimum, n.maximum, n.label ? LoadStr(n.label) : MyCString(), cancel,
                         TRUE)) {
      job.*n.value = value;
      continue;
    }
    if (cancel) fields[i].text = stored;
    if (refused) *refused = static_cast<int>(i);
    // Rows before the refused one keep their new numbers. With all delete boxes on and the texts
    // 5, 0, 10, the 5 is stored, 0 is below the minimum 1, `refused` becomes 1 and the 10 is not
    // looked at.
    return false;
  }
  return true;
}

bool DeleteCriteriaNext(WizardController& wizard, CriteriaFields& fields, int* refused) {
  if (!StoreCriteria(wizard, DeleteCriteria(), fields, true, refused)) return false;
  wizard.BaseNext();
  // With no reason to delete, the page of rules that keep backups has nothing to restrict.
  if (!fields[0].checked && !fields[1].checked && !fields[2].checked) wizard.Skip(1);
  return true;
}

void DeleteCriteriaBack(WizardController& wizard, CriteriaFields& fields) {
  StoreCriteria(wizard, DeleteCriteria(), fields, false, nullptr);
  wizard.BaseBack();
}

bool ConfirmFullBackupRule(WizardController& wizard, bool keepUntilFullBackup) {
  if (!keepUntilFullBackup) return true;
  // IsEmpty comes first because FullBackupRule adds a rule to an empty list, and merely asking
  // must not change the job.
  const auto* first = wizard.Job().Rules().IsEmpty() ? nullptr : wizard.Job().FullBackupRule();
  if (first && first->Active) return true;
  return Shown(wizard, LoadStr(kNoFullBackupsQuestion), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool KeepCriteriaNext(WizardController& wizard, CriteriaFields& fields, bool keepUnarchived, int* refused) {
  wizard.Job().record.KeepUnarchived = keepUnarchived ? 1 : 0;
  if (!StoreCriteria(wizard, KeepCriteria(), fields, true, refused)) return false;
  if (!ConfirmFullBackupRule(wizard, fields[2].checked)) return false;
  if (pages::OfferDeleteProtection(wizard.Host().MessageParent(), wizard.Job().record, FALSE)) {
    wizard.Job().record.KeepRecoveryPeriod = 1;
    // The horizon is only raised to the minimum; a longer one stays. The notice is formatted
    // afterwards, so it names the value now in force.
    if (wizard.Job().record.Keep_Zeithorizont < pages::kProtectionMinimumDays)
      wizard.Job().record.Keep_Zeithorizont = pages::kProtectionMinimumDays;
    MyCString text;
    text.Format(LoadStr(kProtectionNotice), wizard.Job().record.Keep_Zeithorizont);
    Shown(wizard, text, MB_OK);
  }
  wizard.BaseNext();
  return true;
}

bool KeepCriteriaBack(WizardController& wizard, CriteriaFields& fields, bool keepUnarchived, int* refused) {
  wizard.Job().record.KeepUnarchived = keepUnarchived ? 1 : 0;
  // Unlike DeleteCriteriaBack this checks the numbers, so an invalid one holds the user on the
  // page even on the way back.
  if (!StoreCriteria(wizard, KeepCriteria(), fields, true, refused)) return false;
  wizard.BaseBack();
  return true;
}

bool AdditionalInputFinishEnabled(bool another) {
  return !another && JobConfig().GetGenFlagOption(kStartTimesConfiguredOption);
}

bool AdditionalInputNext(WizardController& wizard, bool another) {
  wizard.BaseNext();
  wizard.Job().anotherJob = another;
  if (another) {
    if (!wizard.CreateJob()) {
      // BaseNext has already moved the wizard on, so a failed CreateJob has to take that step
      // back.
      wizard.GoBack(-1);
      return false;
    }
    wizard.GoTo(1);
    return true;
  }
  // A portable system has no start settings of its own: its runs are started by hand.
  if (JobConfig().GetGenFlagOption(kStartTimesConfiguredOption) || wizard.Host().Portable())
    wizard.GoTo(kImmediateStartStep);
  return true;
}

void AdditionalInputBack(WizardController& wizard, bool another) {
  wizard.Job().anotherJob = another;
  wizard.BaseBack();
}

}  // namespace wizard
