/*
 * Walks a source folder depth first and builds a tree of folder nodes and file records, applying
 * the exclude and force rules on the way. ScanSourcePath lists a folder, takes its files, then
 * calls itself for the subfolders; a subfolder in which nothing was taken is dropped from the
 * tree. The levels share depth_, the listing buffers, the listings made ahead and found_, so their
 * order of use matters. Counts, examples and failures gather in outcome_, while messages go out
 * through the application. InsertIntoTree stands apart from the walk and files an existing record
 * under a relative path.
 */
#include "pipeline/source_scan.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_format.h"
#include "catalog/destination_files.h"
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/listing_ahead.h"
#include "fileio/server_sessions.h"
#include "pipeline/copy_run_database.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kCrcBufferSize = 2000000;
constexpr ULONGLONG kZipFileLimit = 4294967296ULL;  // 4 GiB
constexpr UINT kIdsFileTooLargeForZip = 3654;
// Includes the first try, so there are at most three retries.
constexpr int kRootAttempts = 4;
constexpr size_t kLeftOutExamples = 5;

// An entry ending in "\*" is a rule for a whole directory and is kept without that ending:
// "D:\Data\tmp\*" becomes the directory "D:\Data\tmp", while "*.bak" stays a file pattern. Empty
// entries are dropped.
void SplitRule(const MyCString& entry, std::vector<MyCString>& patterns, std::vector<MyCString>& directories) {
  if (entry.IsEmpty()) return;
  if (entry.GetLength() >= 2 && entry.Right(2) == "\\*")
    directories.push_back(MyCString(entry.Left(entry.GetLength() - 2)));
  else
    patterns.push_back(entry);
}

std::vector<MyCString> ToVector(const CStringList& list) {
  std::vector<MyCString> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(MyCString(list.GetNext(pos)));
  return out;
}

// A symbolic link (to anything, or dangling), a FIFO, a socket or a device: never backed up.
bool IsLeftOutEntry(const FileStatus& e) {
  return (e.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0;
}

// A folder that is gone by the time it is listed was deleted meanwhile: nothing to report.
bool IsVanished(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The entries matching a pattern. Listed when the search found the folder (an empty one too); a
// listing that broke off keeps what it found before.
// `ahead` (null: none) gives a listing made ahead of the walk.
bool ListEntries(const MyCString& pattern, const ListOptions& options, ListingAhead* ahead,
                 std::vector<FileStatus>* entries) {
  entries->clear();  // the list of the level's folder before
  const BOOL ok =
      ahead ? ahead->List(pattern, entries) : FileSystemFor(pattern).List(pattern, entries, kAllEntries, options);
  // One entry is enough to count as listed, even when the listing failed later on.
  if (!entries->empty()) return true;
  // An empty folder is told from a failed search by the last error, so no call that could change
  // it may come between the listing and this line.
  return ok && GetLastError() == ERROR_NO_MORE_FILES;
}

MyCString Stamped(const char* what, int stage, DWORD code, const MyCString& path) {
  MyCString line;
  line.Format("%s %03d  %s - %s: >%s<", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))),
              stage, what, static_cast<LPCTSTR>(GetErrorText(code, TRUE)), static_cast<LPCTSTR>(path));
  return line;
}

}  // namespace

ScanRules ScanRules::FromLists(const std::vector<MyCString>& exclude, const std::vector<MyCString>& force) {
  ScanRules rules;
  for (const MyCString& e : exclude) SplitRule(e, rules.excludePatterns, rules.excludeDirectories);
  for (const MyCString& f : force) SplitRule(f, rules.forcePatterns, rules.forceDirectories);
  return rules;
}

ScanRules ScanRules::FromJob(const SourcePathRecord& job) {
  return FromLists(ToVector(job.ExcludeList), ToVector(job.ForceList));
}

SourceScan::SourceScan(CopyApplication& app, CopyRunDatabase& db, const ScanRules& rules, const ScanOptions& options)
    : app_(app), db_(db), rules_(rules), options_(options) {}

void SourceScan::Stage(int code) const { app_.Flags().SetStage(code); }

