// The copy of one day's date directory tree onto the medium (day_tree_copy.h).
#include "archiving/day_tree_copy.h"

#include <algorithm>
#include <cstdlib>

#include "archiving/copy_failures.h"
#include "archiving/disc_session.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/crc_copy.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace archiving {

namespace {

// Walks the date directory depth first and carries the outcome of the whole walk in r_, which
// every level of the recursion shares. CopyTree lists a folder, takes its files one after the
// other and then its subfolders; FileFits decides per file and may set didNotFit, splitDay or the
// run's userAbort, which CopyTree reads to go on, skip or stop. Copied files are booked in the
// tally, the progress and the archived-file list together. As r_ keeps adding up, an object is
// good for one Run.
struct Entry {
  MyCString name;
  ULONGLONG size = 0;
};

// The entries of one directory (local or FTP); FALSE when it cannot be listed.
bool ListDirectory(const MyCString& dir, std::vector<Entry>& files, std::vector<MyCString>& dirs) {
  std::vector<FileStatus> entries;
  if (!FileSystemFor(dir).List(dir + "\\*", &entries, kAllEntries)) return false;
  // A folder that is not there cannot be listed; one that holds nothing can.
  if (entries.empty() && GetLastError() == ERROR_PATH_NOT_FOUND) return false;
  for (const FileStatus& e : entries) {
    if (e.IsFolder()) dirs.push_back(e.name);
    else files.push_back({e.name, e.size});
  }
  return true;
}

// The marker, the list, its temporary name and the sibling its writer fills meanwhile.
bool IsOwnListName(const MyCString& name) {
  return IsEqualNoCase(name, kArchivedMarkerName) || IsEqualNoCase(name, kArchivedFilesName) ||
         IsEqualNoCase(name, "ArchivedFiles.tmp") || StartsWithNoCase(name, "ArchivedFiles.tmp.") ||
         StartsWithNoCase(name, ".ArchivedFiles.tmp.");
}

}  // namespace

DayTreeCopy::DayTreeCopy(RunContext& run, const DayPaths& day, const MediumState& medium, bool replaced,
                         ArchivedFileList& list)
    : run_(run), day_(day), labelPath_(medium.labelPath), daysOnMedium_(medium.daysOnMedium), replaced_(replaced),
      list_(list) {
  // The tally starts from the room the medium had before this day, so later steps can go on
  // counting from its result.
  r_.tally.room = medium.room;
  r_.splitDay = run.options.splitDay;
}

TreeCopyResult DayTreeCopy::Run() {
  r_.copied = CopyTree(day_.dateDir, day_.target);
  return r_;
}

bool DayTreeCopy::AddToDisc(const MyCString& source, const MyCString& target) {
  return run_.disc->AddFileToDisk(source, target, r_.tally.room);
}

bool DayTreeCopy::FileFits(const MyCString& source, ULONGLONG size) {
  // Without a size-limited medium there is no room to compare with, so every file passes.
  if (!run_.options.oneMedium && !run_.options.disk) return true;
  MediumRoom& room = r_.tally.room;
  // The comparison is strict: a file of exactly the remaining size counts as not fitting.
  auto fits = [&] { return static_cast<long long>(size) < room.remaining; };
  // Before a file is turned away, the running count is checked against the real size of the
  // destination, as it may have drifted. Discs are left out of this.
  if (!fits() && !room.remainingVerified && !run_.options.disk) {
    const long long measured = room.capacity - static_cast<long long>(GetSizeKomplett(run_.dest));
    const long long base = std::max(room.remaining, 100000LL);
    // The tolerance is 10 per mille, and base is at least 100000 so that a zero or negative
    // remainder cannot be the divisor. With 50,000,000 remaining, a measured 50,400,000 gives 8
    // and confirms the count; 51,000,000 gives 20, so the measured value replaces it and the next
    // misfit measures again.
    if (std::llabs((measured - room.remaining) * 1000 / base) <= 10) room.remainingVerified = true;
    else room.remaining = measured;
  }
  // Asked again because the measurement may have raised the remaining room.
  if (fits()) return true;
  // Nothing has been copied to this medium yet, so another day or a split would not help this
  // file. Answering Ok skips just this file: didNotFit stays unset and the day goes on.
  if (room.firstEntry) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2477)), static_cast<LPCTSTR>(source),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((size + 512) / 1024))),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((std::max(room.remaining, 0LL) + 512) / 1024))));
    if (run_.options.Marking()) text += LoadStr(2479);
    text += LoadStr(2478);
    if (run_.ui.Ask(Question::SkipLargeFile, text) != Answer::Ok) {
      run_.userAbort = true;
      r_.didNotFit = true;
    } else {
      run_.report.results.push_back(LoadStr(2480) + source);
    }
    return false;
  }
  r_.didNotFit = true;
  // No other day is on the medium, so this day is too large for it by itself and needs a split.
  // With other days present the caller just learns that the day did not fit.
  if (daysOnMedium_ == 0) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2481)), static_cast<LPCTSTR>(day_.dateDir),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((room.capacity + 512) / 1024))));
    if (!r_.splitDay) {
      // A Yes does not make the current file fit; it lets the walk continue, so smaller files can
      // still fill the medium.
      if (run_.ui.Ask(Question::AllowSplit, text + LoadStr(2483)) == Answer::Yes) r_.splitDay = true;
      else run_.userAbort = true;
    } else if (replaced_) {
      run_.ui.Show(text + LoadStr(2482));
      run_.userAbort = true;
    }
  }
  return false;
}

