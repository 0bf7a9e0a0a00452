#include "platform/ipc/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors/errors.h"

namespace platform::ipc {
namespace {

// Opens and locks `path`, making sure the lock is on the file that the name still names.
int OpenLocked(const std::string& path, int flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Non-blocking until it is known to be a file: a FIFO at the name would block for ever.
    int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
      SetLastErrorFromErrno(errno == ELOOP || errno == ENXIO ? EACCES : errno, path.c_str());
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        SetLastErrorFromErrno(errno, path.c_str());
        ::close(fd);
        return -1;
      }
    }
    struct stat now {};
    if (::fstat(fd, &st) == 0 && ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      return fd;
    }
    ::close(fd);  // replaced while we waited: take the new one
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return -1;
}

}  // namespace

BOOL AppendLinesLocked(const std::string& path, const std::vector<std::string>& lines, const std::string& lineEnd) {
  return AppendLinesLocked(path, [&lines](const std::vector<std::string>&) { return lines; }, lineEnd);
}

BOOL AppendLinesLocked(const std::string& path, const LineChooser& choose, const std::string& lineEnd) {
  int fd = OpenLocked(path, O_RDWR | O_APPEND);
  if (fd < 0) return FALSE;
  struct stat st {};
  off_t oldSize = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  // The file's lines as they are now, under the lock.
  std::string text;
  char buffer[8192];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  std::vector<std::string> existing;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    existing.push_back(line);
    start = end + 1;
  }
  std::string data;
  for (const auto& line : choose(existing)) {
    data += line;
    data += lineEnd;
  }
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC, path.c_str());
      // No half line stays behind (a full disk): the file ends where it ended.
      if (oldSize >= 0 && ::ftruncate(fd, oldSize) != 0) {
      }
      ::close(fd);
      return FALSE;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {  // also drops the lock
    SetLastErrorFromErrno(errno, path.c_str());
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FileRewriteLock::Lock(const std::string& path) {
  Unlock();
  fd_ = OpenLocked(path, O_RDONLY);
  return fd_ >= 0;
}

void FileRewriteLock::Unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void WaitUntilWriterCloses(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);  // blocks until the writer opens its end
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

}  // namespace platform::ipc
