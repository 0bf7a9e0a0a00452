/*
 * Keeps the process's one registered FTP layer as an atomic pointer it does not own, and states
 * what a server's file system can do.
 */
#include "fileio/ftp_file_access.h"

#include <atomic>

namespace {
std::atomic<FtpFileAccess*> g_access{nullptr};
}

FileSystemCharacteristics ServerCharacteristics(DWORD transferBlock) {
  FileSystemCharacteristics c;
  c.separator = '/';
  c.showsLinks = false;
  c.guardsLinks = false;
  c.keepsAttributes = false;
  c.tellsFreeSpace = false;
  c.randomAccess = false;
  c.cheapReadBack = false;
  c.cheapLookups = false;
  c.costlyTransfers = true;
  c.sessionPerThread = true;
  c.retriesLostConnection = true;
  c.failedWriteLeavesPart = true;
  c.systemPaths = false;
  c.ownTrace = true;
  c.transferBlock = transferBlock;
  return c;
}

const FileSystemCharacteristics& FtpFileAccess::Characteristics() const {
  static const FileSystemCharacteristics server = ServerCharacteristics(0);
  return server;
}

void SetFtpFileAccess(FtpFileAccess* access) { g_access.store(access); }

FtpFileAccess* GetFtpFileAccess() { return g_access.load(); }

BOOL IsFtpFilePath(const MyCString& path) {
  // Loaded once, so that the null test and the call see the same layer even when another thread
  // registers a different one in between.
  FtpFileAccess* a = g_access.load();
  return a && a->IsFtpPath(path);
}
