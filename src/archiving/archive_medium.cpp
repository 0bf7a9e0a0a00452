// One medium of an archiving run: capacity and label file, the days still to archive, the day
// loop, and the completion that carries out the queued changes only after the medium succeeded.
#include <algorithm>
#include <cmath>

#include "archiving/engine_state.h"
#include "archiving/rename_over.h"
#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/tree_deletion.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/guarded_folders.h"
#include "interop/window_messages.h"
#include "settings/source_path_record.h"

namespace archiving {

namespace {

std::string Key(const MyCString& path) { return GetWithoutTrailingBackslash(path).str(); }

MyCString DisplayDate(const MyCString& iso) {
  MyCString d = iso;
  ConvertIsoDateToDisplay(d);
  return d;
}

}  // namespace

bool ArchivingEngine::ArchiveMedium() {
  // Nothing below the medium's folder is followed through a link; what is made there is private.
  platform::GuardedTree guard;
  if (!o_.disk && !ftp_) guard.Guard(GetWithoutTrailingBackslash(dest_).str());
  m_ = std::make_unique<Medium>();
  errorAbort_ = false;
  long long base = static_cast<long long>(o_.mediaSizeMB) * 1048576LL;
  MyCString shown = GetDisplayPath(dest_);
  if (o_.disk) {
    Disc& d = *disc_;
    d.handled = 0;
    d.imageThreshold = 0;
    d.burnTried = d.verifyRan = d.verifyAborted = d.verifyFailed = d.reloaded = false;
    d.verifyCode = 0;
    d.lateAbort = d.abortHandled = d.burnErrorReported = d.closing = false;
    d.burnErrorText.clear();
    d.verifyLines.clear();
    d.pending.clear();
    d.committed.clear();
    d.currentDayDir.Empty();
    // Each disc starts from an empty private folder.
    LoescheDirKomplettForce(d.staging, nullptr, TRUE);
    CreateDirectoryPath(dest_);
    if (!DiscReady()) return false;
    if (!(o_.disc.pars & kMediaManualSize)) base = d.discFree;
    d.imageThreshold = base / 10;
    shown = MyCString(o_.disc.burner.c_str()) + " " + d.subdirectory;
  }
  m_->capacity = static_cast<long long>(static_cast<double>(base) * 0.98 - 10000);
  m_->remaining = o_.disk ? m_->capacity : static_cast<long long>(static_cast<double>(m_->capacity) * 0.95);
  bytesProcessed_ = 0;
  notExported_.clear();
  totalBytes_ = o_.volumeToArchiveKB > 0 ? o_.volumeToArchiveKB * 1024 : m_->capacity;
  if (o_.oneMedium && totalBytes_ > m_->capacity) totalBytes_ = m_->capacity;
  ui_.Status(LoadStr(3930) + (o_.disk ? " " : "\r\n") + shown);
  medium_->DatPath = o_.disk ? shown : dest_;
  WriteLabel();
  if (!userAbort_) {
    ui_.Status(LoadStr(5051));
    CollectDays();
    // An FTP source cannot feed a running burner: such a medium is buffered from the start.
    if (o_.disk && !disc_->bufferFirst &&
        std::any_of(m_->dayList.begin(), m_->dayList.end(), [](const MyCString& e) { return FileSystemFor(e.Mid(e.Find('*') + 1)).Characteristics().costlyTransfers; })) {
      disc_->bufferFirst = true;
      disc_->ftpData = true;
    }
    progress_ = std::max(progress_.load(), 0.01);
    DayLoop();
  }
  if (m_->filesOnMedium > 0 || (userAbort_ && mediumNumber_ > 1)) {
    results_.push_back(MyCString());
    MyCString line;
    line.Format("%d", medium_->Index);
    results_.push_back(LoadStr(2462) + line + "  " + LoadStr(2463) +
                       FormatDateTimeForDisplay(medium_->Time, " ", FALSE) + "  " + medium_->Comment);
    if (!o_.disk) results_.push_back(MyCString("--> ") + ShownPath(dest_));
  }
  return CompleteMedium();
}

void ArchivingEngine::WriteLabel() {
  bool existed = false;
  // On a disc the name must be free among the earlier sessions; the file is written into the
  // private folder and goes into the image with the others.
  const MyCString name = o_.disk ? DiscLabelName(existed) : LabelFileName(dest_, existed);
  m_->labelExisted = existed;
  if (existed && !o_.disk && !IsDialogHidden(23)) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2470)), static_cast<LPCTSTR>(ShownPath(dest_)));
    text += LoadStr(ftp_ || dest_.Left(2) == "\\\\" ? 2473 : 2472);
    if (ui_.Ask(Question::LabelExists, text) != Answer::Ok) {
      userAbort_ = true;
      return;
    }
  }
  m_->labelPath = dest_ + name;
  m_->destExisted = ExistsOnDisk(GetWithoutTrailingBackslash(dest_), TRUE) != FALSE;
  medium_->MediaID = MakeTimeStampNumber(GetCurrentDateTime()) + mediumNumber_;
  CreateDirectoryPath(m_->labelPath);
  COutFile out;
  MyCString failure;
  if (!out.Init(m_->labelPath, FALSE, 4096)) {
    failure = "*** Open file >" + m_->labelPath + "< not possible (Error %u)";
  } else {
    bool ok = true;
    for (const MyCString& l : LabelLines(medium_->MediaID, medium_->Time, medium_->Comment))
      if (!out.WriteLine(l)) ok = false;
    if (!out.Close()) ok = false;
    if (!ok) failure = "*** Writing in file >" + m_->labelPath + "< not possible (Error %u)";
  }
  if (!failure.IsEmpty()) {
    const DWORD code = GetLastError();
    MyCString text;
    text.Format(static_cast<LPCTSTR>(failure), static_cast<unsigned>(code));
    AddError(text, code);
  }
}

