// One day of one job onto the medium: the archived-file list of a partly archived day, the copy
// of the date directory tree with its size checks, the deferred database and control file, the
// reduced copies of a split day, and undoing a day that does not fit.
#include "archiving/archive_day.h"

#include <algorithm>

#include "archiving/copy_marking.h"
#include "archiving/disc_session.h"
#include "archiving/work_folders.h"
#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "catalog/destination_files.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/path_checks.h"
#include "fileio/temp_directory.h"
#include "fileio/tree_deletion.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "settings/source_path_record.h"
#include "zipfile/zip_archive_interface.h"

namespace archiving {

namespace {

constexpr DWORD kCopyBuffer = 1000000;
constexpr const char* kZipPartPrefix = "ChronoarchiveData_";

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

MyCString ErrorLine(const char* format, const MyCString& path, DWORD code) {
  MyCString text;
  text.Format(format, static_cast<LPCTSTR>(path), static_cast<unsigned>(code),
              static_cast<LPCTSTR>(GetErrorText(code)));
  return text;
}

}  // namespace

SourcePathRecord* ArchiveDay::JobOfEntry(const MyCString& name, const MyCString& destPath) {
  SourcePathRecord* byName = nullptr;
  for (size_t i = 0; i < run_.jobs.size(); ++i) {
    if (m_.jobDirNames[i] != name) continue;
    if (IsSamePath(GetWithoutTrailingBackslash(GetDestPath(run_.jobs[i], TRUE)), destPath)) return run_.jobs[i];
    if (!byName) byName = run_.jobs[i];
  }
  return byName;
}

void ArchiveDay::Run(const MyCString& entry) {
  filesBefore_ = run_.filesInRun;
  remainingBefore_ = m_.remaining;
  bytesBefore_ = run_.progress.bytesProcessed;
  mediumFilesBefore_ = m_.filesOnMedium;
  BeginDay(entry);
  if (!MakeDayTarget()) return;
  ULONGLONG bytes = 0;
  const bool copied = CopyTreeToMedium(dateDir_, target_, bytes);
  if (run_.options.disk && run_.disc->Restarted()) {
    list_.Abort();
    return;
  }
  bool keep = false;
  if (!m_.firstEntry || run_.filesInRun != filesBefore_) {
    keep = !didNotFit_ || run_.options.splitDay || list_.SomeArchivedEarlier();
  }
  const bool split = (didNotFit_ && run_.options.splitDay) || list_.SomeArchivedEarlier();
  // Every backup file of a split day is on the medium and only its full database copy was too
  // big: the reduced copies list them all, so the day is complete and needs no further medium.
  const bool allOnMedium = didNotFit_ && run_.options.splitDay && !dataLeftOut_ && !run_.userAbort;
  bool reducedReady = false;
  if (keep)
    reducedReady = KeepDay(bytes, split, allOnMedium);
  else if (!m_.firstEntry || didNotFit_)
    UndoDay();
  // A file that could not be archived keeps its day waiting (its list names the files that are),
  // and so does a directory that could not be listed or a medium that failed.
  const bool complete = !didNotFit_ || (allOnMedium && reducedReady);
  if (complete && !fileFailed_ && !postCopyFailed_ && copied && !run_.errorAbort && !list_.OpenError()) {
    if (run_.options.Marking()) m_.completeDays.push_back(dateDir_);
    list_.SetReplacesOld(false);
  }
  if (!copied || list_.OpenError()) m_.errorOr = true;
  if (didNotFit_ && !complete) m_.full = true;
  list_.Finish();
}

void ArchiveDay::BeginDay(const MyCString& entry) {
  const int star = entry.Find('*');
  dirName_ = entry.Left(star);
  dateDir_ = entry.Mid(star + 1);
  run_.ui.Status(ShownPath(dateDir_));
  const int cut = dateDir_.ReverseFind('\\');
  destPath_ = dateDir_.Left(cut);
  dateText_ = dateDir_.Mid(cut + 1);
  date_ = ParseDateTime(dateText_);
  job_ = JobOfEntry(dirName_, destPath_);
  target_ = run_.dest + dirName_ + "\\" + dateText_;
  if (!run_.options.disk && ExistsAnythingInDir(target_) && !GetDataBaseFilePathOfPart(target_, -1).IsEmpty()) {
    replaced_ = true;
    m_.dayReplaced = true;
    LoescheDatDir(target_, nullptr, nullptr, run_.dest);
  }
  // An archived-file list that exists but cannot be read: the day waits, it is not "done".
  list_.Open(dateDir_, dirName_, replaced_);
  if (run_.options.Marking() && replaced_) DeleteFile_(dateDir_ + "\\" + kArchivedFilesName, 100);
  if (m_.lastReached != dateText_) m_.lastComplete = m_.lastReached;
  int part = -1;
  BOOL zip = TRUE;
  const MyCString dbName = GetDataBaseFilePath(dateDir_ + "\\", part, zip);
  zip_ = zip != FALSE;
  dbPath_ = dbName.IsEmpty() ? MyCString() : dateDir_ + "\\" + dbName;
}

bool ArchiveDay::MakeDayTarget() {
  if (FileSystemFor(target_).MakeDirectories(target_ + "\\") >= 0) return true;
  const DWORD code = GetLastError();
  if (!run_.report.firstError) run_.report.firstError = code;
  run_.errorAbort = true;
  MyCString text;
  text.Format(static_cast<LPCTSTR>(LoadStr(2739)), static_cast<LPCTSTR>(ShownPath(target_)));
  run_.ui.Show(text + "\n\n" + GetErrorText(code));
  ReplaceAll(text, "\n", " ");
  run_.report.results.push_back(text);
  list_.Abort();
  return false;
}

bool ArchiveDay::KeepDay(ULONGLONG bytes, bool split, bool allOnMedium) {
  bool reducedReady = false;
  std::unique_ptr<IntArray> zipSel;
  std::unique_ptr<CHashStringList> fileSel;
  SelectCopied(zipSel, fileSel);
  if (split && !WorkDirectory().IsEmpty()) {
    if (!allOnMedium) {
      MyCString counted;
      counted.Format("%s*%lld", static_cast<LPCTSTR>(dateDir_), static_cast<long long>((bytes / 1024.0) + 0.5));
      m_.countedDays.push_back(counted);
    }
    PrepareReducedCopies(zipSel.get(), fileSel.get());
    reducedReady = !dbPair_.first.IsEmpty();
  }
  PostCopy();
  if (run_.options.disk) run_.disc->CommitPendingFiles();
  if (run_.filesInRun != filesBefore_) NoteDayOnMedium();
  list_.SetReplacesOld(true);
  if (job_) run_.browser.RecordArchivedDay(*job_, date_, fileSel.get(), zipSel.get());
  return reducedReady;
}

void ArchiveDay::SelectCopied(std::unique_ptr<IntArray>& zipSel,
                                   std::unique_ptr<CHashStringList>& fileSel) {
  if (zip_) {
    zipSel = std::make_unique<IntArray>();
    for (const MyCString& n : copiedNames_) {
      const int p = n.Left(18) == kZipPartPrefix ? ParseIntStr(n.Mid(18)) : 0;
      zipSel->EnsureSize(p + 1);
      zipSel->SetAt(p, 1);
    }
  } else {
    fileSel = std::make_unique<CHashStringList>(50);
    const MyCString source = job_ ? GetWithTrailingBackslash(job_->SourcePath) : MyCString();
    for (const MyCString& n : copiedNames_) fileSel->Add(source + n);
  }
}

void ArchiveDay::NoteDayOnMedium() {
  if (m_.firstDay.IsEmpty()) m_.firstDay = dateText_;
  m_.lastReached = dateText_;
  if (job_) {
    auto it = std::find_if(m_.jobs.begin(), m_.jobs.end(), [&](const ArchivedJob& j) { return j.job == job_; });
    if (it == m_.jobs.end()) {
      m_.jobs.push_back({job_, GetWithoutTrailingBackslash(GetDestPath(job_, TRUE)), {}, {}, dirName_});
      it = m_.jobs.end() - 1;
    }
    it->days.push_back(date_);
    it->fileCounts.push_back(run_.filesInRun - filesBefore_);
  }
  ++run_.daysInRun;
  ++m_.daysOnMedium;
}

void ArchiveDay::UndoDay() {
  LoescheDatDir(target_, nullptr, nullptr, run_.dest);
  RemoveDir(run_.dest + dirName_);
  m_.filesOnMedium = mediumFilesBefore_;
  run_.filesInRun = filesBefore_;
  m_.remaining = remainingBefore_;
  run_.progress.bytesProcessed = bytesBefore_;
  list_.SetReplacesOld(false);
  dbPair_ = controlPair_ = Pair();
  if (run_.options.disk) run_.disc->DropPendingFiles();
}

bool ArchiveDay::FileFits(const MyCString& source, ULONGLONG size) {
  if (!run_.options.oneMedium && !run_.options.disk) return true;
  auto fits = [&] { return static_cast<long long>(size) < m_.remaining; };
  if (!fits() && !m_.remainingVerified && !run_.options.disk) {
    const long long measured = m_.capacity - static_cast<long long>(GetSizeKomplett(run_.dest));
    const long long base = std::max(m_.remaining, 100000LL);
    if (std::llabs((measured - m_.remaining) * 1000 / base) <= 10) m_.remainingVerified = true;
    else m_.remaining = measured;
  }
  if (fits()) return true;
  if (m_.firstEntry) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2477)), static_cast<LPCTSTR>(source),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((size + 512) / 1024))),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((std::max(m_.remaining, 0LL) + 512) / 1024))));
    if (run_.options.Marking()) text += LoadStr(2479);
    text += LoadStr(2478);
    if (run_.ui.Ask(Question::SkipLargeFile, text) != Answer::Ok) {
      run_.userAbort = true;
      didNotFit_ = true;
    } else {
      run_.report.results.push_back(LoadStr(2480) + source);
    }
    return false;
  }
  didNotFit_ = true;
  if (m_.daysOnMedium == 0) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2481)), static_cast<LPCTSTR>(dateDir_),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((m_.capacity + 512) / 1024))));
    if (!run_.options.splitDay) {
      if (run_.ui.Ask(Question::AllowSplit, text + LoadStr(2483)) == Answer::Yes) run_.options.splitDay = true;
      else run_.userAbort = true;
    } else if (replaced_) {
      run_.ui.Show(text + LoadStr(2482));
      run_.userAbort = true;
    }
  }
  return false;
}

