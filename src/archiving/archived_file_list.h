#pragma once
// The archived-file list of one day: which of the day's files earlier media hold (a day archived
// in parts skips them) and the new list that this medium writes. The new list is written beside
// the day (a local destination) or in the work folder (an FTP or network destination) and
// replaces the old one only when the medium succeeded.
#include <memory>
#include <utility>

#include "archiving/run_context.h"
#include "base/hash_string_list.h"
#include "fileio/text_files.h"

namespace archiving {

using Pair = std::pair<MyCString, MyCString>;

// What a day's list leaves to the end of the medium: carried out only when it succeeded.
struct ListOutcome {
  MyCString oldList;       // the old list, deleted (empty: none)
  Pair replacement;        // the new list over the old one (empty: the old one stays)
  bool byCopy = false;     // the new list waits in the work folder: copied, not renamed
  MyCString tempFile;      // the new list's own file, removed at the medium's end
  DWORD markingError = 0;  // the new list replaces one that could not be read
};

class ArchivedFileList {
 public:
  explicit ArchivedFileList(RunContext& run) : run_(run) {}
  ArchivedFileList(const ArchivedFileList&) = delete;
  ArchivedFileList& operator=(const ArchivedFileList&) = delete;

  // Reads the list of the date directory `dateDir` (the job's folder on the medium `dirName`)
  // and opens the new one. `replaced`: the day replaces one on the medium and starts afresh.
  void Open(const MyCString& dateDir, const MyCString& dirName, bool replaced);
  // An earlier medium holds the file.
  bool ArchivedEarlier(const MyCString& path) const { return earlier_ && earlier_->Exists(path); }
  // An earlier medium holds some of the day: the day is split.
  bool SomeArchivedEarlier() const { return earlier_ && !earlier_->IsEmpty(); }
  // A file of the day that is now on the medium.
  void Add(const MyCString& path) {
    if (list_) list_->WriteLine(path);
  }
  // Whether the new list replaces the old one once the medium succeeded.
  void SetReplacesOld(bool replaces) { hasContent_ = replaces; }
  // The new list is given up (the day did not start or starts again).
  void Abort() {
    if (list_) list_->Abort();
  }
  // The list could not be read or opened: the day is not complete.
  DWORD OpenError() const { return openError_; }
  // The new list closed; what the medium's end does with it.
  ListOutcome Finish();

 private:
  bool OutsideDateDir(const MyCString& path) const;

  RunContext& run_;
  MyCString dateDir_;
  std::unique_ptr<CHashStringList> earlier_;  // files archived on earlier media
  std::unique_ptr<COutFile> list_;            // the new archived-file list
  MyCString newListPath_;
  bool inTemp_ = false;
  bool hasContent_ = false;
  DWORD openError_ = 0;
};

}  // namespace archiving