// Polls five times a second while a pause is on. A stop request ends the pause too, and the result
// is false exactly when the run must stop.
bool SourceScan::WaitWhilePaused() const {
  while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return !app_.Flags().StopRequested();
}

bool SourceScan::MatchesAny(const std::vector<MyCString>& patterns, const MyCString& text) const {
  for (const MyCString& p : patterns)
    if (MatchWildcard(p, text)) return true;
  return false;
}

bool SourceScan::IsSkippedFolder(const MyCString& path) const {
  // Taken by value because the trailing backslash is removed from the copy; the comparison below
  // then works for both spellings.
  for (MyCString folder : options_.skippedFolders) {
    RemoveTrailingBackslash(folder);
    if (folder.IsEmpty()) continue;
    // Names are case-sensitive; a folder counts only at a separator ("D:\Data" holds
    // "D:\Data\x", not "D:\Database").
    if (path == folder || (path.GetLength() > folder.GetLength() && path.Left(folder.GetLength()) == folder &&
                           path[folder.GetLength()] == '\\'))
      return true;
  }
  return false;
}

// `path` must end in a backslash. The listed file's folder part must equal it, and the rest need
// only begin the name: an entry "D:\Data\log" skips "log" and also "log.txt" in that folder.
bool SourceScan::IsSkippedFile(const MyCString& path, const MyCString& name) const {
  for (const MyCString& file : options_.skippedFiles) {
    const int folder = path.GetLength();
    if (file.GetLength() > folder && file.Left(folder) == path && name.Left(file.GetLength() - folder) == file.Mid(folder))
      return true;
  }
  return false;
}

// The order of the tests sets the priority: a skipped file loses even against a force rule, a
// forced folder takes everything else, and a force pattern has the last word over both kinds of
// exclusion. With "*.tmp" excluded and "*keep.tmp" forced, "a.tmp" is left out and "keep.tmp" is
// taken.
bool SourceScan::TakesFile(const MyCString& path, const MyCString& name, bool excluded, bool forced) const {
  if (!options_.skippedFiles.empty() && IsSkippedFile(path, name)) return false;
  if (forced) return true;
  // Without a pattern that could leave it out, the file's full name is not even made.
  if (!excluded && rules_.excludePatterns.empty()) return true;
  const MyCString fullName = path + name;
  if (!excluded && !MatchesAny(rules_.excludePatterns, fullName)) return true;
  return MatchesAny(rules_.forcePatterns, fullName);
}

