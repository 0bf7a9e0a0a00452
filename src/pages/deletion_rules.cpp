/*
 * Holds the rules behind the deletion pages: a constant table that ties record values to their
 * edits, ranges and texts, the question that offers the delete protection, and the copy of the
 * rules to another job. The question only reads the job and returns the answer, so switching the
 * protection on stays with the caller.
 */
#include "pages/deletion_rules.h"

#include "base/message_box.h"
#include "interop/window_messages.h"

namespace pages {

// The member pointers let one loop check a record: job.*(numbers[0].value) reads Del_AfterBackups,
// to be held against 1 to 999. The table is built at the first call and shared afterwards.
const std::array<DeletionNumber, 10>& DeletionNumbers() {
  static const std::array<DeletionNumber, 10> numbers{{
      {&SourcePathRecord::Del_AfterBackups, 1035, 1, 999, 2545},
      {&SourcePathRecord::Del_AfterDays, 1037, 1, 999, 2546},
      {&SourcePathRecord::Del_AfterMemory, 1039, 1, 999999, 2547},
      {&SourcePathRecord::Del_RestMemory, kFreeSpaceEdit, 1, 9999999, 5031},
      {&SourcePathRecord::Keep_Backups, 1043, 1, 999, 2548},
      {&SourcePathRecord::Keep_Days, 1041, 1, 999, 2549},
      {&SourcePathRecord::Keep_FullBackups, 1045, 1, 99, 2550},
      {&SourcePathRecord::Keep_Zeithorizont, 4993, 1, 999, 5032},
      {&SourcePathRecord::Keep_Einzelfiles, 4995, 1, 999, 5033},
      {&SourcePathRecord::Keep_FilesMaxDays, 4996, 1, 9999, 5034},
  }};
  return numbers;
}

BOOL OfferDeleteProtection(CWnd* owner, const SourcePathRecord& job, BOOL withWarning) {
  constexpr int kHideNumber = 5;
  // A user who has hidden message 5 counts as having answered No. Without the warning the hidden
  // state is not asked and number 0 is passed on.
  if (withWarning && IsDialogHidden(kHideNumber)) return FALSE;
  const bool reason = job.DeleteOverCount || job.DeleteOverAge || job.DeleteOverSpace || job.DeleteUnderFreeSpace;
  // One of the three keep rules is enough to drop the question. KeepMinCount and KeepMinAge do not
  // count here: a job with DeleteOverAge and only KeepMinAge still gets it.
  if (!job.DeleteEnabled || !reason || job.KeepMinFullBackups || job.KeepUnarchived || job.KeepRecoveryPeriod) return FALSE;
  const MyCString text = withWarning ? LoadStr(5105) + LoadStr(5106) : LoadStr(5106);
  return ShowMessageBox(owner, text, MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2, 0, withWarning ? kHideNumber : 0) == IDYES;
}

// Fields not listed, such as the paths, stay as the target has them. A new rule needs its line
// here, or a transfer leaves the target's old value in force.
void TransferDeletionRules(const SourcePathRecord& s, SourcePathRecord& t) {
  t.SimpleMode = s.SimpleMode;
  t.DetailedFullBackupPlan = s.DetailedFullBackupPlan;
  t.FullBackupEvenUnchanged = s.FullBackupEvenUnchanged;
  t.FullBackupNext = s.FullBackupNext;
  t.DeleteEnabled = s.DeleteEnabled;
  t.DeleteOverCount = s.DeleteOverCount;
  t.DeleteOverAge = s.DeleteOverAge;
  t.DeleteOverSpace = s.DeleteOverSpace;
  t.DeleteUnderFreeSpace = s.DeleteUnderFreeSpace;
  t.KeepMinCount = s.KeepMinCount;
  t.KeepMinAge = s.KeepMinAge;
  t.KeepMinFullBackups = s.KeepMinFullBackups;
  t.KeepUnarchived = s.KeepUnarchived;
  t.KeepRecoveryPeriod = s.KeepRecoveryPeriod;
  t.KeepFileVersions = s.KeepFileVersions;
  t.Del_AfterBackups = s.Del_AfterBackups;
  t.Del_AfterDays = s.Del_AfterDays;
  t.Del_AfterMemory = s.Del_AfterMemory;
  t.Del_RestMemory = s.Del_RestMemory;
  t.Keep_Backups = s.Keep_Backups;
  t.Keep_Days = s.Keep_Days;
  t.Keep_FullBackups = s.Keep_FullBackups;
  t.Keep_Zeithorizont = s.Keep_Zeithorizont;
  t.Keep_Einzelfiles = s.Keep_Einzelfiles;
  t.Keep_FilesMaxDays = s.Keep_FilesMaxDays;
}

}  // namespace pages