bool ArchiveDay::CopyTreeToMedium(const MyCString& source, const MyCString& target, ULONGLONG& bytes) {
  if (run_.userAbort || (didNotFit_ && !run_.options.splitDay)) return true;
  run_.semaphore.Refresh();
  std::vector<Entry> files;
  std::vector<MyCString> dirs;
  if (!ListDirectory(source, files, dirs)) {
    // An unreadable directory is an error of the day, never "nothing to archive".
    const DWORD code = GetLastError();
    run_.report.notExported.push_back(ErrorLine(">%s<  Error %u (%s)", source, code));
    run_.report.AddError("**  Error Copying file >" + source + "<  " + GetErrorText(code), code);
    return false;
  }
  bool result = true;
  DWORD lastFailure = 0;
  // The database and control file go last; on a full medium a split day gets reduced copies of them.
  auto bookkeeping = [&](const MyCString& v) {
    return (!dbPath_.IsEmpty() && v == dbPath_) || EndsWithNoCase(v, MyCString(MyCString("\\") + kControlFileName));
  };
  auto waiting = [&](const Entry& e) {
    return !IsOwnListName(e.name) && !list_.ArchivedEarlier(source + "\\" + e.name);
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const Entry& e = files[i];
    if (run_.userAbort) break;
    const MyCString v = source + "\\" + e.name;
    if (!waiting(e)) continue;
    if (m_.remaining == 0) {
      // The medium is full with files of the day still to go: the day is not complete.
      didNotFit_ = true;
      for (size_t j = i; j < files.size(); ++j)
        if (waiting(files[j]) && !bookkeeping(source + "\\" + files[j].name)) dataLeftOut_ = true;
      break;
    }
    if (run_.fileHook) run_.fileHook(v);
    if (run_.userAbort) break;
    const MyCString x = target + "\\" + e.name;
    if (run_.options.disk) run_.disc->ImageSizeCheck();
    if (!FileFits(v, e.size)) {
      if (!bookkeeping(v)) dataLeftOut_ = true;
      if (didNotFit_ && !run_.options.splitDay) break;
      continue;
    }
    bool deferred = false;
    bool ok = true;
    if (!dbPath_.IsEmpty() && v == dbPath_) {
      dbPair_ = {v, x};
      deferred = true;
    } else if (bookkeeping(v)) {
      controlPair_ = {v, x};
      deferred = true;
    } else if (run_.options.disk) {
      ok = run_.disc->AddFileToDisk(v, x);
      if (run_.disc->Restarted()) return result;
    } else {
      ok = CopyFileWithBuffer(v, x, FALSE, run_.buffer.get(), kCopyBuffer) != FALSE;
    }
    // On a disc the bytes count a tenth: writing and verifying the disc follow.
    const long long counted = static_cast<long long>(run_.options.disk ? e.size / 10 : e.size);
    if (deferred) deferredBytes_ += counted;
    if (ok) {
      bytes += e.size;
      m_.firstEntry = false;
      if (!deferred) {
        ++run_.filesInRun;
        ++m_.filesOnMedium;
        ++files_;
      }
      copiedNames_.push_back(v.Mid(dateDir_.GetLength() + 1));
      if (run_.options.oneMedium || run_.options.disk) m_.remaining -= static_cast<long long>(e.size);
      run_.progress.bytesProcessed += counted;
      list_.Add(v);
      run_.progress.Update();
    } else {
      lastFailure = GetLastError();
      run_.report.notExported.push_back(ErrorLine(">%s<  Error %u (%s)", v, lastFailure));
      run_.report.AddError("**  Error Copying file >" + v + "<  " + GetErrorText(lastFailure), lastFailure);
      m_.errorOr = true;
      fileFailed_ = true;
      if (run_.options.disk) result = false;
      if (!run_.options.disk && MediumLost(lastFailure)) break;
    }
  }
  if (!(didNotFit_ && !run_.options.splitDay)) {
    for (const MyCString& d : dirs) {
      if (run_.userAbort || run_.errorAbort) break;
      if (!CopyTreeToMedium(source + "\\" + d, target + "\\" + d, bytes)) result = false;
    }
  }
  if (lastFailure) SetLastError(lastFailure);
  return result;
}

