#pragma once
// The backup jobs and start rules of the running parameter set, as the configuration program
// holds them: the job list read from the job keys Path%03d, the options of GenFlags, the
// parameter set's schedule records with their main copy rule and archiving rule, and the free
// list from which schedule records are reused. One object per process (JobConfig()).
//
// The lists are private and guarded by one recursive lock, which every method takes for itself.
// Readers take copies (JobCopy, JobsSnapshot, SchedulesSnapshot: one consistent state of the
// list, never a half-made change) or ask GetJobCount / FindJob. A caller that changes records
// or lists in place takes a View (Lock): it holds the lock while it lives, so no other thread
// reads or changes the lists meanwhile; the records it hands out are valid only while it lives.
// The thread holding a View may still call every method.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/arrays.h"
#include "settings/schedule_records.h"
#include "settings/source_path_record.h"

// Bits of GenFlags whose stored 1 turns their option off (so a missing value gives defaults).
constexpr DWORD kGenFlagsInverted = (1u << 0) | (1u << 4) | (1u << 7) | (1u << 8) | (1u << 12) | (1u << 16) |
                                    (1u << 22) | (1u << 25) | (1u << 26) | (1u << 30);
// Bits that are not options.
constexpr DWORD kGenFlagsUnused = (1u << 2) | (1u << 9) | (1u << 31);
// Bits that the restore dialog writes itself ("recover into another folder"): a write of the
// options keeps them as stored.
constexpr DWORD kGenFlagsWrittenElsewhere = 1u << 30;

// What the copy program reads besides the jobs.
struct CopyProgramSettings {
  int DialogAutoCloseTime = 0;      // seconds; the loader sets it
  int RunLogFlags = 0;              // bits 1..3 cleared; bit 0 from LoggingDisabled
  MyCString CheckPathDate;          // DynData; "X" when missing
};

// GenFlags options this library reads.
enum : int {
  GENFLAG_TRAY_ICON = 1,
  GENFLAG_DAY_FIRST_DATES = 3,
  GENFLAG_AUTO_SAVE = 10,
  GENFLAG_INCLUDE_PASSWORDS = 17,
  GENFLAG_FTP_HANG_UP = 18,
};

// LocalDBPath and FullBackupNext of a stored job as last read from or written to its key. The
// copy program changes both there while the configuration program holds the job; a save writes
// the job's own value only where it differs from these.
struct StoredRunValues {
  MyCString localDBPath;
  int fullBackupNext = 0;
};

class JobConfiguration {
 public:
  JobConfiguration();
  ~JobConfiguration();
  JobConfiguration(const JobConfiguration&) = delete;
  JobConfiguration& operator=(const JobConfiguration&) = delete;

  // ---- Jobs
  // Reads GenFlags and every job of the parameter set into the job list (the list's old
  // records are deleted). Values out of range are kept as stored.
  void LoadParSets();
  // The copy program's load: only GenFlags bits 3, 4, 13, 19, 22, 24, 25; a job without a
  // destination is reported and left out; its run settings are read too, and the job bit words
  // of DynData switch jobs off (PathBitsNotActive) or on (PathBitsForceActive). (The jobs' copy
  // dates are the copy run's, read by each job's first attempt.)
  void LoadCopyProgramParSets(CopyProgramSettings& settings);
  // Writes every job to the job key of its list index and removes the job keys after the last
  // job. A job whose index differs from its JobNumber takes along, from its former key, its
  // full-backup rules and the values other programs keep there (HideDialogs, RunDuration, the
  // copy program's last-copy dates and archive volume); a new job starts without them. The run
  // values are first taken anew where the list kept them as read (TakeStoredRunValues). Every
  // value is still attempted after a failure; FALSE then, with the first failure's code.
  BOOL SaveJobParameters();
  // The run values of a stored job (LocalDBPath, FullBackupNext) that `stored` holds as read are
  // taken anew from its job key, where a copy run may have changed them since; values the job
  // changed itself stay. `stored` then holds the key's values. Nothing without `stored` or for a
  // job not stored yet.
  static void TakeStoredRunValues(JobSettings& job, std::optional<StoredRunValues>& stored);
  // The same for every job of the list: what copy runs stored since the list read its jobs (an
  // FTP job's local database folder, above all) reaches the jobs that kept the values as read.
  void TakeStoredRunValuesOfJobs();
  // The run values job key `jobNumber` holds now (a copy run writes them).
  static StoredRunValues ReadStoredRunValues(int jobNumber);
  // Switches job key `jobNumber` on or off in its stored Flags (bit 0x40: off), the other bits
  // as stored; FALSE when the key has no Flags or the store refused.
  static BOOL StoreJobActive(int jobNumber, bool on);
  // Settings LastArchDay: "YYYY-MM-DD" of the last archiving run, "" none.
  static MyCString LastArchiveDay();
  // The run values of job key `jobNumber` as the list last read or wrote them; none when it
  // did not (the job's values are then written as they are).
  std::optional<StoredRunValues> StoredRunValuesOf(int jobNumber) const;
  // Holds `values` as those read from job key `jobNumber` (none: as not read).
  void SetStoredRunValues(int jobNumber, const std::optional<StoredRunValues>& values);
  // A value just read from job key `jobNumber` counts as read, where the list holds the key's.
  void NoteStoredLocalDBPath(int jobNumber, const MyCString& path);
  void NoteStoredFullBackupNext(int jobNumber, int fullBackupNext);
  // Writes one job's own values into job key `number`, the way LoadParSets reads them: empty
  // texts and a zero drive serial are deleted, each rule list is followed by the deletion of
  // the numbers stored after it.
  static BOOL SaveJobValues(const JobSettings& job, int number);
  // The same below the application key's subkey `section` (a job staged before it gets its key).
  static BOOL SaveJobValues(const JobSettings& job, const MyCString& section);
  // Deletes every job record and empties the list.
  void DeleteJobs();