bool DayTreeCopy::CopyTree(const MyCString& source, const MyCString& target) {
  // A stop is no listing failure, hence TRUE; the caller finds the reason in userAbort or
  // didNotFit.
  if (run_.userAbort || (r_.didNotFit && !r_.splitDay)) return true;
  run_.semaphore.Refresh();
  std::vector<Entry> files;
  std::vector<MyCString> dirs;
  if (!ListDirectory(source, files, dirs)) {
    // An unreadable directory is an error of the day, never "nothing to archive".
    const DWORD code = GetLastError();
    run_.report.notExported.push_back(NotArchivedLine(source, code));
    run_.report.AddError("**  Error Copying file >" + source + "<  " + GetErrorText(code), code);
    return false;
  }
  bool result = true;
  DWORD lastFailure = 0;
  // The database and control file go last; on a full medium a split day gets reduced copies of them.
  auto bookkeeping = [&](const MyCString& v) {
    // The control file is matched with its leading backslash, so a file whose name merely ends the
    // same way is treated as data.
    return (!day_.dbPath.IsEmpty() && v == day_.dbPath) || EndsWithNoCase(v, MyCString(MyCString("\\") + kControlFileName));
  };
  auto waiting = [&](const Entry& e) {
    return !IsOwnListName(e.name) && !list_.ArchivedEarlier(source + "\\" + e.name);
  };
  MediumRoom& room = r_.tally.room;
  for (size_t i = 0; i < files.size(); ++i) {
    const Entry& e = files[i];
    if (run_.userAbort) break;
    const MyCString v = source + "\\" + e.name;
    if (!waiting(e)) continue;
    if (room.remaining == 0) {
      // The medium is full with files of the day still to go: the day is not complete.
      r_.didNotFit = true;
      // Starts at i, since the current file is left behind too. The database and control file do
      // not count as lost data.
      for (size_t j = i; j < files.size(); ++j)
        if (waiting(files[j]) && !bookkeeping(source + "\\" + files[j].name)) r_.dataLeftOut = true;
      break;
    }
    if (run_.fileHook) run_.fileHook(v);
    if (run_.userAbort) break;
    const MyCString x = target + "\\" + e.name;
    if (run_.options.disk) run_.disc->ImageSizeCheck(room);
    if (!FileFits(v, e.size)) {
      // Also reached when the user chose to skip a large file: the day then lacks data although
      // didNotFit is unset.
      if (!bookkeeping(v)) r_.dataLeftOut = true;
      if (r_.didNotFit && !r_.splitDay) break;
      continue;
    }
    bool deferred = false;
    bool ok = true;
    // Deferred files leave ok set, so the code below takes their bytes from the room and lists
    // them now. That reserves their place before other files can use it; they are counted in
    // tally.files when really copied.
    if (!day_.dbPath.IsEmpty() && v == day_.dbPath) {
      r_.dbPair = {v, x};
      deferred = true;
    } else if (bookkeeping(v)) {
      r_.controlPair = {v, x};
      deferred = true;
    } else if (run_.options.disk) {
      ok = AddToDisc(v, x);
      if (run_.disc->Restarted()) return result;
    } else {
      ok = CopyFileWithBuffer(v, x, FALSE, run_.buffer.get(), kRunBufferSize) != FALSE;
    }
    // On a disc the bytes count a tenth: writing and verifying the disc follow.
    const long long counted = static_cast<long long>(run_.options.disk ? e.size / 10 : e.size);
    if (deferred) r_.deferredBytes += counted;
    if (ok) {
      r_.bytes += e.size;
      room.firstEntry = false;
      if (!deferred) ++r_.tally.files;
      // The name is kept relative to the date directory; the 1 skips the backslash, so
      // "D:\Bak\2024-03-05\A\x.zip" becomes "A\x.zip".
      r_.copiedNames.push_back(v.Mid(day_.dateDir.GetLength() + 1));
      if (run_.options.oneMedium || run_.options.disk) room.remaining -= static_cast<long long>(e.size);
      run_.progress.bytesProcessed += counted;
      list_.Add(v);
      run_.progress.Update();
    } else {
      // Read before anything else is called, since other calls may overwrite the thread's error
      // code.
      lastFailure = GetLastError();
      run_.report.notExported.push_back(NotArchivedLine(v, lastFailure));
      run_.report.AddError("**  Error Copying file >" + v + "<  " + GetErrorText(lastFailure), lastFailure);
      r_.tally.failed = true;
      r_.fileFailed = true;
      if (run_.options.disk) result = false;
      // One bad file does not end the day, but a lost medium does: the error flag also stops the
      // subfolder loops of the outer levels.
      if (!run_.options.disk && MediumLost(run_, labelPath_, lastFailure)) {
        r_.tally.error = true;
        break;
      }
    }
  }
  // A day that is split goes on into its subfolders even after a misfit, as smaller files there
  // may still fit.
  if (!(r_.didNotFit && !r_.splitDay)) {
    for (const MyCString& d : dirs) {
      if (run_.userAbort || r_.tally.error) break;
      if (!CopyTree(source + "\\" + d, target + "\\" + d)) result = false;
    }
  }
  // Sets the code again for the caller, because reporting and the subfolders may have changed it
  // since. A code of 0 would say nothing and is not set.
  if (lastFailure) SetLastError(lastFailure);
  return result;
}

}  // namespace archiving
