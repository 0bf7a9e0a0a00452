/*
 * Carries out file operations on FTP paths over WinINet. An opened file becomes a stream object
 * that holds its file handle and, when the thread's primary session was busy with another
 * transfer, a temporary session of its own. Status and listings are read here through find calls,
 * while deletes, renames, copies and folder creation go to the _FTP functions. Failures travel as
 * a return value plus the thread's last error, so the error is saved before clean-up calls and set
 * again after them.
 */
#include "fileio/ftp/ftp_file_layer.h"

#include "base/char_tests.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_internal.h"
#include "fileio/ftp/ftp_transfers.h"
#include "fileio/ftp/ftp_paths.h"

namespace {

// Owns both handles it is given. The private session is null when the file runs on the thread's
// shared session, which this object must not close. The destructor drops the result of Close(), so
// a writer has to call Close() itself to learn whether the upload was completed.
class RemoteFile : public FtpRemoteFile {
 public:
  RemoteFile(HINTERNET file, HINTERNET privateSession) : file_(file), private_(privateSession) {}
  ~RemoteFile() override { Close(); }

  BOOL Read(void* buffer, DWORD count, DWORD* done) override {
    *done = 0;
    if (!file_) return Fail(ERROR_INVALID_HANDLE);
    // TRUE with *done still 0 means the end of the file, as WinINet reports it.
    if (InternetReadFile(file_, buffer, count, done)) return TRUE;
    GetFtpError(0);
    return FALSE;
  }

  BOOL Write(const void* buffer, DWORD count, DWORD* done) override {
    *done = 0;
    if (!file_) return Fail(ERROR_INVALID_HANDLE);
    if (InternetWriteFile(file_, buffer, count, done)) return TRUE;
    GetFtpError(0);
    return FALSE;
  }

  BOOL Close() override {
    // With no handle held there is nothing to do, and the last error stays as it was.
    if (!file_ && !private_) return TRUE;
    BOOL ok = TRUE;
    DWORD error = 0;
    if (file_ && !CloseInternetHandle(file_)) {
      // The server did not confirm the transfer: the file is not complete.
      error = GetLastError();
      // The reply can classify as 0, success, although closing failed. The raw code is kept then,
      // so that FALSE does not come with a last error of 0.
      DWORD classified = GetFtpError(error);
      error = classified ? classified : error;
      ok = FALSE;
    }
    // The file goes before the session it was opened on. The error is set only afterwards, because
    // closing the session may change it.
    if (private_) CloseFTPSessionHandle(private_);
    SetLastError(error);
    return ok;
  }

 private:
  static BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
  }
  HINTERNET file_;
  HINTERNET private_;
};

HINTERNET OpenOn(HINTERNET session, const MyCString& path, bool write, bool append) {
  // Cuts the six characters of the connection prefix: "FTP01:/dir/a.txt" becomes "/dir/a.txt".
  MyCString remote = path.Mid(6);
  if (!write) return FtpOpenFileA(session, remote, GENERIC_READ, 0, 0);
  return append ? FtpAppendFileA(session, remote, 0, 0) : FtpOpenFileA(session, remote, GENERIC_WRITE, 0, 0);
}

// Tries the thread's primary session first, then a temporary one if that session is busy. On
// either, a refusal by the server leads to one more try after the directories were made. Null
// means failure, with the reason in the last error.
std::unique_ptr<FtpRemoteFile> OpenForWriting(const MyCString& pathIn, bool append) {
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  HINTERNET session = FTPHandle(path, 0, FALSE);
  if (!session) return nullptr;
  HINTERNET file = OpenOn(session, path, true, append);
  // The raw code is tested here, before GetFtpError, which would replace the extended error by its
  // classified meaning.
  if (!file && GetLastError() == ERROR_INTERNET_EXTENDED_ERROR) {
    // The server refuses a file in a missing directory: create it and try again.
    if (FTP_mkdir_R(path, 0) == 1) file = OpenOn(FTPHandle(path, 0, FALSE), path, true, append);
  }
  HINTERNET priv = nullptr;
  // An FTP session carries one transfer at a time. This is the case when, say, the same thread
  // still reads another file from this connection; the new file then gets its own session, which
  // the RemoteFile closes later.
  if (!file && GetLastError() == ERROR_FTP_TRANSFER_IN_PROGRESS) {
    priv = GetTemporarySessionHandle(path);
    if (!priv) return nullptr;
    file = OpenOn(priv, path, true, append);
    if (!file && GetLastError() == ERROR_INTERNET_EXTENDED_ERROR && FTP_mkdir_R(path, 0) == 1)
      file = OpenOn(priv, path, true, append);
  }
  if (!file) {
    DWORD e = GetFtpError(0);
    if (priv) CloseFTPSessionHandle(priv);
    SetLastError(e);
    return nullptr;
  }
  // A first attempt may have failed before a later one succeeded; its code must not remain.
  SetLastError(0);
  return std::make_unique<RemoteFile>(file, priv);
}