void ArchivingEngine::CollectDays() {
  for (size_t i = 0; i < jobs_.size() && !errorAbort_ && !userAbort_; ++i) {
    SourcePathRecord* job = jobs_[i];
    if (!o_.allSourcePaths && !job->Selected) continue;
    jobDirNames_[i] = ArchiveDirName(GetDestPath(job, TRUE), m_->dirNamesUsed);
    const MyCString d = GetWithoutTrailingBackslash(GetDestPath(job, TRUE));
    if (std::any_of(m_->destinationsSeen.begin(), m_->destinationsSeen.end(),
                    [&](const MyCString& s) { return IsSamePath(s, d); }))
      continue;
    m_->destinationsSeen.push_back(d);
    CollectDaysToArchive(*job, jobDirNames_[i]);
  }
  std::stable_sort(m_->dayList.begin(), m_->dayList.end(),
                   [](const MyCString& a, const MyCString& b) { return CompareDayPaths(a, b); });
}

void ArchivingEngine::CollectDaysToArchive(SourcePathRecord& job, const MyCString& dirName) {
  const MyCString d = GetWithTrailingBackslash(GetDestPath(&job, TRUE));
  const MyCString today = GetCurrentDateTime().Format("%Y-%m-%d");
  const bool ftp = FileSystemFor(d).Characteristics().ownSessions;
  if (ftp && !FileSystemFor(d).Reach(d)) {
    const DWORD code = GetLastError();
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2830)), static_cast<LPCTSTR>(GetFTPConnectionLabelOfPath(d, FALSE)));
    results_.push_back(text);
    ui_.Show(text + "\n\n" + GetErrorText(code));
    errorAbort_ = true;
    return;
  }
  CStringList* lines = browser_.PrimaryBackupLines(d);
  std::vector<MyCString> names;
  std::vector<FileStatus> entries;
  // A destination folder that is not there cannot be searched; one without date folders can.
  const bool listed = FileSystemFor(d).List(d + "2*", &entries, kAllEntries) != FALSE;
  const DWORD searchError = GetLastError();
  const bool started = listed && !(entries.empty() && searchError == ERROR_PATH_NOT_FOUND);
  for (const FileStatus& e : entries)
    if (e.IsFolder()) names.push_back(e.name);
  if (!started) {
    m_->extraResult += LoadStr(2831) + ">" + d + "<:\r\n    " + GetErrorText(searchError);
    return;
  }
  for (const MyCString& name : names) {
    if (!IsDateDirName(name) || name.GetLength() != 10) continue;
    if (!o_.IncludeToday() && name == today) continue;
    const MyCString* line = nullptr;
    MyCString found;
    if (lines) {
      for (POSITION pos = lines->GetHeadPosition(); pos && !line;) {
        const MyCString l = lines->GetNext(pos);
        if (l.Left(10) == name) {
          found = l;
          line = &found;
        }
      }
    }
    if (DayWaits(line, ftp, o_.AllDays(), d + name)) m_->dayList.push_back(dirName + "*" + d + name);
  }
}

