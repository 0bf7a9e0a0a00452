// The run of an archiving engine: the start checks, the worker thread with its loop of media,
// the end of the run and the numbering of destinations.
#include "archiving/archiving_engine.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "settings/program_settings.h"
#include "archiving/engine_state.h"
#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "base/waits.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/temp_directory.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/path_checks.h"
#include "fileio/program_paths.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace archiving {

namespace {

constexpr DWORD kBufferSize = 1000000;
constexpr int kAutoRetries = 180;
constexpr DWORD kAutoRetryMs = 20000;

// The worker gives way to everything else: nice 19 and the idle I/O class.
void LowerThreadPriority() {
  if (!platform::BackgroundPriorityAllowed()) return;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  constexpr int kWhoProcess = 1;
  constexpr int kClassIdle = 3;
  (void)::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(::syscall(SYS_gettid)), kClassIdle << 13);
}

}  // namespace

MyCString ProgramTempSubfolder(const char* name) {
  MyCString temp = ProgramTempDirectory();
  if (temp.IsEmpty()) return temp;
  AppendBackslashIfMissing(temp);
  return temp + name + "\\";
}

MyCString WorkDirectory() { return ProgramTempSubfolder("Disk"); }

ArchivingEngine::ArchivingEngine(ArchivingOptions options, std::vector<SourcePathRecord*> jobs, ArchiveUi& ui,
                                 ArchiveBrowser& browser)
    : o_(std::move(options)),
      jobs_(std::move(jobs)),
      jobDirNames_(jobs_.size()),
      ui_(ui),
      browser_(browser),
      semaphore_(o_.parSet) {
  wait_ = [](DWORD ms) { WaitMilliseconds(ms); };
  log_.SetFailureHandler([this](const MyCString& file) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2484)), static_cast<LPCTSTR>(ShownPath(file)));
    ui_.Show(text);
  });
}

ArchivingEngine::~ArchivingEngine() {
  Join();
  // A burn that the watchdog gave up on still reports to this engine until it ends.
  if (disc_) disc_->burner.WaitIdle();
}

void ArchivingEngine::Join() {
  if (thread_.joinable()) thread_.join();
}

void ArchivingEngine::SetMediumComment(const MyCString& comment, bool store) {
  if (!medium_) medium_ = std::make_unique<ArchiveMediumRecord>();
  medium_->Comment = comment;
  medium_->StoredInDataBase = store ? 1 : 0;
}

void ArchivingEngine::Refuse(UINT text, const MyCString& extra) { ui_.Show(LoadStr(text) + extra); }

// ---- Start

bool ArchivingEngine::CheckDestination() {
  MyCString path = o_.destination;
  // A removable destination comes back under whatever letter its volume has now.
  if (o_.IdentifyDrive() && path.GetAt(1) == ':') {  // a drive letter: no server path
    path = ResolveDriveOfPath(o_.bySerial, o_.byName, o_.driveSerial, o_.driveLabel, ' ', path);
    if (path.GetAt(0) == '-') {
      MyCString text;
      text.Format(static_cast<LPCTSTR>(LoadStr(5043)), static_cast<LPCTSTR>(LoadStr(o_.byName ? 5037 : 5038)));
      ui_.Show(text + LoadStr(5045));
      return false;
    }
  }
  NamePathToFTPPath(path);
  ftp_ = FileSystemFor(path).IsRemote();
  if ((o_.genFlags & kGenFtpDestination) && !ftp_) {
    Refuse(5041);
    return false;
  }
  RemoveTrailingBackslash(path);
  if (ftp_ && !FileSystemFor(path).Reach(path)) {
    const DWORD error = GetLastError();
    MyCString extra = GetDisplayPath(path);
    if (error) {
      MyCString code;
      code.Format("\n\n(%u %s)  ", static_cast<unsigned>(error), static_cast<LPCTSTR>(GetErrorText(error)));
      extra += code;
    }
    Refuse(2806, extra);
    return false;
  }
  if (ftp_ && IsExistingFile(path)) {
    Refuse(2807);
    return false;
  }
  if (!ftp_) {
    CFileStatus status;
    if (GetFileStatus(path, status) && !(status.m_attribute & 0x10)) {
      Refuse(2807);
      return false;
    }
  }
  dest_ = path + "\\";
  return true;
}