// Returns 1 when the folder or one below it yielded a file, else 0, and the caller deletes the
// node on 0. `excluded` and `forced` come by value, so what a folder's rules decide passes down to
// its subfolders but not to its siblings. `errorCode` is written only for a failure at the root,
// the node without a parent.
int SourceScan::ScanSourcePath(MyCString path, PathNodeRecord* node, int* errorCode, bool excluded, bool forced) {
  RemoveTrailingBackslash(path);
  if (path.IsEmpty()) return 0;
  Stage(400);
  if (app_.Flags().StopRequested()) return 0;

  // Directory rules.
  if (!excluded && !forced) {
    Stage(402);
    if (MatchesAny(rules_.excludeDirectories, path)) excluded = true;
    // An excluded folder is still walked while any force rule exists, because a forced file or
    // folder may lie below it.
    if (excluded && rules_.forcePatterns.empty() && rules_.forceDirectories.empty()) return 0;
  }
  if (!forced) {
    Stage(404);
    // From here down forcing outweighs the exclusion.
    if (MatchesAny(rules_.forceDirectories, path)) forced = true;
  }

  // Listing, with retries at the root; a root that names a file lists just that file.
  ListOptions listOptions;
  listOptions.keptAttributes = options_.archiveBits;
  listOptions.specialEntries = true;
  if (depth_ == listings_.size()) listings_.emplace_back();
  // Each depth has its own buffer, reused by the next folder at that depth. This reference is
  // still read after deeper calls have added buffers, so listings_ must be a container whose
  // elements stay in place when it grows at the end.
  std::vector<FileStatus>& entries = listings_[depth_];
  // The subfolders are listed ahead while the records of the folder before them are made.
  if (depth_ == 0 && options_.includeSubdirectories) ahead_ = std::make_unique<ListingAhead>(listOptions);
  // Lowers the depth again on every return path. When the root level ends, the listings made ahead
  // and the buffers are released, so the next scan starts at depth 0 with none of them.
  struct LevelScope {
    SourceScan& scan;
    explicit LevelScope(SourceScan& s) : scan(s) { ++scan.depth_; }
    ~LevelScope() {
      if (--scan.depth_ > 0) return;
      scan.ahead_.reset();
      scan.listings_.clear();
    }
  } level(*this);
  bool listed = false;
  DWORD firstError = 0;
  int attemptsLeft = kRootAttempts;
  while (attemptsLeft-- > 0) {
    Stage(410);
    listed = ListEntries(path + "\\*", listOptions, node->parent ? ahead_.get() : nullptr, &entries);
    // Only the root is retried; a subfolder gets a single try.
    if (listed || node->parent != nullptr) break;
    // Read before the second listing below can replace it, so the report names the error of the
    // folder search.
    firstError = GetLastError();
    Stage(420);
    // The path itself is listed without "\*": exactly one entry that is no folder means the source
    // is a file. "D:\Data\a.txt" then continues as folder "D:\Data" with this one entry.
    if (ListEntries(path, listOptions, nullptr, &entries) && entries.size() == 1 && !entries[0].IsFolder()) {
      path = MyCString(path.Left(path.ReverseFind('\\')));
      outcome_.singleFileSource = true;
      listed = true;
      break;
    }
    // Whatever the file attempt found must not pass for the folder's contents.
    entries.clear();
    // No wait follows the last attempt.
    if (attemptsLeft > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.retryWaitMs));
      app_.Semaphore().CountStep();
    }
  }
  // A subfolder left the loop before its error was saved, so it is fetched here, ahead of any
  // other call.
  if (!listed && node->parent != nullptr) firstError = GetLastError();
  AppendBackslashIfMissing(path);

  if (!listed) {
    // The root's failure goes through the retry and error rules. A subfolder that vanished or is
    // skipped anyway passes without a report.
    if (node->parent == nullptr)
      ReportRootFailure(path, firstError, errorCode);
    else if (!IsVanished(firstError) && !IsSkippedFolder(path))
      ReportUnreadableFolder(path, firstError);
    return 0;
  }
  // Success at the first try leaves attemptsLeft at 3 and gives 0; success at the third leaves 1
  // and gives 2.
  const int retries = kRootAttempts - 1 - attemptsLeft;
  if (retries > 0 && !(options_.runLogFlags & 0x8)) {
    MyCString text;
    text.Format("Directory found after %d findfirst retries", retries);
    app_.WriteErrorLog(text, FALSE, TRUE);
  }

  Stage(440);
  if (IsSkippedFolder(path)) return 0;
  // Backups of this system below the source (another job's, another parameter set's, a former
  // destination's) are never stored again; the source's own root is the job's choice.
  if (node->parent != nullptr && HoldsBackups(node->name, entries)) {
    NoteBackupFolder(path);
    return 0;
  }
  // In an excluded folder only a force pattern can rescue single files. When there are just force
  // directories, the files are passed over but the subfolders are still walked.
  const bool skipFiles = excluded && !forced && rules_.forcePatterns.empty();
  if (ahead_ && !outcome_.singleFileSource) ExpectSubfolders(path, entries, excluded, forced);

  int result = 0;
  Stage(450);
  // The folder's files first, in the order of their names: their records then lie side by side
  // in the run's list in the order the node searches, and the node keeps only where they begin.
  // The subfolders follow in the order they were listed (and are being listed ahead).
  found_.clear();
  for (const FileStatus& entry : entries) {
    if (IsLeftOutEntry(entry)) {
      if (!skipFiles && TakesFile(path, entry.name, excluded, forced)) NoteLeftOut(path + entry.name);
    } else if (!entry.IsFolder() && !skipFiles && TakesFile(path, entry.name, excluded, forced)) {
      // The found file points into `entries`, which therefore must not change until the loop over
      // found_ is done.
      found_.push_back(NameFoundFile(path, node, entry));
    }
  }
  std::sort(found_.begin(), found_.end(), [](const FoundFile& a, const FoundFile& b) {
    return CompareTextBytes(a.name, a.name.GetLength(), b.name, b.name.GetLength()) > 0;
  });
  // A node that holds files already (never after a fresh listing) takes them into its list.
  const bool side = node->FileCount() == 0;
  // New records are appended to the run's list, so the folder's files are the range from here to
  // the count after the loop. With 120 records before and 5 new ones, the node gets start 120 and
  // length 5. Nothing else may add records to the list in between.
  const int first = db_.Files().Count();
  FileRecord* last = nullptr;
  bool going = true;
  for (const FoundFile& found : found_) {
    FileRecord* record = TakeFile(found, node, side, last);
    if (record) last = record;
    result = 1;
    // Checked after each file, so a stop leaves the current record complete.
    if (!WaitWhilePaused()) {
      going = false;
      break;
    }
  }
  // Runs after a stop as well, so the records made so far still belong to the node.
  if (side) node->TakeScannedFiles(&db_.Files(), first, db_.Files().Count() - first);
  // found_ is shared by all levels and must be finished with before the calls below fill it again.
  found_.clear();
  if (!going || !options_.includeSubdirectories || outcome_.singleFileSource) return result;
  for (const FileStatus& entry : entries) {
    if (IsLeftOutEntry(entry) || !entry.IsFolder()) continue;
    Stage(480);
    auto* sub = new PathNodeRecord(node);
    sub->name = entry.name;
    sub->path = path + entry.name + "\\";
    if (ScanSourcePath(path + entry.name, sub, errorCode, excluded, forced) == 1) {
      result = 1;
      // From here the parent's list holds the node; in the other branch it is deleted at once.
      node->subdirs.Add(sub);
    } else {
      delete sub;
    }
    if (!WaitWhilePaused()) break;
  }
  return result;
}

