#pragma once
// Inside the storage library only: the FTP branches of the file queries, handed to the FTP file
// operations on the calling thread's session.
#include "base/mycstring.h"
#include "base/date_time.h"
#include "fileio/trace.h"
#include "platform/errors/errors.h"
#include "platform/errors/findtypes.h"
#include "platform/inet/wininet.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_paths.h"

namespace ftpq {

inline BOOL IsFtpPath(const MyCString& path) { return IsFTPPath(path); }
inline BOOL ExistsOnDisk(const MyCString& path, BOOL alsoDirectories) { return ExistsOnDisk_FTP(path, alsoDirectories); }
inline BOOL ExistsAnythingInDir(const MyCString& directory) { return ExistsAnythingInDir_FTP(directory); }
inline ULONGLONG GetFileSize(const MyCString& path) { return GetFileSize_FTP(path); }
inline ULONGLONG GetSizeKomplett(const MyCString& directory) { return GetSizeKomplett_FTP(directory); }
inline BOOL DeleteFile(const MyCString& path) { return DeleteFile_FTP(path); }

inline TimeValue GetFileTime(const MyCString& path) {
  DoSpecialTrace(kTraceFtp, "GetFileTime_FTP(" + path + ")");
  SetTraceIndent(kTraceFtp, TRUE);
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(path, fd, INTERNET_FLAG_RELOAD);
  DWORD error = GetFtpError(0);
  bool found = h != nullptr;
  FtpFindClose(h);
  SetTraceIndent(kTraceFtp, FALSE);
  if (found) {
    TimeValue t(fd.ftLastWriteTime, -1);
    DoSpecialTrace(kTraceFtp, t.Format("GetFileTime() == %Y-%m-%d %H:%M:%S"));
    SetLastError(ERROR_SUCCESS);
    return t;
  }
  MyCString line;
  line.Format("GetFileTime(): Error %u", static_cast<unsigned>(error));
  DoSpecialTrace(kTraceFtp, line);
  SetLastError(error ? error : ERROR_FILE_NOT_FOUND);
  return MinimumTime;
}

// A search on the server, closed on every way out. `reload` asks the server anew instead of a
// cached listing; without it the pattern is searched with flags 0.
class Search {
 public:
  explicit Search(const MyCString& pattern, BOOL reload = TRUE) {
    MyCString p = pattern;
    ConvertToFtpSlashes(p);
    h_ = FtpFindFirst(p, data_, reload ? static_cast<DWORD>(INTERNET_FLAG_RELOAD) : 0u);
  }
  ~Search() { Close(); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  bool Found() const { return h_ != nullptr; }
  bool Next() { return h_ && InternetFindNextFileA(h_, &data_); }
  void Close() {
    if (h_) {
      DWORD e = GetLastError();
      FtpFindClose(h_);
      SetLastError(e);
    }
  }
  const WIN32_FIND_DATAA& Data() const { return data_; }

 private:
  HINTERNET h_ = nullptr;
  WIN32_FIND_DATAA data_;
};

}  // namespace ftpq
