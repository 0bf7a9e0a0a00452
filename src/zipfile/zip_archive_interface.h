#pragma once
// CZipArchiveInterface: every ZIP operation of the system. Opens archives for update or
// read-only, adds the files of a mask, extracts the entries of a mask, deletes and tests
// entries, and keeps one error record per open: the first failure's system code, library code,
// step and object. No exception leaves it; results and the last error tell what happened.
#include "base/mycstring.h"
#include "base/arrays.h"
#include "platform/zip/zip_archive.h"

class CZipArchiveInterface : protected CZipArchive {
 public:
  // Placeholder kept as the error object of a refused password: the password never is.
  static constexpr const char* kPasswordPlaceholder = "********";

  explicit CZipArchiveInterface(const MyCString& tempDirectory = MyCString());
  ~CZipArchiveInterface() override;

  // 0 on success, else the system error code.
  int Open(const MyCString& path, BOOL forUpdate);
  int OpenForUpdate(const MyCString& path) { return Open(path, TRUE); }
  int OpenReadOnly(const MyCString& path) { return Open(path, FALSE); }
  BOOL Close(BOOL afterException = FALSE);

  void SetFileMask(const MyCString& mask) { fileMask_ = mask; }
  void SetExtractDir(const MyCString& directory) { extractDir_ = directory; }
  void SetRootPath(const MyCString& path) { rootPath_ = path; }
  void SetRecursive(BOOL recursive) { recursive_ = recursive != FALSE; }
  BOOL SetPassword(const MyCString& password);
  // The job's compression level for the files added next: 1..9, 0 stores, −1 (the default) is
  // zip's level 6. Files that do not shrink are stored at any level.
  void SetCompressionLevel(int level) { level_ = level; }

  // The library's call-backs: entry data as it is read (extraction, CRC test), and the progress
  // of writing on closing. Either may stop the operation.
  using CZipArchive::SetDataCallback;
  using CZipArchive::SetProgressCallback;

  BOOL IsOpen() const { return open_; }
  MyCString GetArchivePath() const { return archivePath_; }

  // Files added, or −1.
  int AddFiles(BOOL closeAfterwards);
  BOOL AddFile(const MyCString& filePath, const MyCString& nameInArchive);
  // Entries extracted, or −1.
  int ExtractFiles(BOOL closeAfterwards);
  BOOL ExtractFile(const MyCString& pattern, const MyCString& targetPath);
  void AddFileToDelete(const MyCString& name);
  // Entries deleted, 0, −1 on an error, or the library's −10 when no entry is left (the archive
  // is removed on closing).
  int DeleteFiles(BOOL closeAfterwards);
  // The entry names of the open archive, or, when none is open, of the archive `path` opened
  // read-only for this call. FALSE (with the error recorded) when it cannot be opened or read.
  BOOL ListZipFileNames(StringArray& names, const MyCString& path);
  // 0 when the entry is there and its CRC is right, else the error code.
  int TestFile(const MyCString& name, BOOL closeAfterwards);

  static int MapZipError(int libraryCode);

  // The error record.
  int GetErrorCode() const { return errorCode_; }
  int GetLibraryErrorCode() const { return libraryErrorCode_; }
  int GetErrorStep() const { return errorStep_; }
  int GetLastSystemError() const { return lastSystemError_; }
  MyCString GetErrorObject() const { return errorObject_; }
  BOOL IsErrorRecorded() const { return errorRecorded_; }

 private:
  void RecordFailure(int step, int systemCode, int libraryCode, const MyCString& object);
  BOOL OpenIfClosed(BOOL forUpdate);
  BOOL PrepareDirectory(const MyCString& directory);
  void AddMatchingFiles(const MyCString& mask, int& count);
  MyCString EntryNameOf(int index) const;

  bool recursive_ = true;
  bool keepPaths_ = true;
  int level_ = -1;
  BOOL open_ = FALSE;
  MyCString archivePath_;
  MyCString fileMask_;
  MyCString rootPath_;
  MyCString extractDir_;
  MyCString preparedDir_;
  MyCString password_;
  StringArray namesToDelete_;
  int errorCode_ = 0;
  int libraryErrorCode_ = 0;
  int errorStep_ = 0;
  int lastSystemError_ = 0;
  MyCString errorObject_;
  BOOL errorRecorded_ = FALSE;
  bool callFailed_ = false;  // a failure in the running operation
};

// Empty when the ZIP library's version fits, else the message for the user and the event log.
MyCString CheckZipLibraryVersion();
MyCString CheckZipLibraryVersion(LPCTSTR found);