StartResult ArchivingEngine::Check(bool userStart) {
  if (o_.disk ? !CheckBurner() : !CheckDestination()) return StartResult::Refused;
  if (jobs_.empty()) {
    Refuse(2808);
    return StartResult::Refused;
  }
  auto busy = [&] { return browser_.Busy() || (o_.IncludeToday() && semaphore_.IsCopyRunning(true, true)); };
  if (busy()) {
    wait_(3000);
    for (int retry = 0; busy(); ++retry) {
      if (userStart) {
        Refuse(2811);
        return StartResult::Busy;
      }
      if (retry >= kAutoRetries) {
        Refuse(2502);
        return StartResult::Busy;
      }
      wait_(kAutoRetryMs);
    }
  }
  buffer_.reset(new (std::nothrow) BYTE[kBufferSize]);
  if (!buffer_) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    Refuse(2810);
    return StartResult::Refused;
  }
  if (!medium_) medium_ = std::make_unique<ArchiveMediumRecord>();
  medium_->Time = GetCurrentDateTime();
  medium_->Index = browser_.LastMediumIndex() + 1;
  // A user start names the medium first and says whether it goes into the media list.
  if (userStart && !ui_.ConfirmNewMedium(*medium_, o_.SeveralMedia())) {
    medium_.reset();
    buffer_.reset();
    return StartResult::Refused;
  }
  if (o_.IncludeToday()) semaphore_.Acquire();
  userAbort_ = false;
  errorAbort_ = false;
  browser_.RunStarted([this] { return userAbort_.load() || errorAbort_.load(); });
  finished_ = false;
  progress_ = 0.0;
  highest_ = 0.0;
  filesInRun_ = daysInRun_ = 0;
  firstError_ = markingError_ = 0;
  results_.clear();
  summary_.clear();
  active_ = true;
  return StartResult::Started;
}

StartResult ArchivingEngine::StartRun(bool userStart) {
  if (active_) return StartResult::Busy;
  Join();
  StartResult r = Check(userStart);
  if (r != StartResult::Started) return r;
  EndThreadSessions();
  thread_ = std::thread([this] {
    if (!o_.disk) LowerThreadPriority();  // a burner must be kept fed
    Worker();
  });
  return r;
}

StartResult ArchivingEngine::RunHere(bool userStart) {
  StartResult r = Check(userStart);
  if (r == StartResult::Started) Worker();
  return r;
}

// ---- Worker

void ArchivingEngine::Worker() {
  runStart_ = std::chrono::steady_clock::now();
  mediumNumber_ = 1;
  log_.StartRun();
  MyCString head = MyCString("\r\n") + MyCString('=', 67);
  summary_.push_back(head);
  if (o_.disk) {
    summary_.push_back(medium_->Time.Format("%Y-%m-%d %H:%M:%S") + " -- Start Archiving to CD/DVD");
    summary_.push_back(MyCString(' ', 23) + "Destination: " + MyCString(o_.disc.burner.c_str()) + " " +
                       o_.destination);
  } else {
    summary_.push_back(medium_->Time.Format("%Y-%m-%d %H:%M:%S") + " -- Start External Archiving to " + dest_);
  }
  MyCString date = medium_->Time.Format("%Y-%m-%d");
  ConvertIsoDateToDisplay(date);
  results_.push_back(LoadStr(o_.disk ? 2815 : 2459) + date + medium_->Time.Format(" %H:%M:%S"));
  WriteLog(false, true);
  for (;;) {
    const bool more = ArchiveMedium();
    const bool full = m_->full;
    const int onMedium = m_->filesOnMedium;
    FinishMedium();
    if (!more || !o_.SeveralMedia() || !full || errorAbort_ || userAbort_ || onMedium == 0 || !medium_) break;
    // The next medium: the next numbered directory, a comment numbered the same way; a further
    // disc keeps the folder on the disc.
    if (!o_.disk && o_.numbered) AdvanceDestinationNumber();
    else if (!o_.disk) dest_ = MakeNextMediumDirName(dest_);
    auto next = std::make_unique<ArchiveMediumRecord>();
    next->Time = medium_->Time;
    next->StoredInDataBase = medium_->StoredInDataBase;
    next->Comment = NextMediumComment(medium_->Comment, dest_);
    next->Index = browser_.LastMediumIndex() + 1;
    std::swap(medium_, next);
    if (o_.disk && !AskNextDisc()) {
      medium_ = std::move(next);
      break;
    }
    ++mediumNumber_;
    if (o_.disk) progress_ = 0.0;
  }
  FinishRun();
  EndThreadSessions();
}

void ArchivingEngine::WriteLog(bool toSummary, bool rewrite) { log_.Write(results_, summary_, toSummary, rewrite, o_.parSet); }

