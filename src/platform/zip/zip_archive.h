#pragma once
// CZipArchive: the ZIP library the system packs its backups with, on libzip.
// Paths are in the system's drive form (a path beginning with '/' is taken as a Linux path).
// Entry names are stored with '/' and handed out with '\', the system's separator.
// Entries written while a password is set use traditional PKWARE encryption, so any unzip
// reads them. Failures inside the archive throw CZipException; file-level misses (a file to
// add that is gone, an unsafe entry name) return false with the Win32 code as last error.
#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/cstring.h"
#include "platform/errors/wintypes.h"

// The library's failure: a code and the file it concerned. Never carries a password.
class CZipException : public std::exception {
 public:
  enum Code : int {
    noError = 0,
    fileNotFound = 2,      // errno numbering for the system causes
    noMemory = 12,
    accessDenied = 13,
    fileExists = 17,
    invalidArgument = 22,
    diskFull = 28,
    generic = 100,         // the library's own causes
    badZipFile = 101,
    badCrc = 102,
    nameTooLong = 109,
    badPassword = 110,
    noBuffer = 505,
  };

  CZipException(int code, const CString& fileName);
  int GetCode() const { return code_; }
  const CString& GetFileName() const { return fileName_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int code_;
  CString fileName_;
  std::string what_;
};

// What the archive knows of one entry.
class CZipFileHeader {
 public:
  // Stored name with '\' separators.
  CString GetFileName() const { return fileName_; }
  std::uint64_t GetSize() const { return size_; }
  std::uint64_t GetCompressedSize() const { return compressedSize_; }
  DWORD GetCrc() const { return crc_; }
  std::int64_t GetTime() const { return time_; }  // POSIX seconds
  bool IsEncrypted() const { return encrypted_; }
  bool IsDirectory() const;
  // The permission bits stored with the entry (Unix external attributes), -1 when none are.
  long GetUnixMode() const { return mode_; }
  // Owner and group stored with the entry (Info-ZIP's Unix extra field), -1 when none are.
  long GetOwner() const { return owner_; }
  long GetGroup() const { return group_; }
  // The entry stores a Unix file type other than a file or a folder (a symbolic link that
  // another tool packed, a pipe, a device): it is never extracted as a file.
  bool IsSpecial() const { return special_; }

 private:
  friend class CZipArchive;
  CString fileName_;
  std::uint64_t size_ = 0;
  std::uint64_t compressedSize_ = 0;
  DWORD crc_ = 0;
  std::int64_t time_ = 0;
  bool encrypted_ = false;
  long mode_ = -1;
  long owner_ = -1;
  long group_ = -1;
  bool special_ = false;
};

namespace platform::zip {
// True when `name` is safe to place below a folder: relative, no drive, no ".." part.
bool IsSafeEntryName(const std::string& name);
}  // namespace platform::zip

class CZipArchive {
 public:
  enum OpenMode : int { zipOpen = 0, zipOpenReadOnly = 1, zipCreate = 2 };
  enum FindMode : int { ffCaseSensitive = 0, ffNoCase = 1 };
  // Bit of option byte 0: cut the root path off entry names when extracting.
  static constexpr BYTE optCutRootOnExtract = 0x01;
  // What DeleteFiles answers when no entry is left: the archive file is removed on closing.
  static constexpr int deleteEmptiedArchive = -10;

  CZipArchive();
  virtual ~CZipArchive();
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  static const char* GetVersion();  // "1.1.0.0"

  // Opens `path`: zipOpen an existing archive for changes, zipOpenReadOnly for reading,
  // zipCreate a new one (replacing a file of that name on closing). Throws CZipException.
  void Open(LPCTSTR path, int mode = zipOpen, int volumeSize = 0);
  // Writes the changes (an archive left without entries is removed). After an exception the
  // changes are dropped and nothing throws. Throws CZipException when writing fails; the
  // archive is closed and the old file is unchanged then.
  void Close(bool afterException = false, bool updateTimeStamp = false);
  bool IsClosed() const { return za_ == nullptr; }
  CString GetArchivePath() const { return archivePath_; }

  // Password for reading and writing; empty or null clears it. On an open archive that holds
  // encrypted entries, a password that does not open them is refused (false, nothing kept).
  // A password kept from before is applied on opening only when it fits.
  bool SetPassword(LPCTSTR password = nullptr);
  bool HasPassword() const { return !password_.empty(); }
  // The part of added paths that is not stored.
  void SetRootPath(LPCTSTR path = nullptr);
  CString GetRootPath() const { return rootPath_; }
  // Folder for temporary files. Changes are written to a sibling of the archive and renamed
  // over it, so the folder is kept only for callers that ask for it.
  void SetTempPath(LPCTSTR path = nullptr, bool force = true);
  CString GetTempPath() const { return tempPath_; }