// Each operation starts without an earlier failure's reply (BeginFileOperation).
class FtpLayer : public FtpFileAccess {
 public:
  BOOL IsFtpPath(const MyCString& path) override { return IsFTPPath(path); }

  // A server keeps no folder open: a copy's source reads through the plain road.
  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    if (purpose != ReadPurpose::kPlain) return FileSystem::OpenRead(path, purpose, size);
    return OpenPlain(path, size);
  }

  std::unique_ptr<FtpRemoteFile> OpenPlain(const MyCString& pathIn, ULONGLONG* size) {
    BeginFileOperation();
    MyCString path = pathIn;
    ConvertToFtpSlashes(path);
    *size = 0;
    HINTERNET session = FTPHandle(path, 0, FALSE);
    if (!session) {
      GetFtpError(0);
      return nullptr;
    }
    *size = GetFileSize_FTP(path);
    // The size was asked for before this point because the session takes no other command while
    // the file is open.
    HINTERNET file = OpenOn(session, path, false, false);
    DWORD error = file ? 0 : GetFtpError(0);
    HINTERNET priv = nullptr;
    if (!file && error == ERROR_FTP_TRANSFER_IN_PROGRESS) {
      priv = GetTemporarySessionHandle(path);
      if (!priv) {
        GetFtpError(0);
        return nullptr;
      }
      // The busy primary session may have given no size, so the private one is asked. The listing
      // must be closed before the file is opened on the same session. A high part of 1 and a low
      // part of 5 make 4294967301 bytes.
      if (*size == 0) {
        WIN32_FIND_DATAA fd;
        if (HINTERNET find = FtpFindFirstFileA(priv, path.Mid(6), &fd, INTERNET_FLAG_RELOAD, 0)) {
          *size = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
          FtpFindClose(find);
        }
      }
      file = OpenOn(priv, path, false, false);
      if (!file) error = GetFtpError(0);
    }
    if (!file) {
      if (priv) CloseFTPSessionHandle(priv);
      SetLastError(error);
      return nullptr;
    }
    SetLastError(0);
    return std::make_unique<RemoteFile>(file, priv);
  }

  // A server's file is a stream: it is not patched in place.
  WriteEnd OpenWrite(const MyCString& path, const WriteOptions& options = {}) override {
    if (options.purpose != WritePurpose::kFile) return FileSystem::OpenWrite(path, options);
    BeginFileOperation();
    if (options.patch) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return WriteEnd();
    }
    return OpenForWriting(path, options.append);
  }

  int MakeDirectories(const MyCString& path) override {
    BeginFileOperation();
    return FTP_mkdir_R(path, 0);
  }

  // Tells whether the thread has or can open a session for the path's connection; whether the file
  // or folder exists is not tested.
  BOOL Reach(const MyCString& path) override {
    BeginFileOperation();
    return FTPHandle(path, 0, FALSE) != nullptr;
  }

  BOOL Stat(const MyCString& pathIn, FileStatus* status) override {
    BeginFileOperation();
    MyCString path = pathIn;
    ConvertToFtpSlashes(path);
    WIN32_FIND_DATAA fd;
    HINTERNET h = FtpFindFirst(path, fd, INTERNET_FLAG_RELOAD);
    DWORD error = GetFtpError(0);
    if (!h) {
      // An error classified as 0 becomes "file not found", so that FALSE always carries a reason.
      SetLastError(error ? error : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      return FALSE;
    }
    FtpFindClose(h);
    *status = FileStatus::Of(fd);
    SetLastError(0);
    return TRUE;
  }

  // A server tells no more than names, sizes, times and the folder bit: the options change nothing.
  BOOL List(const MyCString& patternIn, std::vector<FileStatus>* entries, size_t most,
            const ListOptions& = {}) override {
    BeginFileOperation();
    entries->clear();
    MyCString pattern = patternIn;
    ConvertToFtpSlashes(pattern);
    WIN32_FIND_DATAA fd;
    HINTERNET h = FtpFindFirst(pattern, fd, INTERNET_FLAG_RELOAD);
    DWORD error = GetLastError();
    // The names are taken first: the session carries no command while a listing is open.
    while (h && entries->size() < most) {
      // The dot entries do not count towards `most`, and a folder holding nothing else gives an
      // empty list.
      if (!IsDots(fd.cFileName)) {
        entries->push_back(FileStatus::Of(fd));
      }
      if (!InternetFindNextFileA(h, &fd)) {
        // A listing that broke off is a failure, not the end of the folder.
        const DWORD e = GetLastError();
        if (e != 0 && e != ERROR_NO_MORE_FILES) error = e;
        break;
      }
    }
    FtpFindClose(h);
    // Once a name was found, a leftover "no more files" or "not found" means nothing. With an
    // empty list the code stays set and the result is still TRUE. After a listing that broke off,
    // the result is FALSE but the names read so far remain in `entries`.
    if (!entries->empty() && (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND)) error = 0;
    SetLastError(error);
    return error == 0 || error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND;
  }

  BOOL Exists(const MyCString& path, BOOL alsoDirectories) override {
    BeginFileOperation();
    return ExistsOnDisk_FTP(path, alsoDirectories);
  }
  BOOL IsFile(const MyCString& path) override {
    BeginFileOperation();
    return IsFile_FTP(path);
  }
  BOOL HoldsAnything(const MyCString& folder) override {
    BeginFileOperation();
    return ExistsAnythingInDir_FTP(folder);
  }
  BOOL DeleteTree(const MyCString& folder, StringArray* errors, BOOL removeItself, volatile int* stop) override {
    BeginFileOperation();
    return LoescheDirKomplettForce_FTP(folder, errors, removeItself, stop);
  }
  // A server keeps no attributes: the copy is never read-only.
  BOOL CopyFile(const MyCString& source, const MyCString& target, BOOL, BYTE* buffer, DWORD size,
                ULONGLONG* counter) override {
    BeginFileOperation();
    return CopyFileFTP(source, target, buffer, size, counter, nullptr);
  }
  const FileSystemCharacteristics& Characteristics() const override {
    static const FileSystemCharacteristics server = ServerCharacteristics(kFtpTransferBlock);
    return server;
  }
  // The channel names an operation on a server with "_FTP" after it.
  void Trace(const char* operation, const MyCString& text, TraceStep step) override {
    // The start line is written before entering and the end line after leaving, so both stand at
    // the same level around the operation's own lines.
    if (step == TraceStep::kStart) {
      MyCString shown = text;
      ConvertToFtpSlashes(shown);
      FtpTraceLine(MyCString(operation) + "_FTP(" + shown + ")");
      FtpTraceEnter();
      return;
    }
    // The last error already holds the operation's result here, so the keeper comes before the
    // trace calls.
    LastErrorKeeper keep;
    FtpTraceLeave();
    FtpTraceLine(MyCString(operation) + "_FTP()" + text, step == TraceStep::kEndError);
  }

  void EndThreadSessions() override { CloseThreadFTP(); }

  BOOL Delete(const MyCString& path) override {
    BeginFileOperation();
    return DeleteFile_FTP(path);
  }
  BOOL Rename(const MyCString& from, const MyCString& to, BOOL) override {
    BeginFileOperation();
    return RenameFile_FTP(from, to);
  }
  BOOL RemoveFolder(const MyCString& path) override {
    BeginFileOperation();
    return RemoveDir_FTP(path);
  }
};

// Built on first use and kept until the program ends, so the pointer handed out below stays valid.
// The object has no data members; per-file state lives in RemoteFile.
FtpLayer& Layer() {
  static FtpLayer layer;
  return layer;
}

}  // namespace

void InstallFtpFileAccess() { SetFtpFileAccess(&Layer()); }
