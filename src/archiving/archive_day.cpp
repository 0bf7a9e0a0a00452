// One day of one job onto the medium: the archived-file list of a partly archived day, the copy
// of the date directory tree with its size checks, the deferred database and control file, the
// reduced copies of a split day, and undoing a day that does not fit.
#include <algorithm>

#include "archiving/copy_marking.h"
#include "archiving/engine_state.h"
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

bool ArchivingEngine::OutsideDateDir(const Day& day, const MyCString& path) const {
  return !IsPathInside(day.dateDir, path) || path.Find("\\..\\") >= 0 || path.Find("\\.\\") >= 0;
}

SourcePathRecord* ArchivingEngine::JobOfEntry(const MyCString& name, const MyCString& destPath) {
  SourcePathRecord* byName = nullptr;
  for (size_t i = 0; i < jobs_.size(); ++i) {
    if (jobDirNames_[i] != name) continue;
    if (IsSamePath(GetWithoutTrailingBackslash(GetDestPath(jobs_[i], TRUE)), destPath)) return jobs_[i];
    if (!byName) byName = jobs_[i];
  }
  return byName;
}

void ArchivingEngine::OpenArchivedList(Day& day) {
  const bool listed = o_.Marking() && o_.oneMedium;
  if (!listed && o_.AllDays()) return;
  if (!o_.AllDays()) day.earlier = std::make_unique<CHashStringList>(100);
  if (!listed) return;
  const MyCString list = day.dateDir + "\\" + kArchivedFilesName;
  MyCString old = list;
  if (FileSystemFor(day.dateDir).Characteristics().cheapReadBack && !IsNetworkPath(day.dateDir)) {
    day.newListPath = MakeTempSiblingName(list);
  } else {
    const MyCString work = WorkDirectory() + day.dirName + "\\" + kArchivedFilesName;
    CreateDirectoryPath(work);
    old.Empty();
    if (ExistsOnDisk(list, FALSE)) {
      if (CopyFileSimple(list, work)) old = work;
      else day.listOpenError = GetLastError();
    }
    day.newListPath = MakeTempSiblingName(work);
    day.listInTemp = true;
  }
  day.list = std::make_unique<COutFile>();
  if (!day.list->Init(day.newListPath, FALSE, 64 * 1024)) {
    day.listOpenError = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    if (!firstError_) firstError_ = day.listOpenError;
    AddError("*** Open file >" + day.newListPath + "< not possible (" + GetErrorText(day.listOpenError) + ")",
             day.listOpenError);
    day.list.reset();
  }
  if (day.replaced || old.IsEmpty() || !ExistsOnDisk(old, FALSE)) return;
  CInFile in;
  if (!in.Init(old)) {
    day.listOpenError = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    return;
  }
  MyCString line;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (line.IsEmpty() || OutsideDateDir(day, line)) continue;  // names are data: stay in the day
    if (day.earlier) day.earlier->Add(line);
    if (day.list) {
      day.list->WriteLine(line);
      day.listHasContent = true;
    }
  }
  in.Close();
  if (day.listInTemp) DeleteFile_(old, 100);
}

void ArchivingEngine::ArchiveDay(const MyCString& entry) {
  Day day;
  day.filesBefore = filesInRun_;
  day.remainingBefore = m_->remaining;
  day.bytesBefore = bytesProcessed_;
  day.mediumFilesBefore = m_->filesOnMedium;
  BeginDay(day, entry);
  if (!MakeDayTarget(day)) return;
  ULONGLONG bytes = 0;
  const bool copied = CopyTreeToMedium(day, day.dateDir, day.target, bytes);
  if (o_.disk && disc_->restart) {
    if (day.list) day.list->Abort();
    return;
  }
  bool keep = false;
  if (!m_->firstEntry || filesInRun_ != day.filesBefore) {
    keep = !day.didNotFit || o_.splitDay || (day.earlier && !day.earlier->IsEmpty());
  }
  const bool split = (day.didNotFit && o_.splitDay) || (day.earlier && !day.earlier->IsEmpty());
  // Every backup file of a split day is on the medium and only its full database copy was too
  // big: the reduced copies list them all, so the day is complete and needs no further medium.
  const bool allOnMedium = day.didNotFit && o_.splitDay && !day.dataLeftOut && !userAbort_;
  bool reducedReady = false;
  if (keep)
    reducedReady = KeepDay(day, bytes, split, allOnMedium);
  else if (!m_->firstEntry || day.didNotFit)
    UndoDay(day);
  // A file that could not be archived keeps its day waiting (its list names the files that are),
  // and so does a directory that could not be listed or a medium that failed.
  const bool complete = !day.didNotFit || (allOnMedium && reducedReady);
  if (complete && !day.fileFailed && !day.postCopyFailed && copied && !errorAbort_ && !day.listOpenError) {
    if (o_.Marking()) m_->completeDays.push_back(day.dateDir);
    day.listHasContent = false;
  }
  if (!copied || day.listOpenError) m_->errorOr = true;
  if (day.didNotFit && !complete) m_->full = true;
  FinishArchivedList(day);
}

