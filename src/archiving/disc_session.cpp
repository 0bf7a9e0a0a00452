// The CD/DVD session of an archiving run: the burner checked at the start, the library opened and
// closed on the window thread, files put into the image (buffered through the private folder or
// straight from the backups) with their CRC, the per-day pending list and the medium's committed
// list, the image-size check, and the burner's events turned into the run's progress.
#include "archiving/disc_session.h"

#include <algorithm>

#include "archiving/work_folders.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/temp_directory.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/path_checks.h"
#include "fileio/tree_deletion.h"
#include "fileio/system_paths.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

namespace archiving {

namespace {

constexpr DWORD kCrcBuffer = 1000000;

// The Linux form of a drive-form path; empty when it has none.
std::string Linux(const MyCString& path) {
  std::string out;
  return SystemPathOf(path, &out) ? out : std::string();
}

}  // namespace

double DiscSession::FilesShare() const {
  double f = run_.options.disc.Verify() ? 2.0 : 3.0;
  if (run_.options.disc.Verify() || bufferFirst_) f /= 11;
  if (ftpData_) f *= 2;
  return f;
}

std::string DiscSession::ErrorText() {
  std::lock_guard<std::mutex> l(textMutex_);
  return burnErrorText_;
}

void DiscSession::SetErrorText(const std::string& text) {
  std::lock_guard<std::mutex> l(textMutex_);
  if (burnErrorText_.empty()) burnErrorText_ = text;
}

int DiscSession::OpenBurnLibrary() {
  if (libraryOpen_) return 0;
  const int r = burner_.Initialize();
  if (r != 0) return r;
  burner_.SetTmpPath(Linux(ProgramTempDirectory()));
  burner_.SetPseudoDrives(run_.options.disc.pseudoDrives);
  libraryOpen_ = true;
  return 0;
}

int DiscSession::CloseBurnLibrary() {
  if (burning_) return cdburn::kBusy;
  burner_.CloseSession();
  const int r = burner_.DeInitialize();
  if (r == 0) libraryOpen_ = false;
  return r;
}

// A run to a burner that cannot be opened never starts: the user learns which address failed.
bool DiscSession::CheckBurner() {
  if (run_.options.disc.burner.empty()) {
    run_.Refuse(2832);
    return false;
  }
  int r = 0;
  run_.OnWindowThread(WindowRequest::OpenBurner, [&] { r = OpenBurnLibrary(); });
  if (r == 0) r = burner_.SetDevice(run_.options.disc.burner);
  if (r != 0) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2821)), run_.options.disc.burner.c_str());
    const std::string why = burner_.LastMessage();
    run_.ui.Show(text + (why.empty() ? MyCString() : MyCString("\n\n") + MyCString(why.c_str())));
  }
  run_.OnWindowThread(WindowRequest::CloseBurner, [&] { CloseBurnLibrary(); });
  if (r != 0) return false;
  staging_ = BurnStagingDirectory();
  if (staging_.IsEmpty()) {
    run_.Refuse(2810);
    return false;
  }
  LoescheDirKomplettForce(staging_, nullptr, TRUE);
  subdirectory_ = run_.options.destination;
  run_.dest = staging_ + subdirectory_;
  if (CreateDirectoryPath(run_.dest) < 0) {
    run_.Refuse(2739, ShownPath(run_.dest));
    return false;
  }
  return true;
}

// Names on the disc are the Linux names below the private folder (carried characters turned
// back); empty for a path outside it.
std::string DiscSession::DiscPath(const MyCString& staged) const {
  const std::string root = Linux(GetWithoutTrailingBackslash(staging_));
  const std::string full = Linux(staged);
  if (root.empty() || full.size() <= root.size() + 1 || full.compare(0, root.size() + 1, root + "/") != 0) return {};
  return full.substr(root.size());
}

