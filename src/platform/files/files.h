#pragma once
// Files and folders by their drive-form paths, with Win32 results: every call answers
// TRUE/FALSE (or a handle, or INVALID_FILE_ATTRIBUTES) and leaves the Win32 code as the
// thread's last error.
//
// Attributes: read-only is "no write bit set"; hidden, system and archive live in the
// extended attribute user.talvo.attrib ("<hex bits> <mtime seconds>.<nanoseconds>"). The archive
// bit reads as set when the file's content changed since it was cleared (its modification time
// differs from the one kept with the bits). Without the attribute (or on a file system without
// extended attributes) hidden and system are 0 and a file's archive bit is set.
//
// Directory walks (FindFirstFileA/FindNextFileA) never report a symlink to a folder as a folder,
// so no walk leaves its tree through a link; FIFOs, sockets and devices are not reported and are
// never opened as files.
#include <functional>
#include <string>

#include "platform/afx/cstring.h"
#include "platform/afx/ctime.h"
#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"
#include "platform/files/work_names.h"  // the hidden names of the temporary siblings

enum : DWORD {
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

enum : DWORD {
  MOVEFILE_REPLACE_EXISTING = 0x1,
};

// Patterns: "dir\*", "dir\*.*" (every name), "dir\*.ext", "dir\Prefix-*.dat", "dir\na?e", or an
// exact name. Wildcards match without regard to ASCII letter case; an exact name is looked up
// exactly. Like Windows, "." and ".." come first in a folder that is not a drive or share root.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// FindFirstFileA with options; FindNextFileA and FindClose go on with the handle as usual.
enum : DWORD {
  // Hidden, system and archive are not read: every file reports the archive bit and neither of
  // the other two, as on a file system without extended attributes. For walks that need names,
  // sizes and times only.
  FIND_NO_KEPT_ATTRIBUTES = 0x1,
  // FIFOs, sockets and devices are listed too, marked FILE_ATTRIBUTE_DEVICE (else they are left
  // out), so that a walk can count what it does not take.
  FIND_SPECIAL_ENTRIES = 0x2,
};
HANDLE FindFirstFileFlagsA(LPCSTR pattern, WIN32_FIND_DATAA* data, DWORD flags);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

DWORD GetFileAttributesA(LPCSTR path);
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
BOOL CreateDirectoryA(LPCSTR path);
BOOL RemoveDirectoryA(LPCSTR path);
// Refuses a read-only file (5), as Windows does; removes a symlink itself, never its target.
BOOL DeleteFileA(LPCSTR path);
// Removes a work file a writer left (a killed one), never one a writer still holds (it keeps its
// work file locked until the file has its name): TRUE when it is gone or was never there; FALSE
// with ERROR_SHARING_VIOLATION while it is held.
BOOL DeleteLeftWorkFileA(LPCSTR path);
// Fails with 183 when the target exists.
BOOL MoveFileA(LPCSTR from, LPCSTR to);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// Creation (birth time when the file system keeps it, else the modification time), last access
// and last write. Any output may be null.
BOOL GetFileTimes(LPCSTR path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Null arguments are left as they are; the creation time cannot be set on Linux and is ignored.
BOOL SetFileTimes(LPCSTR path, const FILETIME* creation, const FILETIME* lastAccess,
                  const FILETIME* lastWrite);
// Creates a new empty file beside `path` under a hidden name of its own,
// ".<name>.XXXXXX.cxtmp" (a long name cut; see platform::TemporaryNameFor), exclusively: never
// an existing file, never through a link. `siblingPath` gets its drive-form path. For work that writes a whole file before it
// replaces `path`, so that no file of the user's is ever taken for the temporary one.
BOOL CreateUniqueSibling(LPCSTR path, std::string* siblingPath);
// The full drive form: relative paths completed from the working folder, "." and ".." resolved,
// "/" turned into "\".
BOOL GetFullPathNameA(LPCSTR path, std::string* fullPath);

namespace platform {

// Wildcard match of a name against a find pattern (see FindFirstFileA).
bool MatchFindPattern(const std::string& name, const std::string& pattern);

// The permission bits (07777 at most), owner and group of an entry; -1 where unknown.
struct EntryOwnership {
  long mode = -1;
  long owner = -1;
  long group = -1;
};
// The entry `path` names, as FindFirstFileA finds an exact name, with its permission bits, owner
// and group (a link followed) taken from the same look at it: no second call for them. A name
// with wildcards gives its first match, without ownership. FALSE with FindFirstFileA's error.
BOOL FindEntry(LPCSTR path, WIN32_FIND_DATAA* data, EntryOwnership* ownership);

// Called once per Linux path for a name that a Windows name cannot be (see CarryName in
// platform/volumes): the walk reports it under its carried name, or, when a file of that very
// name exists beside it (or when the carried form is too long for a find record), leaves it
// out, so that it is never merged with another name or cut. The default writes a line to stderr.
using NameProblemReporter = std::function<void(const std::string& linuxPath, const std::string& message)>;
void SetNameProblemReporter(NameProblemReporter reporter);

}  // namespace platform

// A file's status as the class library gives it: times in the platform time class, the low 32
// bits of the size, the low 8 attribute bits and the full path.
struct CFileStatus {
  CTime m_ctime;
  CTime m_mtime;
  CTime m_atime;
  DWORD m_size = 0;
  BYTE m_attribute = 0;
  CString m_szFullName;
};

// The class library's file, without exceptions: failures answer FALSE (or -1) with the Win32
// code as the last error.
//
// Opening with modeCreate for writing (without modeNoTruncate) writes a hidden sibling
// ".<name>.XXXXXX.cxtmp" (platform::TemporaryNameFor); Close flushes it to the disk and renames
// it over the file, Abort (and the destructor) drop it, so the old file is never lost half-way. Nothing is written through a
// symlink at the final name: a rewrite replaces the link itself, any other open for writing
// refuses it (5). Every open is non-blocking until the name is known to be a regular file, so a
// FIFO or device is refused (5) instead of waited on. Share modes have no Linux meaning.
class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    // Our own: every write goes to the end of the file, also when other processes append
    // to it meanwhile (daily logs shared by the programs).
    modeAppend = 0x10000,
    // Our own: the file is made readable and writable by its owner only (0600), also when it
    // replaces an existing one (exports that may hold passwords).
    modePrivate = 0x20000,
    // Our own: a file this open creates or rewrites (through a sibling) is its owner's alone
    // (0600); one opened to add to keeps its mode. Set by itself below a tree held for
    // writing (platform/files/held_trees.h).
    modePrivateNew = 0x80000,
    // Our own, with modeCreate for writing: a file that does not exist yet is created where it
    // stands and written in place, without a sibling and without a flush of its own, since
    // nothing old is at stake; closing notes its file system for SyncWrittenFileSystems
    // (platform/files/written_files.h). An existing file is rewritten through a sibling as always.
    modeNewInPlace = 0x40000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  virtual BOOL Open(LPCSTR path, UINT flags);
  // Reads up to `count` bytes; `*done` gets the number read (0 at the end).
  virtual BOOL Read(void* buffer, UINT count, UINT* done);
  // Writes all `count` bytes or fails.
  virtual BOOL Write(const void* buffer, UINT count);
  // The new position, -1 on failure.
  virtual LONGLONG Seek(LONGLONG offset, UINT from);
  BOOL SeekToBegin() { return Seek(0, begin) == 0; }
  LONGLONG SeekToEnd() { return Seek(0, end); }
  // 0 with the last error set when the length cannot be had.
  virtual ULONGLONG GetLength() const;
  virtual BOOL SetLength(ULONGLONG length);
  // Hands the written data to the disk.
  virtual BOOL Flush();
  // Closes the file; a rewrite is flushed to the disk and renamed into place. FALSE when any
  // of that failed (the old file then stays as it was).
  virtual BOOL Close();
  // Closes without reporting anything; a rewrite is dropped.
  virtual void Abort();

  BOOL IsOpen() const { return fd_ >= 0; }
  // Opened with modeNewInPlace and created new where it stands.
  BOOL IsNewInPlace() const { return inPlace_; }
  // Written to a sibling that takes the file's name at Close: nothing written shows before.
  BOOL WritesThroughSibling() const { return !sibling_.empty(); }
  const std::string& GetFilePath() const { return path_; }

 private:
  int fd_ = -1;
  int folderFd_ = -1;     // written below a guarded tree: its folder, where it is made and renamed
  std::string path_;      // as given
  std::string target_;    // Linux path
  std::string sibling_;   // the file written instead of target_ until Close, or empty
  bool inPlace_ = false;  // a new file written where it stands, to be synced with its file system
};
