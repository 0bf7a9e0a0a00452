#pragma once
// What the wizard's deletion pages and its "another job?" page do with the job: automatic
// deletion on or off, the three reasons to delete and the four rules that keep backups anyway
// (each number checked only while its box is on), the delete protection offer, and the choice
// between a further job, the start-time pages and the last page.
#include <array>

#include "base/mycstring.h"
#include "wizard/wizard_controller.h"

namespace wizard {

// A criterion's box and the text of its number field.
struct CriterionField {
  bool checked = false;
  MyCString text;
};
using CriteriaFields = std::array<CriterionField, 3>;

// The numbers of the two criteria pages in the order they are checked.
struct CriterionNumber {
  int SourcePathRecord::*flag;
  int SourcePathRecord::*value;
  int minimum, maximum;
  UINT label;  // names the field in the refusal, 0: none
};
const std::array<CriterionNumber, 3>& DeleteCriteria();
const std::array<CriterionNumber, 3>& KeepCriteria();

// The page's fields from the job.
CriteriaFields CriteriaOf(const SourcePathRecord& job, const std::array<CriterionNumber, 3>& numbers);

// ---- Automatic deletion (state 21)
bool AutoDeletionNext(WizardController& wizard, bool automatic);

// ---- The criteria pages (states 22, 23). The boxes go into the job. With `check` every checked
// number must be valid: the first bad one shows its message and its index goes to `refused`
// (its text back to the stored value when the user chose Cancel). An unchecked field takes a
// valid number quietly and gets the stored value back otherwise.
bool StoreCriteria(WizardController& wizard, const std::array<CriterionNumber, 3>& numbers, CriteriaFields& fields,
                   bool check, int* refused);
bool DeleteCriteriaNext(WizardController& wizard, CriteriaFields& fields, int* refused);
void DeleteCriteriaBack(WizardController& wizard, CriteriaFields& fields);
// 2056 when the backups are kept up to a full backup that is never made; TRUE to go on.
bool ConfirmFullBackupRule(WizardController& wizard, bool keepUntilFullBackup);
bool KeepCriteriaNext(WizardController& wizard, CriteriaFields& fields, bool keepUnarchived, int* refused);
bool KeepCriteriaBack(WizardController& wizard, CriteriaFields& fields, bool keepUnarchived, int* refused);

// ---- Another job? (state 24)
bool AdditionalInputFinishEnabled(bool another);
bool AdditionalInputNext(WizardController& wizard, bool another);
void AdditionalInputBack(WizardController& wizard, bool another);

}  // namespace wizard