bool DiscSession::StartMedium(MediumState& m, long long& base, MyCString& shown) {
  m_ = &m;
  handled_ = 0;
  imageThreshold_ = 0;
  burnTried_ = verifyRan_ = verifyAborted_ = verifyFailed_ = reloaded_ = false;
  verifyCode_ = 0;
  lateAbort_ = abortHandled_ = burnErrorReported_ = closing_ = false;
  burnErrorText_.clear();
  verifyLines_.clear();
  pending_.clear();
  committed_.clear();
  currentDayDir_.Empty();
  // Each disc starts from an empty private folder.
  LoescheDirKomplettForce(staging_, nullptr, TRUE);
  CreateDirectoryPath(run_.dest);
  if (!DiscReady()) return false;
  if (!(run_.options.disc.pars & kMediaManualSize)) base = discFree_;
  imageThreshold_ = base / 10;
  shown = MyCString(run_.options.disc.burner.c_str()) + " " + subdirectory_;
  return true;
}

void DiscSession::BufferRemoteSources(const std::vector<MyCString>& dayList) {
  if (!bufferFirst_ &&
      std::any_of(dayList.begin(), dayList.end(), [](const MyCString& e) { return FileSystemFor(e.Mid(e.Find('*') + 1)).Characteristics().costlyTransfers; })) {
    bufferFirst_ = true;
    ftpData_ = true;
  }
}

void DiscSession::StartPass(const MyCString& labelPath) {
  restart_ = false;
  if (!labelPath.IsEmpty() && AddFileToDisk(labelPath, labelPath)) CommitPendingFiles();
}

bool DiscSession::AddFileToDisk(const MyCString& source, const MyCString& target) {
  const bool verify = run_.options.disc.Verify();
  DWORD crc = 0;
  if (bufferFirst_) {
    if (IsSamePath(source, target)) {
      if (verify && !CalculateFileCRC(source, crc, run_.buffer.get(), kCrcBuffer, nullptr)) return false;
    } else {
      CopyState state;
      state.crcSwitch = verify ? 1 : 0;
      ULONGLONG counter = 0;
      {
        CopyStateScope scope(state);
        if (!CopyFileBuffered(source, target, FALSE, run_.buffer.get(), kCrcBuffer, &counter)) return false;
      }
      crc = state.crcResult;
      MyCString line;
      line.Format("%4d %s", handled_ + 1, static_cast<LPCTSTR>(LoadStr(2822)));
      run_.ui.Status(line);
    }
    return AddFileToBurnProject(target, target, true, crc);
  }
  if (FileSystemFor(source).Characteristics().costlyTransfers) {
    SwitchToBuffering();
    return true;
  }
  if (verify && !CalculateFileCRC(source, crc, run_.buffer.get(), kCrcBuffer, nullptr)) return false;
  return AddFileToBurnProject(source, target, true, crc);
}