void ArchivingEngine::DayLoop() {
  do {
    if (o_.disk) {
      disc_->restart = false;
      // The label leads every disc, whatever happens to the first day.
      if (!m_->labelPath.IsEmpty() && AddFileToDisk(m_->labelPath, m_->labelPath)) CommitPendingFiles();
    }
    MyCString previous;
    for (const MyCString& entry : m_->dayList) {
      if (userAbort_ || errorAbort_) break;
      const MyCString date = entry.Mid(entry.ReverseFind('\\') + 1);
      if (m_->full && (m_->remaining < m_->capacity / 20 || date != previous)) break;
      previous = date;
      ArchiveDay(entry);
      if (o_.disk && disc_->restart) break;
      UpdateProgress();
    }
  } while (o_.disk && disc_->restart && !userAbort_ && !errorAbort_);
}

// ---- Completion

void ArchivingEngine::MarkPrimaryBackups(bool countedPass) {
  const std::vector<MyCString>& entries = countedPass ? m_->countedDays : m_->completeDays;
  for (const MyCString& e : entries) {
    MyCString path = e;
    long long kb = 0;
    if (countedPass) {
      const int star = e.Find('*');
      path = e.Left(star);
      kb = ParseIntStr(e.Mid(star + 1));
    }
    RemoveTrailingBackslash(path);
    const int cut = path.ReverseFind('\\');
    const MyCString dir = path.Left(cut);
    const MyCString dayName = path.Mid(cut + 1);
    CStringList* lines = browser_.PrimaryBackupLines(dir);
    if (!lines) continue;
    for (POSITION pos = lines->GetHeadPosition(); pos;) {
      POSITION at = pos;
      MyCString line = lines->GetNext(pos);
      line.TrimLeft();
      line.TrimRight();
      if (line.Left(dayName.GetLength()) != dayName) continue;
      auto& saved = m_->savedLines[Key(dir)];
      if (saved.empty())
        for (POSITION p = lines->GetHeadPosition(); p;) saved.push_back(lines->GetNext(p));
      // The line up to the end of its third word, then the archived volume.
      const std::string& s = line.str();
      size_t p = 0;
      for (int word = 0; word < 3; ++word) {
        while (p < s.size() && s[p] == ' ') ++p;
        while (p < s.size() && s[p] != ' ') ++p;
      }
      size_t third = s.rfind(' ', p - 1);
      const long long volume = ParseIntStr(MyCString(s.substr(third + 1, p - third - 1)));
      MyCString changed(s.substr(0, p));
      MyCString number;
      if (countedPass) {
        long long archived = ParseIntStr(MyCString(s.substr(p))) + kb;
        if (archived > volume) archived = volume;
        number.Format(" %lld A", archived);
      } else {
        number.Format(" %lld", volume);
      }
      lines->SetAt(at, changed + number);
      break;
    }
  }
}

bool ArchivingEngine::CompleteMedium() {
  if (o_.disk) FinishDisc();
  if (!m_->extraResult.IsEmpty()) results_.push_back(m_->extraResult);
  const bool error = errorAbort_;
  if (!error && m_->filesOnMedium == 0 && !m_->labelPath.IsEmpty()) DropEmptyMedium();
  m_->errorOr = m_->errorOr || error;
  if (!userAbort_ && !error && m_->filesOnMedium > 0) ui_.Status(LoadStr(2404));
  if (error) MediumErrorText();
  if (userAbort_) results_.push_back(LoadStr(m_->dayReplaced ? 3912 : 2464));
  WriteLog(true, false);
  if (!userAbort_ && !error) CompletionTexts();
  // Only a disc that was read back can be reported as checked (a failed burn is not).
  if (o_.disk && disc_->closing && o_.disc.Verify() && disc_->verifyRan) DiscResultTexts();
  else if (m_->errorOr && !error) results_.push_back(LoadStr(2156));
  if (!m_->errorOr && filesInRun_ == 0) results_.push_back(LoadStr(userAbort_ ? 2161 : 2160));

  const bool success = !userAbort_ && !error && m_->filesOnMedium > 0;
  if (!success) {
    if (medium_ && medium_->StoredInDataBase) results_.push_back(LoadStr(3934));
    medium_.reset();
  } else {
    if (o_.Marking()) {
      MarkPrimaryBackups(true);
      MarkPrimaryBackups(false);
    }
    if (!userAbort_)
      KeepArchivedMedium();
    else
      results_.push_back(LoadStr(3913));
  }
  progress_ = std::max(progress_.load(), 0.99);
  if (userAbort_ || error) RestoreSavedLines();
  m_->savedLines.clear();
  NotExportedTexts();
  if (success) {
    CarryOutAfterSuccess();
  } else if (!userAbort_ && !error && m_->filesOnMedium == 0 && !m_->completeDays.empty()) {
    // Days whose last files went onto earlier media are complete without this medium.
    if (o_.Marking()) MarkPrimaryBackups(false);
    CarryOutAfterSuccess();
  }
  const bool result = !(markingError_ && success) || ReportMarkingError();
  MediumSummary();
  return result;
}

