#pragma once
// New files written without a name and named only when whole: the one writer of such files. A
// file is made in an open folder without a name (O_TMPFILE: nothing of it stays unless it is
// named); where the file system has no unnamed files, under a hidden work name beside its final
// one (TemporaryNameFor), locked while it is written, which the next writer into the folder
// removes (RemoveLeftWorkFiles) when a run was killed. Either way a name is given only where it
// is free: a name that stands (a link included) is never replaced.
//
// Two ways to name a whole file:
// - NameNewFile names it at once. For writers whose list of what they wrote reaches the disk
//   only after the files themselves (a backup's database, after SyncWrittenFileSystems): a power
//   cut may leave a name over bytes that never reached the disk, and the list does not name it.
// - NameWhenDurable hands it on to be named once its data is on the disk. For writers whose
//   names are all there is (a restore): after a power cut at any point, a name holds the whole
//   file or is not there. A few threads name the files handed on in batches while the writers
//   go on, one naming a batch while another waits for the data of the next: a thread starts
//   the writing of every file of a batch of a few files, waits for each and then names it (on
//   ext4 and XFS, whose log takes a file's blocks and size before a name logged after them); a
//   longer batch, and any batch elsewhere, is named after one syncfs of its file system, whose
//   flusher threads write it.
//   SyncWrittenFileSystems waits for them, so that whatever is listed after it names files
//   that are there.
// Results are Win32-style: TRUE/FALSE or -1 with the code as the thread's last error.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform {

// A folder held open for the files named in it later; closed when the last holder lets go.
class HeldFolder {
 public:
  explicit HeldFolder(int fd) : fd_(fd) {}
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A new file being written.
struct UnnamedFile {
  int fd = -1;
  std::string workName;  // the hidden sibling's name; empty for a file without a name
  mode_t mode = 0600;    // the permission bits it was made with (a default ACL of its folder aside)
};

// Creates a file without a name in the open folder `folder` with permission bits `mode`: the
// descriptor, or -1 with errno (NoUnnamedFiles(errno) where the file system has none).
int OpenUnnamedIn(int folder, mode_t mode);
// True when the error of an open with O_TMPFILE says the file system (or kernel) has no unnamed
// files, so that a writer goes on with a named work file instead.
bool NoUnnamedFiles(int err);

// Creates a new file that is to be named `name` in the open folder `folder`: without a name where
// the file system allows it, with the bits a new file gets (0666 less the umask: nobody reaches
// a file without a name, and one meant to have them then needs no change of mode); else (and
// always with `workName`: a file that a rename puts in another's place) under a locked hidden
// work name, owner-only until it is finished. FALSE with the error.
BOOL BeginNewFile(int folder, const std::string& name, UnnamedFile* file, bool workName = false);
// Gives `file` the name `name` in `folder` now, never over a name that stands: 80
// (ERROR_FILE_EXISTS) when the name is taken, a link included. The descriptor stays open.
BOOL NameNewFile(int folder, const UnnamedFile& file, const std::string& name);
// The same for a file without a name.
BOOL NameUnnamedFileAt(int folder, int fd, const std::string& name);
// Gives the new file `fromName`, written under a name of its own in `folder`, the name `toName`
// there, never replacing what stands there (80 when the name is taken, a link included).
BOOL RenameNewFileAt(int folder, const std::string& fromName, const std::string& toName);
// Closes `file` and removes its work name: nothing of it stays.
void DropUnnamedFile(int folder, UnnamedFile& file);

// Hands the whole `file` on to be named `name` in `folder` (on the file system `device`) once its
// data is on the disk (see above); `bytes` is its size, `shownPath` its path for a failure's report. The file is closed
// by the naming. Waits while too much is handed on and not yet named, so that the files held
// open and the data not yet on the disk stay bounded.
void NameWhenDurable(std::shared_ptr<HeldFolder> folder, dev_t device, UnnamedFile file, const std::string& name,
                     uint64_t bytes, const std::string& shownPath);
// Waits until every file handed on is named or has failed. SyncWrittenFileSystems calls it first
// and then makes the names durable (TakeNamedFileSystems).
void NameDurableFiles();
// The file systems of the files named since the last call, each with a descriptor on it that the
// caller closes: their names are still to be synced (platform/files/written_files.h).
std::vector<std::pair<dev_t, int>> TakeNamedFileSystems();
// The files handed on below the Linux folder `folder` whose data or name could not be written,
// each with its Win32 error, taken from the list (after NameDurableFiles): a writer reports its
// own and no other's.
struct NamingFailure {
  std::string path;
  DWORD error = 0;
};
std::vector<NamingFailure> TakeNamingFailures(const std::string& folder);

// Removes the work files an earlier writer killed midway left in the open folder `folder`: only
// regular files with the work files' names, never through a link, and none that a writer still
// holds locked.
void RemoveLeftWorkFiles(int folder);

}  // namespace platform