// Announces the subfolders in the order of `entries`, the order in which the walk will ask for
// them. Its tests must match those of ScanSourcePath, or folders would be listed that the walk
// never opens.
void SourceScan::ExpectSubfolders(const MyCString& path, const std::vector<FileStatus>& entries, bool excluded,
                                  bool forced) {
  const bool noForcing = rules_.forcePatterns.empty() && rules_.forceDirectories.empty();
  std::vector<MyCString> patterns;
  for (const FileStatus& entry : entries) {
    if (IsLeftOutEntry(entry) || !entry.IsFolder()) continue;
    const MyCString sub = path + entry.name;
    // A folder its directory rule leaves out is not listed (as ScanSourcePath decides).
    if (!excluded && !forced && noForcing && MatchesAny(rules_.excludeDirectories, sub)) continue;
    // Spelled exactly as ScanSourcePath later passes it to ListEntries.
    patterns.push_back(sub + "\\*");
  }
  ahead_->ExpectFirst(patterns);
}

// Only files directly in the root can get an own-file copy name; the flag returned with it is put
// on the record later. The result keeps a pointer to `entry`, not a copy.
SourceScan::FoundFile SourceScan::NameFoundFile(const MyCString& path, const PathNodeRecord* node,
                                                const FileStatus& entry) const {
  MyCString name = entry.name;
  int ownFlag = 0;
  if (node->parent == nullptr) ownFlag = MakeOwnFileCopyName(name);
  MyCString fullName = path + name;
  fullName.TrimLeft();
  return {&entry, fullName, ownFlag};
}

