#pragma once
// One interface for the files of every destination. A path is handed to FileSystemFor, the one
// place that decides whether it lies on an FTP server or on a local or network disk, and the
// returned implementation does the work: open for reading or writing, read, write, close with
// the confirmation that the data arrived, look up one entry, list a folder, delete, rename,
// create and remove folders. Callers never test the form of a path themselves; what differs
// between the implementations that callers must know is asked of the implementation
// (Characteristics). A thread ends the sessions a server keeps for it with EndThreadSessions.
//
// Nothing throws: failures answer FALSE, null or -1 with the Win32 code as the thread's last
// error. Operations an implementation does not have fail with 50 (ERROR_NOT_SUPPORTED). A
// failure a server refused also leaves the server's reply; a report of the failure reads both
// with TakeFileError.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "fileio/file_end.h"
#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

namespace platform {
class FolderHandle;
}

// One open file.
class FileHandle : public FileEnd {
 public:
  // Reads up to `count` bytes, fewer at the end of the file (a remote file may also deliver
  // fewer before it); `*done` gets the number delivered. FALSE with the last error on failure.
  virtual BOOL Read(void* buffer, DWORD count, DWORD* done) = 0;
  // Writes `count` bytes; `*done` gets the number accepted. FALSE with the last error on failure.
  virtual BOOL Write(const void* buffer, DWORD count, DWORD* done) = 0;
  // Closes the file. A written file is complete only now: TRUE only when the data arrived (on
  // the disk, or confirmed by the server); a local rewrite that fails leaves the old file.
  virtual BOOL Close() = 0;
  // Drops the file without a confirmation: a local rewrite leaves the old file as it was.
  virtual void Abort() { Close(); }
  // Moves the position (CFile's `from` values); the new position, or -1 (50 for a remote file,
  // which is a stream).
  virtual LONGLONG Seek(LONGLONG offset, UINT from);
  // A local file opened to be written where it stands because it did not exist (see
  // WriteOptions::newInPlace): nothing older is at stake.
  virtual bool CreatedInPlace() const { return false; }
  // A local file written under a name of its own that it takes at Close: what is written shows
  // under the file's name only then.
  virtual bool ShownAtClose() const { return false; }
};

// How a file is opened for writing.
inline constexpr size_t kAllEntries = static_cast<size_t>(-1);

// What a file is opened for writing for (FileSystem::OpenWrite).
enum class WritePurpose {
  kFile,  // one file, as the WriteOptions flags say (a FileHandle)
  // The target of one copy (fileio/copy_endpoints.h; a CopyTarget; errors come with its
  // Open) at a name that must be free: Open fails with 80 (ERROR_FILE_EXISTS) when it is taken
  // and leaves it as it is. Missing folders are made like those of WriteOptions::source ("": none
  // known); writes smaller than `bufferSize` may be gathered first. With `mayName` the target is
  // made without a name and named when it is whole, unless `mayName` (asked last) refuses (32); a
  // file system that makes no such files fails its Open with 50. The local file system copies on
  // descriptors; the default goes through this file system's own operations.
  kCopyTarget,
  // Files restored strictly inside the existing folder `path` (fileio/folder_copies.h;
  // a FolderWriter), for long runs of copies between local folders.
  kBelowFolder,
};

struct WriteOptions {
  static WriteOptions Appending() {
    WriteOptions o;
    o.append = true;
    return o;
  }
  static WriteOptions CopyTarget(const MyCString& source, int bufferSize, std::function<bool()> mayName) {
    WriteOptions o;
    o.purpose = WritePurpose::kCopyTarget;
    o.source = source;
    o.bufferSize = bufferSize;
    o.mayName = std::move(mayName);
    return o;
  }
  static WriteOptions BelowFolder() {
    WriteOptions o;
    o.purpose = WritePurpose::kBelowFolder;
    return o;
  }
  WritePurpose purpose = WritePurpose::kFile;
  bool append = false;      // the old content stays; writes go to the end
  bool privateFile = false; // local: readable and writable by the owner only (0600)
  bool newInPlace = false;  // local: a file that does not exist yet is written where it stands
  bool replaceOnly = false; // local: never fall back to writing an existing file in place
  // An existing file is opened where it stands, nothing cut, for writes at places Seek chose;
  // a file system whose files are streams refuses (50).
  bool patch = false;
  // A copy target's (WritePurpose::kCopyTarget).
  MyCString source;
  int bufferSize = 0;
  std::function<bool()> mayName;
};