void ArchivingEngine::BeginDay(Day& day, const MyCString& entry) {
  const int star = entry.Find('*');
  day.dirName = entry.Left(star);
  day.dateDir = entry.Mid(star + 1);
  ui_.Status(ShownPath(day.dateDir));
  const int cut = day.dateDir.ReverseFind('\\');
  day.destPath = day.dateDir.Left(cut);
  day.dateText = day.dateDir.Mid(cut + 1);
  day.date = ParseDateTime(day.dateText);
  day.job = JobOfEntry(day.dirName, day.destPath);
  day.target = dest_ + day.dirName + "\\" + day.dateText;
  if (!o_.disk && ExistsAnythingInDir(day.target) && !GetDataBaseFilePathOfPart(day.target, -1).IsEmpty()) {
    day.replaced = true;
    m_->dayReplaced = true;
    LoescheDatDir(day.target, nullptr, nullptr, dest_);
  }
  // An archived-file list that exists but cannot be read: the day waits, it is not "done".
  OpenArchivedList(day);
  if (o_.Marking() && day.replaced) DeleteFile_(day.dateDir + "\\" + kArchivedFilesName, 100);
  if (m_->lastReached != day.dateText) m_->lastComplete = m_->lastReached;
  int part = -1;
  BOOL zip = TRUE;
  const MyCString dbName = GetDataBaseFilePath(day.dateDir + "\\", part, zip);
  day.zip = zip != FALSE;
  day.dbPath = dbName.IsEmpty() ? MyCString() : day.dateDir + "\\" + dbName;
}

bool ArchivingEngine::MakeDayTarget(Day& day) {
  if (CreateDirectoryPath(day.target + "\\") >= 0) return true;
  const DWORD code = GetLastError();
  if (!firstError_) firstError_ = code;
  errorAbort_ = true;
  MyCString text;
  text.Format(static_cast<LPCTSTR>(LoadStr(2739)), static_cast<LPCTSTR>(ShownPath(day.target)));
  ui_.Show(text + "\n\n" + GetErrorText(code));
  ReplaceAll(text, "\n", " ");
  results_.push_back(text);
  if (day.list) day.list->Abort();
  return false;
}

bool ArchivingEngine::KeepDay(Day& day, ULONGLONG bytes, bool split, bool allOnMedium) {
  bool reducedReady = false;
  std::unique_ptr<IntArray> zipSel;
  std::unique_ptr<CHashStringList> fileSel;
  SelectCopied(day, zipSel, fileSel);
  if (split && !WorkDirectory().IsEmpty()) {
    if (!allOnMedium) {
      MyCString counted;
      counted.Format("%s*%lld", static_cast<LPCTSTR>(day.dateDir), static_cast<long long>((bytes / 1024.0) + 0.5));
      m_->countedDays.push_back(counted);
    }
    PrepareReducedCopies(day, zipSel.get(), fileSel.get());
    reducedReady = !day.dbPair.first.IsEmpty();
  }
  PostCopy(day);
  if (o_.disk) CommitPendingFiles();
  if (filesInRun_ != day.filesBefore) NoteDayOnMedium(day);
  day.listHasContent = true;
  if (day.job) browser_.RecordArchivedDay(*day.job, day.date, fileSel.get(), zipSel.get());
  return reducedReady;
}

void ArchivingEngine::SelectCopied(const Day& day, std::unique_ptr<IntArray>& zipSel,
                                   std::unique_ptr<CHashStringList>& fileSel) {
  if (day.zip) {
    zipSel = std::make_unique<IntArray>();
    for (const MyCString& n : day.copiedNames) {
      const int p = n.Left(18) == kZipPartPrefix ? ParseIntStr(n.Mid(18)) : 0;
      zipSel->EnsureSize(p + 1);
      zipSel->SetAt(p, 1);
    }
  } else {
    fileSel = std::make_unique<CHashStringList>(50);
    const MyCString source = day.job ? GetWithTrailingBackslash(day.job->SourcePath) : MyCString();
    for (const MyCString& n : day.copiedNames) fileSel->Add(source + n);
  }
}