void ArchiveDay::PrepareReducedCopies(const IntArray* zipSel, const CHashStringList* fileSel) {
  const MyCString work = WorkDirectory() + dirName_ + "\\" + dateText_ + "\\";
  const MyCString workControl = work + kControlFileName;
  FileSystemFor(work).MakeDirectories(work);
  bool ok = !dbPath_.IsEmpty();
  MyCString workDb;
  MyCString zipCopy;
  if (ok && zip_) {
    zipCopy = work + kZipDataBaseCopyName;
    ok = CopyFileWithBuffer(dbPath_, zipCopy, FALSE, run_.buffer.get(), kCopyBuffer) != FALSE;
    CZipArchiveInterface z(work);
    if (ok) ok = z.OpenReadOnly(zipCopy) == 0 || z.IsOpen();
    StringArray names;
    if (ok) ok = z.ListZipFileNames(names, zipCopy) != FALSE;
    for (int i = 0; ok && i < names.GetCount(); ++i) {
      const MyCString n = names.GetAt(i);
      if (n.Find('\\') >= 0 || n.Find('/') >= 0) continue;  // only the bookkeeping files at the top
      if ((n.Left(13) == kDataBaseFilePrefix && EndsWithNoCase(n, ".dat")) || n == kControlFileName) {
        ok = z.ExtractFile(n, work + n) != FALSE;
        if (n != kControlFileName) workDb = work + n;
      }
    }
    z.Close();
  } else if (ok) {
    workDb = work + dbPath_.Mid(dbPath_.ReverseFind('\\') + 1);
    ok = CopyFileWithBuffer(dbPath_, workDb, FALSE, run_.buffer.get(), kCopyBuffer) != FALSE &&
         CopyFileWithBuffer(dateDir_ + "\\" + kControlFileName, workControl, FALSE, run_.buffer.get(), kCopyBuffer);
  }
  if (ok && !workDb.IsEmpty()) {
    const MyCString stamp = date_.Format("%y%m%d");
    MarkOutcome a = MarkDataBaseCopy(workDb, stamp, zip_ ? zipSel : nullptr, fileSel, &run_.userAbort);
    MarkOutcome b = MarkControlFileCopy(workControl, zip_ ? zipSel : nullptr, fileSel, &run_.userAbort);
    for (const MyCString& note : a.notes) run_.report.summary.push_back(note);
    for (MarkOutcome* m : {&a, &b}) {
      if (m->text.IsEmpty()) continue;
      run_.report.AddError(m->text, m->error);
      ok = false;
    }
      ok = ok && a.changed && b.changed;
  }
  if (!ok || run_.userAbort || workDb.IsEmpty()) {
    dbPair_ = controlPair_ = Pair();
    return;
  }
  if (zip_) {
    CZipArchiveInterface z(work);
    ok = z.OpenForUpdate(zipCopy) == 0 || z.IsOpen();
    ok = ok && z.AddFile(workDb, workDb.Mid(work.GetLength())) && z.AddFile(workControl, kControlFileName);
    ok = z.Close() && ok;
    if (!ok) {
      dbPair_ = controlPair_ = Pair();
      return;
    }
    dbPair_ = {zipCopy, target_ + "\\" + kZipDataBaseCopyName};
    controlPair_ = Pair();
  } else {
    dbPair_ = {workDb, target_ + "\\" + workDb.Mid(work.GetLength())};
    controlPair_ = {workControl, target_ + "\\" + kControlFileName};
  }
}

