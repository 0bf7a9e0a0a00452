/*
 * Holds the job under construction and stores it as a job of the list. The rules are copies that
 * this object owns and releases, while the pages edit the record directly. The flag
 * exclusionsEdited_ tells an exclusion list the user left empty from one not yet chosen. For each
 * job the order is Complete, Store, StartNext: Store does not call Complete, and StartNext clears
 * the paths that Store saves.
 */
#include "wizard/new_job.h"

#include "base/string_lists.h"
#include "pages/job_settings_rules.h"
#include "platform/errors/errors.h"
#include "settings/job_configuration.h"
#include "settings/program_settings.h"
#include "shell/standard_exclusions.h"

namespace wizard {

namespace {

TargetRecord* FullBackupRuleAt(const PointerArray& list, int n) { return static_cast<TargetRecord*>(list.GetAt(n)); }

// Settings LastZielPre, or the default prefix of the parameter set.
MyCString ReadLastZielPre(int parSet) {
  return ReadProgramSettingOr(&ProgramSettings::lastZielPre, pages::DefaultDestinationPrefix(parSet));
}

}  // namespace

NewJob::NewJob(int parSet, const SourcePathRecord& templateRecord, const PointerArray& templateSchedules)
    : record(templateRecord), parSet_(parSet) {
  record.JobNumber = -1;
  record.DeleteEnabled = 1;
  JobConfig().CopyTargetList(rules_, templateSchedules);
}

NewJob::~NewJob() { JobConfig().ReleaseScheduleRecords(rules_); }

// The list keeps ownership of the returned rule. Fetch it again after Store, which copies another
// list into rules_.
TargetRecord* NewJob::FullBackupRule() {
  if (rules_.IsEmpty()) rules_.Add(JobConfig().NewScheduleRecord(TARGET_FULL_BACKUP, parSet_));
  return FullBackupRuleAt(rules_, 0);
}

void NewJob::KeepOnlyFullBackupRules() {
  bool active = false;
  // Runs backwards so that RemoveAt does not shift entries still to be visited. An active second
  // rule passes its state to the first: all full-backup rules are switched off here, and the first
  // is switched on after the loop.
  for (int i = rules_.GetCount() - 1; i >= 0; --i) {
    TargetRecord* rule = FullBackupRuleAt(rules_, i);
    if (rule->Target == TARGET_FULL_BACKUP) {
      active = active || rule->Active;
      rule->Active = 0;
    } else {
      rules_.RemoveAt(i);
      JobConfig().ReleaseScheduleRecord(rule);
    }
  }
  FullBackupRule()->Active = active ? 1 : 0;
}

void NewJob::ReadDestinationPrefix() { destinationPrefix = ReadLastZielPre(parSet_); }

void NewJob::ExclusionsToEdit(CStringList& list) const {
  CopyStringList(list, record.ExcludeList);
  // The empty test must come before ExcludeFrom, whose entry would otherwise make the list look
  // filled and keep the standard exclusions out.
  if (list.IsEmpty() && !exclusionsEdited_) AddStandardExclusions(list, record.SourcePath);
  Destination().ExcludeFrom(list);
  SortStringListNoCase(list, TRUE);
}

void NewJob::TakeEditedExclusions(const CStringList& list) {
  CopyStringList(record.ExcludeList, list);
  exclusionsEdited_ = true;
}

void NewJob::Complete() {
  if (!record.ZipPacking) record.ZipPassword = 0;
  if (record.SimpleMode) record.DeleteEnabled = 1;
  // What the exclusion page proposes is what a job gets whose list was never edited: a home
  // job backs up no caches and no trash.
  if (!exclusionsEdited_ && record.ExcludeList.IsEmpty()) AddStandardExclusions(record.ExcludeList, record.SourcePath);
  Destination().ExcludeFrom(record.ExcludeList);
}

bool NewJob::Store(ShellState* masks, SourcePathRecord& stored, DWORD& error) {
  pages::JobWorkingCopy copy;
  copy.working = record;
  copy.working.JobNumber = -1;
  copy.isNew = true;
  JobConfig().CopyTargetList(copy.schedules, rules_);
  if (pages::SaveWorkingCopy(copy, -1, masks) < 0) {
    // Read at once, before the cleanup calls below can overwrite the thread's last error.
    error = GetLastError();
    // Nothing of the job stays: the list and its keys go back to what they were.
    if (copy.storedIndex >= 0) {
      {
        // The inner block ends the view before SaveJobParameters runs.
        JobConfiguration::View view = JobConfig().Lock();
        if (copy.storedIndex < view.JobCount()) view.RemoveJob(copy.storedIndex);
      }
      JobConfig().SaveJobParameters();
    }
    return false;
  }
  // Only DeleteEnabled and the rules come back into this object; the complete stored record goes
  // to the caller.
  record.DeleteEnabled = copy.working.DeleteEnabled;
  JobConfig().CopyTargetList(rules_, copy.schedules);
  stored = copy.working;
  return true;
}

void NewJob::StartNext() {
  // The prefix is saved and read back while DestPath is still filled; clearing the paths first
  // would lose it and the previous source.
  SaveLastZielPre(record.DestPath);
  ReadDestinationPrefix();
  previousSourcePath = record.SourcePath;
  record.SourcePath.Empty();
  record.DestPath.Empty();
  record.Bezeichnung.Empty();
  record.ExcludeList.RemoveAll();
  record.ForceList.RemoveAll();
  exclusionsEdited_ = false;
}

}  // namespace wizard