void ArchivingEngine::WriteCopyLog() {
  if (summary_.empty()) return;
  const bool off = (ReadProgramSettingOr(&ProgramSettings::loggingDisabled, 0, o_.parSet) & 1) != 0 ||
                   (ReadProgramSetting(&ProgramSettings::runLogFlags, o_.parSet) & 64) != 0;
  if (!off) {
    COutFile out;
    if (out.Init(GetCopyLogPath(FALSE, o_.parSet), TRUE, 64 * 1024)) {
      for (const MyCString& l : summary_) out.WriteLine(l);
      out.Close();
    }
  }
  summary_.clear();
}

void ArchivingEngine::AddError(const MyCString& text, DWORD code) {
  lastErrorText_ = text;
  if (!firstError_) firstError_ = code;
  summary_.push_back(text);
}

void ArchivingEngine::FinishRun() {
  const bool error = errorAbort_;
  if (!o_.allSourcePaths && filesInRun_ > 0 && !error) {
    std::vector<MyCString> on, off;
    for (SourcePathRecord* job : jobs_) {
      MyCString name = job->Bezeichnung.IsEmpty() ? MyCString() : QuoteText(job->Bezeichnung);
      if (name.IsEmpty()) name.Format("%d", job->JobNumber);
      (job->Selected ? on : off).push_back(MyCString("  ") + name);
    }
    if (!off.empty()) {
      const bool most = off.size() * 2 > on.size() + off.size();
      const std::vector<MyCString>& list = most ? on : off;
      results_.push_back(LoadStr(most ? (list.size() == 1 ? 2748 : 2749) : (list.size() == 1 ? 2746 : 2747)));
      std::vector<MyCString> sorted = list;
      std::sort(sorted.begin(), sorted.end(), [](const MyCString& a, const MyCString& b) { return a.str() < b.str(); });
      sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const MyCString& a, const MyCString& b) { return a.str() == b.str(); }), sorted.end());
      results_.insert(results_.end(), sorted.begin(), sorted.end());
    }
  }
  WriteLog(false, false);
  if (medium_ && !medium_->StoredInDataBase) results_.push_back(LoadStr(3934));
  if (!o_.Marking() && !error) results_.push_back(LoadStr(3935));
  WriteLog(true, false);
  WriteCopyLog();
  if (!ftp_ && !error && !userAbort_ && filesInRun_ > 0) results_.push_back(MyCString(".\r\n") + LoadStr(2461));
  WriteLog(false, false);
  log_.Trim(o_.parSet);
  buffer_.reset();
  WriteProgramSetting(&ProgramSettings::lastArchDay, GetCurrentDateTime().Format("%Y-%m-%d"), TRUE, o_.parSet);
  browser_.RunFinished(!error);
  semaphore_.Release();
  semaphore_.GiveBackShare();
  progress_ = 1.0;
  ui_.Progress(1.0);
  active_ = false;
  finished_ = true;
}

void ArchivingEngine::AdvanceDestinationNumber() {
  MyCString copy = ftp_ ? GetDisplayPath(dest_) : dest_;
  const bool usable = ftp_ ? copy.GetLength() > 6
                           : copy.GetLength() > 3 && ((copy.GetAt(1) == ':' && copy.GetAt(2) == '\\') ||
                                                      copy.Left(2) == "\\\\");
  if (usable) {
    MyCString stored = dest_;
    IncrementDirNumber(stored);
    if (stored != "C:\\CX_Arch\\" && stored != "C:\\CX_Arch")
      WriteProgramSetting(&ProgramSettings::archPath, GetWithoutTrailingBackslash(stored), TRUE, o_.parSet);
  }
  IncrementDirNumber(dest_);
}

void ArchivingEngine::UpdateProgress() {
  if (totalBytes_ <= 0) return;
  double f = 0.83;
  if (o_.disk) {
    // Writing and verifying the disc follow: the files take only the first part.
    f = o_.disc.Verify() ? 2.0 : 3.0;
    if (o_.disc.Verify() || disc_->bufferFirst) f /= 11;
    if (disc_->ftpData) f *= 2;
  }
  double b = static_cast<double>(bytesProcessed_) * f / static_cast<double>(totalBytes_);
  if (b < 0.1) highest_ = b;
  if (b > 0.75 && b <= highest_ * 1.001) b += (1 - b) / 10;
  if (b > 0.99) b = 0.99;  // the end of the medium sets the end value
  if (b > progress_) {
    progress_ = b;
    ui_.Progress(b);
  }
  if (b > highest_) highest_ = b;
}

// ---- Pieces

