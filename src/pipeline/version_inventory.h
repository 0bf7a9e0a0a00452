#pragma once
// Which stored versions each backup date holds, once per job run before old backups are
// deleted: every stored version is kept (EnterKept) or goes into the deletable list of its date
// (unzipped) or of its date's ZIP part, by the file's keep index; its list mark remembers list
// and slot.
// A date the database lists no primary backup for gets a record here: its volume is what the
// database holds of it (the sizes of its versions), so no date directory is walked; its
// archived state comes from the marker files in its directory.
// The index of the files by the dates of their versions is emptied, to be made when the deletion
// first asks for it.
class DeletionRules;
class DeletionRun;

class VersionInventory {
 public:
  VersionInventory(DeletionRun& run, DeletionRules& rules) : run_(run), rules_(rules) {}

  void AssignVersionsToBackupDates();

 private:
  DeletionRun& run_;
  DeletionRules& rules_;
};