  // ---- Copies for readers
  int GetJobCount() const;
  // A copy of job `n`; none when `n` is out of range.
  std::optional<SourcePathRecord> JobCopy(int n) const;
  std::vector<SourcePathRecord> JobsSnapshot() const;
  // The list index of the first job `match` accepts; -1 when none does.
  int FindJob(const std::function<bool(const SourcePathRecord&)>& match) const;
  std::vector<TargetRecord> SchedulesSnapshot() const;

  // ---- In-place changes: the lock is held from construction to destruction.
  class View {
   public:
    explicit View(JobConfiguration& config) : config_(&config), lock_(config.mutex_) {}
    View(JobConfiguration& config, std::try_to_lock_t) : config_(&config), lock_(config.mutex_, std::try_to_lock) {}
    bool OwnsLock() const { return lock_.owns_lock(); }

    PointerArray& Jobs() { return config_->jobs_; }  // SourcePathRecord*, owned by the configuration
    SourcePathRecord* Job(int n) { return config_->JobAt(n); }
    int JobCount() const { return config_->jobs_.GetCount(); }
    // The list takes over `job`; RemoveJob deletes the record.
    void AddJob(SourcePathRecord* job) { config_->jobs_.Add(job); }
    void RemoveJob(int n);
    // Numbers the jobs by their list index (their keys moved along); the run values read from a
    // job's former key stay the job's.
    void Renumber();

    PointerArray& Schedules() { return config_->schedules_; }  // TargetRecord*, owned
    TargetRecord* MainRule() const { return config_->mainRule_; }
    TargetRecord* ArchiveRule() const { return config_->archiveRule_; }
    void SetMainRule(TargetRecord* rule) { config_->mainRule_ = rule; }
    void SetArchiveRule(TargetRecord* rule) { config_->archiveRule_ = rule; }

   private:
    JobConfiguration* config_;
    std::unique_lock<std::recursive_mutex> lock_;
  };
  View Lock() { return View(*this); }
  // A view only when no other thread holds the lock at this moment.
  std::optional<View> TryLock();

  // Options of GenFlags after the inverted bits are turned round (bit n = option n).
  DWORD GetGenFlagOptions() const { return genFlagOptions_.load(); }
  BOOL GetGenFlagOption(int bit) const { return (genFlagOptions_.load() >> bit) & 1 ? TRUE : FALSE; }
  void SetGenFlagOptions(DWORD options) { genFlagOptions_ = options & ~kGenFlagsUnused; }
  void SetGenFlagOption(int bit, BOOL on);
  // The stored value that gives these options.
  static DWORD OptionsFromGenFlags(DWORD genFlags);
  static DWORD GenFlagsFromOptions(DWORD options);
  // The options as stored now (what LoadParSets would take), without loading the jobs.
  static DWORD ReadStoredGenFlagOptions();
  // Writes the options as Settings GenFlags, the bits of kGenFlagsWrittenElsewhere as stored.
  BOOL WriteGenFlags(BOOL changeNotice);

