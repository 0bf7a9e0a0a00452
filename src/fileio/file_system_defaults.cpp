// The bodies the file interface gives an implementation for what it has no way of its own to do:
// a local disk's way, over the implementation's own operations, or a refusal (50).
#include <memory>
#include <vector>

#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "platform/errors/errors.h"
#include "fileio/copy_endpoints.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/tree_deletion.h"
#include "platform/files/written_files.h"

namespace {

template <typename T>
T Unsupported(T value) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return value;
}

// A name that looks like a generated short name: a "~" with at least one more character before
// the last "." (before the end when there is none).
bool LooksLikeShortName(const MyCString& name) {
  int end = name.ReverseFind('.');
  if (end < 0) end = name.GetLength();
  int tilde = name.Find('~');
  return tilde >= 0 && tilde + 1 < end;
}

BOOL ExistsWithWildcardDirectory(const MyCString& path) {
  int star = path.Find('*');
  int cut = path.Find('\\', star);
  MyCString head = path.Left(cut);
  MyCString rest = path.Mid(cut);
  MyCString headDir = head.Left(head.ReverseFind('\\') + 1);
  if (AnyEntry(head, [&](const FileStatus& d) { return d.IsFolder() && ExistsOnDisk(headDir + d.name + rest, FALSE); }))
    return TRUE;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

}  // namespace

LONGLONG FileHandle::Seek(LONGLONG, UINT) { return Unsupported(static_cast<LONGLONG>(-1)); }

ReadEnd FileSystem::OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size) {
  if (purpose == ReadPurpose::kCopySource) return MakeSourceThrough(*this, path);
  if (size) *size = 0;
  return Unsupported(ReadEnd());
}

WriteEnd FileSystem::OpenWrite(const MyCString& path, const WriteOptions& options) {
  if (options.purpose == WritePurpose::kCopyTarget) {
    if (options.mayName) return MakeRefusedTarget(ERROR_NOT_SUPPORTED);
    return MakeTargetThrough(*this, path, options.bufferSize);
  }
  return Unsupported(WriteEnd());
}

int FileSystem::MakeDirectories(const MyCString& path) {
  BeginFileOperation();
  return MakeLocalFolders(path) < 0 ? -1 : 1;
}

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
BOOL FileSystem::ReplaceIn(const platform::FolderHandle&, const std::string&, const std::string&) {
  return Unsupported(FALSE);
}
BOOL FileSystem::RemoveDurablyIn(const platform::FolderHandle&, const std::string&) { return Unsupported(FALSE); }
void FileSystem::RemoveLeftWorkIn(const platform::FolderHandle&, const std::function<bool(const std::string&)>&) {}

DWORD FileSystem::Attributes(const MyCString& path) {
  MyCString name = path;
  while (name.GetLength() > 1 && name.str().back() == Separator()) name = name.Left(name.GetLength() - 1);
  FileStatus status;
  return Stat(name, &status) ? status.attributes : 0xFFFFFFFF;
}

BOOL FileSystem::Reach(const MyCString&) { return TRUE; }

// A server confirms each file at its close; what lands on a local disk (a copy, a download) waits
// in the list of file systems written without a flush, whoever wrote it.
BOOL FileSystem::SyncWritten() { return platform::SyncWrittenFileSystems() ? TRUE : FALSE; }

void FileSystem::StartSyncingWritten() { platform::StartSyncingWrittenFileSystems(); }

BOOL FileSystem::SyncFile(const MyCString&) { return TRUE; }

const FileSystemCharacteristics& FileSystem::Characteristics() const {
  static const FileSystemCharacteristics local;
  return local;
}

// A folder's entry is found by listing: a folder counts like a file.
BOOL FileSystem::Exists(const MyCString& path, BOOL /*alsoDirectories*/) {
  if (path.IsEmpty()) return TRUE;
  int star = path.Find('*');
  if (star >= 0 && star < path.ReverseFind('\\')) return ExistsWithWildcardDirectory(path);

  MyCString p = path;
  if (p.GetLength() == 2 && p[1] == ':') p += "\\";
  if (p.GetLength() == 3 && p[1] == ':' && p[2] == '\\') {
    p += "*";
  } else if (p.GetLength() > 2 && p[0] == '\\' && p[1] == '\\') {
    int d = FindNthChar(p, '\\', 3);
    if (d > 0 && d + 1 < p.GetLength()) {
      int f = FindNthChar(p, '\\', 4);
      if (f < 0) {
        p += "\\";
        f = p.GetLength() - 1;
      }
      if (p.GetLength() == f + 1) p += "*";
    }
  }

  std::vector<FileStatus> entries;
  BOOL found = FileSystemFor(p).List(p, &entries, 1) && !entries.empty();
  if (found && LooksLikeShortName(entries[0].name)) {
    const MyCString& name = entries[0].name;
    MyCString last = p.Mid(p.ReverseFind('\\') + 1);
    bool counts = false;
    if (last.Find('*') < 0) counts = last.CompareNoCase(name) == 0;
    else if (last == "*") counts = true;
    else counts = MatchWildcard(last, name) != FALSE;
    if (!counts) found = FALSE;
  }
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
  return found;
}

BOOL FileSystem::IsFile(const MyCString& path) {
  CFileStatus status;
  return GetFileStatus(path, status) && !(status.m_attribute & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL FileSystem::HoldsAnything(const MyCString& directory) {
  MyCString pattern = directory;
  if (pattern[pattern.GetLength() - 1] != '*') {
    AppendBackslashIfMissing(pattern);
    pattern += "*";
  }
  std::vector<FileStatus> entries;
  return FileSystemFor(pattern).List(pattern, &entries, 1) && !entries.empty();
}

BOOL FileSystem::DeleteTree(const MyCString& path, StringArray* messages, BOOL removeDirectory, volatile int* stop) {
  return DeleteFolderTree(path, messages, removeDirectory, stop);
}

// The source is here: a target on another file system copies with its own.
BOOL FileSystem::CopyFile(const MyCString& source, const MyCString& target, BOOL readOnly, BYTE* buffer, DWORD size,
                          ULONGLONG* counter) {
  if (FileSystem& other = FileSystemFor(target); &other != this)
    return other.CopyFile(source, target, readOnly, buffer, size, counter);
  return CopyFileLocal(source, target, readOnly, buffer, size, counter);
}

void FileSystem::Trace(const char*, const MyCString&, TraceStep) {}
void FileSystem::EndThreadSessions() {}
