#include "platform/zip/zip_archive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors/errors.h"
#include "platform/zip/deflated_file_source.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/held_trees.h"
#include "platform/files/unnamed_files.h"
#include "platform/volumes/volumes.h"

namespace {

constexpr zip_uint16_t kUnixExtraField = 0x7875;  // Info-ZIP "ux": owner and group

constexpr DWORD kErrorInvalidPassword = 86;  // Win32 ERROR_INVALID_PASSWORD
constexpr DWORD kErrorZipGeneral = 46;       // the system's "General Error in ZIP Archive"
constexpr DWORD kErrorBadArguments = 160;    // Win32 ERROR_BAD_ARGUMENTS
constexpr int kPasswordProbeEntries = 8;     // encrypted entries a new password is tried on
constexpr zip_uint64_t kPasswordFullReadLimit = 1 << 20;

std::string ToSlashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string ToBackslashes(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The Linux path of a drive-form path; false with the last error when it has none.
bool Resolve(const std::string& path, std::string* linuxPath) {
  return platform::ToLinuxPath(path, linuxPath);
}

int CodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return CZipException::fileNotFound;
    case ENOMEM: return CZipException::noMemory;
    case EACCES:
    case EPERM:
    case EROFS: return CZipException::accessDenied;
    case EEXIST: return CZipException::fileExists;
    case EINVAL: return CZipException::invalidArgument;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return CZipException::diskFull;
    case ENAMETOOLONG: return CZipException::nameTooLong;
    default: return CZipException::generic;
  }
}

int CodeFromZipError(const zip_error_t* error) {
  zip_error_t copy = *error;
  int ze = zip_error_code_zip(&copy);
  int se = zip_error_code_system(&copy);
  switch (ze) {
    case ZIP_ER_OK: return CZipException::noError;
    case ZIP_ER_NOENT: return CZipException::fileNotFound;
    case ZIP_ER_EXISTS: return CZipException::fileExists;
    case ZIP_ER_MEMORY: return CZipException::noBuffer;
    case ZIP_ER_INVAL: return CZipException::invalidArgument;
    case ZIP_ER_CRC: return CZipException::badCrc;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return CZipException::badPassword;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_MULTIDISK: return CZipException::badZipFile;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE:
    case ZIP_ER_REMOVE:
      return zip_error_system_type(&copy) == ZIP_ET_SYS ? CodeFromErrno(se) : CZipException::generic;
    default: return CZipException::generic;
  }
}

// The Win32 last error that goes with a library failure.
DWORD Win32FromZipError(const zip_error_t* error, int code) {
  zip_error_t copy = *error;
  if (zip_error_code_zip(&copy) == ZIP_ER_CANCELLED) return ERROR_CANCELLED;
  if (zip_error_system_type(&copy) == ZIP_ET_SYS && zip_error_code_system(&copy) != 0)
    return platform::Win32FromErrno(zip_error_code_system(&copy));
  switch (code) {
    case CZipException::badCrc: return ERROR_CRC;
    case CZipException::badPassword: return kErrorInvalidPassword;
    case CZipException::noBuffer: return ERROR_NOT_ENOUGH_MEMORY;
    case CZipException::invalidArgument: return kErrorBadArguments;
    case CZipException::fileNotFound: return ERROR_FILE_NOT_FOUND;
    case CZipException::fileExists: return ERROR_FILE_EXISTS;
    default: return kErrorZipGeneral;
  }
}

[[noreturn]] void ThrowZipError(const zip_error_t* error, const CString& fileName) {
  int code = CodeFromZipError(error);
  if (code == CZipException::noError) code = CZipException::generic;
  SetLastError(Win32FromZipError(error, code));
  throw CZipException(code, fileName);
}

[[noreturn]] void ThrowErrno(int err, const CString& fileName) {
  SetLastError(platform::Win32FromErrno(err));
  throw CZipException(CodeFromErrno(err), fileName);
}

