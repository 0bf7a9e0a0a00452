// The local implementation of the file-system interface: local and network paths through the
// files layer, with the folder-relative steps of the tree deletion and the descriptor roads of
// long runs of copies.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/char_tests.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/folder_handle.h"
#include "platform/volumes/volumes.h"
#include "fileio/copy_endpoints.h"
#include "fileio/destination_folder.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/open_folder_endpoints.h"
#include "fileio/source_file_reader.h"

namespace {

// Owns one open CFile behind the FileHandle interface. The destructor aborts, so written content
// is finished only by an explicit Close whose result the caller checks; an error path may simply
// drop the handle.
class LocalFile : public FileHandle {
 public:
  explicit LocalFile(std::unique_ptr<CFile> file) : file_(std::move(file)) {}
  ~LocalFile() override { file_->Abort(); }

  BOOL Read(void* buffer, DWORD count, DWORD* done) override {
    UINT got = 0;
    BOOL ok = file_->Read(buffer, count, &got);
    *done = got;
    return ok;
  }
  BOOL Write(const void* buffer, DWORD count, DWORD* done) override {
    *done = 0;
    // All or nothing: a failed write reports zero bytes, even if part of the data had gone out.
    if (!file_->Write(buffer, count)) return FALSE;
    *done = count;
    return TRUE;
  }
  BOOL Close() override { return file_->IsOpen() ? file_->Close() : TRUE; }
  void Abort() override { file_->Abort(); }
  LONGLONG Seek(LONGLONG offset, UINT from) override { return file_->Seek(offset, from); }
  bool CreatedInPlace() const override { return file_->IsNewInPlace() != FALSE; }
  bool ShownAtClose() const override { return file_->WritesThroughSibling() != FALSE; }