// What OpenWrite hands out (fileio/file_end.h): the end its purpose asks for, a FileHandle
// (kFile), a FolderWriter (kBelowFolder, fileio/folder_copies.h) or a CopyTarget (kCopyTarget,
// fileio/copy_endpoints.h); none with the last error when there is none (50 where the
// implementation has no such end: a server writes no folder below an open one).
using WriteEnd = OpenedEnd;

// What a listing gives beyond names, sizes, times and the folder bit.
struct ListOptions {
  bool keptAttributes = true;   // local: hidden, system and archive read (else every file is archive)
  bool specialEntries = false;  // local: FIFOs, sockets and devices listed, marked 0x40 (a device)
};

// One entry: a file or a folder.
struct FileStatus {
  MyCString name;  // the entry's own name
  ULONGLONG size = 0;
  FILETIME lastWrite{};
  FILETIME lastAccess{};
  DWORD attributes = 0;
  // Permission bits, owner and group where the file system tells them (a local Stat, from the
  // same look that found the entry; a link followed); -1 when unknown.
  long mode = -1;
  long owner = -1;
  long group = -1;
  bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // The entry a search found.
  static FileStatus Of(const WIN32_FIND_DATAA& found);
};

// What a file system can do, for callers that choose their way by it, as a database asks its
// storage for the characteristics of the device. Each is named for why it is asked; the defaults
// are those of a local disk.
struct FileSystemCharacteristics {
  char separator = '\\';        // the separator its paths are written with
  bool showsLinks = true;        // symbolic links are listed (a server lists none)
  bool guardsLinks = true;       // links below a folder can be refused on the way (fileio/held_trees.h)
  bool keepsAttributes = true;   // times, attributes, modes and owners are kept and told
  bool tellsFreeSpace = true;    // the free space can be had
  // A file is read where it lies, at any offset: a ZIP archive or a database part is opened in
  // place; else it is read from a local copy and a ZIP is built in a local folder first.
  bool randomAccess = true;
  // Reading back what stands costs little: a rewrite is compared with the old file first, a
  // report is trimmed in place, a list is rewritten through a sibling.
  bool cheapReadBack = true;
  // Asking whether a file is there costs little: a day whose line does not tell whether it was
  // archived is looked up in its folder (its archived marker).
  bool cheapLookups = true;
  // Every byte crosses a slow link: progress weighs transfers more, a scan reads copies instead of
  // folders, a burner is fed from a buffer.
  bool costlyTransfers = false;
  // Reached through a session of its own for each thread (Reach, EndThreadSessions): a folder is
  // reached before it is worked on, one transfer at a time, and a copy or a listing stays on the
  // thread that holds the session.
  bool sessionPerThread = false;
  // Its connection can be lost and is then tried again: a failure that a lost connection explains
  // is retried, and a folder that cannot be listed tells an unreachable server.
  bool retriesLostConnection = false;
  // A write that failed may leave part of its file where it went, which nothing could be asked to
  // remove (a server gone during the upload): a run with errors leaves its date directory to be
  // repaired by the next run as after a broken run, and the repair takes no such file for a copy.
  bool failedWriteLeavesPart = false;
  // Its paths are the system's own (a drive, a share, a mounted folder): the system's questions
  // (drive type, device, free space, network connection, syncing) and other programs (a shell, a
  // batch file) take them.
  bool systemPaths = true;
  // Its calls are traced on a channel of its own (Trace).
  bool ownTrace = false;
  // The most bytes one read or write carries (0: no limit).
  DWORD transferBlock = 0;
};

// What a file is opened for reading for (FileSystem::OpenRead).
enum class ReadPurpose {
  kPlain,       // one file (a FileHandle); `*size` gets its size (0 when it cannot be had)
  // A long run of copies between local folders (fileio/folder_copies.h): a reader that keeps the
  // folder of its last file open (a FileReader); each of its Opens names its file, `path`
  // names none.
  kFolderKept,
  // The source of one copy (fileio/copy_endpoints.h; a CopySource; errors come with its
  // Open). The local file system reads it on descriptors; the default goes through this file
  // system's own plain reads.
  kCopySource,
};