  // Sees every block of entry data that ExtractFile and GetMyCRC read (uncompressed); false
  // stops the operation with last error ERROR_CANCELLED and nothing written.
  using DataCallback = std::function<bool(const void* data, size_t size)>;
  void SetDataCallback(DataCallback callback) { dataCallback_ = std::move(callback); }
  // Told how far writing the archive on closing has come (0 to 1); false stops the writing,
  // Close throws and the old archive stays as it was. Set before Open.
  using ProgressCallback = std::function<bool(double done)>;
  void SetProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }

  BYTE GetOptionByte(int index) const;
  void SetOptionByte(int index, BYTE value);

  // Adds a file under its path (the root path cut off, no drive) or, without `fullPath`, its
  // name alone. An entry of the same name is replaced, unless `refuseExisting` asks for a
  // fileExists failure. Level 1..9 deflates at that level, −1 at zip's default level 6, 0 stores;
  // a file whose first block does not shrink is stored at any level. False and the last error
  // when the file cannot be read. The data is read when the archive is closed.
  bool AddNewFile(LPCTSTR filePath, int level = -1, bool refuseExisting = false, int smartLevel = 4,
                  bool fullPath = true, unsigned long bufferSize = 65536);
  // Adds a file under `nameInZip` (the file path when empty).
  bool AddNewFile(LPCTSTR filePath, LPCTSTR nameInZip, int level = -1, int smartLevel = 4,
                  unsigned long bufferSize = 65536);

  // Extracts entry `index` into `directory` (with the stored folders when `fullPath`), or, with
  // `newName` and an empty directory, to the path `newName`. The file appears complete or not at
  // all. False (last error ERROR_INVALID_NAME) for a name that would leave the directory, false
  // with last error 86 when the password is missing or wrong, and false with last error
  // ERROR_CANT_ACCESS_FILE for a special entry (CZipFileHeader::IsSpecial), of which nothing is
  // made.
  bool ExtractFile(int index, LPCTSTR directory, bool fullPath = true, LPCTSTR newName = nullptr,
                   unsigned long bufferSize = 65536);

  int GetCount() const;  // entries, deleted ones included as indexes
  // Index of the entry named `name` ('\' or '/'), −1 when none. With `fileNameOnly` only the
  // part after the last separator is compared.
  int FindFile(LPCTSTR name, int findMode = ffCaseSensitive, bool fileNameOnly = false) const;
  // Indexes of the entries matching `pattern` ('*' any run, '?' one character); with
  // `fullPath` false only the name part of an entry is matched.
  void FindMatches(LPCTSTR pattern, std::vector<int>& indexes, bool fullPath = true) const;
  bool GetFileInfo(CZipFileHeader& header, int index) const;

  // Deletes the named entries; answers the number deleted, or deleteEmptiedArchive when no
  // entry is left.
  int DeleteFiles(const std::vector<CString>& names);
  // Reads entry `index` through and checks its CRC: false (last error ERROR_CRC) on a mismatch.
  bool GetMyCRC(int index);

 private:
  struct Pending {
    std::int64_t index;
    std::string path;
    dev_t device = 0;  // of the file opened when it was added
    ino_t inode = 0;
  };

  void ThrowLibraryError(const CString& fileName) const;
  void CheckOpen() const;
  bool AddSource(const std::string& filePath, const std::string& storedName, int level, bool replace);
  void DropUnreadablePending();
  // Leaves out the files added whose name no longer leads to the file opened then (deleted,
  // replaced or a link now): an archive holds a file only as it stands.
  void DropReplacedPending();
  void KeepPrivate() const;
  bool PasswordFits(const std::string& password) const;
  std::string StoredName(const std::string& filePath, bool fullPath) const;
  std::string EntryName(std::int64_t index) const;
  void StoreUnixStatus(std::uint64_t index, const struct stat& st);
  void ReadUnixStatus(std::uint64_t index, long* mode, long* owner, long* group, bool* special = nullptr) const;

  struct zip* za_ = nullptr;
  bool readOnly_ = false;
  CString archivePath_;
  std::string linuxPath_;
  std::string password_;
  CString rootPath_;
  CString tempPath_;
  BYTE options_[4] = {optCutRootOnExtract, 0, 0, 0};
  std::vector<Pending> pending_;
  DataCallback dataCallback_;
  ProgressCallback progressCallback_;
  bool progressStopped_ = false;
};
