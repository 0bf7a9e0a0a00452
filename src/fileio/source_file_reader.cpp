#include "fileio/source_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors/errors.h"
#include "platform/files/kill_points.h"
#include "platform/volumes/volumes.h"

SourceFileReader::~SourceFileReader() {
  Close();
  if (folderFd_ >= 0) ::close(folderFd_);
}

namespace {

// The Linux form of the name `name` stored in the folder open as `folderFd`: a carried name
// stands for its Linux form unless a file of that very name is there, as for whole paths.
std::string LinuxNameIn(int folderFd, const std::string& name) {
  const std::string plain = platform::UncarryName(name);
  struct stat st {};
  if (plain == name || ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  return plain;
}

}  // namespace

BOOL SourceFileReader::Open(const MyCString& path, Status& status) {
  platform::PassFileOperation();
  Close();
  // The files of a run come folder by folder: a folder's path is translated once, while its
  // files follow each other, so the drive table is not asked once per file.
  const std::string& stored = path.str();
  const size_t cut = stored.rfind('\\');
  std::string name = cut == std::string::npos ? std::string() : stored.substr(cut + 1);
  // A plain last name leads into the translation of the folder before it.
  const bool plainName = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  const bool sameFolder = plainName && folderFd_ >= 0 && !storedFolder_.empty() && cut == storedFolder_.size() &&
                          stored.compare(0, cut, storedFolder_) == 0;
  std::string linux;
  if (sameFolder) {
    name = LinuxNameIn(folderFd_, name);
    linux = folder_ + (folder_ == "/" ? "" : "/") + name;
  } else {
    if (!platform::ToLinuxPath(stored, &linux)) return FALSE;
    const size_t slash = linux.rfind('/');
    const std::string folder =
        slash == 0 ? std::string("/") : linux.substr(0, slash == std::string::npos ? 0 : slash);
    name = slash == std::string::npos ? linux : linux.substr(slash + 1);
    if (name.empty() || folder.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    if (folderFd_ < 0 || folder != folder_) {
      if (folderFd_ >= 0) ::close(folderFd_);
      folderFd_ = -1;
      folder_.clear();
      storedFolder_.clear();
      folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folderFd_ < 0) {
        platform::SetLastErrorFromErrno(errno, linux.c_str());
        return FALSE;
      }
      folder_ = folder;
    }
    storedFolder_ = plainName ? stored.substr(0, cut) : std::string();
  }
  // Not blocking: a pipe in the file's place is refused below, never waited on.
  const int fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    platform::SetLastErrorFromErrno(errno, linux.c_str());
    return FALSE;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  read_ = 0;
  atEnd_ = false;
  status.size = size_;
  status.modified = st.st_mtim;
  status.mode = st.st_mode & 07777;
  status.owner = static_cast<long>(st.st_uid);
  status.group = static_cast<long>(st.st_gid);
  SetLastError(0);
  return TRUE;
}

std::optional<BOOL> SourceFileReader::Settled(size_t count, size_t* done) {
  *done = 0;
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (atEnd_ || count == 0) return TRUE;
  return std::nullopt;
}

BOOL SourceFileReader::Read(void* buffer, size_t count, size_t* done) {
  if (const std::optional<BOOL> settled = Settled(count, done)) return *settled;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, count);
  } while (n < 0 && errno == EINTR);
  return Took(n, count, done);
}

BOOL SourceFileReader::CopyTo(int fd, size_t count, size_t* done) {
  if (const std::optional<BOOL> settled = Settled(count, done)) return *settled;
  ssize_t n;
  do {
    n = ::copy_file_range(fd_, nullptr, fd, nullptr, count, 0);
  } while (n < 0 && errno == EINTR);
  // Refused before anything moved: file systems of two kinds, a kernel without the call, a
  // file whose size is no measure of its bytes (answered with 0 at once). Read and written.
  const bool refused = n < 0 ? errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS
                             : n == 0 && size_ > 0;
  if (refused && read_ == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return Took(n, count, done);
}

BOOL SourceFileReader::Took(ssize_t n, size_t count, size_t* done) {
  if (n < 0) {
    platform::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  *done = static_cast<size_t>(n);
  read_ += static_cast<uint64_t>(n);
  // A short read that reaches the size the file had when it was opened is its end: the call
  // that would only answer 0 is saved (a file that grew meanwhile is read on).
  if (n == 0 || (static_cast<size_t>(n) < count && read_ >= size_)) atEnd_ = true;
  return TRUE;
}

void SourceFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