void ArchivingEngine::FinishDisc() {
  Disc& d = *disc_;
  if (!userAbort_ && !errorAbort_ && m_->filesOnMedium > 0) {
    BurnDisc();
    if (!errorAbort_ && !userAbort_ && o_.disc.Verify() && !d.committed.empty()) {
      VerifyDisc();
      // A disc that does not read back as written is no archive: nothing is marked.
      if (d.verifyFailed) {
        errorAbort_ = true;
        if (!firstError_) firstError_ = d.verifyCode;
      }
    }
  }
  if (d.burnTried) AfterBurning();
}

void ArchivingEngine::DropEmptyMedium() {
  DeleteFile_(m_->labelPath, 100);
  if (!m_->labelExisted && !m_->destExisted) RemoveDir(GetWithoutTrailingBackslash(dest_));
}

void ArchivingEngine::MediumErrorText() {
  DWORD code = firstError_ ? firstError_ : GetLastError();
  if (!code) {
    code = 40;
    SetLastError(code);
  }
  MyCString text;
  text.Format("%s (%u) %s", static_cast<LPCTSTR>(LoadStr(2155)), static_cast<unsigned>(code),
              static_cast<LPCTSTR>(GetErrorText(code)));
  results_.push_back(text);
}

void ArchivingEngine::CompletionTexts() {
  if (m_->full) {
    if (!o_.SeveralMedia() && m_->filesOnMedium > 0) {
      results_.push_back(".");
      for (UINT id : {2731u, 2732u, 2733u, 2731u}) results_.push_back(LoadStr(id));
      WriteLog(false, false);
    }
    results_.push_back(LoadStr(2465));
  }
  if (!m_->full) m_->lastComplete = m_->lastReached;
  if (!m_->lastComplete.IsEmpty()) {
    MyCString text;
    if (m_->firstDay != m_->lastComplete)
      text.Format(static_cast<LPCTSTR>(LoadStr(2466)), static_cast<LPCTSTR>(DisplayDate(m_->firstDay)),
                  static_cast<LPCTSTR>(DisplayDate(m_->lastComplete)));
    else
      text.Format(static_cast<LPCTSTR>(LoadStr(2467)), static_cast<LPCTSTR>(DisplayDate(m_->firstDay)));
    results_.push_back(text);
  }
  if (!m_->lastReached.IsEmpty() && m_->lastReached != m_->lastComplete) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2468)), static_cast<LPCTSTR>(DisplayDate(m_->lastReached)));
    results_.push_back(text);
  }
}

void ArchivingEngine::KeepArchivedMedium() {
  auto next = std::make_unique<ArchiveMediumRecord>();
  next->Time = medium_->Time;
  next->Comment = medium_->Comment;
  next->StoredInDataBase = medium_->StoredInDataBase;
  next->Index = medium_->Index;
  browser_.RegisterArchivedMedium(std::move(medium_), m_->jobs);
  medium_ = std::move(next);  // the run's template for a further medium
}

void ArchivingEngine::RestoreSavedLines() {
  for (auto& [dest, saved] : m_->savedLines) {
    CStringList* lines = browser_.PrimaryBackupLines(MyCString(dest));
    if (!lines) continue;
    lines->RemoveAll();
    for (const MyCString& l : saved) lines->AddTail(l);
  }
}