// Finds or makes the record for one file and fills in what the listing says. With `sideBySide` the
// files arrive sorted, so a duplicate name can only be the one just before and comparing with
// `last` is enough; otherwise the node is searched. Returns null when no record could be made.
FileRecord* SourceScan::TakeFile(const FoundFile& found, PathNodeRecord* node, bool sideBySide, FileRecord* last) {
  Stage(460);
  app_.Semaphore().CountStep();
  const FileStatus& entry = *found.entry;
  const MyCString& fullName = found.name;

  Stage(470);
  int position = 0;
  FileRecord* record = nullptr;
  if (!sideBySide)
    record = node->FindFile(fullName, position);
  else if (last && last->CompareName(fullName, fullName.GetLength()) == 0)
    record = last;  // two entries of one name once trimmed: the later one's values count
  if (!record) {
    ++outcome_.newRecords;
    record = db_.Files().NewRecord(fullName, 0, 0);
    if (!record) return nullptr;
    record->flags |= static_cast<DWORD>(found.ownFlag);
    // `position` comes from the failed search above and is valid only while the node's list is
    // unchanged.
    if (!sideBySide) node->InsertFile(position, record);
  }

  record->lastWrite = dbformat::KeptFileTime(TimeValue(entry.lastWrite, -1));
  // Tested before the flag is set, so two entries sharing a record count as one found file.
  if (!(record->flags & FR_FOUND)) ++app_.Counters().found;
  record->flags |= FR_FOUND;
  record->size = static_cast<LONGLONG>(entry.size);
  if (options_.archiveBits && (entry.attributes & FILE_ATTRIBUTE_ARCHIVE)) record->flags |= FR_ARCHIVE_BIT;
  // A run that only registers CRCs marks nothing for copying; its records get their CRC at the end
  // of this method.
  if (!options_.initialCrc) {
    record->flags |= FR_TO_COPY;
    ++outcome_.filesToCopy;
  }

  // The limit itself is already too large: 4294967295 bytes pass, 4294967296 bring up the
  // question.
  if (options_.zipJob && static_cast<ULONGLONG>(record->size) >= kZipFileLimit) {
    MyCString text;
    text.Format(LoadStr(kIdsFileTooLargeForZip), static_cast<LPCTSTR>(fullName),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>(record->size / 1024))));
    // Answer 2 requests a stop, which the walk notices after this file; any other answer leaves
    // the file in the run.
    if (app_.AskDisplayQuestion(text, 1, 0, 24) == 2) app_.Flags().SetStopRequest(true);
  }
  if (options_.initialCrc) ComputeInitialCrc(record);
  return record;
}

// On failure the record stays in the run without FR_CRC_KNOWN, and the error goes to both the
// message list and the application.
void SourceScan::ComputeInitialCrc(FileRecord* record) {
  // The record may carry an own-file copy name, which has to be stripped to get the file that
  // really exists in the source.
  MyCString source = record->GetName();
  CopyRunDatabase::StripOwnFileCopyName(*record, source);
  // Allocated at the first file and kept for the following ones.
  if (crcBuffer_.empty()) crcBuffer_.resize(kCrcBufferSize);
  // The run's pause and stop reach the CRC through its copy state.
  CopyState state;
  state.afterBlock = [this](CopyState& s) {
    if (!WaitWhilePaused()) s.stopRequest = 1;
  };
  CopyStateScope scope(state);
  DWORD crc = 0;
  if (CalculateFileCRC(source, crc, crcBuffer_.data(), kCrcBufferSize, nullptr)) {
    record->crc = crc;
    record->flags |= FR_CRC_KNOWN;
    return;
  }
  // Fetched straight after the failed call, before the reporting below can touch the error state.
  const FileError failure = TakeFileError();
  db_.Messages().push_back(
      Stamped("Error at initial CRC generation", app_.Flags().Stage(), failure.code, record->GetName()));
  if (!failure.serverReply.IsEmpty()) db_.Messages().push_back(failure.serverReply);
  app_.ReportError(failure.code, {MyCString("Error at initial CRC generation"), record->GetName()});
}

