#pragma once
// Files that several programs append to and one program rewrites (the maintenance batch
// files): every writer holds an exclusive flock on the file while it writes.
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform::ipc {

// Appends the lines, each followed by `lineEnd`, in one write under an exclusive lock; the
// file is created (0600) when missing. When a rewrite replaced the file while we waited for
// the lock, the new file is taken. FALSE with the Win32 code in the last-error value; a
// symlink is not followed.
BOOL AppendLinesLocked(const std::string& path, const std::vector<std::string>& lines,
                       const std::string& lineEnd = "\r\n");
// The same with the lines chosen under the lock from the file's lines then (line ends removed),
// so that nothing the file already holds is appended again.
using LineChooser = std::function<std::vector<std::string>(const std::vector<std::string>& existing)>;
BOOL AppendLinesLocked(const std::string& path, const LineChooser& choose, const std::string& lineEnd = "\r\n");

// The rewriter's side: holds the exclusive lock of `path` from Lock until Unlock (or the
// end of the object). Write the new content to a sibling and rename it over `path` while
// locked; appenders then wait and go on with the new file.
class FileRewriteLock {
 public:
  FileRewriteLock() = default;
  ~FileRewriteLock() { Unlock(); }
  FileRewriteLock(const FileRewriteLock&) = delete;
  FileRewriteLock& operator=(const FileRewriteLock&) = delete;
  // FALSE with the last error when the file cannot be opened (a missing file is created).
  BOOL Lock(const std::string& path);
  void Unlock();

 private:
  int fd_ = -1;
};

// Blocks until the other end of the FIFO `path` was opened for writing and closed again: a test
// parks a program at a chosen step this way. Returns at once when the FIFO cannot be opened.
void WaitUntilWriterCloses(const char* path);

}  // namespace platform::ipc