 private:
  std::unique_ptr<CFile> file_;
};

// Either the last component is absent or a folder on the way to it is; callers that accept only
// the first case compare the code themselves, as Delete does.
bool IsMissing(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// Each operation starts without an earlier failure's server reply (BeginFileOperation).
class Local : public FileSystem {
 public:
  // The purpose picks the kind of reading end. Only kPlain opens the file here and fills `size`,
  // which must then point to a variable; the other two purposes leave `size` untouched, and
  // kFolderKept returns a reader that has not been given the path.
  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    switch (purpose) {
      case ReadPurpose::kPlain:
        return OpenPlain(path, size);
      case ReadPurpose::kFolderKept:
        return std::make_unique<SourceFileReader>();
      case ReadPurpose::kCopySource:
        // Copies on descriptors, relative to open folders (fileio/open_folder_endpoints.h).
        return MakeOpenFolderSource(path);
    }
    return ReadEnd();
  }

  std::unique_ptr<FileHandle> OpenPlain(const MyCString& path, ULONGLONG* size) {
    BeginFileOperation();
    *size = 0;
    auto file = std::make_unique<CFile>();
    // Other writers are kept out if possible. When that is refused, for instance because a program
    // already has the file open for writing, the second attempt shares the file with them.
    if (!file->Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
      file->Abort();
      if (!file->Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        // Keeps the error of the failed second open as the one the caller sees, whatever Abort
        // does to it.
        LastErrorKeeper keep;
        file->Abort();
        return nullptr;
      }
    }
    *size = file->GetLength();
    // The refused first attempt may have left its error behind although the second succeeded.
    SetLastError(0);
    return std::make_unique<LocalFile>(std::move(file));
  }

  WriteEnd OpenWrite(const MyCString& path, const WriteOptions& o = {}) override {
    switch (o.purpose) {
      case WritePurpose::kFile:
        return OpenFile(path, o);
      case WritePurpose::kCopyTarget:
        // Copies on descriptors, relative to open folders (fileio/open_folder_endpoints.h).
        return MakeOpenFolderTarget(path, o.source, o.bufferSize, o.mayName);
      case WritePurpose::kBelowFolder:
        return OpenFolderWriter(path);
    }
    return WriteEnd();
  }

  // Opens a file in one of three ways: `patch` opens an existing file and leaves its content in
  // place, the normal way creates or replaces it, and the last resort writes into the existing
  // file. A null result comes with the last error; success clears it.
  std::unique_ptr<FileHandle> OpenFile(const MyCString& path, const WriteOptions& o) {
    BeginFileOperation();
    auto file = std::make_unique<CFile>();
    if (o.patch) {
      if (!file->Open(path, CFile::modeWrite)) return nullptr;
      SetLastError(0);
      return std::make_unique<LocalFile>(std::move(file));
    }
    const UINT privateBit = o.privateFile ? static_cast<UINT>(CFile::modePrivate) : 0u;
    UINT mode = CFile::modeCreate | CFile::modeWrite | privateBit;
    if (o.newInPlace) mode |= CFile::modeNewInPlace;
    // Creating would otherwise empty an existing file, and the appended text would be all that is
    // left of it.
    if (o.append) mode |= CFile::modeNoTruncate | CFile::modeAppend;
    BOOL open = file->Open(path, mode | CFile::shareDenyWrite) || file->Open(path, mode | CFile::shareExclusive);
    // With `replaceOnly` there is no last resort. CutLogToSize depends on this: it is still
    // reading the old file under the same path, and cutting that file to zero here would destroy
    // its source.
    if (!open && !o.replaceOnly) {
      // An existing file that cannot be replaced (its folder is not writable) is written in
      // place; its old tail must not survive a shorter new content.
      const DWORD refused = GetLastError();
      open = file->Open(path, (o.append ? (CFile::modeWrite | CFile::modeAppend) : static_cast<UINT>(CFile::modeWrite)) |
                                  privateBit);
      // No file to write in place (a read-only medium): the first refusal is the cause.
      if (!open && refused != 0) SetLastError(refused);
      if (open && !o.append && !file->SetLength(0)) {
        LastErrorKeeper keep;
        file->Abort();
        return nullptr;
      }
    }
    if (!open) return nullptr;
    if (o.append) file->SeekToEnd();
    SetLastError(0);
    return std::make_unique<LocalFile>(std::move(file));
  }

  std::unique_ptr<FolderWriter> OpenFolderWriter(const MyCString& destination) {
    BeginFileOperation();
    auto writer = std::make_unique<DestinationFolder>();
    if (writer->Open(destination)) return writer;
    LastErrorKeeper keep;
    // Destroyed by hand while `keep` is still alive. Left to the end of the scope, the writer
    // would go after the keeper, and its clean-up could change the error of the failed Open.
    writer.reset();
    return nullptr;
  }

  BOOL Stat(const MyCString& path, FileStatus* status) override {
    BeginFileOperation();
    WIN32_FIND_DATAA d;
    platform::EntryOwnership own;
    SetLastError(0);
    if (!platform::FindEntry(path, &d, &own)) {
      DWORD e = GetLastError();
      // A failure that left no code is reported as a missing file, so FALSE never comes with a
      // last error of 0.
      SetLastError(e ? e : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      return FALSE;
    }
    *status = FileStatus::Of(d);
    // The find data has no place for Unix mode, owner and group, so FindEntry delivers them
    // separately and they are added to the status here.
    status->mode = own.mode;
    status->owner = own.owner;
    status->group = own.group;
    SetLastError(0);
    return TRUE;
  }

  // Collects at most `most` entries, without the dot entries, and normally tells three outcomes
  // apart by result and last error: TRUE with 0 for entries found, TRUE with another code for a
  // missing or empty folder, and FALSE for a listing that failed.
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
            const ListOptions& options = {}) override {
    BeginFileOperation();
    entries->clear();
    WIN32_FIND_DATAA d;
    SetLastError(0);
    const DWORD flags = (options.keptAttributes ? 0u : static_cast<DWORD>(FIND_NO_KEPT_ATTRIBUTES)) |
                        (options.specialEntries ? static_cast<DWORD>(FIND_SPECIAL_ENTRIES) : 0u);
    HANDLE h = FindFirstFileFlagsA(pattern, &d, flags);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      if (e == 0) e = ERROR_FILE_NOT_FOUND;
      SetLastError(e);
      // A missing folder counts as an empty listing, but the last error still names the reason for
      // callers that care.
      return IsMissing(e) || e == ERROR_NO_MORE_FILES;
    }
    bool more = true;
    do {
      if (IsDots(d.cFileName)) continue;
      // The size is tested first, so reaching `most` stops the loop with `more` still true. With
      // `most` 1 and three files, one is stored and no end-of-folder error is looked for.
      entries->push_back(FileStatus::Of(d));
    } while (entries->size() < most && (more = FindNextFileA(h, &d) != FALSE));
    // Read before FindClose, which may overwrite the last error.
    DWORD e = more ? 0 : GetLastError();
    FindClose(h);
    // A listing that broke off is a failure, not the end of the folder.
    if (e != 0 && e != ERROR_NO_MORE_FILES) {
      SetLastError(e);
      return FALSE;
    }
    // An empty folder leaves ERROR_NO_MORE_FILES here, which differs from the codes of a missing
    // one.
    SetLastError(entries->empty() ? e : 0);
    return TRUE;
  }

