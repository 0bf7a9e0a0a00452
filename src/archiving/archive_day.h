#pragma once
// One day of one job onto the medium: the copy of the date directory tree with its size checks,
// the deferred database and control file, the reduced copies of a split day, and undoing a day
// that does not fit; the day's archived-file list (archived_file_list.h) names what earlier media
// hold and what this one takes. What it takes goes into the medium's state, where the changes to
// the backup destination wait until the medium succeeded; on a disc the files go into the image
// through the run's disc session.
#include <memory>
#include <vector>

#include "archiving/archived_file_list.h"
#include "archiving/medium_state.h"
#include "archiving/run_context.h"
#include "base/hash_string_list.h"
#include "fileio/text_files.h"

namespace archiving {

class ArchiveDay {
 public:
  ArchiveDay(RunContext& run, MediumState& medium) : run_(run), m_(medium), list_(run, medium) {}
  ArchiveDay(const ArchiveDay&) = delete;
  ArchiveDay& operator=(const ArchiveDay&) = delete;

  // Archives the day of `entry` ("<dir name>*<date directory>"); a day already on the medium is
  // replaced.
  void Run(const MyCString& entry);

 private:
  SourcePathRecord* JobOfEntry(const MyCString& name, const MyCString& destPath);
  // The day's names from its entry.
  void BeginDay(const MyCString& entry);
  // FALSE (the medium ends with the error) when the day's directory cannot be made.
  bool MakeDayTarget();
  // The day stays on the medium: reduced database copies for a split day, the database and
  // control file, the day noted for the medium and the browser. TRUE when reduced copies are ready.
  bool KeepDay(ULONGLONG bytes, bool split, bool allOnMedium);
  // The day's ZIP parts (ZIP days) or files (other days) that are on the medium.
  void SelectCopied(std::unique_ptr<IntArray>& zipSel, std::unique_ptr<CHashStringList>& fileSel);
  void NoteDayOnMedium();
  // The day does not fit, may not be split and continues nothing: it leaves the medium.
  void UndoDay();
  bool CopyTreeToMedium(const MyCString& source, const MyCString& target, ULONGLONG& bytes);
  bool FileFits(const MyCString& source, ULONGLONG size);
  void PrepareReducedCopies(const IntArray* zipSel, const CHashStringList* fileSel);
  void PostCopy();
  // Makes the copies written to the medium durable (one sync per file system) before anything
  // that lists them is written; false (the day incomplete, the error logged) when that failed.
  bool SyncCopies();
  // After a failed write: a full or vanished medium ends the medium with an error (logged).
  bool MediumLost(DWORD code);

  RunContext& run_;
  MediumState& m_;
  MyCString dirName_;     // the job's directory on the medium
  MyCString dateDir_;     // the date directory in the backup destination
  MyCString destPath_;    // the destination without trailing backslash
  MyCString dateText_;    // "%Y-%m-%d"
  TimeValue date_;
  SourcePathRecord* job_ = nullptr;
  MyCString target_;      // the day's directory on the medium
  MyCString dbPath_;      // the day's database file
  bool zip_ = false;
  bool replaced_ = false;
  bool didNotFit_ = false;
  bool dataLeftOut_ = false;  // a backup file (not the database or control file) is not on the medium
  bool fileFailed_ = false;  // a file could not be archived: the day is not complete
  int files_ = 0;
  ArchivedFileList list_;
  Pair dbPair_, controlPair_;                  // deferred to the end of the day
  long long deferredBytes_ = 0;
  bool postCopyFailed_ = false;               // the database or control file is not on the medium
  std::vector<MyCString> copiedNames_;        // below the date directory
  // Where the run stood when the day began: a day that is undone goes back there.
  int filesBefore_ = 0;
  long long remainingBefore_ = 0;
  long long bytesBefore_ = 0;
  int mediumFilesBefore_ = 0;
};

}  // namespace archiving
