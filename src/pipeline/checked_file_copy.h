#pragma once
// The copy program's local file copy: the shared verified copy (fileio/crc_copy.h) tied to the
// run. Before a copy to the destination drive it checks the drive's free space against the
// file's size (refreshing the run's figure once when it looks too small), lowers that figure
// by every block written, notes on which side a failure happened, and follows the run's pause
// and stop requests: a stop that arrives during the copy cancels it after the block (1223, no
// target left); a copy that starts while a stop is already set runs to its end.
//
// The free space is the run's: the deletion rules and the disk-full recovery read it. Worker
// thread only, except the pause and stop requests that the display supervisor sets.
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class JobBytes;

class RunFlags;

// The destination's free bytes as the run knows them, the bytes already promised to later
// writes, and the file system they belong to.
//
// Which file system a path lies on is asked once per folder and kept here, with the run: a
// path below the destination folder lies on the destination's file system (the run makes every
// folder below it itself), and any other folder is asked the first time a path in it comes. So
// a copy costs no system call and takes no lock to know on which side it writes. The run's
// thread only.
class DestinationSpace {
 public:
  // Unknown (-1) and on no file system.
  void Forget();
  // The file system that holds the destination path, with `freeBytes` free.
  void Set(const MyCString& destination, LONGLONG freeBytes);
  LONGLONG FreeBytes() const { return free_; }
  void SetFreeBytes(LONGLONG bytes) { free_ = bytes; }
  LONGLONG ReservedBytes() const { return reserved_; }
  void SetReservedBytes(LONGLONG bytes) { reserved_ = bytes; }
  bool Known() const { return free_ >= 0; }
  // The target lies on the destination's file system, whatever letter either is written with:
  // a folder of Z:\ may be a disk of its own, and C: and Z: may be one disk.
  bool IsOnDestination(const MyCString& target) const;
  // Lowers the free bytes, never below 0.
  void Consume(ULONGLONG bytes);

 private:
  struct AskedFolder {
    MyCString folder;  // with a trailing backslash
    bool onDestination;
  };
  // The folders asked so far besides the destination's; a few suffice (database, temporary).
  static constexpr size_t kMostAskedFolders = 16;

  LONGLONG free_ = -1;
  LONGLONG reserved_ = 0;
  LONGLONG fileSystem_ = -1;  // FileSystemIdOf the destination; -1 none
  MyCString destination_;     // with a trailing backslash
  mutable std::vector<AskedFolder> asked_;
  mutable size_t nextToReplace_ = 0;
};

enum : int {
  kErrorLocationNone = 0,
  kErrorLocationSource = 1,
  kErrorLocationTarget = 2,
  kErrorLocationTemporary = 3,
};

class CheckedFileCopy {
 public:
  CheckedFileCopy(const RunFlags& flags, DestinationSpace& space) : flags_(flags), space_(space) {}

  // Copies one local or UNC file (to a local, UNC or FTP target) in blocks of `bufferSize`; `readOnly` sets the target's
  // read-only attribute; `counter` (may be null) grows by every block. FALSE with the last error
  // (161 an empty path, 112 no room on the destination, 1223 stopped, or the copy's own).
  BOOL CopyFileLocal(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer,
                     DWORD bufferSize, ULONGLONG* counter);

  // Every block copied from now on also counts into `bytes` (the job's processed bytes) as it is
  // written, so the job's bar moves within a large file too. Null: none.
  void CountInto(JobBytes* bytes) { liveBytes_ = bytes; }

  // 0 none, 1 source, 2 target (3 is set by other steps of the run).
  int ErrorLocation() const { return errorLocation_; }
  void SetErrorLocation(int location) { errorLocation_ = location; }
  // 0 none, 1 cancel requested, 2 cancelled; stays 2 after a cancelled copy until the next one.
  int CancelState() const { return cancelState_; }

 private:
  BOOL HasRoomFor(ULONGLONG size, const MyCString& target);

  const RunFlags& flags_;
  DestinationSpace& space_;
  JobBytes* liveBytes_ = nullptr;
  int errorLocation_ = kErrorLocationNone;
  int cancelState_ = 0;
};

// Copies every plain file of `sourceDir` into the existing `targetDir` under the same name
// (subdirectories are not entered). TRUE for an empty source text or a source that cannot be
// listed; FALSE when a file failed, after the others were still copied.
BOOL CopyDirectoryFiles(CheckedFileCopy& copier, const MyCString& sourceDir, const MyCString& targetDir,
                        BYTE* buffer, DWORD bufferSize);