void ArchivingEngine::NoteDayOnMedium(const Day& day) {
  if (m_->firstDay.IsEmpty()) m_->firstDay = day.dateText;
  m_->lastReached = day.dateText;
  if (day.job) {
    auto it = std::find_if(m_->jobs.begin(), m_->jobs.end(), [&](const ArchivedJob& j) { return j.job == day.job; });
    if (it == m_->jobs.end()) {
      m_->jobs.push_back({day.job, GetWithoutTrailingBackslash(GetDestPath(day.job, TRUE)), {}, {}, day.dirName});
      it = m_->jobs.end() - 1;
    }
    it->days.push_back(day.date);
    it->fileCounts.push_back(filesInRun_ - day.filesBefore);
  }
  ++daysInRun_;
  ++m_->daysOnMedium;
}

void ArchivingEngine::UndoDay(Day& day) {
  LoescheDatDir(day.target, nullptr, nullptr, dest_);
  RemoveDir(dest_ + day.dirName);
  m_->filesOnMedium = day.mediumFilesBefore;
  filesInRun_ = day.filesBefore;
  m_->remaining = day.remainingBefore;
  bytesProcessed_ = day.bytesBefore;
  day.listHasContent = false;
  day.dbPair = day.controlPair = Pair();
  if (o_.disk) disc_->pending.clear();
}

bool ArchivingEngine::FileFits(Day& day, const MyCString& source, ULONGLONG size) {
  if (!o_.oneMedium && !o_.disk) return true;
  auto fits = [&] { return static_cast<long long>(size) < m_->remaining; };
  if (!fits() && !m_->remainingVerified && !o_.disk) {
    const long long measured = m_->capacity - static_cast<long long>(GetSizeKomplett(dest_));
    const long long base = std::max(m_->remaining, 100000LL);
    if (std::llabs((measured - m_->remaining) * 1000 / base) <= 10) m_->remainingVerified = true;
    else m_->remaining = measured;
  }
  if (fits()) return true;
  if (m_->firstEntry) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2477)), static_cast<LPCTSTR>(source),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((size + 512) / 1024))),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((std::max(m_->remaining, 0LL) + 512) / 1024))));
    if (o_.Marking()) text += LoadStr(2479);
    text += LoadStr(2478);
    if (ui_.Ask(Question::SkipLargeFile, text) != Answer::Ok) {
      userAbort_ = true;
      day.didNotFit = true;
    } else {
      results_.push_back(LoadStr(2480) + source);
    }
    return false;
  }
  day.didNotFit = true;
  if (m_->daysOnMedium == 0) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2481)), static_cast<LPCTSTR>(day.dateDir),
                static_cast<LPCTSTR>(FormatSizeKB(static_cast<int>((m_->capacity + 512) / 1024))));
    if (!o_.splitDay) {
      if (ui_.Ask(Question::AllowSplit, text + LoadStr(2483)) == Answer::Yes) o_.splitDay = true;
      else userAbort_ = true;
    } else if (day.replaced) {
      ui_.Show(text + LoadStr(2482));
      userAbort_ = true;
    }
  }
  return false;
}