  // ---- Schedule records of the parameter set
  // A record from the free list, re-initialised; a new one when the list is empty.
  TargetRecord* NewScheduleRecord(int kind, int parSet);
  // Gives a record back to the free list (records are reused, never freed while running).
  void ReleaseScheduleRecord(TargetRecord* record);
  // Gives every record of the list back and empties the list.
  void ReleaseScheduleRecords(PointerArray& list);
  // Loads the parameter set's rules, unless loaded or saved less than 2000 ms ago.
  void LoadScheduleRecords();
  // Saves them. FALSE when a registry write failed (last error set); the rest is still written.
  BOOL SaveScheduleRecords(BOOL stopAfterMain, BOOL reloadFixed);
  // Takes the first stored rule kept apart (time rule 64) of a kind anew from the registry.
  void ReloadFixedScheduleRecords(int kind);
  // Lets the next LoadScheduleRecords read the registry however soon it comes.
  void AllowScheduleReload() { scheduleTickValid_ = false; }

  // ---- Full-backup rules of one job (the list belongs to the caller)
  void LoadJobScheduleRecords(const SourcePathRecord* job, PointerArray& list);
  BOOL SaveJobScheduleRecords(const SourcePathRecord* job, const PointerArray& list);
  // Carries each job's rules from the keys of its JobNumber to those of its list index.
  BOOL RenumberJobScheduleRecords();
  // Derives the deletion values and the full-backup rule from the job's time horizon.
  void ApplySimpleDeletionRules(SourcePathRecord& job, PointerArray& rules);
  // Next dates of the rules counted from the last archiving (day rule 7): Settings LastArchDay
  // (today when not a date) plus their Separation; then the rules are saved.
  BOOL UpdateArchiveScheduleDates();
  // Moves the next dates of the parameter set's rules of the kinds in `kinds` (Target bits)
  // that lie in the past on to their next due day, by their day rule; active rules only with
  // `includeActive`. Rules counted from the last archiving (day rule 7), those of day rule 3
  // and those kept apart (time rule 64) are left alone. The rules are saved when a date
  // changed; TRUE then. Nothing in portable mode.
  BOOL UpdateScheduleNextDates(int kinds, BOOL includeActive);
  // Replaces the records of `target` by copies of those of `source`.
  void CopyTargetList(PointerArray& target, const PointerArray& source);
  static BOOL IsSameTargetList(const PointerArray& a, const PointerArray& b);

  // ---- State
  // How often the job list was read in this process: what a program learned about the jobs of
  // one reading (a database that could not be fetched) is tried anew with the next.
  unsigned LoadCount() const { return loads_.load(); }
  std::atomic<bool> loading{false};  // while LoadParSets runs
  // Set by the application when the archived marking of the date directories is to be brought
  // up to date after the next load; `markArchivedDateDirectories` does it and clears the flag.
  std::atomic<bool> markArchivedRequested{false};
  std::function<void()> markArchivedDateDirectories;
  // Called at the end of every load: loads the tables that are kept beside the jobs (the FTP
  // connections). Each program's wiring sets it; a program without FTP leaves it empty.
  std::function<void()> loadConnectionTables;

 private:
  PointerArray jobs_;                // SourcePathRecord*, owned, index = JobNumber after a load
  std::map<int, StoredRunValues> storedRunValues_;  // by job number: of the jobs read or written
  PointerArray schedules_;           // TargetRecord*, owned
  TargetRecord* mainRule_ = nullptr;
  TargetRecord* archiveRule_ = nullptr;
  PointerArray freeRecords_;         // TargetRecord*, owned
  mutable std::recursive_mutex mutex_;
  std::atomic<DWORD> genFlagOptions_{0};
  std::atomic<unsigned> loads_{0};
  uint32_t scheduleTick_ = 0;
  bool scheduleTickValid_ = false;
  void NoteScheduleTick();
  BOOL WriteJobRules(int jobNumber, const PointerArray& list);
  void ReadJobRules(int jobNumber, PointerArray& list, int separationDefault, BOOL rangeCheck);
  void RemoveFromSchedules(TargetRecord* record);
  SourcePathRecord* JobAt(int n) const { return static_cast<SourcePathRecord*>(jobs_.GetAt(n)); }
};

JobConfiguration& JobConfig();

// Remembers the folder of a destination path (the path up to its last backslash, one trailing
// backslash removed first) as Settings LastZielPre, where new destination paths start.
// An empty path changes nothing; a name without backslash stores an empty text.
void SaveLastZielPre(MyCString path);

// Settings DateRule (0 the current date, 2 dating back). A configuration without it takes 2
// unless the older Vortagsdatum is 0, stores that and drops Vortagsdatum.
int LoadDateRule();
