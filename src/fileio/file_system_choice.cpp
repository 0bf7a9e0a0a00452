// Which implementation serves a path. The FTP layer is one registered implementation among
// others: a program that reaches servers installs it in its wiring, and nothing here names it.
#include <atomic>

#include "base/char_tests.h"
#include "base/error_texts.h"
#include "base/missing_hook.h"
#include "fileio/file_system.h"
#include "fileio/ftp_file_access.h"
#include "fileio/server_paths.h"
#include "platform/errors/errors.h"

namespace {

std::atomic<FileSystem*> g_localOverride{nullptr};

// What a program without an FTP layer reaches for a server path: every operation fails (49, no
// access to the FTP server) and the wiring error is said once, instead of the path being taken
// for a local one.
class NoFtpLayer : public FtpFileAccess {
 public:
  BOOL IsFtpPath(const MyCString& path) override { return IsFTPPath(path); }
  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    if (purpose != ReadPurpose::kPlain) return FileSystem::OpenRead(path, purpose, size);
    *size = 0;
    return Fail(ReadEnd());
  }
  WriteEnd OpenWrite(const MyCString& path, const WriteOptions& options = {}) override {
    if (options.purpose != WritePurpose::kFile) return FileSystem::OpenWrite(path, options);
    return Fail(WriteEnd());
  }
  int MakeDirectories(const MyCString&) override { return Fail(-1); }
  BOOL Stat(const MyCString&, FileStatus*) override { return Fail(FALSE); }
  BOOL List(const MyCString&, std::vector<FileStatus>* entries, size_t, const ListOptions& = {}) override {
    entries->clear();
    return Fail(FALSE);
  }
  BOOL Delete(const MyCString&) override { return Fail(FALSE); }
  BOOL Rename(const MyCString&, const MyCString&, BOOL) override { return Fail(FALSE); }
  BOOL RemoveFolder(const MyCString&) override { return Fail(FALSE); }
  BOOL Reach(const MyCString&) override { return Fail(FALSE); }
  BOOL Exists(const MyCString&, BOOL) override { return Fail(FALSE); }
  BOOL IsFile(const MyCString&) override { return Fail(FALSE); }
  BOOL HoldsAnything(const MyCString&) override { return Fail(FALSE); }
  BOOL DeleteTree(const MyCString&, StringArray*, BOOL, volatile int*) override { return Fail(FALSE); }
  BOOL CopyFile(const MyCString&, const MyCString&, BOOL, BYTE*, DWORD, ULONGLONG*) override { return Fail(FALSE); }

 private:
  template <typename T>
  static T Fail(T value) {
    ReportMissingHook("the FTP layer", "paths on FTP servers cannot be reached (no FTP layer)");
    SetLastError(CXERR_NO_FTP_ACCESS);
    return value;
  }
};

NoFtpLayer& MissingFtpLayer() {
  static NoFtpLayer missing;
  return missing;
}

// The remote file system: the registered one, else the one that says it is missing.
FtpFileAccess& RemoteFileSystem() {
  if (FtpFileAccess* ftp = GetFtpFileAccess()) return *ftp;
  return MissingFtpLayer();
}

}  // namespace

BOOL IsFTPPath(const MyCString& path) {
  return path.GetLength() > 5 && path.Left(3) == "FTP" && IsDigit(path[3]) && IsDigit(path[4]) && path[5] == ':';
}

FileSystem& FileSystemFor(const MyCString& path) {
  // The registered layer decides for its own paths; a path of the FTP form that no layer claims
  // is still no local path.
  if (FtpFileAccess* ftp = GetFtpFileAccess(); ftp && ftp->IsFtpPath(path)) return *ftp;
  if (IsFTPPath(path)) return MissingFtpLayer();
  if (FileSystem* fs = g_localOverride.load()) return *fs;
  return LocalFileSystem();
}

void EndThreadSessions() { RemoteFileSystem().EndThreadSessions(); }

FileSystemOverride::FileSystemOverride(FileSystem& fs) : previous_(g_localOverride.exchange(&fs)) {}
FileSystemOverride::~FileSystemOverride() { g_localOverride.store(previous_); }
