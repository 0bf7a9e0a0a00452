// The image of a disc (disc_image.h): files into the burner's project with their CRC, the
// pending and committed items, the room left and the switch to buffering.
#include "archiving/disc_image.h"

#include <algorithm>

#include "archiving/work_folders.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/system_paths.h"
#include "fileio/tree_deletion.h"
#include "platform/errors/errors.h"

namespace archiving {

namespace {

// Passed as the length of the run's buffer to the CRC and copy calls below, so that buffer must
// hold at least this many bytes.
constexpr DWORD kCrcBuffer = 1000000;

// The Linux form of a drive-form path; empty when it has none.
std::string Linux(const MyCString& path) {
  // A failed conversion may leave something in `out`; callers test only for an empty string, so it
  // is not passed on.
  std::string out;
  return SystemPathOf(path, &out) ? out : std::string();
}

}  // namespace

// With verifying the files take 2/11 of the bar, about 0.18; buffered without verifying 3/11,
// about 0.27. FTP data doubles either one, to about 0.36 or 0.55.
double DiscImage::FilesShare() const {
  double f = run_.options.disc.Verify() ? 2.0 : 3.0;
  if (run_.options.disc.Verify() || bufferFirst_) f /= 11;
  if (ftpData_) f *= 2;
  return f;
}

bool DiscImage::PrepareStaging() {
  staging_ = BurnStagingDirectory();
  if (staging_.IsEmpty()) {
    run_.Refuse(2810);
    return false;
  }
  // The check for an empty path has to come first, because this deletes everything in the folder
  // it is given.
  LoescheDirKomplettForce(staging_, nullptr, TRUE);
  // Destination() joins `staging_` and `subdirectory_`, so both must be set before the next line.
  subdirectory_ = run_.options.destination;
  const MyCString dest = Destination();
  if (FileSystemFor(dest).MakeDirectories(dest) < 0) {
    run_.Refuse(2739, ShownPath(dest));
    return false;
  }
  return true;
}

// Names on the disc are the Linux names below the private folder (carried characters turned
// back); empty for a path outside it.
std::string DiscImage::DiscPath(const MyCString& staged) const {
  // The comparison includes the slash after the root: with root "/tmp/s", "/tmp/s/Sub/a.txt" gives
  // "/Sub/a.txt", while "/tmp/s2/a.txt" and the root itself give an empty string.
  const std::string root = Linux(GetWithoutTrailingBackslash(staging_));
  const std::string full = Linux(staged);
  if (root.empty() || full.size() <= root.size() + 1 || full.compare(0, root.size() + 1, root + "/") != 0) return {};
  return full.substr(root.size());
}

// `bufferFirst_` is left to DiscReady and `restart_` to StartPass, so both still hold the last
// medium's values after this call.
void DiscImage::StartMedium() {
  handled_ = 0;
  // Zero turns ImageSizeCheck off until DiscReady knows the disc's size.
  imageThreshold_ = 0;
  pending_.clear();
  committed_.clear();
  currentDayDir_.Empty();
  // Each disc starts from an empty private folder.
  LoescheDirKomplettForce(staging_, nullptr, TRUE);
  const MyCString dest = Destination();
  FileSystemFor(dest).MakeDirectories(dest);
}

void DiscImage::DiscReady(long long base) {
  // Goes back to the user's setting, even if an FTP source switched the last medium to buffering.
  // BufferRemoteSources must therefore run after this, not before.
  bufferFirst_ = run_.options.disc.Buffered();
  imageThreshold_ = base / 10;
}

void DiscImage::BufferRemoteSources(const std::vector<MyCString>& dayList) {
  // The path of a day entry is what follows its first '*'; an entry without one is taken whole.
  // One costly source is enough to buffer the entire medium.
  if (!bufferFirst_ &&
      std::any_of(dayList.begin(), dayList.end(), [](const MyCString& e) { return FileSystemFor(e.Mid(e.Find('*') + 1)).Characteristics().costlyTransfers; })) {
    bufferFirst_ = true;
    ftpData_ = true;
  }
}

void DiscImage::StartPass(const MyCString& labelPath) {
  restart_ = false;
  // The label is already staged, so source and target are the same. It is committed at once,
  // because DropPendingFiles for a failed first day would otherwise drop it too.
  if (!labelPath.IsEmpty() && AddFileToDisk(labelPath, labelPath)) CommitPendingFiles();
}

// TRUE does not prove that the file is in the image: when the medium has just switched to
// buffering, nothing was added. The caller has to ask Restarted() as well.
bool DiscImage::AddFileToDisk(const MyCString& source, const MyCString& target) {
  const bool verify = run_.options.disc.Verify();
  DWORD crc = 0;
  if (bufferFirst_) {
    if (IsSamePath(source, target)) {
      if (verify && !CalculateFileCRC(source, crc, run_.buffer.get(), kCrcBuffer, nullptr)) return false;
    } else {
      CopyState state;
      // The CRC is formed while copying, so a buffered file is read from its source only once.
      state.crcSwitch = verify ? 1 : 0;
      ULONGLONG counter = 0;
      {
        CopyStateScope scope(state);
        if (!CopyFileBuffered(source, target, FALSE, run_.buffer.get(), kCrcBuffer, &counter)) return false;
      }
      crc = state.crcResult;
      MyCString line;
      // `handled_` rises only in AddFileToBurnProject below, hence the + 1 for the file in hand.
      line.Format("%4d %s", handled_ + 1, static_cast<LPCTSTR>(LoadStr(2822)));
      run_.ui.Status(line);
    }
    // The staged copy is also given as the source, so the burner reads from the private folder and
    // the original is no longer needed.
    return AddFileToBurnProject(target, target, true, crc);
  }
  if (FileSystemFor(source).Characteristics().costlyTransfers) {
    SwitchToBuffering();
    return true;
  }
  if (verify && !CalculateFileCRC(source, crc, run_.buffer.get(), kCrcBuffer, nullptr)) return false;
  return AddFileToBurnProject(source, target, true, crc);
}

bool DiscImage::AddFileToBurnProject(const MyCString& source, const MyCString& target, bool record, DWORD crc) {
  const std::string rel = DiscPath(target);  // "/Sub/Job/2008-11-10/a.txt"
  const std::string from = Linux(source);
  if (rel.empty() || from.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // "/Sub/Job/a.txt" splits into folder "/Sub/Job" and name "a.txt"; for "/a.txt" the cut is 0 and
  // the folder is the root.
  const size_t cut = rel.rfind('/');
  const std::string dir = cut == 0 ? std::string("/") : rel.substr(0, cut);
  const std::string name = rel.substr(cut + 1);
  // The folders of the last file's folder exist already in the image.
  const std::string day = currentDayDir_.str();
  int dirError = 0;
  // Folders are skipped when `dir` is the last folder or one above it: after
  // "/Sub/Job/2008-11-10", "/Sub/Job" needs nothing, but "/Sub/Job2" is created, thanks to the
  // added slash.
  if (day.empty() || (day != dir && day.compare(0, dir.size() + 1, dir + "/") != 0)) {
    std::string parent = "/";
    size_t start = 1;
    while (start < dir.size()) {
      // Past the last slash `find` gives npos, and the minimum turns that into the end of the
      // string. "/Sub/Job" thus creates "Sub" in "/" and then "Job" in "/Sub".
      const size_t end = std::min(dir.find('/', start), dir.size());
      const std::string part = dir.substr(start, end - start);
      const int r = burner_.CreateDir(part, parent);
      if (r != 0) dirError = r;
      parent = parent == "/" ? "/" + part : parent + "/" + part;
      start = end + 1;
    }
    // Remembered only when every level succeeded, so that the next file tries the folders again.
    if (dirError == 0) currentDayDir_ = dir.c_str();
  }
  const int fileError = burner_.AddFile(from, dir, name);
  ++handled_;
  const bool added = dirError == 0 && fileError == 0;
  // The target is kept without the staging prefix; `staging_ + item.target` restores the full path
  // later. Re-added files are not recorded, since they are in `committed_` already.
  if (added && record) pending_.push_back({source, target.Mid(staging_.GetLength()), crc});
  // A folder error takes precedence over the file's. The code travels through the last error, as
  // the function returns only success or failure.
  if (dirError) SetLastError(static_cast<DWORD>(dirError));
  else if (fileError) SetLastError(static_cast<DWORD>(fileError));
  return added;
}

void DiscImage::CommitPendingFiles() {
  committed_.insert(committed_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

bool DiscImage::ReAddCommittedFiles() {
  // The project was cleared before this call, so the remembered folder no longer exists in it and
  // all folders must be created again.
  currentDayDir_.Empty();
  bool ok = true;
  for (const DiscItem& item : committed_) {
    const MyCString staged = staging_ + item.target;
    if (!AddFileToBurnProject(bufferFirst_ ? staged : item.source, staged, false, item.crc)) ok = false;
  }
  return ok;
}

// An FTP source cannot be read while the disc is written: the medium starts again, buffered.
void DiscImage::SwitchToBuffering() {
  ftpData_ = true;
  bufferFirst_ = true;
  // Stays set until the next StartPass, so the caller can see it after AddFileToDisk has returned
  // TRUE. The items go because they may name sources the burner would read directly.
  restart_ = true;
  pending_.clear();
  committed_.clear();
  currentDayDir_.Empty();
  burner_.ClearAll();
}

void DiscImage::RestartRoom(MediumRoom& room) {
  imageThreshold_ = room.capacity / 10;
  room.remaining = room.capacity;
}

// Once the estimate runs low the image itself is measured; the disc keeps a reserve for its
// lead-in and lead-out.
bool DiscImage::ImageSizeCheck(MediumRoom& room) {
  // A threshold of 0 means no measuring. Otherwise the costly Prepare is put off until the
  // estimate falls below the threshold.
  if (imageThreshold_ <= 0 || room.remaining >= imageThreshold_) return true;
  double size = 0;
  if (burner_.Prepare() != 0 || burner_.GetImageSize(size) != 0) {
    // After a failed measurement later checks return TRUE without trying again; only this call
    // reports the failure.
    imageThreshold_ = 0;
    return false;
  }
  const long long left = room.capacity - static_cast<long long>(size) - 20000000LL;
  // With a capacity of 700,000,000 and an image of 600,000,000 bytes, 80,000,000 remain and the
  // next measurement waits until the estimate is below 20,000,000. A full disc gives 0 for both,
  // which ends the measuring.
  room.remaining = left > 0 ? left : 0;
  imageThreshold_ = room.remaining / 4;
  return true;
}

void DiscImage::Clear() {
  burner_.ClearAll();
  pending_.clear();
  committed_.clear();
  currentDayDir_.Empty();
}

}  // namespace archiving