// What OpenRead hands out (fileio/file_end.h): the end its purpose asks for, a FileHandle
// (kPlain), a FileReader (kFolderKept, fileio/folder_copies.h) or a CopySource (kCopySource,
// fileio/copy_endpoints.h); none with the last error when there is none (50,
// ERROR_NOT_SUPPORTED, where the implementation has no such end: a server keeps no folder open).
using ReadEnd = OpenedEnd;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` for reading for `purpose` (ReadPurpose); `size` may be null but for kPlain.
  // Every implementation reads plain files; the base answers the other purposes (an override
  // passes those it has none of to it).
  virtual ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) = 0;
  // Opens `path` for writing for `options.purpose` (WritePurpose). A file is written as `options`
  // say: from its start (missing server folders are created), for appending (the old content
  // stays, never rewritten) or to patch it in place. An implementation without the way asked for
  // refuses (50). Every implementation writes files; the base answers the other purposes (an
  // override passes those it has none of to it).
  virtual WriteEnd OpenWrite(const MyCString& path, const WriteOptions& options = {}) = 0;
  // Creates the missing folders of the path's folder part (up to its last separator; none without
  // one): 1 when they exist afterwards, -1 with the last error otherwise (a file in the way is
  // 47). The base makes local and network folders: never a server or share, never a drive
  // root; below a tree held for writing (fileio/held_trees.h) each is its owner's alone
  // (0700) and a link on the way is refused (681).
  virtual int MakeDirectories(const MyCString& path);

  // The entry `path` names (no wildcards); FALSE with 2 when there is none.
  virtual BOOL Stat(const MyCString& path, FileStatus* status);
  // The entries matching `pattern` (a folder followed by a name that may hold "*" and "?"),
  // "." and ".." left out, at most `most` of them, with what `options` ask for beyond names,
  // sizes, times and the folder bit (an implementation without them ignores them). An empty list
  // is no failure: TRUE with the search's code (2, 18 or 0) as the last error.
  virtual BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
                    const ListOptions& options = {});
  // The names of the subfolders of `folder`, "." and ".." left out; a link is no folder and is
  // not followed. Lighter than List where only the names are wanted: a local folder is read
  // without looking at each entry. FALSE with the last error when the folder cannot be read.
  virtual BOOL ListFolders(const MyCString& folder, std::vector<MyCString>* names);
  // Deletes a file; a missing one counts as deleted.
  virtual BOOL Delete(const MyCString& path);
  // Renames within the same file system (the same server). With `replace` a file at `to` is
  // replaced where the implementation can; without it a local rename refuses one.
  virtual BOOL Rename(const MyCString& from, const MyCString& to, BOOL replace);
  // Removes an empty folder; a missing one counts as removed, one that holds anything is 145.
  virtual BOOL RemoveFolder(const MyCString& path);
  // Local trees are deleted below an open folder so that no link on the way is followed: the
  // entry `diskName` of `folder` is removed (a file or a link; with `emptyFolder` an empty folder).
  virtual BOOL DeleteIn(const platform::FolderHandle& folder, const std::string& diskName, bool emptyFolder = false);
  // A small file a program keeps in an open local folder (a restore's record): `diskName` replaced
  // by `text` only whole, or removed, the change on the disk when the call returns
  // (platform::FolderHandle::ReplaceFile, RemoveDurably). A file system without open folders
  // refuses (50).
  virtual BOOL ReplaceIn(const platform::FolderHandle& folder, const std::string& diskName, const std::string& text);
  virtual BOOL RemoveDurablyIn(const platform::FolderHandle& folder, const std::string& diskName);
  // What a ReplaceIn killed midway left in `folder`: the work files of the names `of` accepts that
  // are the user's own and no writer holds (platform::FolderHandle::RemoveLeftWorkFilesOf). Nothing
  // where the file system has no open folders.
  virtual void RemoveLeftWorkIn(const platform::FolderHandle& folder, const std::function<bool(const std::string& name)>& of);
  // The attribute bits of the entry `path` names (a trailing separator allowed); 0xFFFFFFFF
  // (INVALID_FILE_ATTRIBUTES) with the last error when there is none.
  virtual DWORD Attributes(const MyCString& path);

  // Makes what was written through this file system durable: the files written where they stand
  // without a flush of their own (new copies, files named when whole) reach the disk, each local
  // file system that holds one synced once (platform/files/written_files.h; a server's download
  // lands on a local disk too). A writer calls it before it writes anything that lists those
  // files (a database part, a control file, a report), so that a crash never leaves a list that
  // names a file whose data did not arrive. FALSE with the last error when a file system could
  // not take them (a disk pulled or failing): what it holds cannot be trusted.
  virtual BOOL SyncWritten();
  // Starts that sync on a thread of its own, so that a list can be made meanwhile; the next
  // SyncWritten waits for it and fails as it did.
  virtual void StartSyncingWritten();
  // Makes the data of the one file `path`, written where it stands, durable before what names it
  // is written (a database part, a work copy that takes another's place). A file on a server is
  // complete once its transfer was confirmed: TRUE. FALSE with the error.
  virtual BOOL SyncFile(const MyCString& path);

  // Makes sure the file system that holds `path` can be worked on now: a server is connected
  // on the calling thread's session. FALSE with the last error when it cannot be reached.
  virtual BOOL Reach(const MyCString& path);

  // What the file system can do (see FileSystemCharacteristics).
  virtual const FileSystemCharacteristics& Characteristics() const;
  char Separator() const { return Characteristics().separator; }
  bool ShowsLinks() const { return Characteristics().showsLinks; }
  bool KeepsAttributes() const { return Characteristics().keepsAttributes; }
  bool TellsFreeSpace() const { return Characteristics().tellsFreeSpace; }
  DWORD TransferBlock() const { return Characteristics().transferBlock; }

  // ---- Answers a local disk gives over the operations above; a server has its own.
  // Whether `path` names an entry, a folder only with `alsoDirectories` ("" counts).
  virtual BOOL Exists(const MyCString& path, BOOL alsoDirectories);
  // Whether `path` names a file, not a folder.
  virtual BOOL IsFile(const MyCString& path);
  // Whether `folder` holds any entry.
  virtual BOOL HoldsAnything(const MyCString& folder);
  // Deletes what `folder` holds (and the folder with `removeItself`), files first, no link on the
  // way followed; each entry that stays adds a line to `errors`. Ends early when `*stop` is set.
  virtual BOOL DeleteTree(const MyCString& folder, StringArray* errors, BOOL removeItself, volatile int* stop);
  // Copies a file of which this file system holds the source (the target may lie on another,
  // which then copies), through `buffer`; `*counter` grows by the bytes copied. With `readOnly`
  // the copy is read-only where attributes are kept.
  virtual BOOL CopyFile(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size,
                        ULONGLONG* counter);
  // A line of the file system's own trace (none here): at kStart `text` is the path worked on,
  // at the end what came of it.
  enum class TraceStep { kStart, kEnd, kEndError };
  virtual void Trace(const char* operation, const MyCString& text, TraceStep step);
  // Ends the calling thread's sessions (see EndThreadSessions below); nothing here.
  virtual void EndThreadSessions();
};

// ---- Sessions of the remote file systems, for callers that do not hold a path.
// A remote file system keeps one session per thread and server. A thread done with its servers
// (a worker at its end, a dialog that browsed a server) ends them here.
void EndThreadSessions();

// ---- The error of a failed operation.
// What a failed operation leaves on its thread: the Win32 code and, when a server refused, the
// reply it gave.
struct FileError {
  DWORD code = 0;
  MyCString serverReply;  // "" when the failure drew none
};
// The calling thread's failure, for a report of it: the code is the thread's last error; a
// server's reply comes with it only when the failure that set this code drew it, and only once
// (the report takes it). Every operation starts without an earlier failure's reply, so a reply
// never goes with a later failure or with no failure at all.
FileError TakeFileError();
// For implementations. An operation starts: an earlier failure's reply is forgotten.
void BeginFileOperation();
// The failure `code` becomes the thread's last error, with the reply a server gave to it ("" none).
void SetFileError(DWORD code, const MyCString& reply);
// The thread's failure is told with another code (one the caller knows better); a server's reply
// stays with it.
void RecodeFileError(DWORD code);

// The implementation for `path`: the FTP layer the program registered for its paths (see
// SetFtpFileAccess; a program without one gets failures and the wiring error "no FTP layer"),
// the local one for every other path. A test may put a file system of its
// own in place of the local one (FileSystemOverride).
FileSystem& FileSystemFor(const MyCString& path);
// The local implementation itself (never the override).
FileSystem& LocalFileSystem();

// Whether an entry matching `pattern` is one `keep` accepts ("." and ".." never are).
template <typename Keep>
bool AnyEntry(const MyCString& pattern, Keep keep) {
  std::vector<FileStatus> entries;
  if (!FileSystemFor(pattern).List(pattern, &entries, kAllEntries)) return false;
  for (const FileStatus& e : entries)
    if (keep(e)) return true;
  return false;
}

// For tests: while alive, FileSystemFor hands back `fs` for the paths the local file system
// would serve.
class FileSystemOverride {
 public:
  explicit FileSystemOverride(FileSystem& fs);
  ~FileSystemOverride();
  FileSystemOverride(const FileSystemOverride&) = delete;
  FileSystemOverride& operator=(const FileSystemOverride&) = delete;

 private:
  FileSystem* previous_;
};

// Keeps the thread's last error across cleanup: the value at construction (or the one given
// to Keep) is set again when the guard goes out of scope, with the server's reply it had (the
// cleanup's own operations forget it).
class LastErrorKeeper {
 public:
  LastErrorKeeper();
  ~LastErrorKeeper();
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
  // Takes the current last error as the one to keep.
  void Keep();
  void Keep(DWORD error) { error_ = error; }
  DWORD Error() const { return error_; }

 private:
  DWORD error_;
  DWORD replyCode_;
  MyCString reply_;
};