bool ArchivingEngine::CopyTreeToMedium(Day& day, const MyCString& source, const MyCString& target, ULONGLONG& bytes) {
  if (userAbort_ || (day.didNotFit && !o_.splitDay)) return true;
  semaphore_.Refresh();
  std::vector<Entry> files;
  std::vector<MyCString> dirs;
  if (!ListDirectory(source, files, dirs)) {
    // An unreadable directory is an error of the day, never "nothing to archive".
    const DWORD code = GetLastError();
    notExported_.push_back(ErrorLine(">%s<  Error %u (%s)", source, code));
    AddError("**  Error Copying file >" + source + "<  " + GetErrorText(code), code);
    return false;
  }
  bool result = true;
  DWORD lastFailure = 0;
  // The database and control file go last; on a full medium a split day gets reduced copies of them.
  auto bookkeeping = [&](const MyCString& v) {
    return (!day.dbPath.IsEmpty() && v == day.dbPath) || EndsWithNoCase(v, MyCString(MyCString("\\") + kControlFileName));
  };
  auto waiting = [&](const Entry& e) {
    return !IsOwnListName(e.name) && !(day.earlier && day.earlier->Exists(source + "\\" + e.name));
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const Entry& e = files[i];
    if (userAbort_) break;
    const MyCString v = source + "\\" + e.name;
    if (!waiting(e)) continue;
    if (m_->remaining == 0) {
      // The medium is full with files of the day still to go: the day is not complete.
      day.didNotFit = true;
      for (size_t j = i; j < files.size(); ++j)
        if (waiting(files[j]) && !bookkeeping(source + "\\" + files[j].name)) day.dataLeftOut = true;
      break;
    }
    if (fileHook_) fileHook_(v);
    if (userAbort_) break;
    const MyCString x = target + "\\" + e.name;
    if (o_.disk) ImageSizeCheck();
    if (!FileFits(day, v, e.size)) {
      if (!bookkeeping(v)) day.dataLeftOut = true;
      if (day.didNotFit && !o_.splitDay) break;
      continue;
    }
    bool deferred = false;
    bool ok = true;
    if (!day.dbPath.IsEmpty() && v == day.dbPath) {
      day.dbPair = {v, x};
      deferred = true;
    } else if (bookkeeping(v)) {
      day.controlPair = {v, x};
      deferred = true;
    } else if (o_.disk) {
      ok = AddFileToDisk(v, x);
      if (disc_->restart) return result;
    } else {
      ok = CopyFileWithBuffer(v, x, FALSE, buffer_.get(), kCopyBuffer) != FALSE;
    }
    // On a disc the bytes count a tenth: writing and verifying the disc follow.
    const long long counted = static_cast<long long>(o_.disk ? e.size / 10 : e.size);
    if (deferred) day.deferredBytes += counted;
    if (ok) {
      bytes += e.size;
      m_->firstEntry = false;
      if (!deferred) {
        ++filesInRun_;
        ++m_->filesOnMedium;
        ++day.files;
      }
      day.copiedNames.push_back(v.Mid(day.dateDir.GetLength() + 1));
      if (o_.oneMedium || o_.disk) m_->remaining -= static_cast<long long>(e.size);
      bytesProcessed_ += counted;
      if (day.list) day.list->WriteLine(v);
      UpdateProgress();
    } else {
      lastFailure = GetLastError();
      notExported_.push_back(ErrorLine(">%s<  Error %u (%s)", v, lastFailure));
      AddError("**  Error Copying file >" + v + "<  " + GetErrorText(lastFailure), lastFailure);
      m_->errorOr = true;
      day.fileFailed = true;
      if (o_.disk) result = false;
      if (!o_.disk && MediumLost(lastFailure)) break;
    }
  }
  if (!(day.didNotFit && !o_.splitDay)) {
    for (const MyCString& d : dirs) {
      if (userAbort_ || errorAbort_) break;
      if (!CopyTreeToMedium(day, source + "\\" + d, target + "\\" + d, bytes)) result = false;
    }
  }
  if (lastFailure) SetLastError(lastFailure);
  return result;
}

void ArchivingEngine::PrepareReducedCopies(Day& day, const IntArray* zipSel, const CHashStringList* fileSel) {
  const MyCString work = WorkDirectory() + day.dirName + "\\" + day.dateText + "\\";
  const MyCString workControl = work + kControlFileName;
  CreateDirectoryPath(work);
  bool ok = !day.dbPath.IsEmpty();
  MyCString workDb;
  MyCString zipCopy;
  if (ok && day.zip) {
    zipCopy = work + kZipDataBaseCopyName;
    ok = CopyFileWithBuffer(day.dbPath, zipCopy, FALSE, buffer_.get(), kCopyBuffer) != FALSE;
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
    workDb = work + day.dbPath.Mid(day.dbPath.ReverseFind('\\') + 1);
    ok = CopyFileWithBuffer(day.dbPath, workDb, FALSE, buffer_.get(), kCopyBuffer) != FALSE &&
         CopyFileWithBuffer(day.dateDir + "\\" + kControlFileName, workControl, FALSE, buffer_.get(), kCopyBuffer);
  }
  if (ok && !workDb.IsEmpty()) {
    const MyCString stamp = day.date.Format("%y%m%d");
    MarkOutcome a = MarkDataBaseCopy(workDb, stamp, day.zip ? zipSel : nullptr, fileSel, &userAbort_);
    MarkOutcome b = MarkControlFileCopy(workControl, day.zip ? zipSel : nullptr, fileSel, &userAbort_);
    for (const MyCString& note : a.notes) summary_.push_back(note);
    for (MarkOutcome* m : {&a, &b}) {
      if (m->text.IsEmpty()) continue;
      AddError(m->text, m->error);
      ok = false;
    }
      ok = ok && a.changed && b.changed;
  }
  if (!ok || userAbort_ || workDb.IsEmpty()) {
    day.dbPair = day.controlPair = Pair();
    return;
  }
  if (day.zip) {
    CZipArchiveInterface z(work);
    ok = z.OpenForUpdate(zipCopy) == 0 || z.IsOpen();
    ok = ok && z.AddFile(workDb, workDb.Mid(work.GetLength())) && z.AddFile(workControl, kControlFileName);
    ok = z.Close() && ok;
    if (!ok) {
      day.dbPair = day.controlPair = Pair();
      return;
    }
    day.dbPair = {zipCopy, day.target + "\\" + kZipDataBaseCopyName};
    day.controlPair = Pair();
  } else {
    day.dbPair = {workDb, day.target + "\\" + workDb.Mid(work.GetLength())};
    day.controlPair = {workControl, day.target + "\\" + kControlFileName};
  }
}

