#pragma once
// The ZIP output of a job run that packs its backups: the files the copy loop stores go into
// numbered parts "ChronoarchiveData_nnn.Zip" of the date directory, one part open at a time.
// Part 000 takes at most 20 files (and later the database copy and control file); it is kept
// free of data when the destination is an FTP server or the run repeats the date of the last
// completed copy. Any other part closes at 300 files or 30,000,000 bytes (2,000,000 on FTP);
// an empty part other than 000 takes a file of any size.
//
// A part's entries are written when the part is stored: only then do its files count as
// copied and processed; its bytes count as processed block by block while it is written, and
// a pause holds that writing. After the store each entry is looked up in the written part for
// its CRC, and a file whose entry is missing or whose source changed meanwhile is failed alone
// (queued for retry). A failed part fails all its files; a stop, also while the part is being
// written, drops the open part without a trace (no staged file, no part file with unrecorded
// entries) and gives its number back.
//
// Parts are built in the run's temporary folder and copied into the date directory when
// staging is on (always for an FTP destination). Passwords: the job's backup password from the
// run's password manager, traditional PKWARE encryption. When none is stored the user is asked
// once; an explicit OK makes unprotected backups (warning 301), while no answer (no display,
// a question that timed out) ends ZIP output so the job stores nothing unprotected.
//
// Worker thread only.
#include <memory>
#include <vector>

#include "base/mycstring.h"
#include "fileio/file_system.h"
#include "platform/errors/wintypes.h"

class BackupPasswordManager;
class CZipArchiveInterface;
class CopyApplication;
class CopyRunDatabase;
class FileRecord;
struct CopyLoopRun;

enum : DWORD {
  kZipGeneralError = 40,
  kZipNoTempDirectory = 41,
  kZipFileTooBig = 42,
  kZipArchiveError = 46,
  kZipNoPassword = 86,           // no backup password and none of the user's consent to go without
};

// "ChronoarchiveData_%03d.Zip".
MyCString ZipPartFileName(int part);

// What the job run gives the ZIP output, and what it leaves.
struct ZipOutputRun {
  MyCString tempDirectory;       // the run's temporary folder, "" when it has none
  bool staging = false;          // parts are built in the temporary folder
  FileSystemCharacteristics destination;  // of the date directory's file system
  bool repeatedDate = false;     // the run repeats the backup date of the last completed copy
  bool protect = false;          // the job protects its backups with the backup password
  int compressionLevel = -1;
  bool retrySwitch = false;      // failed files go to the retry pass
  int retryPassesLeft = 0;

  // Carried from pass to pass of the run.
  int partNumber = -1;           // the part open or last stored; continued from the copy-run line
  bool noPassword = false;       // the password question was answered (or nothing to ask)
  bool passwordError = false;
  bool passwordMissing = false;  // no password and no one said to go on without: nothing is stored
  // Left by the output.
  bool zipFailed = false;        // no more adds in this run
  DWORD retryAsked = 0;          // RetryState bits: kRetryFiles when it queued files for the retry
  DWORD failError = 0;           // the error of the part that failed
  bool part000Abandoned = false; // part 000 was dropped by a stop
  bool destinationGone = false;
  int errorLocation = 0;         // 1 source, 2 destination, 3 temporary folder
  int partsStored = 0;
  LONGLONG bytesWritten = 0;     // bytes of the parts written into the destination
};

// Adds the files matching `mask` under their bare names to the ZIP file `zipPath` (made when
// missing; an entry of the same name is replaced), unencrypted. An FTP file, or any file when
// the run stages its parts, is updated through a copy in the temporary folder. FALSE with the
// error as the last error; the file is then unchanged.
BOOL ZipCopy(CopyApplication& app, const ZipOutputRun& run, const MyCString& mask, const MyCString& zipPath);

class PointerArray;

class ZipOutput {
 public:
  // `retryList`: where the records queued for the retry go (RetryEntry*, the holder's).
  ZipOutput(CopyApplication& app, CopyRunDatabase& db, PointerArray& retryList, ZipOutputRun& run,
            const BackupPasswordManager* passwords);
  ~ZipOutput();
  ZipOutput(const ZipOutput&) = delete;
  ZipOutput& operator=(const ZipOutput&) = delete;

  // Prepares the output for the files of `sourcePath` (names are stored relative to it) into
  // `zipDirectory` and opens the first part. FALSE: the job goes on without ZIP, unless
  // `run.passwordMissing` says nothing may be stored at all.
  BOOL InitZipCopy(const MyCString& sourcePath, int relativeBase, const MyCString& zipDirectory);
  BOOL OpenNextZipPart();
  // Adds the record's file under `storedName` (a path below the source root). The record counts
  // as copied once its part is stored.
  BOOL AddFileToZip(const MyCString& storedName, FileRecord* record);
  // Writes the open part; the records of the part get their outcome and control-file lines.
  BOOL StoreZipPart();
  BOOL HasOpenPart() const;
  const ZipOutputRun& Run() const { return run_; }
  // The plain copy of a staged part to `target` (the default of the run's events); the run's
  // bytes processed grow by what it wrote.
  BOOL CopyPartPlainly(const MyCString& staged, const MyCString& target);
  // The job's password (or none) on an archive of this run; asks nothing the run asked before.
  void ApplyPassword(CZipArchiveInterface& zip) { SetZipPassword(zip); }
  // The name of a record's entry in its part.
  MyCString EntryName(const MyCString& storedName) const;
  int PartNumber() const { return run_.partNumber; }
  MyCString PartPath(int part) const;

 private:
  struct Added;
  BOOL OpenPartAt(const MyCString& path);
  // The store's progress (0 to 1 of the part's writing) in the job's bytes processed; false
  // stops the writing.
  bool CountStoredBytes(double done);
  BOOL OpenWithRetries();
  void SetZipPassword(CZipArchiveInterface& zip);
  void AskForUnprotected();
  void ReportAddError(DWORD error, const MyCString& storedName, const MyCString& source);
  BOOL CopyStagedPart(const MyCString& staged);
  // The entries of the stored part: each added record gets its CRC or fails alone.
  void SettleAddedRecords(const MyCString& partFile);
  void FailRecord(FileRecord* record, DWORD error, int location, bool queue);
  void HandleFailedZipPart(DWORD error);
  BOOL FinishStore(int part, DWORD error);
  void ShowTransfer();
  void DropOpenPart();
  void Message(const MyCString& text, bool withReply);
  void Stage(int code);

  CopyApplication& app_;
  CopyRunDatabase& db_;
  PointerArray& retryList_;
  ZipOutputRun& run_;
  const BackupPasswordManager* passwords_;
  std::unique_ptr<CZipArchiveInterface> zip_;
  MyCString zipDirectory_;       // with a trailing backslash
  MyCString rootPath_;
  int fileLimit_ = 300;
  int filesInPart_ = 0;
  LONGLONG bytesInPart_ = 0;
  LONGLONG storeCounted_ = 0;    // of the part's bytes counted while it is written
  bool partStaged_ = false;      // the open part lies in the temporary folder
  bool partExisted_ = false;     // the open part's file was there before it was opened
  std::vector<Added> added_;
};
