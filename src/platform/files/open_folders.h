#pragma once
// Files of a run of copies opened relative to their folders, held open by descriptor. A copy
// loop works through a few folders at a time: its source files are opened, its new targets
// created and its files looked up with one system call each, relative to the open folder,
// instead of turning the whole drive-form path into a Linux path and walking it again for
// every file and every step.
//
// A FolderCache keeps the last folder of each side (reading and writing). It belongs to one
// thread: FolderCacheScope binds one to the calling thread, and the functions below use the
// bound cache or, without one, a cache of their own call. A cached folder is translated and
// opened again when the drive letters may lead elsewhere (a drive pulled, a mount changed), and
// one that was removed meanwhile is noticed on the next create (the name is not found).
//
// Results are Win32-style: TRUE/FALSE or -1 with the code as the thread's last error.
#include <sys/types.h>

#include <string>

#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

namespace platform {

class FolderCache {
 public:
  enum Side { kReading = 0, kWriting = 1, kSides = 2 };

  FolderCache() = default;
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // The open folder that holds drive-form `path`'s last component, and that component's name on
  // the disk in `diskName`. -1 with the last error (3 when the folder is missing).
  int Folder(const std::string& path, Side side, std::string* diskName);
  // The Linux path of the side's open folder (after Folder).
  const std::string& LinuxFolder(Side side) const { return slots_[side].linuxFolder; }
  // The side's open folder lies in a source tree held for reading (platform/files/held_trees.h):
  // a file in it is read without following a link.
  bool Scanned(Side side) const { return slots_[side].scanned; }
  // The file system's device of the side's open folder (after Folder).
  dev_t Device(Side side) const { return slots_[side].device; }
  // The group a file created in the side's open folder gets (after Folder): the folder's own
  // when it passes it on (set-group-ID), else the process's.
  gid_t NewFileGroup(Side side) const { return slots_[side].newFileGroup; }
  // Closes the side's folder; the next use opens it again.
  void Forget(Side side);

 private:
  struct Slot {
    std::string folder;       // drive form, with its separator
    std::string linuxFolder;
    int fd = -1;
    dev_t device = 0;
    gid_t newFileGroup = 0;
    unsigned long volumes = 0;  // the VolumeGeneration it was translated in
    bool scanned = false;       // reached from a scanned tree's root
  };
  Slot slots_[kSides];
};

// Binds `cache` to the calling thread for the scope's lifetime.
class FolderCacheScope {
 public:
  explicit FolderCacheScope(FolderCache& cache);
  ~FolderCacheScope();
  FolderCacheScope(const FolderCacheScope&) = delete;
  FolderCacheScope& operator=(const FolderCacheScope&) = delete;

 private:
  FolderCache* previous_;
};

// A file opened for reading and what the system told of it at the open.
struct OpenedFile {
  int fd = -1;
  ULONGLONG size = 0;
  FILETIME lastWrite{};
  FILETIME lastAccess{};
  DWORD attributes = 0;  // as GetFileAttributesA gives them
  unsigned mode = 0;     // permission bits
  long owner = -1;
  long group = -1;
};

// Opens the regular file `path` (drive form) for reading. A link at the name is followed, as
// every open for reading of this layer does, except in a source tree held as scanned, where a
// link on the way or at the name is refused with 681 (ERROR_STOPPED_ON_SYMLINK); a folder, FIFO,
// socket or device is refused (5) without waiting on it. The caller closes `file->fd`.
BOOL OpenFileToRead(const std::string& path, OpenedFile* file);
// The size and last-write time of the open file now.
BOOL StatOpenFile(int fd, ULONGLONG* size, FILETIME* lastWrite);
// Looks `path` up as FindFirstFileA would for an exact name, without its attributes: TRUE for a
// regular file (a link followed, but in a source tree held as scanned) with its size and
// last-write time.
BOOL LookUpFile(const std::string& path, ULONGLONG* size, FILETIME* lastWrite);

// Reads up to `count` bytes (fewer only at the end); `*done` gets the number read.
BOOL ReadFromFile(int fd, void* buffer, size_t count, size_t* done);
// Writes all `count` bytes or fails (112 when nothing more goes in).
BOOL WriteToFile(int fd, const void* data, size_t count);

// The owner, group and permission bits a new file is to get, as SetNewFileTimesAndAttributes
// takes them (-1: the process's, 0666 less the umask).
struct NewFileOwnership {
  long mode = -1;
  long owner = -1;
  long group = -1;
};

// Creates the new file `path` (drive form) for writing where it stands: exclusively and never
// through a link. The descriptor, or -1 with 80 (ERROR_FILE_EXISTS) when the name is taken (by
// anything, a link included) and 3 when its folder is missing. `device` gets the file system's
// device, for CloseNewFile.
// Without `wanted` the file is its owner's alone (0600) until SetNewFileTimesAndAttributes gives
// its mode. With it, a file that gets the wanted owner and group anyway (and bits the umask
// leaves alone) is created with its permission bits and the owner's write bit, no more open
// than its source, and `*ownershipSet` tells SetNewFileTimesAndAttributes to skip them: a copy
// costs no call for them beyond its creation.
int CreateNewFile(const std::string& path, dev_t* device, const NewFileOwnership* wanted = nullptr,
                  bool* ownershipSet = nullptr);
// Gives a new file its owner and permission bits (`mode` -1: 0666 less the umask; `owner` and
// `group` only when the program runs as root, -1 keeps them; `ownershipSet`: the creation gave
// them already), the times (null: left as they are) and then the attributes (read-only clears
// the write bits; hidden, system, archive; the archive bit alone is what a new file already
// reads as).
BOOL SetNewFileTimesAndAttributes(int fd, const FILETIME* lastAccess, const FILETIME* lastWrite, DWORD attributes,
                                  long mode = -1, long owner = -1, long group = -1, bool ownershipSet = false);
// Gives the new file `from`, written under a name of its own, the name `to` in the same folder
// (drive forms), never replacing what stands there: 80 (ERROR_FILE_EXISTS) when the name is
// taken, a link included.
BOOL RenameNewFile(const std::string& from, const std::string& to);
// Creates a file without a name in the folder of drive-form `path` (whose own name is not
// looked at), for NameUnnamedFile (platform/files/unnamed_files.h makes and names it): nothing of it stays unless it is named. Ownership as for
// CreateNewFile. -1 with 50 (ERROR_NOT_SUPPORTED) where the file system makes no such files, 3
// when the folder is missing.
int CreateUnnamedFile(const std::string& path, dev_t* device, const NewFileOwnership* wanted = nullptr,
                      bool* ownershipSet = nullptr);
// Gives the file CreateUnnamedFile made the name `path` (drive form, in the folder it was
// created for), never over a name that stands: 80 (ERROR_FILE_EXISTS) when the name is taken,
// a link included.
BOOL NameUnnamedFile(int fd, const std::string& path);
// Closes a new file written in place; its file system is noted for SyncWrittenFileSystems.
// FALSE with the error when the close failed.
BOOL CloseNewFile(int fd, dev_t device);

}  // namespace platform
