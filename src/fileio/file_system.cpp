#include "fileio/file_system.h"

#include "platform/errors/errors.h"
#include "fileio/copy_endpoints.h"
#include "fileio/folder_copies.h"

namespace {

template <typename T>
T Unsupported(T value) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return value;
}

// The thread's last failure with the reply a server gave to it; the reply counts only while the
// thread's last error is still `code`.
struct ThreadFailure {
  DWORD code = 0;
  MyCString reply;
};

ThreadFailure& Failure() {
  thread_local ThreadFailure failure;
  return failure;
}

}  // namespace

FileError TakeFileError() {
  FileError error;
  error.code = GetLastError();
  ThreadFailure& f = Failure();
  if (error.code != 0 && error.code == f.code) error.serverReply = f.reply;
  f.reply.Empty();
  return error;
}

void BeginFileOperation() {
  ThreadFailure& f = Failure();
  f.code = 0;
  f.reply.Empty();
}

void SetFileError(DWORD code, const MyCString& reply) {
  ThreadFailure& f = Failure();
  f.code = code;
  f.reply = reply;
  SetLastError(code);
}

void RecodeFileError(DWORD code) {
  ThreadFailure& f = Failure();
  if (f.code == GetLastError()) f.code = code;
  SetLastError(code);
}

FileStatus FileStatus::Of(const WIN32_FIND_DATAA& d) {
  FileStatus s;
  s.name = d.cFileName;
  s.size = (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  s.lastWrite = d.ftLastWriteTime;
  s.lastAccess = d.ftLastAccessTime;
  s.attributes = d.dwFileAttributes;
  return s;
}

LONGLONG FileHandle::Seek(LONGLONG, UINT) { return Unsupported(static_cast<LONGLONG>(-1)); }

ReadEnd::ReadEnd() = default;
ReadEnd::ReadEnd(ReadEnd&&) noexcept = default;
ReadEnd& ReadEnd::operator=(ReadEnd&&) noexcept = default;
ReadEnd::~ReadEnd() = default;
WriteEnd::WriteEnd() = default;
WriteEnd::WriteEnd(WriteEnd&&) noexcept = default;
WriteEnd& WriteEnd::operator=(WriteEnd&&) noexcept = default;
WriteEnd::~WriteEnd() = default;


BOOL FileSystem::Stat(const MyCString&, FileStatus*) { return Unsupported(FALSE); }
BOOL FileSystem::List(const MyCString&, std::vector<FileStatus>*, size_t, const ListOptions&) {
  return Unsupported(FALSE);
}
BOOL FileSystem::ListFolders(const MyCString& folder, std::vector<MyCString>* names) {
  names->clear();
  const MyCString pattern = folder.IsEmpty() || folder.str().back() == '\\' ? folder + "*" : folder + "\\*";
  std::vector<FileStatus> entries;
  if (!List(pattern, &entries, kAllEntries)) return FALSE;
  // An empty search is no failure unless the folder itself was not there.
  const DWORD searchError = GetLastError();
  if (entries.empty() && searchError != 0 && searchError != ERROR_FILE_NOT_FOUND && searchError != ERROR_NO_MORE_FILES)
    return FALSE;
  for (FileStatus& e : entries)
    if (e.IsFolder()) names->push_back(std::move(e.name));
  SetLastError(0);
  return TRUE;
}
BOOL FileSystem::Delete(const MyCString&) { return Unsupported(FALSE); }
BOOL FileSystem::Rename(const MyCString&, const MyCString&, BOOL) { return Unsupported(FALSE); }
BOOL FileSystem::RemoveFolder(const MyCString&) { return Unsupported(FALSE); }
BOOL FileSystem::DeleteIn(const platform::FolderHandle&, const std::string&, bool) { return Unsupported(FALSE); }
BOOL FileSystem::Reach(const MyCString&) { return TRUE; }
DWORD FileSystem::Attributes(const MyCString& path) {
  MyCString name = path;
  while (name.GetLength() > 1 && name.str().back() == Separator()) name = name.Left(name.GetLength() - 1);
  FileStatus status;
  return Stat(name, &status) ? status.attributes : 0xFFFFFFFF;
}

const FileSystemCharacteristics& FileSystem::Characteristics() const {
  static const FileSystemCharacteristics local;
  return local;
}
void FileSystem::Trace(const char*, const MyCString&, TraceStep) {}
void FileSystem::EndThreadSessions() {}
LastErrorKeeper::LastErrorKeeper() { Keep(); }
LastErrorKeeper::~LastErrorKeeper() {
  ThreadFailure& f = Failure();
  f.code = replyCode_;
  f.reply = reply_;
  SetLastError(error_);
}
void LastErrorKeeper::Keep() {
  error_ = GetLastError();
  replyCode_ = Failure().code;
  reply_ = Failure().reply;
}