  // Gives bare names, not paths. A folder that cannot be opened is a failure here, whereas List
  // treats a missing one as empty.
  BOOL ListFolders(const MyCString& folder, std::vector<MyCString>* names) override {
    BeginFileOperation();
    names->clear();
    platform::FolderHandle dir;
    std::vector<platform::FolderHandle::Entry> entries;
    if (!dir.OpenForListing(folder.str()) || !dir.List(&entries)) return FALSE;
    for (platform::FolderHandle::Entry& e : entries)
      if (e.folder) names->emplace_back(e.name.c_str());
    return TRUE;
  }

  BOOL Delete(const MyCString& path) override {
    BeginFileOperation();
    // A file that is already gone counts as deleted, so a repeated call succeeds. A missing folder
    // on the way to it is still a failure, unlike in RemoveFolder.
    if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) {
      SetLastError(0);
      return TRUE;
    }
    return FALSE;
  }

  BOOL Rename(const MyCString& from, const MyCString& to, BOOL replace) override {
    BeginFileOperation();
    // Without `replace` an existing target makes the move fail and stays as it was.
    return MoveFileExA(from, to, replace ? static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING) : 0u);
  }

  BOOL RemoveFolder(const MyCString& path) override {
    BeginFileOperation();
    // A directory that still holds anything is refused by the system itself (145).
    if (RemoveDirectoryA(path) || IsMissing(GetLastError())) {
      SetLastError(0);
      return TRUE;
    }
    return FALSE;
  }

  // The name is looked up in the open folder and not through a full path, so renaming a parent
  // folder meanwhile does not lead the deletion elsewhere.
  BOOL DeleteIn(const platform::FolderHandle& folder, const std::string& diskName, bool emptyFolder = false) override {
    BeginFileOperation();
    return emptyFolder ? folder.RemoveFolder(diskName) : folder.RemoveEntry(diskName);
  }
  BOOL ReplaceIn(const platform::FolderHandle& folder, const std::string& diskName, const std::string& text) override {
    BeginFileOperation();
    return folder.ReplaceFile(diskName, text);
  }
  BOOL RemoveDurablyIn(const platform::FolderHandle& folder, const std::string& diskName) override {
    BeginFileOperation();
    return folder.RemoveDurably(diskName);
  }
  void RemoveLeftWorkIn(const platform::FolderHandle& folder,
                        const std::function<bool(const std::string& name)>& of) override {
    BeginFileOperation();
    folder.RemoveLeftWorkFilesOf(of);
  }

  DWORD Attributes(const MyCString& path) override {
    BeginFileOperation();
    return GetFileAttributesA(path);
  }

  BOOL SyncFile(const MyCString& path) override {
    BeginFileOperation();
    std::string local;
    if (!platform::ToLinuxPath(path.str(), &local)) return FALSE;
    // Read access is enough for fdatasync. O_NOFOLLOW makes the open fail when the last component
    // is a symbolic link, so the link's target is not synced in its place.
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
    // Saved before close, which may change errno. When the open failed, fdatasync was skipped and
    // this is the open's error.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (synced) return TRUE;
    platform::SetLastErrorFromErrno(error, local.c_str());
    return FALSE;
  }
};

}  // namespace

FileSystem& LocalFileSystem() {
  // Made on the first call and shared by all later ones; Local has no data members, so the callers
  // share no state through it.
  static Local local;
  return local;
}