bool ArchiveDay::MediumLost(DWORD code) {
  const bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
  // The label file is the medium's own: when it is gone, so is the medium (unmounted, pulled).
  const bool gone = !full && !m_.labelPath.IsEmpty() && !ExistsOnDisk(m_.labelPath, FALSE);
  if (!full && !gone) return false;
  if (!run_.report.firstError) run_.report.firstError = code;
  run_.errorAbort = true;
  MyCString text;
  text.Format(full ? "*** The medium is full (Error %u: %s): %s" : "*** The medium is no longer reachable (Error %u: %s): %s",
              static_cast<unsigned>(code), static_cast<LPCTSTR>(GetErrorText(code)),
              static_cast<LPCTSTR>(ShownPath(run_.dest)));
  run_.report.results.push_back(text);
  run_.report.AddError(text, code);
  return true;
}

bool ArchiveDay::SyncCopies() {
  if (run_.options.disk || SyncWrittenFiles()) return true;
  const DWORD code = GetLastError();
  if (!run_.report.firstError) run_.report.firstError = code;
  m_.errorOr = true;
  postCopyFailed_ = true;
  run_.report.AddError("**  Error " + UIntToString(code) + " making the copies on >" + run_.dest + "< durable", code);
  return false;
}

void ArchiveDay::PostCopy() {
  // The day's copies reach the medium's disk before its database and control file list them.
  const bool synced = SyncCopies();
  if (!synced) {
    m_.remaining += deferredBytes_;
    run_.progress.bytesProcessed -= deferredBytes_;
    dbPair_ = controlPair_ = Pair();
  }
  for (Pair* pair : {&dbPair_, &controlPair_}) {
    if (pair->first.IsEmpty() || run_.userAbort || run_.errorAbort) continue;
    if (run_.options.disk) run_.disc->ForgetDayDir();
    const bool ok = run_.options.disk ? run_.disc->AddFileToDisk(pair->first, pair->second)
                            : CopyFileWithBuffer(pair->first, pair->second, FALSE, run_.buffer.get(), kCopyBuffer) != FALSE;
    if (ok) {
      ++run_.filesInRun;
      ++m_.filesOnMedium;
      ++files_;
      list_.Add(dateDir_ + "\\" + pair->second.Mid(target_.GetLength() + 1));
      run_.progress.Update();
    } else {
      const DWORD code = GetLastError();
      if (!run_.report.firstError) run_.report.firstError = code;
      run_.report.notExported.push_back(ErrorLine(">%s<  Error %u (%s)", pair->first, code));
      m_.errorOr = true;
      MyCString text;
      text.Format("**  Error %u during PostCopy >%s< -> >%s<", static_cast<unsigned>(code),
                  static_cast<LPCTSTR>(pair->first), static_cast<LPCTSTR>(pair->second));
      run_.report.AddError(text, code);
      if (pair == &dbPair_) {
        m_.remaining += deferredBytes_;
        run_.progress.bytesProcessed -= deferredBytes_;
      }
      postCopyFailed_ = true;
      if (!run_.options.disk) MediumLost(code);
    }
    *pair = Pair();
  }
  // And those before the day counts as archived.
  if (synced) SyncCopies();
  deferredBytes_ = 0;
}

}  // namespace archiving