// libzip opens an archive by its name and waits on what it finds there: a FIFO would block the
// open for ever, a device would be read as an archive. Only a regular file is opened; the checks
// never block.
[[noreturn]] void ThrowNotAFile(const CString& fileName) {
  SetLastError(ERROR_ACCESS_DENIED);
  throw CZipException(CZipException::accessDenied, fileName);
}

// A descriptor of the regular file at `linuxPath`, opened without waiting, for reading.
int OpenRegularFile(const std::string& linuxPath, const CString& fileName) {
  int fd = ::open(linuxPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, fileName);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ThrowNotAFile(fileName);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// For an archive opened for changes: a regular file, or nothing yet.
void CheckRegularOrMissing(const std::string& linuxPath, const CString& fileName) {
  // Below a guarded tree (a destination) no folder on the way may be a link.
  if (platform::IsBelowGuardedRoot(linuxPath)) {
    std::string name;
    const int parent = platform::OpenParentGuarded(linuxPath, &name);
    if (parent < 0) {
      platform::SetGuardedOpenError(errno, linuxPath);
      throw CZipException(CZipException::accessDenied, fileName);
    }
    ::close(parent);
  }
  struct stat st {};
  if (::stat(linuxPath.c_str(), &st) != 0) return;  // libzip reports what is missing
  if (!S_ISREG(st.st_mode)) ThrowNotAFile(fileName);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Drive ("C:"), UNC or leading separators off the front, for a name stored in the archive.
std::string StripAbsolutePart(std::string s) {
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  size_t i = 0;
  while (i < s.size() && (s[i] == '\\' || s[i] == '/')) ++i;
  return s.substr(i);
}

bool WildcardMatch(const char* pattern, const char* text) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

std::vector<std::string> SplitParts(const std::string& name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != ".") parts.push_back(cur);
  return parts;
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() { if (fd >= 0) ::close(fd); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset(int f) { if (fd >= 0) ::close(fd); fd = f; }
};

struct ZipFile {
  zip_file_t* f = nullptr;
  ~ZipFile() { if (f) zip_fclose(f); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

CZipException::CZipException(int code, const CString& fileName) : code_(code), fileName_(fileName) {
  what_ = "ZIP error " + std::to_string(code) + " (" + fileName.str() + ")";
}

bool CZipFileHeader::IsDirectory() const {
  return !fileName_.IsEmpty() && fileName_[fileName_.GetLength() - 1] == '\\';
}

namespace platform::zip {

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos) return false;  // a drive, or an FTP form
  if (name.find('\0') != std::string::npos) return false;
  std::vector<std::string> parts = SplitParts(name);
  if (parts.empty()) return false;
  for (const std::string& p : parts)
    if (p == "..") return false;
  return true;
}

}  // namespace platform::zip

// ---------------------------------------------------------------------------------------------

CZipArchive::CZipArchive() = default;

CZipArchive::~CZipArchive() {
  if (za_) zip_discard(za_);
}

const char* CZipArchive::GetVersion() { return "1.1.0.0"; }

void CZipArchive::CheckOpen() const {
  if (!za_) {
    SetLastError(kErrorZipGeneral);
    throw CZipException(CZipException::generic, archivePath_);
  }
}

void CZipArchive::ThrowLibraryError(const CString& fileName) const {
  ThrowZipError(zip_get_error(za_), fileName);
}

void CZipArchive::Open(LPCTSTR path, int mode, int /*volumeSize*/) {
  if (za_) Close(true);
  archivePath_ = path ? path : "";
  if (!Resolve(archivePath_.str(), &linuxPath_)) {
    DWORD code = GetLastError();
    SetLastError(code);
    throw CZipException(code == ERROR_PATH_NOT_FOUND ? CZipException::fileNotFound : CZipException::generic,
                        archivePath_);
  }
  readOnly_ = mode == zipOpenReadOnly;
  int flags = mode == zipOpenReadOnly ? ZIP_RDONLY : mode == zipCreate ? (ZIP_CREATE | ZIP_TRUNCATE) : 0;
  int err = 0;
  errno = 0;
  if (readOnly_) {
    // Read from the very file that was checked.
    int fd = OpenRegularFile(linuxPath_, archivePath_);
    za_ = zip_fdopen(fd, ZIP_RDONLY, &err);
    if (!za_) ::close(fd);
  } else {
    CheckRegularOrMissing(linuxPath_, archivePath_);
    za_ = zip_open(linuxPath_.c_str(), flags, &err);
  }
  if (!za_) {
    zip_error_t error;
    zip_error_init_with_code(&error, err);
    try {
      ThrowZipError(&error, archivePath_);
    } catch (...) {
      zip_error_fini(&error);
      throw;
    }
  }
  // A kept password is used only when it fits: the header check alone lets one wrong password
  // in 256 through, and such a password shows up later as damaged data.
  if (!password_.empty() && PasswordFits(password_)) zip_set_default_password(za_, password_.c_str());
  progressStopped_ = false;
  if (progressCallback_) {
    zip_register_progress_callback_with_state(
        za_, 0.01,
        [](zip_t*, double done, void* self) {
          auto* me = static_cast<CZipArchive*>(self);
          if (!me->progressCallback_(done)) me->progressStopped_ = true;
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        za_, [](zip_t*, void* self) { return static_cast<CZipArchive*>(self)->progressStopped_ ? 1 : 0; },
        nullptr, this);
  }
}

void CZipArchive::KeepPrivate() const {
  // The library writes a new archive with the umask's mode; one in a guarded tree (a part in
  // its destination or the temporary folder) is its owner's alone.
  if (!platform::IsBelowGuardedRoot(linuxPath_)) return;
  std::string name;
  const int parent = platform::OpenParentGuarded(linuxPath_, &name);
  if (parent < 0) return;
  platform::SetOwnerAndModeAt(parent, name, 0600, -1, -1);
  ::close(parent);
}

void CZipArchive::DropUnreadablePending() {
  for (const Pending& p : pending_) {
    int fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    zip_delete(za_, static_cast<zip_uint64_t>(p.index));
  }
}

void CZipArchive::DropReplacedPending() {
  for (const Pending& p : pending_) {
    struct stat now {};
    if (::lstat(p.path.c_str(), &now) == 0 && now.st_dev == p.device && now.st_ino == p.inode) continue;
    zip_delete(za_, static_cast<zip_uint64_t>(p.index));
  }
}

void CZipArchive::Close(bool afterException, bool /*updateTimeStamp*/) {
  if (!za_) return;
  if (afterException || readOnly_) {
    zip_discard(za_);
    za_ = nullptr;
    pending_.clear();
    return;
  }
  DropReplacedPending();
  if (zip_close(za_) == 0) {
    za_ = nullptr;
    pending_.clear();
    KeepPrivate();
    return;
  }
  // A file added earlier may have gone away since: write the archive without it.
  int ze = zip_error_code_zip(zip_get_error(za_));
  if ((ze == ZIP_ER_OPEN || ze == ZIP_ER_READ) && !pending_.empty()) {
    DropUnreadablePending();
    zip_error_clear(za_);
    if (zip_close(za_) == 0) {
      za_ = nullptr;
      pending_.clear();
      KeepPrivate();
      return;
    }
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_error_set(&error, zip_error_code_zip(zip_get_error(za_)), zip_error_code_system(zip_get_error(za_)));
  zip_discard(za_);
  za_ = nullptr;
  pending_.clear();
  try {
    ThrowZipError(&error, archivePath_);
  } catch (...) {
    zip_error_fini(&error);
    throw;
  }
}

bool CZipArchive::PasswordFits(const std::string& password) const {
  zip_int64_t n = zip_get_num_entries(za_, ZIP_FL_UNCHANGED);
  int probed = 0;
  zip_int64_t smallest = -1;
  zip_uint64_t smallestSize = 0;
  for (zip_int64_t i = 0; i < n && probed < kPasswordProbeEntries; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za_, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE) continue;
    zip_file_t* f = zip_fopen_index_encrypted(za_, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED, password.c_str());
    if (!f) {
      int ze = zip_error_code_zip(zip_get_error(za_));
      zip_error_clear(za_);
      if (ze == ZIP_ER_WRONGPASSWD) return false;
      continue;  // a method we cannot read says nothing about the password
    }
    zip_fclose(f);
    ++probed;
    if ((st.valid & ZIP_STAT_SIZE) && (smallest < 0 || st.size < smallestSize)) {
      smallest = i;
      smallestSize = st.size;
    }
  }
  // The header check lets one wrong password in 256 through; reading a small entry settles it.
  if (smallest >= 0 && smallestSize <= kPasswordFullReadLimit) {
    zip_file_t* f = zip_fopen_index_encrypted(za_, static_cast<zip_uint64_t>(smallest), ZIP_FL_UNCHANGED,
                                              password.c_str());
    if (!f) return false;
    std::vector<char> buf(65536);
    bool ok = true;
    for (;;) {
      zip_int64_t got = zip_fread(f, buf.data(), buf.size());
      if (got == 0) break;
      if (got < 0) {
        int ze = zip_error_code_zip(zip_file_get_error(f));
        ok = !(ze == ZIP_ER_CRC || ze == ZIP_ER_ZLIB || ze == ZIP_ER_COMPRESSED_DATA || ze == ZIP_ER_WRONGPASSWD);
        break;
      }
    }
    zip_fclose(f);
    zip_error_clear(za_);
    return ok;
  }
  return true;
}

bool CZipArchive::SetPassword(LPCTSTR password) {
  std::string p = password ? password : "";
  if (za_ && !p.empty() && !PasswordFits(p)) {
    SetLastError(kErrorInvalidPassword);
    return false;
  }
  password_ = p;
  if (za_) zip_set_default_password(za_, p.empty() ? nullptr : p.c_str());
  return true;
}

void CZipArchive::SetRootPath(LPCTSTR path) {
  rootPath_ = path ? path : "";
}

void CZipArchive::SetTempPath(LPCTSTR path, bool /*force*/) { tempPath_ = path ? path : ""; }

BYTE CZipArchive::GetOptionByte(int index) const {
  return index >= 0 && index < 4 ? options_[index] : 0;
}

void CZipArchive::SetOptionByte(int index, BYTE value) {
  if (index >= 0 && index < 4) options_[index] = value;
}

std::string CZipArchive::StoredName(const std::string& filePath, bool fullPath) const {
  std::string p = ToBackslashes(filePath);
  if (!fullPath) {
    size_t slash = p.rfind('\\');
    return slash == std::string::npos ? StripAbsolutePart(p) : p.substr(slash + 1);
  }
  std::string root = ToBackslashes(rootPath_.str());
  if (!root.empty() && root.back() != '\\') root += '\\';
  if (!root.empty() && StartsWithNoCase(p, root)) p.erase(0, root.size());
  return ToSlashes(StripAbsolutePart(p));
}

bool CZipArchive::AddSource(const std::string& filePath, const std::string& storedName, int level, bool replace) {
  if (readOnly_) {
    SetLastError(ERROR_ACCESS_DENIED);
    throw CZipException(CZipException::accessDenied, archivePath_);
  }
  if (storedName.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // Opened once, as the source was scanned (no link followed below a scanned tree), and packed
  // from this very file when the archive is written. Folders, pipes and devices are never packed.
  struct stat st {};
  const int fd = platform::OpenSourceFile(filePath, &st);
  if (fd < 0) {
    if (errno == ELOOP) SetLastError(platform::ERROR_STOPPED_ON_SYMLINK);
    else platform::SetLastErrorFromErrno(errno, filePath.c_str());
    return false;
  }
  // The caller's level; the default is zip's. A file whose first block does not shrink is stored.
  const int effective = level < 0 ? platform::zip::kDefaultDeflateLevel : (level > 9 ? 9 : level);
  const bool store = effective == 0 || !platform::zip::FirstBlockShrinks(fd);
  zip_source_t* src = nullptr;
  if (!store) {
    src = platform::zip::NewDeflatedFileSource(za_, fd, effective);
  } else if (FILE* file = ::fdopen(fd, "rb")) {
    src = zip_source_filep(za_, file, 0, -1);
    if (!src) std::fclose(file);
  } else {
    ::close(fd);
  }
  if (!src) ThrowLibraryError(CString(filePath));
  zip_int64_t idx = zip_file_add(za_, storedName.c_str(), src, replace ? ZIP_FL_OVERWRITE : 0);
  if (idx < 0) {
    zip_source_free(src);
    ThrowLibraryError(CString(filePath));
  }
  zip_uint64_t u = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(za_, u, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               store ? 0 : static_cast<zip_uint32_t>(effective)) != 0)
    ThrowLibraryError(CString(filePath));
  // Without a password the entry is plain, also where it replaces one that was encrypted (the
  // entry would keep that method and could not be written without its password).
  if (zip_file_set_encryption(za_, u, password_.empty() ? ZIP_EM_NONE : ZIP_EM_TRAD_PKWARE,
                              password_.empty() ? nullptr : password_.c_str()) != 0)
    ThrowLibraryError(CString(filePath));
  StoreUnixStatus(u, st);
  pending_.push_back({idx, filePath, st.st_dev, st.st_ino});
  return true;
}

bool CZipArchive::AddNewFile(LPCTSTR filePath, int level, bool refuseExisting, int /*smartLevel*/, bool fullPath,
                             unsigned long /*bufferSize*/) {
  CheckOpen();
  std::string path = filePath ? filePath : "";
  std::string resolved;
  if (!Resolve(path, &resolved)) return false;
  return AddSource(resolved, StoredName(path, fullPath), level, !refuseExisting);
}

bool CZipArchive::AddNewFile(LPCTSTR filePath, LPCTSTR nameInZip, int level, int /*smartLevel*/,
                             unsigned long /*bufferSize*/) {
  CheckOpen();
  std::string path = filePath ? filePath : "";
  std::string name = nameInZip && *nameInZip ? nameInZip : path;
  std::string resolved;
  if (!Resolve(path, &resolved)) return false;
  return AddSource(resolved, ToSlashes(StripAbsolutePart(name)), level, true);
}

std::string CZipArchive::EntryName(std::int64_t index) const {
  CheckOpen();
  const char* name = index >= 0 ? zip_get_name(za_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS) : nullptr;
  if (!name) {
    SetLastError(kErrorBadArguments);
    throw CZipException(CZipException::invalidArgument, archivePath_);
  }
  return name;
}

int CZipArchive::GetCount() const {
  if (!za_) return 0;
  zip_int64_t n = zip_get_num_entries(za_, 0);
  return n < 0 ? 0 : static_cast<int>(n);
}

int CZipArchive::FindFile(LPCTSTR name, int findMode, bool fileNameOnly) const {
  CheckOpen();
  std::string n = ToSlashes(name ? name : "");
  zip_flags_t flags = ZIP_FL_ENC_GUESS;
  if (findMode == ffNoCase) flags |= ZIP_FL_NOCASE;
  if (fileNameOnly) flags |= ZIP_FL_NODIR;
  zip_int64_t idx = zip_name_locate(za_, n.c_str(), flags);
  return idx < 0 ? -1 : static_cast<int>(idx);
}

void CZipArchive::FindMatches(LPCTSTR pattern, std::vector<int>& indexes, bool fullPath) const {
  CheckOpen();
  indexes.clear();
  std::string pat = ToSlashes(pattern ? pattern : "");
  zip_int64_t n = zip_get_num_entries(za_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) continue;  // deleted
    std::string text = ToSlashes(name);
    if (!fullPath) {
      size_t slash = text.rfind('/');
      if (slash != std::string::npos) text.erase(0, slash + 1);
    }
    if (WildcardMatch(pat.c_str(), text.c_str())) indexes.push_back(static_cast<int>(i));
  }
  zip_error_clear(za_);
}

bool CZipArchive::GetFileInfo(CZipFileHeader& header, int index) const {
  if (!za_ || index < 0) return false;
  zip_stat_t st;
  if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS, &st) != 0) {
    zip_error_clear(za_);
    return false;
  }
  header = CZipFileHeader();
  header.fileName_ = ToBackslashes((st.valid & ZIP_STAT_NAME) && st.name ? st.name : "");
  header.size_ = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  header.compressedSize_ = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  header.crc_ = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
  header.time_ = (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
  header.encrypted_ = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  ReadUnixStatus(static_cast<zip_uint64_t>(index), &header.mode_, &header.owner_, &header.group_, &header.special_);
  return true;
}

// As Info-ZIP does on Unix: the file's st_mode in the high half of the external attributes
// (host system Unix), the DOS read-only bit in the low byte, and owner and group in the "ux"
// extra field (0x7875: version 1, sizes and values little-endian).
void CZipArchive::StoreUnixStatus(std::uint64_t index, const struct stat& st) {
  const zip_uint32_t attributes =
      (static_cast<zip_uint32_t>(st.st_mode & 0xFFFF) << 16) | ((st.st_mode & 0222) ? 0u : 0x01u);
  if (zip_file_set_external_attributes(za_, index, 0, ZIP_OPSYS_UNIX, attributes) != 0) zip_error_clear(za_);
  zip_uint8_t ux[11] = {1, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    ux[2 + i] = static_cast<zip_uint8_t>(static_cast<std::uint32_t>(st.st_uid) >> (8 * i));
    ux[7 + i] = static_cast<zip_uint8_t>(static_cast<std::uint32_t>(st.st_gid) >> (8 * i));
  }
  if (zip_file_extra_field_set(za_, index, kUnixExtraField, ZIP_EXTRA_FIELD_NEW, ux, sizeof ux, ZIP_FL_LOCAL) != 0)
    zip_error_clear(za_);
}

void CZipArchive::ReadUnixStatus(std::uint64_t index, long* mode, long* owner, long* group, bool* special) const {
  *mode = *owner = *group = -1;
  if (special) *special = false;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
      (attributes >> 16) != 0) {
    // The permission bits only: set-user, set-group and sticky bits are never given back.
    *mode = static_cast<long>((attributes >> 16) & 0777);
    const unsigned type = (attributes >> 16) & S_IFMT;
    if (special) *special = type != 0 && type != S_IFREG && type != S_IFDIR;
  }
  zip_error_clear(za_);
  zip_uint16_t length = 0;
  const zip_uint8_t* ux = nullptr;
  for (zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
    ux = zip_file_extra_field_get_by_id(za_, index, kUnixExtraField, 0, &length, where);
    if (ux) break;
  }
  zip_error_clear(za_);
  // Version 1, then size and value of the uid and of the gid (at most 8 bytes each).
  auto value = [&](size_t* at, long* out) {
    if (*at >= length) return false;
    const size_t size = ux[*at];
    if (size == 0 || size > 8 || *at + 1 + size > length) return false;
    unsigned long long v = 0;
    for (size_t i = 0; i < size; ++i) v |= static_cast<unsigned long long>(ux[*at + 1 + i]) << (8 * i);
    *at += 1 + size;
    if (v > 0x7FFFFFFFull) return false;
    *out = static_cast<long>(v);
    return true;
  };
  size_t at = 1;
  long uid = -1, gid = -1;
  if (ux && length >= 3 && ux[0] == 1 && value(&at, &uid) && value(&at, &gid)) {
    *owner = uid;
    *group = gid;
  }
}