// Three cases, tested in this order: a refused logon, a missing path the job regards as temporary,
// and everything else. Only the last two can ask for a retry pass, and only while the switch is on
// and passes are left.
void SourceScan::ReportRootFailure(const MyCString& path, DWORD code, int* errorCode) {
  const bool retryLater = options_.retrySwitch && options_.retryPassesLeft > 0;
  if (code == ERROR_LOGON_FAILURE) {
    Stage(429);
    app_.WriteErrorLog(GetErrorText(code, TRUE) + " accessing Source Path >" + path + "<", FALSE, TRUE);
    app_.ReportError(code, {GetErrorText(code) + " accessing Source Path", path});
    *errorCode = static_cast<int>(code);
    outcome_.jobBrokenOff = true;
    return;
  }
  if ((code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH) && options_.missingSourceIsTemporary) {
    Stage(430);
    MyCString text;
    text.Format("Source Path not available (Error %u)", static_cast<unsigned>(code));
    if (retryLater) text += " - Retry";
    app_.ReportError(code, {text, path});
    app_.WriteErrorLog("** " + text, FALSE, TRUE);
    // The path is listed once, even when several passes fail on it.
    bool known = false;
    for (const MyCString& p : outcome_.unavailableSourcePaths) known = known || p == path;
    if (!known) outcome_.unavailableSourcePaths.push_back(path);
    outcome_.jobBrokenOff = true;
    outcome_.errorHelpTopic = 4642;
    if (retryLater) outcome_.retryState |= 0x2;
    if (*errorCode == 0) *errorCode = static_cast<int>(code);
    return;
  }
  Stage(435);
  const bool unreachable = IsPathUnavailableError(code) != FALSE;
  MyCString number;
  number.Format("%u", static_cast<unsigned>(code));
  if (unreachable && retryLater) {
    app_.WriteErrorLog("(3) Error " + number + " accessing Source Network Path >" + path + "< - Retry", FALSE, TRUE);
    app_.ReportError(code, {MyCString("Error accessing Source Network Path - Retry"), path});
    outcome_.retryState |= 0x2;
    // Leaves errorCode and jobBrokenOff untouched, since a later pass may still reach the path.
    return;
  }
  app_.WriteErrorLog("** Source Path not available (" + number + ") >" + path + "<", TRUE, TRUE);
  // Other codes get just the log line above.
  if (unreachable) {
    app_.ReportError(code, {MyCString("Source Path not available"), path});
    if (*errorCode == 0) *errorCode = static_cast<int>(code);
  }
}

void SourceScan::ReportUnreadableFolder(const MyCString& path, DWORD code) {
  app_.ReportError(code, {GetErrorText(code), MyCString("Source folder cannot be read, its files keep their state"),
                          path});
  // ScanSourcePath returns 0 for this folder just as for an empty one; this list is what tells the
  // two apart.
  outcome_.unreadableFolders.push_back({path, code});
}

// The count is complete but the examples stop at five: 12 folders give a count of 12 and the first
// five paths.
void SourceScan::NoteBackupFolder(const MyCString& path) {
  ++outcome_.backupFolders;
  if (outcome_.backupFolderExamples.size() < kLeftOutExamples) outcome_.backupFolderExamples.push_back(path);
}

void SourceScan::NoteLeftOut(const MyCString& fullName) {
  ++outcome_.leftOutEntries;
  if (outcome_.leftOutExamples.size() < kLeftOutExamples) outcome_.leftOutExamples.push_back(fullName);
}

// Takes one path component per call and creates the nodes that are not there yet. For "a\b\c.txt"
// it goes through "a" and "b", then puts the record into "b". The file is placed by the record's
// own full name, not by the rest of the relative path.
void SourceScan::InsertIntoTree(PathNodeRecord* node, const MyCString& relativePath, FileRecord* record) {
  int slash = relativePath.Find('\\');
  if (slash >= 0) {
    Stage(600);
    MyCString component(relativePath.Left(slash));
    PathNodeRecord* sub = nullptr;
    for (int i = node->subdirs.GetCount() - 1; i >= 0 && !sub; --i) {
      auto* d = static_cast<PathNodeRecord*>(node->subdirs.GetAt(i));
      if (d->name == component) sub = d;
    }
    if (!sub) {
      Stage(620);
      sub = new PathNodeRecord(node);
      sub->name = component;
      // Relies on node->path ending in a backslash, and gives the new node the same ending for the
      // next level.
      sub->path = node->path + component + "\\";
      node->subdirs.Add(sub);
    }
    InsertIntoTree(sub, MyCString(relativePath.Mid(slash + 1)), record);
    return;
  }
  Stage(610);
  int position = 0;
  // If the node already holds that name, its record stays and the one passed in is not inserted.
  if (!node->FindFile(record->GetName(), position)) node->InsertFile(position, record);
}
