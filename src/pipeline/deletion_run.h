#pragma once
// What the deletion of old backups shares during one job run: the run state it acts on (the
// run's records, the destination's free space, the job's rules) and the values its steps hand
// to each other: the two rule switches, the database parts whose entries changed, the space the
// maintenance program is expected to free, the first error, and an index from each backup date
// to the files holding versions of it, made at most once per run (when a date is first to be
// deleted) so that deleting a date never walks every version of every file.
//
// The job run fills it after the database was read and the date records exist; the rules, the
// inventory, the deletion processor and the end-of-run plan read and change it on the worker
// thread. Tests fill it by hand on fixture destinations.
#include <cstdint>
#include <functional>
#include <utility>
#include <unordered_map>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "pipeline/records.h"
#include "pipeline/run_files.h"
#include "pipeline/run_history_clock.h"
#include "platform/afx/cstringlist.h"

class CopyApplication;
class CopyRunDatabase;
class DestinationSpace;
class SourcePathRecord;

constexpr int kNoPartToRewrite = 999999999;

// The share of a ZIP part that must be pending removal before the part is re-packed: the
// percentage (the setting ZIP_Update_Level) / 100, its square root on an FTP server (re-packing there means fetching and
// sending the whole part again), the ratio itself on a network path, its square on a local drive.
double ZipUpdateThreshold(int percent, const MyCString& destination);

// The files that hold versions of each backup date, by their position in the run's file list
// (four bytes instead of a pointer's eight: a run holds one entry per version). Made from the
// list when a date's files are first asked for, so a run that deletes nothing never holds it.
// Entries are never removed: a reader looks at the file's versions again, so a file whose
// version of the date went meanwhile costs one look.
class VersionsByDate {
 public:
  // The files of one date, in the order they were noted.
  class Files {
   public:
    class Iterator {
     public:
      Iterator(const RunFileList* list, const uint32_t* at) : list_(list), at_(at) {}
      FileRecord* operator*() const { return list_->At(static_cast<int>(*at_)); }
      Iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return at_ != other.at_; }

     private:
      const RunFileList* list_;
      const uint32_t* at_;
    };
    Files(const RunFileList* list, const std::vector<uint32_t>& positions) : list_(list), positions_(positions) {}
    Iterator begin() const { return {list_, positions_.data()}; }
    Iterator end() const { return {list_, positions_.data() + positions_.size()}; }
    size_t size() const { return positions_.size(); }

   private:
    const RunFileList* list_;
    const std::vector<uint32_t>& positions_;
  };

  // Empties the index; it is made anew from `list` when next asked.
  void Clear(const RunFileList& list) {
    list_ = &list;
    files_.clear();
    made_ = false;
  }
  // The files with a stored, failed or reference version of the date.
  Files FilesOf(const DateValue& date);

 private:
  void Make();

  const RunFileList* list_ = nullptr;
  bool made_ = false;
  std::unordered_map<time_t, std::vector<uint32_t>> files_;
  std::vector<uint32_t> none_;
};

class DeletionRun {
 public:
  DeletionRun(CopyApplication& app, CopyRunDatabase& db, const SourcePathRecord& job, DestinationSpace& space);

  CopyApplication& app;
  CopyRunDatabase& db;
  const SourcePathRecord& job;
  DestinationSpace& space;

  // ---- Set by the job run before the deletion starts
  MyCString destPath;              // the job's destination with its drive resolved
  TimeValue now;                   // the job run's start
  DateValue referenceDate;         // the date of the job's pending run time
  bool sameDate = false;           // the last completed copy has the run's backup date
  RunHistoryClock clock;           // the days the date rules count ages by (none: the calendar's)
  double zipUpdateThreshold = 0.25;
  LONGLONG freeSpaceReserve = 0;   // bytes the copy loop wants kept free (disk-full mode)
  CStringList* pendingMaintenance = nullptr;  // the job's lines that wait for the batch file
  int retryState = 0;              // the job's retry bits (0x8: keep the pending lines)

  // ---- Kept by the deletion
  bool dateRulesHeldBack = false;  // a date rule kept a backup that the clock alone would not
  bool memoryRule = false;
  bool freeSpaceRule = false;
  std::vector<BYTE> changedParts;  // by database part number: 1 = rewrite at the end
  int lowestPartToRewrite = kNoPartToRewrite;
  LONGLONG maintenanceEstimate = 0;  // bytes re-packing is expected to free
  DWORD firstError = 0;
  MyCString lastErrorText;
  VersionsByDate versionsByDate;
  // The versions held in kept lists for the current pass (see held_versions.h).
  std::vector<std::pair<FileRecord*, VersionRecord*>> holds;

  // ---- Hooks the job run connects (defaults: the real drive, the display program)
  std::function<LONGLONG(const MyCString&)> queryFreeSpace;
  // Asked when a space rule alone would leave only the newest backup; TRUE keeps the rule.
  std::function<bool(bool freeSpaceRule, int megabytes)> confirmSpaceRule;

  // ---- Helpers
  // The run's day and a backup date's as the date rules count them.
  DayNumber AgeToday() const;
  DayNumber AgeDayOf(const DateValue& backupDate) const;
  int DateCount() const;
  BackupDateRecord* DateAt(int position) const;
  // The position of the date in the date list, -1 when none.
  int PositionOf(const DateValue& date) const;
  // "<destination>\yyyy-mm-dd".
  MyCString DateDirectory(const BackupDateRecord& date) const;
  // "<destination>\yyyy-mm-dd\ChronoarchiveData_<nnn>.Zip".
  MyCString ZipPartPath(const BackupDateRecord& date, int part) const;
  // The file's path below its date directory, with the leading backslash, and the same without
  // it as the database and the batch file name it. Empty for a name outside its source root.
  MyCString RelativeName(const FileRecord& file) const;
  MyCString DatabaseName(const FileRecord& file) const;
  void MarkPartChanged(const DateValue& date);
  bool PartChanged(int part) const;
  // One step of the run's activity counter.
  void CountStep();
  bool DeleteTraceOn() const;
  void Trace(const MyCString& text, bool error = false) const;
  // Reads the destination's free space again (-1 when unknown).
  void RefreshFreeSpace();
  // The first error of the run, when none is set yet.
  void NoteError(DWORD error);
  // Waits while the pause request is set; TRUE when the stop request is set.
  bool WaitWhilePausedThenStop() const;
  bool StopRequested() const;
};