bool CZipArchive::ExtractFile(int index, LPCTSTR directory, bool fullPath, LPCTSTR newName,
                              unsigned long bufferSize) {
  CheckOpen();
  std::string entry = EntryName(index);
  bool isDir = !entry.empty() && (entry.back() == '/' || entry.back() == '\\');
  {
    // A link (or pipe, or device) that another tool packed is neither followed nor made a file.
    long mode = -1, owner = -1, group = -1;
    bool special = false;
    ReadUnixStatus(static_cast<zip_uint64_t>(index), &mode, &owner, &group, &special);
    if (special) {
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return false;
    }
  }
  std::string dir = directory ? directory : "";
  std::string target = newName ? newName : "";

  // Where the file goes: a base folder the name must stay inside, and the parts below it.
  std::string base;
  std::vector<std::string> parts;
  if (!target.empty() && dir.empty()) {
    // The caller names the file itself.
    std::string resolved;
    if (!Resolve(target, &resolved)) return false;
    size_t slash = resolved.rfind('/');
    base = slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
    std::string leaf = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    parts.push_back(leaf);
  } else {
    std::string rel;
    if (!target.empty()) {
      rel = target;
    } else {
      rel = entry;
      if ((options_[0] & optCutRootOnExtract) && !rootPath_.IsEmpty()) {
        std::string root = ToSlashes(StripAbsolutePart(rootPath_.str()));
        if (!root.empty() && root.back() != '/') root += '/';
        if (!root.empty() && StartsWithNoCase(ToSlashes(rel), root) && rel.size() > root.size())
          rel.erase(0, root.size());
      }
    }
    if (!fullPath) {
      if (isDir) return true;  // no folders without the stored paths
      std::vector<std::string> all = SplitParts(rel);
      if (!all.empty()) rel = all.back();
    }
    if (!platform::zip::IsSafeEntryName(rel)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    if (dir.empty()) {  // never the working folder by accident
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    if (!Resolve(dir, &base)) return false;
    parts = SplitParts(rel);
  }

  // The entry is opened first: a wrong password leaves no folder behind.
  ZipFile zf;
  if (!isDir) zf.f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
  if (!isDir && !zf.f) {
    // A missing or wrong password is the caller's to mend: the archive stays usable.
    int ze = zip_error_code_zip(zip_get_error(za_));
    if (ze == ZIP_ER_NOPASSWD || ze == ZIP_ER_WRONGPASSWD) {
      zip_error_clear(za_);
      SetLastError(kErrorInvalidPassword);
      return false;
    }
    ThrowLibraryError(CString(ToBackslashes(entry)));
  }


  // Walk down from the base folder without following a link, creating what is missing.
  Fd dirFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.fd < 0) {
    platform::SetLastErrorFromErrno(errno, base.c_str());
    return false;
  }
  size_t folders = isDir ? parts.size() : parts.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    if (::mkdirat(dirFd.fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      platform::SetLastErrorFromErrno(errno);
      return false;
    }
    int next = ::openat(dirFd.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      SetLastError(errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : platform::Win32FromErrno(errno));
      return false;
    }
    dirFd.reset(next);
  }
  if (isDir) return true;
  const std::string& leaf = parts.back();

  // Written under a hidden work name, the owner's alone until it has its stored mode, and put in
  // the entry's place when whole.
  platform::UnnamedFile out;
  if (!platform::BeginNewFile(dirFd.fd, leaf, &out, true)) return false;
  // Left unfinished (an error, a stop, an exception), nothing of it stays.
  struct DropUnfinished {
    int folder;
    platform::UnnamedFile& file;
    ~DropUnfinished() { platform::DropUnnamedFile(folder, file); }
  } dropUnfinished{dirFd.fd, out};

  size_t bufSize = bufferSize < 4096 ? 4096 : bufferSize > (1ul << 22) ? (1ul << 22) : bufferSize;
  std::vector<char> buf(bufSize);
  for (;;) {
    zip_int64_t got = zip_fread(zf.f, buf.data(), buf.size());
    if (got == 0) break;
    if (got < 0) {
      zip_error_t error = *zip_file_get_error(zf.f);
      ThrowZipError(&error, CString(ToBackslashes(entry)));
    }
    if (dataCallback_ && !dataCallback_(buf.data(), static_cast<size_t>(got))) {
      SetLastError(ERROR_CANCELLED);
      return false;
    }
    const char* p = buf.data();
    size_t left = static_cast<size_t>(got);
    while (left > 0) {
      ssize_t w = ::write(out.fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        int err = errno;
        ThrowErrno(err, CString(ToBackslashes(entry)));
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
  }
  zip_stat_t st;
  if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.mtime, 0}};
    ::futimens(out.fd, times);
  }
  // The stored mode (as root also the owner); an entry without one gets what a new file gets.
  long mode = -1, owner = -1, group = -1;
  ReadUnixStatus(static_cast<zip_uint64_t>(index), &mode, &owner, &group);
  if (::geteuid() == 0 && owner >= 0 && group >= 0 &&
      ::fchown(out.fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
    // The data is there; the file stays root's.
  }
  ::fchmod(out.fd, mode >= 0 ? static_cast<mode_t>(mode) : (0666 & ~platform::ProcessUmaskValue()));
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) {
    int err = errno;
    ::unlinkat(dirFd.fd, out.workName.c_str(), 0);
    ThrowErrno(err, CString(ToBackslashes(entry)));
  }
  // An extraction takes the place of what stands at the name (a copy extracted before).
  if (::renameat(dirFd.fd, out.workName.c_str(), dirFd.fd, leaf.c_str()) != 0) {
    platform::SetLastErrorFromErrno(errno);
    ::unlinkat(dirFd.fd, out.workName.c_str(), 0);
    return false;
  }
  return true;
}

