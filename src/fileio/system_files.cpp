/*
 * Small file operations on Linux paths that report failure as FALSE, null, false or an empty
 * string. The functions that set the last error mostly go through FailWith, which turns an errno
 * value into it. Whole-file writes and appends share one loop that finishes partial writes.
 */
#include "fileio/system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/errors/errors.h"

namespace {

BOOL FailWith(int err, const std::string& path) {
  platform::SetLastErrorFromErrno(err, path.c_str());
  return FALSE;
}

BOOL WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than asked: with 10 bytes and an answer of 4, the next turn
    // writes 6 from offset 4.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FALSE;
    }
    done += static_cast<size_t>(n);
  }
  return TRUE;
}

}  // namespace

std::string ReadFirstLineOf(const std::string& linuxPath) {
  std::ifstream in(linuxPath);
  std::string line;
  std::getline(in, line);
  return line;
}

BOOL WriteWholeFile(const std::string& linuxPath, const std::string& content, bool makeFolders) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error is not looked at here, because a folder that is still missing makes the open below
  // fail with its own code.
  if (makeFolders) fs::create_directories(fs::path(linuxPath).parent_path(), error);
  const std::string part = linuxPath + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return FailWith(errno, part);
  if (!WriteAll(fd, content) || ::close(fd) != 0) {
    // Saved first, since unlink can overwrite errno.
    const int err = errno ? errno : EIO;
    ::unlink(part.c_str());
    return FailWith(err, part);
  }
  // Both names are in one folder, so the rename replaces the old file in one step.
  if (::rename(part.c_str(), linuxPath.c_str()) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    return FailWith(err, linuxPath);
  }
  return TRUE;
}

BOOL RemoveFileOrLink(const std::string& linuxPath) {
  struct stat st {};
  if (::lstat(linuxPath.c_str(), &st) != 0) return errno == ENOENT ? TRUE : FailWith(errno, linuxPath);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return TRUE;
  // ENOENT here means the file vanished after lstat, which also counts as removed.
  if (::unlink(linuxPath.c_str()) != 0 && errno != ENOENT) return FailWith(errno, linuxPath);
  return TRUE;
}

bool EntryExists(const std::string& linuxPath) {
  struct stat st {};
  // Because stat follows links, a link whose target is missing answers false.
  return ::stat(linuxPath.c_str(), &st) == 0;
}

BOOL AppendToFile(const std::string& linuxPath, const std::string& text) {
  const int fd = ::open(linuxPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return FailWith(errno, linuxPath);
  const BOOL written = WriteAll(fd, text);
  // Taken before close can change it; used only when the write failed.
  const int err = errno;
  ::close(fd);
  return written ? TRUE : FailWith(err, linuxPath);
}

std::FILE* OpenForAppending(const std::string& linuxPath) {
  std::FILE* file = std::fopen(linuxPath.c_str(), "a");
  if (!file) platform::SetLastErrorFromErrno(errno, linuxPath.c_str());
  return file;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string RegularFileInside(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty()) return {};
  std::error_code ec;
  const fs::path resolvedFolder = fs::weakly_canonical(folder, ec);
  if (ec) return {};
  const fs::path file = fs::weakly_canonical(resolvedFolder / name, ec);
  // For folder /a/help, the name "../x" resolves to /a/x, whose parent /a differs, so it is
  // refused.
  if (ec || file.parent_path() != resolvedFolder || !fs::is_regular_file(file, ec)) return {};
  return file.string();
}
