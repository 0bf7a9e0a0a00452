#pragma once
// Inside the storage library only: the FTP branches of the file queries. Until the FTP file
// operations are part of the build, no path is taken as an FTP path here.
#include "foundation/mycstring.h"
#include "foundation/mytime.h"
#include "platform/errors/errors.h"
#include "platform/errors/findtypes.h"

namespace ftpq {

inline BOOL IsFtpPath(const MyCString&) { return FALSE; }
inline BOOL ExistsOnDisk(const MyCString&, BOOL) { SetLastError(ERROR_FILE_NOT_FOUND); return FALSE; }
inline BOOL ExistsAnythingInDir(const MyCString&) { return FALSE; }
inline TimeValue GetFileTime(const MyCString&) { SetLastError(ERROR_FILE_NOT_FOUND); return MinimumTime; }
inline ULONGLONG GetFileSize(const MyCString&) { SetLastError(ERROR_FILE_NOT_FOUND); return 0; }
inline ULONGLONG GetSizeKomplett(const MyCString&) { return 0; }
inline BOOL DeleteFile(const MyCString&) { return FALSE; }

class Search {
 public:
  explicit Search(const MyCString&, BOOL = TRUE) {}
  bool Found() const { return false; }
  bool Next() { return false; }
  const WIN32_FIND_DATAA& Data() const { return data_; }

 private:
  WIN32_FIND_DATAA data_;
};

}  // namespace ftpq