int CZipArchive::DeleteFiles(const std::vector<CString>& names) {
  CheckOpen();
  if (readOnly_) {
    SetLastError(ERROR_ACCESS_DENIED);
    throw CZipException(CZipException::accessDenied, archivePath_);
  }
  int deleted = 0;
  for (const CString& name : names) {
    int idx = FindFile(name, ffCaseSensitive, false);
    if (idx < 0) continue;
    if (zip_delete(za_, static_cast<zip_uint64_t>(idx)) != 0) ThrowLibraryError(name);
    ++deleted;
  }
  zip_int64_t n = zip_get_num_entries(za_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (zip_get_name(za_, static_cast<zip_uint64_t>(i), 0)) return deleted;
  zip_error_clear(za_);
  return deleteEmptiedArchive;
}

bool CZipArchive::GetMyCRC(int index) {
  std::string entry = EntryName(index);
  if (!entry.empty() && entry.back() == '/') return true;
  ZipFile zf;
  zf.f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
  if (!zf.f) ThrowLibraryError(CString(ToBackslashes(entry)));
  // One buffer per thread: reading many small entries must not clear half a megabyte each time.
  static thread_local std::vector<char> buf(1 << 19);
  for (;;) {
    zip_int64_t got = zip_fread(zf.f, buf.data(), buf.size());
    if (got == 0) return true;
    if (got < 0) {
      zip_error_t error = *zip_file_get_error(zf.f);
      if (zip_error_code_zip(&error) == ZIP_ER_CRC) {
        SetLastError(ERROR_CRC);
        return false;
      }
      ThrowZipError(&error, CString(ToBackslashes(entry)));
    }
    if (dataCallback_ && !dataCallback_(buf.data(), static_cast<size_t>(got))) {
      SetLastError(ERROR_CANCELLED);
      return false;
    }
  }
}
