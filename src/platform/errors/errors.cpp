/*
 * Keeps one last-error code per thread and translates errno values into Win32 codes. A failing
 * call hands its errno to SetLastErrorFromErrno, which maps it, stores the code for GetLastError
 * and returns it. Several errno values share a code, so the original errno cannot be recovered
 * from it.
 */
#include "platform/errors/errors.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Trailing slashes are dropped first, so "/a/b/" asks about "/a", and "/b" asks about "/".
bool ParentExists(const char* path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return true;  // relative name in the working folder
  std::string parent = slash == 0 ? "/" : p.substr(0, slash);
  struct stat st {};
  // A stat that fails for whatever reason counts as a missing parent. It may also change errno, so
  // the mapping works on the value passed in.
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace platform {

DWORD Win32FromErrno(int err, const char* path) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return (path && !ParentExists(path)) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY:
    // On Linux this is the same value as EAGAIN; a separate case for that name would not compile.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_CRC;
    case ENODEV:
    case ENXIO: return ERROR_DEV_NOT_EXIST;
    case ENOMEDIUM: return ERROR_NOT_READY;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case ECONNREFUSED: return ERROR_BAD_NETPATH;
    case ECONNRESET:
    case ENOTCONN:
    case ESTALE: return ERROR_NETNAME_DELETED;
    case ECANCELED: return ERROR_CANCELLED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    // An errno without a case, such as ELOOP, still gives a nonzero code, so it never reads as
    // success.
    default: return ERROR_INVALID_FUNCTION;
  }
}

DWORD SetLastErrorFromErrno(int err, const char* path) {
  DWORD code = Win32FromErrno(err, path);
  SetLastError(code);
  return code;
}

}  // namespace platform