MyCString ArchivingEngine::MakeNextMediumDirName(const MyCString& path) {
  MyCString p = GetWithoutTrailingBackslash(path);
  const bool slash = p.GetLength() != path.GetLength();
  if (p.IsEmpty()) return "Media-02";
  const char last = p.str().back();
  if (last >= '0' && last <= '9') {
    IncrementTrailingNumber(p);
  } else {
    if (p.GetLength() == 2 && p.GetAt(1) == ':') p += "\\Media";
    else if (p.Left(2) == "\\\\" && p.Find('\\', 2) < 0) p += "\\Media";
    p += "02";
  }
  return slash ? p + "\\" : p;
}

int ArchivingEngine::MakeTimeStampNumber(const TimeValue& t) {
  uint32_t v = static_cast<uint32_t>(t.GetYear() - 1980);
  v = v * 12 + static_cast<uint32_t>(t.GetMonth());
  v = v * 31 + static_cast<uint32_t>(t.GetDay());
  v = v * 24 + static_cast<uint32_t>(t.GetHour());
  v = v * 60 + static_cast<uint32_t>(t.GetMinute());
  v = v * 60 + static_cast<uint32_t>(t.GetSecond());
  return static_cast<int>(v);
}

MyCString ArchivingEngine::LabelFileName(const MyCString& destination, bool& existed) {
  existed = ExistsOnDisk(destination + "ArchMark.dat", FALSE) != FALSE;
  if (!existed) return "ArchMark.dat";
  for (int n = 1; n < 1000; ++n) {
    MyCString name;
    name.Format("ArchMark%03d.dat", n);
    if (!ExistsOnDisk(destination + name, FALSE)) return name;
  }
  return "ArchMark999.dat";
}

Lines ArchivingEngine::LabelLines(int mediaId, const TimeValue& time, const MyCString& comment) {
  MyCString id;
  id.Format("MediaID: %d", mediaId);
  return {MyCString("#0 Chronoarchive Archive Media"), id, MyCString("Time:    ") + time.Format("%Y-%m-%d %H:%M:%S"),
          MyCString("Comment: ") + comment};
}

bool ArchivingEngine::CompareDayPaths(const MyCString& a, const MyCString& b) {
  const std::string& s = a.str();
  const std::string& t = b.str();
  size_t i = s.rfind('\\');
  size_t j = t.rfind('\\');
  i = i == std::string::npos ? 0 : i + 1;
  j = j == std::string::npos ? 0 : j + 1;
  for (; i < s.size() && j < t.size(); ++i, ++j) {
    const signed char x = static_cast<signed char>(s[i]);
    const signed char y = static_cast<signed char>(t[j]);
    if (x < y) return true;
    if (y < x) return false;
  }
  return s.size() < t.size();
}

MyCString ArchivingEngine::ArchiveDirName(const MyCString& destPath, std::vector<MyCString>& used) {
  MyCString name = GetWithoutTrailingBackslash(destPath);
  const int cut = name.ReverseFind('\\');
  if (cut >= 0) name = name.Mid(cut + 1);
  RemoveTrailingChar(name, ':');
  auto taken = [&](const MyCString& n) {
    return std::any_of(used.begin(), used.end(), [&](const MyCString& u) { return u == n; });
  };
  while (taken(name)) IncrementTrailingNumber(name);
  used.push_back(name);
  return name;
}

bool ArchivingEngine::DayWaits(const MyCString* line, bool ftp, bool allDays, const MyCString& dateDir) {
  if (allDays) return true;
  if (!line) return false;
  const std::string& s = line->str();
  size_t p = 9;
  auto skipField = [&] {
    while (p < s.size() && s[p] != ' ') ++p;
    while (p < s.size() && s[p] == ' ') ++p;
  };
  for (int i = 0; i < 3; ++i) skipField();
  if (!ftp && p >= s.size()) return !ExistsOnDisk(GetWithTrailingBackslash(dateDir) + kArchivedMarkerName, FALSE);
  skipField();
  return p < s.size() && s[p] == 'A';
}

MyCString ArchivingEngine::NextMediumComment(const MyCString& comment, const MyCString& destination) {
  const int n = GetTrailingNumber(destination, TRUE);
  const int m = GetTrailingNumber(comment);
  MyCString c = comment;
  if (n >= 0 && n == m + 1) RemoveTrailingNumber(c);
  const char last = c.IsEmpty() ? '\0' : c.str().back();
  if (last != '-' && last != '.' && last != '=' && last != ' ' && last != ',') c += "-";
  MyCString number;
  number.Format("%02d", n < 0 ? 2 : n);
  return c + number;
}

}  // namespace archiving
