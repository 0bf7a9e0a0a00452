// Which implementation serves a path: the one place that knows the FTP layer besides the layer
// itself, so the interface and the code below it never include the FTP files.
#include <atomic>

#include "fileio/file_system.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/ftp_file_access.h"

namespace {

std::atomic<FileSystem*> g_localOverride{nullptr};

}  // namespace

FileSystem& FileSystemFor(const MyCString& path) {
  // The registered layer decides for its own paths; a path of the FTP form that no layer
  // claims still goes to the built-in one, which fails for a connection it does not know.
  if (FtpFileAccess* ftp = GetFtpFileAccess(); ftp && ftp->IsFtpPath(path)) return *ftp;
  if (IsFTPPath(path)) return BuiltInFtpFileSystem();
  if (FileSystem* fs = g_localOverride.load()) return *fs;
  return LocalFileSystem();
}

namespace {

// The remote file system: the registered layer, else the built-in one.
FileSystem& RemoteFileSystem() {
  if (FtpFileAccess* ftp = GetFtpFileAccess()) return *ftp;
  return BuiltInFtpFileSystem();
}

}  // namespace

void EndThreadSessions() { RemoteFileSystem().EndThreadSessions(); }

MyCString TakeServerReply() { return RemoteFileSystem().TakeLastReply(); }

FileSystemOverride::FileSystemOverride(FileSystem& fs) : previous_(g_localOverride.exchange(&fs)) {}
FileSystemOverride::~FileSystemOverride() { g_localOverride.store(previous_); }
