// The CD/DVD session of an archiving run: the burner checked at the start, the library opened and
// closed on the window thread, files put into the image (buffered through the private folder or
// straight from the backups) with their CRC, the per-day pending list and the medium's committed
// list, the image-size check, and the burner's events turned into the run's progress.
#include <algorithm>

#include "archiving/engine_state.h"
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

MyCString BurnStagingDirectory() { return ProgramTempSubfolder("Burn"); }

void ArchivingEngine::OnWindowThread(WindowRequest request, std::function<void()> work) {
  std::atomic<bool> waiting{true};
  ui_.RunOnWindowThread(request, [&] {
    work();
    waiting = false;
  });
  while (waiting) wait_(1000);
}

int ArchivingEngine::OpenBurnLibrary() {
  Disc& d = *disc_;
  if (d.libraryOpen) return 0;
  const int r = d.burner.Initialize();
  if (r != 0) return r;
  d.burner.SetTmpPath(Linux(ProgramTempDirectory()));
  d.burner.SetPseudoDrives(o_.disc.pseudoDrives);
  d.libraryOpen = true;
  return 0;
}

int ArchivingEngine::CloseBurnLibrary() {
  Disc& d = *disc_;
  if (d.burning) return cdburn::kBusy;
  d.burner.CloseSession();
  const int r = d.burner.DeInitialize();
  if (r == 0) d.libraryOpen = false;
  return r;
}

// A run to a burner that cannot be opened never starts: the user learns which address failed.
bool ArchivingEngine::CheckBurner() {
  disc_ = std::make_unique<Disc>();
  if (o_.disc.burner.empty()) {
    Refuse(2832);
    return false;
  }
  int r = 0;
  OnWindowThread(WindowRequest::OpenBurner, [&] { r = OpenBurnLibrary(); });
  if (r == 0) r = disc_->burner.SetDevice(o_.disc.burner);
  if (r != 0) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2821)), o_.disc.burner.c_str());
    const std::string why = disc_->burner.LastMessage();
    ui_.Show(text + (why.empty() ? MyCString() : MyCString("\n\n") + MyCString(why.c_str())));
  }
  OnWindowThread(WindowRequest::CloseBurner, [&] { CloseBurnLibrary(); });
  if (r != 0) return false;
  disc_->staging = BurnStagingDirectory();
  if (disc_->staging.IsEmpty()) {
    Refuse(2810);
    return false;
  }
  LoescheDirKomplettForce(disc_->staging, nullptr, TRUE);
  disc_->subdirectory = o_.destination;
  dest_ = disc_->staging + disc_->subdirectory;
  if (CreateDirectoryPath(dest_) < 0) {
    Refuse(2739, ShownPath(dest_));
    return false;
  }
  return true;
}

// Names on the disc are the Linux names below the private folder (carried characters turned
// back); empty for a path outside it.
std::string ArchivingEngine::DiscPath(const MyCString& staged) const {
  const std::string root = Linux(GetWithoutTrailingBackslash(disc_->staging));
  const std::string full = Linux(staged);
  if (root.empty() || full.size() <= root.size() + 1 || full.compare(0, root.size() + 1, root + "/") != 0) return {};
  return full.substr(root.size());
}

bool ArchivingEngine::AddFileToDisk(const MyCString& source, const MyCString& target) {
  Disc& d = *disc_;
  const bool verify = o_.disc.Verify();
  DWORD crc = 0;
  if (d.bufferFirst) {
    if (IsSamePath(source, target)) {
      if (verify && !CalculateFileCRC(source, crc, buffer_.get(), kCrcBuffer, nullptr)) return false;
    } else {
      CopyState state;
      state.crcSwitch = verify ? 1 : 0;
      ULONGLONG counter = 0;
      {
        CopyStateScope scope(state);
        if (!CopyFileBuffered(source, target, FALSE, buffer_.get(), kCrcBuffer, &counter)) return false;
      }
      crc = state.crcResult;
      MyCString line;
      line.Format("%4d %s", d.handled + 1, static_cast<LPCTSTR>(LoadStr(2822)));
      ui_.Status(line);
    }
    return AddFileToBurnProject(target, target, true, crc);
  }
  if (FileSystemFor(source).Characteristics().costlyTransfers) {
    SwitchToBuffering();
    return true;
  }
  if (verify && !CalculateFileCRC(source, crc, buffer_.get(), kCrcBuffer, nullptr)) return false;
  return AddFileToBurnProject(source, target, true, crc);
}