bool DiscSession::AddFileToBurnProject(const MyCString& source, const MyCString& target, bool record, DWORD crc) {
  const std::string rel = DiscPath(target);  // "/Sub/Job/2008-11-10/a.txt"
  const std::string from = Linux(source);
  if (rel.empty() || from.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const size_t cut = rel.rfind('/');
  const std::string dir = cut == 0 ? std::string("/") : rel.substr(0, cut);
  const std::string name = rel.substr(cut + 1);
  // The folders of the last file's folder exist already in the image.
  const std::string day = currentDayDir_.str();
  int dirError = 0;
  if (day.empty() || (day != dir && day.compare(0, dir.size() + 1, dir + "/") != 0)) {
    std::string parent = "/";
    size_t start = 1;
    while (start < dir.size()) {
      const size_t end = std::min(dir.find('/', start), dir.size());
      const std::string part = dir.substr(start, end - start);
      const int r = burner_.CreateDir(part, parent);
      if (r != 0) dirError = r;
      parent = parent == "/" ? "/" + part : parent + "/" + part;
      start = end + 1;
    }
    if (dirError == 0) currentDayDir_ = dir.c_str();
  }
  const int fileError = burner_.AddFile(from, dir, name);
  ++handled_;
  const bool added = dirError == 0 && fileError == 0;
  if (added && record) pending_.push_back({source, target.Mid(staging_.GetLength()), crc});
  if (dirError) SetLastError(static_cast<DWORD>(dirError));
  else if (fileError) SetLastError(static_cast<DWORD>(fileError));
  return added;
}

void DiscSession::CommitPendingFiles() {
  committed_.insert(committed_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

bool DiscSession::ReAddCommittedFiles() {
  currentDayDir_.Empty();
  bool ok = true;
  for (const Item& item : committed_) {
    const MyCString staged = staging_ + item.target;
    if (!AddFileToBurnProject(bufferFirst_ ? staged : item.source, staged, false, item.crc)) ok = false;
  }
  return ok;
}

// An FTP source cannot be read while the disc is written: the medium starts again, buffered.
void DiscSession::SwitchToBuffering() {
  ftpData_ = true;
  bufferFirst_ = true;
  restart_ = true;
  pending_.clear();
  committed_.clear();
  currentDayDir_.Empty();
  burner_.ClearAll();
  imageThreshold_ = m_->capacity / 10;
  m_->remaining = m_->capacity;
  burnStartBytes_ = 0;
}

// Once the estimate runs low the image itself is measured; the disc keeps a reserve for its
// lead-in and lead-out.
bool DiscSession::ImageSizeCheck() {
  if (imageThreshold_ <= 0 || m_->remaining >= imageThreshold_) return true;
  double size = 0;
  if (burner_.Prepare() != 0 || burner_.GetImageSize(size) != 0) {
    imageThreshold_ = 0;
    return false;
  }
  const long long left = m_->capacity - static_cast<long long>(size) - 20000000LL;
  m_->remaining = left > 0 ? left : 0;
  imageThreshold_ = m_->remaining / 4;
  return true;
}

// ---- Events of the burner (its thread): only atomics and the error text are written; the
// worker shows what they mean.

void DiscSession::OnBurnProgress(float percent, double written, double total) {
  if (run_.burnEventHook) run_.burnEventHook(percent);
  if (a_ < 0) {
    const double start = run_.progress.fraction + 0.01;
    a_ = start;
    total_ = std::max(total, 1.0);
    double e = 0.95;
    if (run_.options.disc.Verify()) e = std::min((start / 2 + 0.7) * 0.95, 0.85);
    double w = e * 0.9;
    if (ftpData_) {
      w = (1 + w) / 2;
      e = (1 + e) / 2;
    }
    e_ = e;
    w_ = w;
  }
  if (written != lastWritten_.exchange(written)) ++eventCounter_;
  if (!closing_ && percent > 99.9f) closing_ = true;
  if (!closing_) {
    const double p = a_ + written / total_ * (w_ - a_);
    if (p > run_.progress.fraction) run_.progress.fraction = p;
  } else {
    const double p = run_.progress.fraction;
    run_.progress.fraction = p + std::min((e_ - w_) / 200, std::max(0.0, (e_ - p) / 70));
  }
  if (run_.userAbort && closing_ && (!abortHandled_ || lateAbort_)) {
    // Too late to stop: the disc is finished and the abort takes effect after it. (An abort
    // that the library was already asked to carry out stays one.)
    run_.userAbort = false;
    lateAbort_ = true;
    abortHandled_ = true;
  } else if (run_.userAbort && !abortHandled_) {
    burner_.Abort();
    abortHandled_ = true;
  }
}

void DiscSession::OnBurnFinalize() {
  if (!closing_) {
    run_.progress.fraction = w_.load();
    closing_ = true;
  }
  ++eventCounter_;
}

void DiscSession::OnBurnDone(const std::string& error) {
  if (!error.empty()) {
    burnErrorReported_ = true;
    SetErrorText(error);
  }
  run_.progress.fraction = (2 * e_ + run_.progress.fraction) / 3;
  {
    std::lock_guard<std::mutex> l(doneMutex_);
    burning_ = false;
  }
  doneSignal_.notify_all();
}

}  // namespace archiving
