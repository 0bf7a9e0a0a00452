#pragma once
// Which of the files the scan found are copied. While the newest database part is read, every
// candidate with a stored version is judged against its newest stored version by one of three
// tests chosen per file: its content CRC (CType patterns, job option bit 18), its archive
// attribute (AType patterns, bit 12), or else its size and last-write time (the same minute as the
// database keeps it, or one or two hours off for a daylight-saving shift). The CRC test needs two
// passes after the read: the current CRC of the source files, then the CRC of the stored old
// version where the database holds none. A file judged unchanged loses FR_TO_COPY; any error on
// the way leaves it a candidate, reported, and the run goes on.
#include <functional>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "pipeline/records.h"

class CZipArchiveInterface;
class CopyApplication;
class CopyRunDatabase;
class SourcePathRecord;

struct JudgementRules {
  bool crcRule = false;                   // job Flags bit 18
  std::vector<MyCString> crcPatterns;     // CType%03d
  bool attributeRule = false;             // job Flags bit 12
  std::vector<MyCString> attributePatterns;  // AType%03d

  static JudgementRules FromJob(const SourcePathRecord& job);
  // Whether any file can be judged by its archive attribute, which the scan then reads.
  bool UsesArchiveBits() const { return attributeRule && !attributePatterns.empty(); }
};

class ChangeJudgement {
 public:
  // `sourcePath` and `destPath` are the job's; `dayChangeSeconds` the day-change time as
  // seconds after midnight (a file written before it belongs to the day before).
  ChangeJudgement(CopyApplication& app, CopyRunDatabase& db, const JudgementRules& rules, const MyCString& sourcePath,
                  const MyCString& destPath, int dayChangeSeconds);

  // The judgement of one found candidate against its newest stored version; `databaseSize`
  // is the size the database line gives.
  void Judge(FileRecord* record, ULONGLONG databaseSize, const VersionRecord* newest);
  // The backup date the CRC passes judge against, named before them: a file they find changed,
  // written after the end of its day, moves it forward to the file's own day. The run's
  // judgement names the date it chose and returns what it became.
  void JudgeAgainst(const DateValue& backupDate) { backupDate_ = backupDate; }
  const DateValue& BackupDate() const { return backupDate_; }
  // The current-CRC pass over the files whose CRC test is pending.
  void CompareByCrc();
  // The old-version pass: the CRC of the stored copy where the database holds none.
  void CompareOldVersionCrc();
  // One old-version result; TRUE while old-version tests remain pending.
  BOOL ApplyOldCrcResult(FileRecord* record, int* errorCode, const MyCString& path, DWORD oldCrc, bool ok);

  // How old versions inside ZIP parts are read: the run's temporary folder, whether a part is
  // first copied there (a remote destination), and the job's password for the archive.
  struct ZipAccess {
    MyCString tempDirectory;
    bool localCopy = false;
    std::function<void(CZipArchiveInterface&)> applyPassword;
  };
  void SetZipAccess(ZipAccess access) { zipAccess_ = std::move(access); }

  int CrcTestsPending() const { return crcPending_; }
  int OldCrcTestsPending() const { return oldCrcPending_; }

 private:
  enum class Test { Time, Attribute, Crc };
  Test ChooseTest(const MyCString& name) const;
  void MarkUnchanged(FileRecord* record);
  void MarkChanged(FileRecord* record);
  void ReportCrcError(const char* what, DWORD code, const MyCString& path);
  bool ComputeCrc(const MyCString& path, DWORD& crc);
  bool WaitWhilePaused() const;
  // The old versions of the records from `first` on that lie in the same part of the same date,
  // read from the open part; the index of the last record handled.
  int CompareOldZipVersions(int first, const MyCString& dest, const MyCString& source);
  static MyCString RelativeName(const FileRecord& record, const MyCString& source);

  CopyApplication& app_;
  CopyRunDatabase& db_;
  JudgementRules rules_;
  MyCString sourcePath_;
  MyCString destPath_;
  int dayChangeSeconds_;
  DateValue backupDate_;
  int crcPending_ = 0;
  int oldCrcPending_ = 0;
  std::vector<BYTE> buffer_;
  ZipAccess zipAccess_;
};

// TRUE when two write times count as the same write: at most 2 s apart (file systems keep
// times at different precision), or exactly one or two hours (a daylight-saving shift).
bool IsSameWriteTime(const TimeValue& a, const TimeValue& b);
// A file against a copy on the disk: unchanged when its size is the copy's and its write time
// the same write as the copy's.
bool IsSameStoredFile(LONGLONG storedSize, const TimeValue& storedTime, LONGLONG size, const TimeValue& time);
// A write time against one the database keeps, which holds whole minutes only: the same write
// when both fall in the same minute, or in minutes exactly one or two hours apart (a
// daylight-saving shift).
bool IsSameDatabaseTime(const TimeValue& stored, const TimeValue& time);