bool ArchivingEngine::AddFileToBurnProject(const MyCString& source, const MyCString& target, bool record, DWORD crc) {
  Disc& d = *disc_;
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
  const std::string day = d.currentDayDir.str();
  int dirError = 0;
  if (day.empty() || (day != dir && day.compare(0, dir.size() + 1, dir + "/") != 0)) {
    std::string parent = "/";
    size_t start = 1;
    while (start < dir.size()) {
      const size_t end = std::min(dir.find('/', start), dir.size());
      const std::string part = dir.substr(start, end - start);
      const int r = d.burner.CreateDir(part, parent);
      if (r != 0) dirError = r;
      parent = parent == "/" ? "/" + part : parent + "/" + part;
      start = end + 1;
    }
    if (dirError == 0) d.currentDayDir = dir.c_str();
  }
  const int fileError = d.burner.AddFile(from, dir, name);
  ++d.handled;
  const bool added = dirError == 0 && fileError == 0;
  if (added && record) d.pending.push_back({source, target.Mid(d.staging.GetLength()), crc});
  if (dirError) SetLastError(static_cast<DWORD>(dirError));
  else if (fileError) SetLastError(static_cast<DWORD>(fileError));
  return added;
}

void ArchivingEngine::CommitPendingFiles() {
  Disc& d = *disc_;
  d.committed.insert(d.committed.end(), d.pending.begin(), d.pending.end());
  d.pending.clear();
}

bool ArchivingEngine::ReAddCommittedFiles() {
  Disc& d = *disc_;
  d.currentDayDir.Empty();
  bool ok = true;
  for (const Disc::Item& item : d.committed) {
    const MyCString staged = d.staging + item.target;
    if (!AddFileToBurnProject(d.bufferFirst ? staged : item.source, staged, false, item.crc)) ok = false;
  }
  return ok;
}

// An FTP source cannot be read while the disc is written: the medium starts again, buffered.
void ArchivingEngine::SwitchToBuffering() {
  Disc& d = *disc_;
  d.ftpData = true;
  d.bufferFirst = true;
  d.restart = true;
  d.pending.clear();
  d.committed.clear();
  d.currentDayDir.Empty();
  d.burner.ClearAll();
  d.imageThreshold = m_->capacity / 10;
  m_->remaining = m_->capacity;
  d.burnStartBytes = 0;
}

// Once the estimate runs low the image itself is measured; the disc keeps a reserve for its
// lead-in and lead-out.
bool ArchivingEngine::ImageSizeCheck() {
  Disc& d = *disc_;
  if (d.imageThreshold <= 0 || m_->remaining >= d.imageThreshold) return true;
  double size = 0;
  if (d.burner.Prepare() != 0 || d.burner.GetImageSize(size) != 0) {
    d.imageThreshold = 0;
    return false;
  }
  const long long left = m_->capacity - static_cast<long long>(size) - 20000000LL;
  m_->remaining = left > 0 ? left : 0;
  d.imageThreshold = m_->remaining / 4;
  return true;
}

// ---- Events of the burner (its thread): only atomics and the error text are written; the
// worker shows what they mean.

void ArchivingEngine::OnBurnProgress(float percent, double written, double total) {
  Disc& d = *disc_;
  if (burnEventHook_) burnEventHook_(percent);
  if (d.a < 0) {
    const double start = progress_ + 0.01;
    d.a = start;
    d.total = std::max(total, 1.0);
    double e = 0.95;
    if (o_.disc.Verify()) e = std::min((start / 2 + 0.7) * 0.95, 0.85);
    double w = e * 0.9;
    if (d.ftpData) {
      w = (1 + w) / 2;
      e = (1 + e) / 2;
    }
    d.e = e;
    d.w = w;
  }
  if (written != d.lastWritten.exchange(written)) ++d.eventCounter;
  if (!d.closing && percent > 99.9f) d.closing = true;
  if (!d.closing) {
    const double p = d.a + written / d.total * (d.w - d.a);
    if (p > progress_) progress_ = p;
  } else {
    const double p = progress_;
    progress_ = p + std::min((d.e - d.w) / 200, std::max(0.0, (d.e - p) / 70));
  }
  if (userAbort_ && d.closing && (!d.abortHandled || d.lateAbort)) {
    // Too late to stop: the disc is finished and the abort takes effect after it. (An abort
    // that the library was already asked to carry out stays one.)
    userAbort_ = false;
    d.lateAbort = true;
    d.abortHandled = true;
  } else if (userAbort_ && !d.abortHandled) {
    d.burner.Abort();
    d.abortHandled = true;
  }
}

void ArchivingEngine::OnBurnFinalize() {
  Disc& d = *disc_;
  if (!d.closing) {
    progress_ = d.w.load();
    d.closing = true;
  }
  ++d.eventCounter;
}

void ArchivingEngine::OnBurnDone(const std::string& error) {
  Disc& d = *disc_;
  if (!error.empty()) {
    d.burnErrorReported = true;
    d.SetErrorText(error);
  }
  progress_ = (2 * d.e + progress_) / 3;
  {
    std::lock_guard<std::mutex> l(d.doneMutex);
    d.burning = false;
  }
  d.doneSignal.notify_all();
}

}  // namespace archiving