bool ArchivingEngine::MediumLost(DWORD code) {
  const bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
  // The label file is the medium's own: when it is gone, so is the medium (unmounted, pulled).
  const bool gone = !full && !m_->labelPath.IsEmpty() && !ExistsOnDisk(m_->labelPath, FALSE);
  if (!full && !gone) return false;
  if (!firstError_) firstError_ = code;
  errorAbort_ = true;
  MyCString text;
  text.Format(full ? "*** The medium is full (Error %u: %s): %s" : "*** The medium is no longer reachable (Error %u: %s): %s",
              static_cast<unsigned>(code), static_cast<LPCTSTR>(GetErrorText(code)),
              static_cast<LPCTSTR>(ShownPath(dest_)));
  results_.push_back(text);
  AddError(text, code);
  return true;
}

bool ArchivingEngine::SyncCopies(Day& day) {
  if (o_.disk || SyncWrittenFiles()) return true;
  const DWORD code = GetLastError();
  if (!firstError_) firstError_ = code;
  m_->errorOr = true;
  day.postCopyFailed = true;
  AddError("**  Error " + UIntToString(code) + " making the copies on >" + dest_ + "< durable", code);
  return false;
}

void ArchivingEngine::PostCopy(Day& day) {
  // The day's copies reach the medium's disk before its database and control file list them.
  const bool synced = SyncCopies(day);
  if (!synced) {
    m_->remaining += day.deferredBytes;
    bytesProcessed_ -= day.deferredBytes;
    day.dbPair = day.controlPair = Pair();
  }
  for (Pair* pair : {&day.dbPair, &day.controlPair}) {
    if (pair->first.IsEmpty() || userAbort_ || errorAbort_) continue;
    if (o_.disk) disc_->currentDayDir.Empty();
    const bool ok = o_.disk ? AddFileToDisk(pair->first, pair->second)
                            : CopyFileWithBuffer(pair->first, pair->second, FALSE, buffer_.get(), kCopyBuffer) != FALSE;
    if (ok) {
      ++filesInRun_;
      ++m_->filesOnMedium;
      ++day.files;
      if (day.list) day.list->WriteLine(day.dateDir + "\\" + pair->second.Mid(day.target.GetLength() + 1));
      UpdateProgress();
    } else {
      const DWORD code = GetLastError();
      if (!firstError_) firstError_ = code;
      notExported_.push_back(ErrorLine(">%s<  Error %u (%s)", pair->first, code));
      m_->errorOr = true;
      MyCString text;
      text.Format("**  Error %u during PostCopy >%s< -> >%s<", static_cast<unsigned>(code),
                  static_cast<LPCTSTR>(pair->first), static_cast<LPCTSTR>(pair->second));
      AddError(text, code);
      if (pair == &day.dbPair) {
        m_->remaining += day.deferredBytes;
        bytesProcessed_ -= day.deferredBytes;
      }
      day.postCopyFailed = true;
      if (!o_.disk) MediumLost(code);
    }
    *pair = Pair();
  }
  // And those before the day counts as archived.
  if (synced) SyncCopies(day);
  day.deferredBytes = 0;
}

void ArchivingEngine::FinishArchivedList(Day& day) {
  const MyCString list = day.dateDir + "\\" + kArchivedFilesName;
  if (day.list) {
    day.list->Close();
    day.list.reset();
    if (ExistsOnDisk(list, FALSE)) m_->aFiles.push_back(list);
    if (day.listHasContent) (day.listInTemp ? m_->copyPairs : m_->renamePairs).push_back({day.newListPath, list});
    m_->tempFiles.push_back(day.newListPath);
  } else if (o_.Marking() && !day.listOpenError) {
    DeleteFile_(list, 100);
  }
  if (day.listHasContent && day.listOpenError) markingError_ = day.listOpenError;
}

}  // namespace archiving
