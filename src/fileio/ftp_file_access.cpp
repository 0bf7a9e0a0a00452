#include "fileio/ftp_file_access.h"

#include <atomic>

namespace {
std::atomic<FtpFileAccess*> g_access{nullptr};
}

void SetFtpFileAccess(FtpFileAccess* access) { g_access.store(access); }

FtpFileAccess* GetFtpFileAccess() { return g_access.load(); }

BOOL IsFtpFilePath(const MyCString& path) {
  FtpFileAccess* a = g_access.load();
  return a && a->IsFtpPath(path);
}
