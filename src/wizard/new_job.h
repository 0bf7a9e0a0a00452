#pragma once
// The job the wizard builds: its record as the pages edit it, its full-backup rules, where its
// destination is proposed, the exclusions it gets, and its store as a job of the list. Shows
// nothing; the same object builds each further job of a wizard run.
#include "base/arrays.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"
#include "settings/source_path_record.h"
#include "wizard/destination_proposal.h"

class ShellState;
class TargetRecord;

namespace wizard {

class NewJob {
 public:
  // `templateRecord` and `templateSchedules` (TargetRecord*) are the starting values of a new
  // job; the rules are copied.
  NewJob(int parSet, const SourcePathRecord& templateRecord, const PointerArray& templateSchedules);
  ~NewJob();
  NewJob(const NewJob&) = delete;
  NewJob& operator=(const NewJob&) = delete;

  SourcePathRecord record;
  // The folder destinations are proposed in: Settings LastZielPre, or the parameter set's default.
  MyCString destinationPrefix;
  char destinationDriveLetter = ' ';  // the drive of the last destination typed with one
  // A destination holding other backups that the user let the job take (asked once).
  MyCString acceptedDestination;
  MyCString previousSourcePath;       // the source of the job stored last in this run
  bool anotherJob = false;            // the answer to "another job?"
  // The note on archived-only deletion has not been accepted in this wizard run yet.
  bool archivingNotePending = true;

  int ParSet() const { return parSet_; }
  // The job's full-backup rules (TargetRecord*, owned).
  const PointerArray& Rules() const { return rules_; }
  // The rule the pages edit: the first, made when there is none.
  TargetRecord* FullBackupRule();
  // Only the first full-backup rule can stay active; rules of other kinds do not belong here.
  void KeepOnlyFullBackupRules();
  void ReadDestinationPrefix();
  JobDestination Destination() const { return JobDestination(record, destinationPrefix); }

  // The list the exclusion editor opens with: the job's own, or when it has none and was never
  // edited the standard exclusions of its source, and the exclusion of a destination that lies
  // inside the source, sorted and without duplicates (letter case ignored).
  void ExclusionsToEdit(CStringList& list) const;
  // The editor left with OK: `list` is the job's, as it stands (an empty one too).
  void TakeEditedExclusions(const CStringList& list);

  // The record as it is stored: no ZIP password without ZIP packing, deletion in simple mode,
  // the standard exclusions when the list was never edited (as the exclusion page proposes) and
  // the exclusion of a destination inside the source.
  void Complete();
  // Adds and saves the job: the record as stored into `stored`. FALSE with the error when a
  // write failed: nothing of the job stays then, the list and its keys are as they were.
  bool Store(ShellState* masks, SourcePathRecord& stored, DWORD& error);
  // After a store: the prefix is the stored job's destination, and the next job starts with
  // its options but without its paths, name and lists.
  void StartNext();

 private:
  int parSet_;
  PointerArray rules_;
  // The user closed the exclusion editor with OK: the job keeps the list as it was left, an
  // empty one too. Until then an empty list gets the standard exclusions of the source.
  bool exclusionsEdited_ = false;
};

}  // namespace wizard