void ArchivingEngine::NotExportedTexts() {
  if (notExported_.size() >= 20) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2475)), static_cast<int>(notExported_.size()));
    results_.push_back(text + " " + GetErrorText(firstError_));
  } else if (!notExported_.empty()) {
    results_.push_back(LoadStr(2474));
    results_.insert(results_.end(), notExported_.begin(), notExported_.end());
  }
}

bool ArchivingEngine::ReportMarkingError() {
  results_.push_back(LoadStr(2734));
  MyCString text;
  text.Format("Error %u: %s", static_cast<unsigned>(markingError_), static_cast<LPCTSTR>(GetErrorText(markingError_)));
  results_.push_back(text);
  if (o_.SeveralMedia()) results_.push_back(LoadStr(2735));
  ui_.Show(WrapText(LoadStr(2734), 65) + "\n" + (o_.SeveralMedia() ? LoadStr(2735) : MyCString()) + "\n\n" + GetErrorText(markingError_));
  return !o_.SeveralMedia();
}

void ArchivingEngine::CarryOutAfterSuccess() {
  for (const MyCString& a : m_->aFiles) {
    if (!DeleteFile_(a, 100)) {
      const DWORD code = GetLastError();
      MyCString text;
      text.Format("**  (2) A-File >%s< could not be deleted (Error %u)", static_cast<LPCTSTR>(a), static_cast<unsigned>(code));
      AddError(text, code);
    }
  }
  m_->aFiles.clear();
  for (const Pair& p : m_->renamePairs) RenameOver(p.first, p.second);
  for (const Pair& p : m_->copyPairs) CopyFileViaTemp(p.first, p.second);
  m_->renamePairs.clear();
  m_->copyPairs.clear();
  for (const MyCString& day : m_->completeDays) {
    SetFileAttribute(day, 0, 0x20);
    if (!WriteArchivedMarker(day)) markingError_ = GetLastError() ? GetLastError() : ERROR_WRITE_PROTECT;
  }
  m_->completeDays.clear();
  m_->countedDays.clear();
}

void ArchivingEngine::MediumSummary() {
  for (const ArchivedJob& job : m_->jobs) {
    summary_.push_back(MyCString());
    summary_.push_back(MyCString(" Path: ") + job.destPath);
    int total = 0;
    for (size_t i = 0; i < job.days.size(); ++i) {
      MyCString line;
      line.Format("      %s %5d Files", static_cast<LPCTSTR>(job.days[i].Format("%Y-%m-%d")), job.fileCounts[i]);
      summary_.push_back(line);
      total += job.fileCounts[i];
    }
    MyCString line;
    line.Format("      Totally  %7d Files", total);
    summary_.push_back(line);
  }
  if (!m_->jobs.empty()) summary_.push_back(MyCString());
  if (o_.disk && !disc_->verifyLines.empty()) {
    summary_.insert(summary_.end(), disc_->verifyLines.begin(), disc_->verifyLines.end());
    summary_.push_back(MyCString());
    disc_->verifyLines.clear();
  }
}

void ArchivingEngine::FinishMedium() {
  for (const MyCString& f : m_->tempFiles) DeleteFile_(f, 100);
  m_->tempFiles.clear();
  const MyCString work = WorkDirectory();
  if (!work.IsEmpty()) LoescheDirKomplettForce(work, nullptr, TRUE);
  WriteLog(true, false);
  if (m_->full && !o_.SeveralMedia() && filesInRun_ > 0 && !errorAbort_ && !userAbort_) {
    MyCString hint = LoadStr(2476);
    if (!o_.numbered) hint += LoadStr(2829);
    results_.push_back(hint);
  }
  WriteLog(false, false);
  WriteCopyLog();
  if (o_.disk) {
    Disc& d = *disc_;
    if (d.lateAbort) userAbort_ = true;
    OnWindowThread(WindowRequest::CloseBurner, [&] {
      CloseBurnLibrary();
      if ((o_.disc.pars & kMediaEject) && OpenBurnLibrary() == 0) {
        if (d.burner.SetDevice(o_.disc.burner) == 0) d.burner.EjectDevice();
        CloseBurnLibrary();
      }
    });
    if (!userAbort_ && d.burnTried) ui_.Status(LoadStr(2813));
  }
  progress_ = 1.0;
  ui_.Progress(1.0);
}

}  // namespace archiving
