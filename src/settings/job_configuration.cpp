/*
 * Keeps the jobs and schedule rules of the current parameter set in memory and moves them to and
 * from the registry. Loading walks numbered keys from 0 until one has no source path or target;
 * saving writes the records in list order and then clears the numbers after them, which would
 * otherwise be read as further records. The locking methods share one recursive mutex, so they can
 * call each other. Schedule records are recycled through a free list. The run values last seen in
 * the store are kept beside the jobs, to tell an edit made here from a copy run's result.
 */
#include "settings/job_configuration.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

#include "settings/program_settings.h"
#include "settings/app_context.h"
#include "base/date_texts.h"
#include "base/message_box.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "platform/errors/errors.h"
#include "base/path_strings.h"

namespace {

constexpr const char* kAppKey = "Software\\Talvo\\%%App%%\\";
// Bounds the loops that delete left-over keys, so they end even if the deletes keep reporting
// success.
constexpr int kMaxSurplusKeys = 500;

// Wraps after about 49.7 days, so two ticks may be compared only by their unsigned difference, as
// LoadScheduleRecords does. The steady clock does not jump when the system time is set.
uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The profile call returns UINT; the cast gives back negative numbers, so a default of -1 can mean
// "missing" to the callers.
int ProfileInt(const MyCString& section, LPCTSTR name, int def) {
  return static_cast<int>(App().GetProfileInt(section, name, def));
}
MyCString ProfileText(const MyCString& section, LPCTSTR name, LPCTSTR def = "") {
  return MyCString(App().GetProfileString(section, name, def));
}

// Collects the results of a run of registry writes: the first failure's code is kept and put
// back as the last error at the end.
class WriteTally {
 public:
  void operator()(BOOL ok) {
    if (!ok && ok_) {
      ok_ = FALSE;
      // A failed write that left no error code still gets one, so a FALSE result does not come
      // with ERROR_SUCCESS.
      code_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_CANTWRITE;
    }
  }
  BOOL Result() const {
    // Writes made after the failure may have changed the last error, so it is set again here.
    if (!ok_) SetLastError(code_);
    return ok_;
  }

 private:
  BOOL ok_ = TRUE;
  DWORD code_ = ERROR_SUCCESS;
};

TargetRecord* At(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

// Day-of-month records of the older layout kept the day in Separation; no rule runs more often
// than every time.
void NormaliseSeparation(TargetRecord& r) {
  // With DaySelection 5, DayInMonth 0 and Separation 15, the record becomes DayInMonth 15,
  // Separation 1. A record that already has a day keeps it. The three fields must be read before
  // this runs.
  if (r.DaySelection == 5 && r.DayInMonth == 0) {
    r.DayInMonth = r.Separation;
    r.Separation = 1;
  }
  if (r.Separation < 1) r.Separation = 1;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Reads the job-mask words of a section of the parameter set.
void ReadJobMask(TargetRecord& r, const MyCString& section, int jobs) {
  // The mask is sized from the job count before it is filled: the loop runs over the record's own
  // word count. A word missing in the store reads as 0, with no bit set.
  r.SetJobMaskWords(JobMaskWordsFor(jobs));
  for (int w = 0; w < r.GetJobMaskWords(); ++w)
    r.JobMask[static_cast<size_t>(w)] = static_cast<DWORD>(GetAppRegistryInt(section, GetPathBitsNotActiveName(w), 0));
}

// Job keys from 0 on with a source path.
int CountStoredJobs() {
  int n = 0;
  while (!ProfileText(MakePathName(n), "SourcePath").IsEmpty()) ++n;
  return n;
}

}  // namespace

JobConfiguration& JobConfig() {
  static JobConfiguration config;
  return config;
}

JobConfiguration::JobConfiguration() : jobs_(1), schedules_(1), freeRecords_(1) {}

JobConfiguration::~JobConfiguration() {
  DeleteJobs();
  // Releasing only moves the records to the free list, so that list has to be emptied after this
  // step; the other way round these records would not be deleted.
  ReleaseScheduleRecords(schedules_);
  for (int i = freeRecords_.GetCount() - 1; i >= 0; --i) delete At(freeRecords_, i);
  freeRecords_.RemoveAll();
}

void JobConfiguration::DeleteJobs() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Pointers to jobs taken earlier are dead after this.
  for (int i = jobs_.GetCount() - 1; i >= 0; --i) delete JobAt(i);
  jobs_.RemoveAll();
  // The remembered values are keyed by job number and would otherwise be matched with whatever
  // jobs are loaded next.
  storedRunValues_.clear();
}

int JobConfiguration::GetJobCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return jobs_.GetCount();
}

// The result is a copy that outlives the lock, so a reload that deletes the record does not touch
// what the caller holds. An index without a job gives nullopt.
std::optional<SourcePathRecord> JobConfiguration::JobCopy(int n) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const SourcePathRecord* job = JobAt(n)) return *job;
  return std::nullopt;
}

std::vector<SourcePathRecord> JobConfiguration::JobsSnapshot() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<SourcePathRecord> copies;
  copies.reserve(static_cast<size_t>(jobs_.GetCount()));
  // Empty slots are skipped, so an index into the result need not be the job's index in the list.
  for (int i = 0; i < jobs_.GetCount(); ++i)
    if (const SourcePathRecord* job = JobAt(i)) copies.push_back(*job);
  return copies;
}

// The match function runs with the lock held: it may call back into this object on the same
// thread, but must not wait for another thread that needs the lock. The index returned holds only
// until the list changes.
int JobConfiguration::FindJob(const std::function<bool(const SourcePathRecord&)>& match) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (int i = 0; i < jobs_.GetCount(); ++i)
    if (const SourcePathRecord* job = JobAt(i); job && match(*job)) return i;
  return -1;
}

std::vector<TargetRecord> JobConfiguration::SchedulesSnapshot() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<TargetRecord> copies;
  copies.reserve(static_cast<size_t>(schedules_.GetCount()));
  for (int i = 0; i < schedules_.GetCount(); ++i) copies.push_back(*At(schedules_, i));
  return copies;
}

// Does not wait: while another thread holds the lock the result is empty. The mutex is recursive,
// so a thread that already holds it can get a view too.
std::optional<JobConfiguration::View> JobConfiguration::TryLock() {
  View view(*this, std::try_to_lock);
  if (!view.OwnsLock()) return std::nullopt;
  return view;
}

// Deletes the record and closes the gap. Later jobs move down one index but keep their JobNumber
// until Renumber or a save gives them a new one.
void JobConfiguration::View::RemoveJob(int n) {
  delete Job(n);
  config_->jobs_.RemoveAt(n);
}

// Gives each job its list index as number and moves its remembered store values along: when job 1
// of 0, 1, 2 is gone, job 2 becomes 1 and its values move from key 2 to key 1. The map is built
// apart, because moving entries in place could overwrite one still to be moved. Entries without a
// job are dropped. Afterwards the former numbers are lost, so SaveJobParameters sees no move.
void JobConfiguration::View::Renumber() {
  std::map<int, StoredRunValues> renumbered;
  for (int i = 0; i < JobCount(); ++i) {
    SourcePathRecord* job = Job(i);
    if (const auto it = config_->storedRunValues_.find(job->JobNumber);
        job->JobNumber >= 0 && it != config_->storedRunValues_.end())
      renumbered[i] = it->second;
    job->JobNumber = i;
  }
  config_->storedRunValues_ = std::move(renumbered);
}

// ---- GenFlags ------------------------------------------------------------------------------

DWORD JobConfiguration::OptionsFromGenFlags(DWORD genFlags) { return (genFlags ^ kGenFlagsInverted) & ~kGenFlagsUnused; }

// Exclusive-or undoes itself, so this reverses OptionsFromGenFlags for the used bits. An option in
// kGenFlagsInverted is stored as 0 when it is on. The second mask clears unused bits that the
// inversion may have set.
DWORD JobConfiguration::GenFlagsFromOptions(DWORD options) {
  return ((options & ~kGenFlagsUnused) ^ kGenFlagsInverted) & ~kGenFlagsUnused;
}

// ---- Loading the jobs ----------------------------------------------------------------------

namespace {

// One job key into a new record (the job list's part of the loaders).
SourcePathRecord* ReadJobKey(int n, const MyCString& source, const MyCString& dest,
                             BOOL keepZipMultiple) {
  const MyCString section = MakePathName(n);
  // The caller owns the record; both loaders add it to jobs_, from where DeleteJobs frees it.
  auto* job = new SourcePathRecord;
  job->JobNumber = n;
  job->SourcePath = source;
  job->DestPath = dest;
  job->Bezeichnung = ProfileText(section, "Bezeichnung");
  job->LocalDBPath = ProfileText(section, "LocalDBPath");
  job->RunDuration = ProfileInt(section, "RunDuration", 5000);
  job->FullBackupNext = ProfileInt(section, "FullBackupNext", 0) != 0 ? 1 : 0;

  // -1 stands for a missing value; the record then keeps the switches its constructor gave it.
  const int flags = ProfileInt(section, "Flags", -1);
  if (flags != -1) DecodeJobFlags(*job, static_cast<DWORD>(flags));

  job->ArchVolume = ProfileInt(section, "ArchVolume", 0);
  job->MultV_KeepDayCount = ProfileInt(section, "MultV_KeepDayCount", -1);
  // Negative counts as not stored. A zip job under keepZipMultiple gets 9999, written at once, so
  // it no longer depends on that program setting at the next load. Other jobs get 0 in memory, and
  // nothing is written here.
  if (job->MultV_KeepDayCount < 0) {
    if (job->ZipPacking && keepZipMultiple) {
      job->MultV_KeepDayCount = 9999;
      WriteAppProfileInt(section, "MultV_KeepDayCount", 9999, FALSE);
    } else {
      job->MultV_KeepDayCount = 0;
    }
  }

  // Set before the stored word is looked at, so a job without DeleteFlags has 0 here whatever the
  // constructor chose.
  job->DeleteEnabled = 0;
  const int deleteFlags = ProfileInt(section, "DeleteFlags", -1);
  if (deleteFlags != -1) DecodeDeleteFlags(*job, static_cast<DWORD>(deleteFlags));

  // A value missing under its name is read under its older name, if it has one, and then
  // stored under the new name unless it is the default.
  for (const JobSettingValue& v : JobSettingValues()) LoadStoredValue<JobSettings>({.subkey = section}, *job, v);

  job->DestDriveLocSNr = ProfileInt(section, "DestDriveLocSNr", 0);
  job->DestDriveLocName = ProfileText(section, "DestDriveLocName");

  for (const JobRuleListName& l : JobRuleListNames()) {
    for (int i = 0; i <= l.limit; ++i) {
      MyCString text = ProfileText(section, l.name(i));
      text.TrimLeft(' ');
      text.TrimRight(' ');
      // The first missing or blank entry ends the list: with 0, 1 and 3 stored, only 0 and 1 are
      // read. SaveJobValues therefore numbers the entries without gaps.
      if (text.IsEmpty()) break;
      (job->*l.list).AddTail(text);
    }
  }
  return job;
}

// GenFlags options as the profile gives them (a stored -1 counts as 0).
DWORD ReadGenFlagOptions() {
  int genFlags = ReadProgramSetting(&ProgramSettings::genFlags);
  // Decoded as it is, -1 would turn the inverted options off and the other used ones on.
  if (genFlags == -1) genFlags = 0;
  return JobConfiguration::OptionsFromGenFlags(static_cast<DWORD>(genFlags));
}

}  // namespace

void JobConfiguration::LoadParSets() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  loading = true;
  ++loads_;

  DWORD options = ReadGenFlagOptions();
  // These options are off in portable mode whatever is stored, so genFlagOptions_ can differ from
  // what ReadStoredGenFlagOptions returns.
  if (App().portable) options &= ~((1u << GENFLAG_TRAY_ICON) | (1u << GENFLAG_AUTO_SAVE) | (1u << 30));
  genFlagOptions_ = options;
  SetGermanDateDisplay((options >> GENFLAG_DAY_FIRST_DATES) & 1 ? TRUE : FALSE);

  // The lock is held from here until the list is complete, so methods that take it on other
  // threads do not see a half-filled list.
  DeleteJobs();
  const BOOL keepZipMultiple = ReadProgramSetting(&ProgramSettings::keepZipMultiplePerDay) != 0;
  for (int n = 0;; ++n) {
    const MyCString section = MakePathName(n);
    MyCString source = ProfileText(section, "SourcePath");
    if (source.IsEmpty()) break;  // jobs are numbered without gaps
    AppendBackslashToDrive(source);
    MyCString dest = ProfileText(section, "DestPath");
    AppendBackslashToDrive(dest);
    SourcePathRecord* job = ReadJobKey(n, source, dest, keepZipMultiple);
    // Kept as loaded: TakeStoredRunValues later compares the job with these to see whether it was
    // edited since.
    storedRunValues_[n] = StoredRunValues{job->LocalDBPath, job->FullBackupNext};
    jobs_.Add(job);
  }

  // Both callbacks are optional. They run with the job list complete, the lock held and loading
  // still true.
  if (markArchivedRequested && markArchivedDateDirectories) markArchivedDateDirectories();
  if (loadConnectionTables) loadConnectionTables();
  loading = false;
}

void JobConfiguration::LoadCopyProgramParSets(CopyProgramSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  loading = true;
  ++loads_;

  // A missing or negative close time is stored as the default, so other programs see it too.
  settings.DialogAutoCloseTime = ReadProgramSetting(&ProgramSettings::dialogAutoCloseTime);
  if (settings.DialogAutoCloseTime < 0 || !ExistsProgramSetting(&ProgramSettings::dialogAutoCloseTime)) {
    if (settings.DialogAutoCloseTime < 0) settings.DialogAutoCloseTime = ProgramSettingDefault(&ProgramSettings::dialogAutoCloseTime);
    WriteProgramSetting(&ProgramSettings::dialogAutoCloseTime, settings.DialogAutoCloseTime, FALSE);
  }
  // Bits 1 to 3 are dropped and bit 0 is taken from loggingDisabled instead: a stored 0x1F becomes
  // 0x11, and with logging enabled 0x10.
  settings.RunLogFlags = ReadProgramSetting(&ProgramSettings::runLogFlags) & ~0xE;
  settings.RunLogFlags = (settings.RunLogFlags & ~1) | (ReadProgramSetting(&ProgramSettings::loggingDisabled) & 1);
  LoadDateRule();  // an older configuration's rule is stored under its name before a run reads it
  constexpr DWORD kCopyOptions = (1u << 3) | (1u << 4) | (1u << 13) | (1u << 19) | (1u << 22) | (1u << 24) | (1u << 25);
  // Options outside this mask read as off here, so genFlagOptions_ is a reduced set and no basis
  // for WriteGenFlags.
  genFlagOptions_ = ReadGenFlagOptions() & kCopyOptions;
  SetGermanDateDisplay((genFlagOptions_.load() >> GENFLAG_DAY_FIRST_DATES) & 1 ? TRUE : FALSE);

  DeleteJobs();
  const BOOL keepZipMultiple = ReadProgramSetting(&ProgramSettings::keepZipMultiplePerDay) != 0;
  for (int n = 0;; ++n) {
    const MyCString section = MakePathName(n);
    MyCString source = ProfileText(section, "SourcePath");
    if (source.IsEmpty()) break;
    AppendBackslashToDrive(source);
    MyCString dest = ProfileText(section, "DestPath");
    AppendBackslashToDrive(dest);
    // A job without a destination is reported and left out, but its number stays used: if job 1 is
    // skipped, job 2 sits at index 1. Code below must therefore go by JobNumber and not by the
    // index.
    if (dest.IsEmpty()) {
      MyCString text;
      text.Format("Configuration error:\nThe Source Path >%s<\nhas no Destination Path.", static_cast<LPCTSTR>(source));
      ShowMessageBox(nullptr, text, MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    SourcePathRecord* job = ReadJobKey(n, source, dest, keepZipMultiple);
    storedRunValues_[n] = StoredRunValues{job->LocalDBPath, job->FullBackupNext};
    jobs_.Add(job);
  }
  settings.CheckPathDate = ProfileText("DynData", "CheckPathDate", "X");
  // Job bits by job number: one word of each kind per 32 jobs.
  for (int i = 0; i < jobs_.GetCount(); ++i) {
    SourcePathRecord* job = JobAt(i);
    // Job 37 is bit 5 of group 1 (37 / 32 = 1, 37 % 32 = 5). The force-active word is tested last,
    // so it wins when both bits are set.
    const int group = job->JobNumber / 32;
    const DWORD bit = 1u << (job->JobNumber % 32);
    if (static_cast<DWORD>(ProfileInt("DynData", GetPathBitsNotActiveName(group), 0)) & bit) job->Active = 0;
    if (static_cast<DWORD>(ProfileInt("DynData", GetPathBitsForceActiveName(group), 0)) & bit) job->Active = 1;
  }

  if (markArchivedRequested && markArchivedDateDirectories) markArchivedDateDirectories();
  if (loadConnectionTables) loadConnectionTables();
  loading = false;
}

namespace {

// Writes a text, or deletes the value when the text is empty.
BOOL WriteOrDeleteText(const MyCString& section, LPCTSTR name, const MyCString& value, BOOL notice) {
  if (!value.IsEmpty()) return WriteAppProfileString(section, name, value, notice);
  // Nothing to delete counts as success, and no change notice goes out for it.
  if (!ExistsAppRegistryValue(section, name)) return TRUE;
  return DeleteAppRegistryValue(section, name, notice);
}

bool HasAppValue(const MyCString& section, const MyCString& name) { return ExistsAppRegistryValue(section, name) != FALSE; }

// Values that other programs keep in a job key (they learn or count them while running); they
// belong to the job, so they move with it to a new number. A new job starts without them.
struct CarriedValue {
  const char* name;
  bool text;
  bool writeAbsentAsZero;  // written as 0 when the former key has none (new jobs too)
};
// SaveJobParameters collects and writes these by the same index, so the order of the entries ties
// each one to its value in the carried row.
const CarriedValue kCarriedValues[] = {
    {"HideDialogs", false, true},        {"RunDuration", false, true},
    {"LastCopyDate", true, false},       {"LastCopyDoneDate", true, false},
    {"ArchVolume", false, false},        {"SourceFolder", true, false},
    {"FailedZipParts", true, false},
};

// One value as read from a job's former key; only the member that fits its kind is filled. For a
// new job nothing is read and present stays false.
struct Carried {
  bool present = false;
  MyCString text;
  int number = 0;
};

}  // namespace

BOOL JobConfiguration::SaveJobValues(const JobSettings& job, int number) {
  return SaveJobValues(job, MakePathName(number));
}

BOOL JobConfiguration::SaveJobValues(const JobSettings& job, const MyCString& section) {
  WriteTally ok;
  auto text = [&](LPCTSTR name, const MyCString& value) { ok(WriteAppProfileString(section, name, value, TRUE)); };
  auto num = [&](LPCTSTR name, int value) { ok(WriteAppProfileInt(section, name, value, TRUE)); };
  // The loaders stop at the first empty SourcePath, so a job saved without one would hide itself
  // and the jobs after it.
  text("SourcePath", job.SourcePath);
  text("DestPath", job.DestPath);
  ok(WriteOrDeleteText(section, "Bezeichnung", job.Bezeichnung, TRUE));
  ok(WriteOrDeleteText(section, "LocalDBPath", job.LocalDBPath, TRUE));
  num("FullBackupNext", job.FullBackupNext != 0 ? 1 : 0);
  num("Flags", static_cast<int>(EncodeJobFlags(job)));
  num("DeleteFlags", static_cast<int>(EncodeDeleteFlags(job)));
  for (const JobSettingValue& v : JobSettingValues()) ok(SaveStoredValue<JobSettings>({.subkey = section}, job, v));
  num("MultV_KeepDayCount", job.MultV_KeepDayCount);
  // The drive location follows the drive, not the user: no change notice.
  if (job.DestDriveLocSNr != 0)
    ok(WriteAppProfileInt(section, "DestDriveLocSNr", job.DestDriveLocSNr, FALSE));
  else
    ok(WriteOrDeleteText(section, "DestDriveLocSNr", MyCString(), FALSE));
  ok(WriteOrDeleteText(section, "DestDriveLocName", job.DestDriveLocName, FALSE));

  for (const JobRuleListName& l : JobRuleListNames()) {
    const CStringList& list = job.*l.list;
    // The index runs on from the writing into the clean-up: with 2 entries now and 5 stored
    // before, 0 and 1 are written and 2 to 4 deleted.
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos; ++i) text(l.name(i), list.GetNext(pos));
    // Entries of a longer list stored before would continue it; the run of them ends at the
    // first number not stored.
    for (; HasAppValue(section, l.name(i)); ++i) {
      if (!DeleteAppRegistryValue(section, l.name(i), TRUE)) {
        ok(FALSE);
        break;
      }
    }
  }
  return ok.Result();
}

// Compares three states: the job, the store as last seen and the store now. A job still equal to
// the last seen value was not edited here, so it takes the store's new value; otherwise the edit
// stays. For FullBackupNext, last seen 0, job 0 and store 1 gives 1, while last seen 0, job 1 and
// store 0 keeps 1. Without a last seen value there is nothing to compare with, and the job is left
// alone.
void JobConfiguration::TakeStoredRunValues(JobSettings& job, std::optional<StoredRunValues>& stored) {
  if (!stored || job.JobNumber < 0) return;
  const StoredRunValues now = ReadStoredRunValues(job.JobNumber);
  // Only a value that changed is written: the browser's threads read the jobs while a scan
  // takes the values, and an unchanged job is then left untouched.
  if (job.LocalDBPath == stored->localDBPath && job.LocalDBPath != now.localDBPath) job.LocalDBPath = now.localDBPath;
  if ((job.FullBackupNext != 0) == (stored->fullBackupNext != 0) && job.FullBackupNext != now.fullBackupNext)
    job.FullBackupNext = now.fullBackupNext;
  // Moved on even where the job kept its own value, so the next comparison starts from the store's
  // present state.
  stored = now;
}

// Changes the stored word only; a record in memory keeps its Active value.
BOOL JobConfiguration::StoreJobActive(int jobNumber, bool on) {
  constexpr DWORD kInactive = 0x40;
  const MyCString section = MakePathName(jobNumber);
  const int flags = ProfileInt(section, "Flags", -1);
  // A missing word is not created: one holding just this bit would make the loader decode the
  // other switches from zeros instead of leaving their defaults.
  if (flags == -1) return FALSE;
  // The bit means inactive, the reverse of the parameter: 0x41 switched on becomes 0x01, and 0x01
  // switched off becomes 0x41.
  const DWORD updated = (static_cast<DWORD>(flags) & ~kInactive) | (on ? 0 : kInactive);
  return WriteAppProfileInt(section, "Flags", static_cast<int>(updated), TRUE);
}

MyCString JobConfiguration::LastArchiveDay() { return ReadProgramSetting(&ProgramSettings::lastArchDay); }

StoredRunValues JobConfiguration::ReadStoredRunValues(int jobNumber) {
  const MyCString section = MakePathName(jobNumber);
  // Reduced to 0 or 1 just as ReadJobKey does, so that values from both places can be compared.
  return StoredRunValues{ProfileText(section, "LocalDBPath"), ProfileInt(section, "FullBackupNext", 0) != 0 ? 1 : 0};
}

std::optional<StoredRunValues> JobConfiguration::StoredRunValuesOf(int jobNumber) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto it = storedRunValues_.find(jobNumber);
  if (it == storedRunValues_.end()) return std::nullopt;
  return it->second;
}

void JobConfiguration::SetStoredRunValues(int jobNumber, const std::optional<StoredRunValues>& values) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (values && jobNumber >= 0)
    storedRunValues_[jobNumber] = *values;
  else
    storedRunValues_.erase(jobNumber);
}

void JobConfiguration::NoteStoredLocalDBPath(int jobNumber, const MyCString& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // No entry is created: its other half would hold a value that was not read from the store, and
  // TakeStoredRunValues would compare against it.
  if (const auto it = storedRunValues_.find(jobNumber); it != storedRunValues_.end()) it->second.localDBPath = path;
}

void JobConfiguration::NoteStoredFullBackupNext(int jobNumber, int fullBackupNext) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const auto it = storedRunValues_.find(jobNumber); it != storedRunValues_.end())
    it->second.fullBackupNext = fullBackupNext;
}

void JobConfiguration::TakeStoredRunValuesOfJobs() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (int i = 0; i < jobs_.GetCount(); ++i) {
    SourcePathRecord* job = JobAt(i);
    // The two calls around the comparison lock again, which the recursive mutex allows. A new job,
    // numbered below 0, has no entry and passes through unchanged.
    std::optional<StoredRunValues> stored = StoredRunValuesOf(job->JobNumber);
    TakeStoredRunValues(*job, stored);
    SetStoredRunValues(job->JobNumber, stored);
  }
}

// Saves each job under its list index. Until a job is written its JobNumber still holds the former
// number, and the steps before depend on that: they use it to find the run values, the values
// other programs keep, and the full-backup rules. When jobs 0 and 1 change places, both sets are
// in memory before either key is overwritten. A failed write does not stop the save; the result
// reports it at the end.
BOOL JobConfiguration::SaveJobParameters() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  WriteTally ok;
  // Read before anything is written: two jobs may swap their numbers.
  const int n = jobs_.GetCount();
  // A copy run that ended since the jobs were read wrote its values; a job that did not change
  // them here keeps the run's.
  TakeStoredRunValuesOfJobs();
  std::vector<std::vector<Carried>> carried(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const SourcePathRecord* job = JobAt(i);
    // This job's values already lie under the right key. Its row stays empty, and the writing loop
    // passes over it by the same test.
    if (job->JobNumber == i) continue;
    for (const CarriedValue& v : kCarriedValues) {
      Carried c;
      if (job->JobNumber >= 0) {
        const MyCString former = MakePathName(job->JobNumber);
        c.present = HasAppValue(former, v.name);
        if (v.text)
          c.text = ProfileText(former, v.name);
        else
          c.number = ProfileInt(former, v.name, 0);
      }
      carried[static_cast<size_t>(i)].push_back(c);
    }
  }
  // Has to come before the loop that sets JobNumber, since the former number is the only way to
  // find a moved job's rules.
  ok(RenumberJobScheduleRecords());
  std::map<int, StoredRunValues> written;
  for (int i = 0; i < n; ++i) {
    SourcePathRecord* job = JobAt(i);
    const MyCString section = MakePathName(i);
    if (job->JobNumber != i) {
      for (size_t k = 0; k < std::size(kCarriedValues); ++k) {
        const CarriedValue& v = kCarriedValues[k];
        const Carried& c = carried[static_cast<size_t>(i)][k];
        // A value the former key lacked is deleted under the new number, because that key may
        // still hold what its previous job left there. Numbers marked writeAbsentAsZero are
        // written as 0 instead.
        if (v.text && c.present)
          ok(WriteAppProfileString(section, v.name, c.text, TRUE));
        else if (!v.text && (c.present || v.writeAbsentAsZero))
          ok(WriteAppProfileInt(section, v.name, c.present ? c.number : 0, TRUE));
        else
          ok(WriteOrDeleteText(section, v.name, MyCString(), TRUE));
      }
    }
    ok(SaveJobValues(*job, i));
    job->JobNumber = i;
    written[i] = StoredRunValues{job->LocalDBPath, job->FullBackupNext};
  }
  // Replacing the whole map drops the entries of removed jobs and makes the saved values the new
  // base for comparison.
  storedRunValues_ = std::move(written);
  // Job keys after the last job would be read as jobs again.
  for (int i = n; i < n + kMaxSurplusKeys; ++i)
    if (!DeleteRegistryKeyTree(HKEY_CURRENT_USER, MyCString(kAppKey) + MakePathName(i))) break;
  return ok.Result();
}

void JobConfiguration::SetGenFlagOption(int bit, BOOL on) {
  // The bit number must be 0 to 31; a larger shift is undefined.
  const DWORD mask = 1u << bit;
  DWORD options = genFlagOptions_.load();
  SetGenFlagOptions(on ? options | mask : options & ~mask);
}

DWORD JobConfiguration::ReadStoredGenFlagOptions() { return ReadGenFlagOptions(); }

BOOL JobConfiguration::WriteGenFlags(BOOL changeNotice) {
  // A page holds the options as it loaded them; what was stored since for the other bits stays.
  const DWORD stored = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::genFlags));
  // These bits are already in stored form, inverted where needed, so they are joined after
  // GenFlagsFromOptions and must not pass through it.
  const DWORD kept = stored & kGenFlagsWrittenElsewhere;
  const DWORD genFlags = (GenFlagsFromOptions(genFlagOptions_.load()) & ~kGenFlagsWrittenElsewhere) | kept;
  return WriteProgramSetting(&ProgramSettings::genFlags, static_cast<int>(genFlags), changeNotice);
}

void SaveLastZielPre(MyCString path) {
  if (path.IsEmpty()) return;
  if (path.Right(1) == "\\") path = path.Left(path.GetLength() - 1);
  // Keeps the parent folder with its backslash: "D:\Backup\Docs\" is stored as "D:\Backup\". With
  // no backslash left, as when "D:\" was cut to "D:", an empty text is stored.
  const int cut = path.ReverseFind('\\');
  WriteProgramSetting(&ProgramSettings::lastZielPre, cut < 0 ? MyCString() : path.Left(cut + 1), FALSE);
}

// ---- Schedule records of the parameter set -------------------------------------------------

TargetRecord* JobConfiguration::NewScheduleRecord(int kind, int parSet) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // With an empty free list the index is -1; the test relies on GetAt answering that with null,
  // and a new record is then made.
  if (auto* r = At(freeRecords_, freeRecords_.GetCount() - 1)) {
    freeRecords_.RemoveLast();
    // A recycled record still carries its former rule's values, so Init has to reset whatever the
    // constructor would set.
    r->Init(kind, parSet);
    return r;
  }
  return new TargetRecord(kind, parSet);
}

void JobConfiguration::ReleaseScheduleRecord(TargetRecord* record) {
  if (!record) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The record can soon be handed out as another rule, so the two shortcuts must not go on
  // pointing at it.
  if (record == mainRule_) mainRule_ = nullptr;
  if (record == archiveRule_) archiveRule_ = nullptr;
  // The record is kept for reuse and not deleted. It must not be released twice, or it would be
  // handed out as two rules at once. Taking it out of its list is the caller's part.
  freeRecords_.Add(record);
}

void JobConfiguration::ReleaseScheduleRecords(PointerArray& list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (int i = 0; i < list.GetCount(); ++i) ReleaseScheduleRecord(At(list, i));
  list.RemoveAll();
}

void JobConfiguration::NoteScheduleTick() {
  scheduleTick_ = TickCount();
  scheduleTickValid_ = true;
}

void JobConfiguration::LoadScheduleRecords() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Within 2 seconds of the last load or save the records in memory stay as they are. The unsigned
  // difference holds across the wrap: from 0xFFFFFF00 to 0x100 is 512 ms. The separate flag is
  // needed because 0 is a possible tick.
  if (scheduleTickValid_ && static_cast<uint32_t>(TickCount() - scheduleTick_) < 2000) return;
  NoteScheduleTick();

  ReleaseScheduleRecords(schedules_);
  mainRule_ = nullptr;
  archiveRule_ = nullptr;
  int jobCount = 0;
  for (int i = 0; i < jobs_.GetCount(); ++i)
    if (JobAt(i)->JobNumber >= 0) ++jobCount;
  const int parSet = App().parSet;

  for (int position = 0;; ++position) {
    const MyCString section = MakeScheduleName(position);
    const int target = ProfileInt(section, "Target", 0);
    // Only a missing or zero target ends the list. A target above 15 or a deleted rule just skips
    // its slot, so Position can run ahead of the index in schedules_ until a save closes the gaps.
    if (target == 0) break;
    if (target > 15) continue;
    if (ProfileInt(section, "Deleted", 0) != 0) continue;
    TargetRecord* r = NewScheduleRecord(target, parSet);
    r->Active = ProfileInt(section, "Active", 0);
    r->DaySelection = ProfileInt(section, "DaySelection", 0);
    r->TimeSelection = ProfileInt(section, "TimeSelection", 0);
    r->ArchState = ProfileInt(section, "ArchState", 0);
    r->NextDate = ReadStoredNextDate(ProfileText(section, "NextDate"));
    r->Time = ParseTimeOfDay(ProfileText(section, "Time"));
    r->WeekDays = ProfileInt(section, "WeekDays", 0) & 0xFF;
    r->Separation = ProfileInt(section, "Separation", 1);
    r->DayInMonth = ProfileInt(section, "DayInMonth", 0);
    // Saved with the rule, so it is read with it: a save must not put back the default over a
    // counter the scheduler has moved on.
    r->FBCounter = ProfileInt(section, "FBCounter", 45);
    NormaliseSeparation(*r);
    r->Position = position;

    // The tests above let a negative target through; it is turned away here, and the record goes
    // back to the free list.
    if (!InRange(r->Target, 0, 20) || !InRange(r->DaySelection, 0, 20) || !InRange(r->TimeSelection, 0, 127)) {
      ReleaseScheduleRecord(r);
      continue;
    }
    schedules_.Add(r);
    // The first copy rule that is not kept apart becomes mainRule_, and it stays mainRule_ even
    // when a later active one switches it off.
    if (r->Target == TARGET_COPY && r->TimeSelection != TIME_KEPT_APART) {
      if (!mainRule_) {
        mainRule_ = r;
      } else if (r->Active && mainRule_->Active) {
        // Only one main copy rule can be in force.
        mainRule_->Active = 0;
        // The key is named by Position, since skipped slots can make the list index differ from
        // it.
        WriteAppProfileInt(MakeScheduleName(mainRule_->Position), "Active", 0, TRUE);
      }
    }
    ReadJobMask(*r, section, jobCount);
    // The first rule with exactly this target is remembered; later ones stay ordinary entries of
    // the list.
    if (r->Target == TARGET_ARCHIVE_MESSAGE && !archiveRule_) archiveRule_ = r;
  }

  if (!mainRule_) {
    // Parameter sets from before the schedule keys: the older settings give the main rule.
    TargetRecord* r = NewScheduleRecord(TARGET_COPY, parSet);
    r->Active = ReadProgramSetting(&ProgramSettings::noAutomaticRun) ? 0 : 1;
    if (ReadProgramSetting(&ProgramSettings::runAtTime))
      r->TimeSelection = TIME_CLOCK;
    else if (ReadProgramSetting(&ProgramSettings::onlyOncePerDay))
      r->TimeSelection = TIME_FIRST_START;
    else
      r->TimeSelection = TIME_EVERY_START;
    const TimeValue runTime = ParseDateTime(ProfileText("DynData", "RunTime"));
    // MinimumTime stands for no usable time; the record then keeps the Time it was created with.
    if (runTime != MinimumTime) r->Time = runTime;
    // Placed first, so a save with stopAfterMain, which ends at the first copy rule, reaches this
    // one before the other rules.
    schedules_.AddFirst(r);
    mainRule_ = r;
  }
}

BOOL JobConfiguration::SaveScheduleRecords(BOOL stopAfterMain, BOOL reloadFixed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Counts the records as current, so LoadScheduleRecords does not replace them during the next 2
  // seconds.
  NoteScheduleTick();
  // Takes the rules kept apart from the store first, so what another program changed in the fields
  // read there is written back and not overwritten with older values.
  if (reloadFixed) {
    ReloadFixedScheduleRecords(TARGET_COPY);
    ReloadFixedScheduleRecords(TARGET_ARCHIVE);
  }
  WriteTally ok;
  int i = 0;
  bool stopped = false;
  for (; i < schedules_.GetCount(); ++i) {
    TargetRecord* r = At(schedules_, i);
    const MyCString section = MakeScheduleName(i);
    auto num = [&](LPCTSTR name, int value) { ok(WriteAppProfileInt(section, name, value, TRUE)); };
    num("Target", r->Target);
    num("Active", r->Active);
    num("DaySelection", r->DaySelection);
    num("TimeSelection", r->TimeSelection);
    num("ArchState", r->ArchState);
    ok(WriteAppProfileString(section, "NextDate", r->NextDate.Format(0), TRUE));
    ok(WriteAppProfileString(section, "Time", r->Time.Format("%H:%M:%S"), TRUE));
    num("WeekDays", r->WeekDays);
    num("DayInMonth", r->DayInMonth);
    num("Separation", r->Separation);
    // The counter is edited by the pages and read by the scheduler and the copy program.
    num("FBCounter", r->FBCounter);
    // A deleted rule's slot may be reused for this record, and its mark would hide the record at
    // the next load. The mark is usually absent, so the result is not counted as a failure.
    DeleteAppRegistryValue(section, "Deleted", TRUE);
    // From here the number of the key and the list index agree again.
    r->Position = i;
    // A mask is kept for copy rules other than the main one and for rules kept apart. For the
    // others the loop below deletes any stored words.
    const bool keepsMask = (r->Target == TARGET_COPY && r != mainRule_) || r->TimeSelection == TIME_KEPT_APART;
    // Words beyond the record's own are deleted too, so a shorter mask leaves nothing behind.
    const int words = std::max(r->GetJobMaskWords(), JobMaskWordsFor(std::max(jobs_.GetCount(), 1)));
    for (int w = 0; w < words; ++w) {
      const DWORD word = w < r->GetJobMaskWords() ? r->JobMask[static_cast<size_t>(w)] : 0;
      if (keepsMask && word != 0)
        num(GetPathBitsNotActiveName(w), static_cast<int>(word));
      else
        DeleteAppRegistryValue(section, GetPathBitsNotActiveName(w), TRUE);
    }
    // Ends at the first copy rule in the list. The rules after it are not written, and the surplus
    // clean-up is skipped, because the later keys still belong to rules.
    if (stopAfterMain && r->Target == TARGET_COPY) {
      stopped = true;
      break;
    }
  }
  if (!stopped) {
    static const char* const kValues[] = {"Target",   "Active", "DaySelection", "TimeSelection", "ArchState", "NextDate",
                                          "Time",     "WeekDays", "Separation", "DayInMonth",    "NotRedo"};
    // Goes on from the index after the last record and stops at the first number where neither a
    // value nor a key could be deleted. The count n only limits the attempts.
    for (int n = 0; n < kMaxSurplusKeys; ++n, ++i) {
      const MyCString section = MakeScheduleName(i);
      bool deleted = false;
      // The compound assignment carries out each delete, where a short-circuit "or" would stop
      // after the first success and leave the other values behind.
      for (const char* name : kValues) deleted |= DeleteAppRegistryValue(section, name, TRUE) != FALSE;
      deleted |= DeleteRegistryKeyTree(HKEY_CURRENT_USER, MyCString(kAppKey) + section) != FALSE;
      if (!deleted) break;
    }
  }
  return ok.Result();
}

void JobConfiguration::RemoveFromSchedules(TargetRecord* record) {
  // The pointer leaves the list before the record is released, so the list does not keep a record
  // that may be handed out again. A record that is not in the list is released all the same.
  const int at = schedules_.Find(record);
  if (at >= 0) schedules_.RemoveAt(at);
  ReleaseScheduleRecord(record);
}

// Brings the kept-apart rule of one kind up to date. The first stored one whose target shares a
// bit with the kind is read; it takes the place of the first kept-apart record with that target in
// the list, and further such records are removed. If the list has none it is added at the end, and
// if the store has none the records in the list go.
void JobConfiguration::ReloadFixedScheduleRecords(int kind) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  TargetRecord* fresh = nullptr;
  for (int position = 0;; ++position) {
    const MyCString section = MakeScheduleName(position);
    const int target = ProfileInt(section, "Target", 0);
    if (target == 0) break;
    if (!(target & kind) || ProfileInt(section, "TimeSelection", 0) != TIME_KEPT_APART) continue;
    fresh = NewScheduleRecord(target, App().parSet);
    fresh->TimeSelection = TIME_KEPT_APART;
    fresh->Active = ProfileInt(section, "Active", 0);
    fresh->DaySelection = ProfileInt(section, "DaySelection", 0);
    fresh->NextDate = ReadStoredNextDate(ProfileText(section, "NextDate"));
    fresh->FBCounter = ProfileInt(section, "FBCounter", 45);
    // Sized from the jobs in the store, because jobs_ can differ from them until it is saved.
    ReadJobMask(*fresh, section, CountStoredJobs());
    break;
  }

  bool replaced = false;
  for (int i = 0; i < schedules_.GetCount();) {
    TargetRecord* r = At(schedules_, i);
    if (r->TimeSelection != TIME_KEPT_APART || r->Target != kind) {
      ++i;
      continue;
    }
    if (fresh && !replaced) {
      schedules_.SetAt(i, fresh);
      ReleaseScheduleRecord(r);
      replaced = true;
      ++i;
    } else {
      // The next record moves into this index, so it is not advanced here.
      schedules_.RemoveAt(i);
      ReleaseScheduleRecord(r);
    }
  }
  if (fresh && !replaced) schedules_.Add(fresh);
}

// ---- Full-backup rules of a job ------------------------------------------------------------

void JobConfiguration::ReadJobRules(int jobNumber, PointerArray& list, int separationDefault, BOOL rangeCheck) {
  // Adds to the list without clearing it, so LoadJobScheduleRecords empties it first. Numbering
  // works as for the schedule keys: target 0 ends the list, other unusable slots are skipped.
  for (int position = 0;; ++position) {
    const MyCString key = BuildScheduleKeyPath(jobNumber, position);
    auto num = [&](LPCTSTR name, int def) { return GetRegistryInt(HKEY_CURRENT_USER, key + name, def); };
    const int target = num("Target", 0);
    if (target == 0) break;
    if (target > 15) continue;
    if (num("Deleted", 0) != 0) continue;
    TargetRecord* r = NewScheduleRecord(target, App().parSet);
    r->Active = num("Active", 1);
    r->DaySelection = num("DaySelection", 2);
    r->NextDate = ReadStoredNextDate(GetRegistryString(HKEY_CURRENT_USER, key + "NextDate", ""));
    r->WeekDays = num("WeekDays", 0);
    // Negative values become 0. NormaliseSeparation then raises a Separation of 0 to 1, while
    // FBCounter may stay 0.
    r->Separation = std::max(num("Separation", separationDefault), 0);
    r->FBCounter = std::max(num("FBCounter", 1), 0);
    r->DayInMonth = num("DayInMonth", 0);
    NormaliseSeparation(*r);
    r->Position = position;
    // Moving rules to a new job number asks for no range check, so a rule with an unusual
    // DaySelection is carried along instead of being dropped.
    if (rangeCheck && (!InRange(r->Target, 0, 20) || !InRange(r->DaySelection, 0, 20))) {
      ReleaseScheduleRecord(r);
      continue;
    }
    list.Add(r);
  }
}

void JobConfiguration::LoadJobScheduleRecords(const SourcePathRecord* job, PointerArray& list) {
  // Returns before the list is cleared: for a job without a number the caller's records stay.
  if (!job || job->JobNumber < 0) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ReleaseScheduleRecords(list);
  ReadJobRules(job->JobNumber, list, 45, TRUE);
}

// Writes the rules under the numbers 0, 1, 2 and so on, whatever their Position says; Position is
// left for the caller to update.
BOOL JobConfiguration::WriteJobRules(int jobNumber, const PointerArray& list) {
  WriteTally ok;
  int k = 0;
  for (; k < list.GetCount(); ++k) {
    TargetRecord* r = At(list, k);
    const MyCString key = BuildScheduleKeyPath(jobNumber, k);
    auto num = [&](LPCTSTR name, int value) { ok(WriteRegistryInt(HKEY_CURRENT_USER, key + name, value, TRUE)); };
    num("Target", r->Target);
    num("Active", r->Active);
    num("DaySelection", r->DaySelection);
    ok(WriteRegistryString(HKEY_CURRENT_USER, key + "NextDate", r->NextDate.Format(0), TRUE));
    num("WeekDays", r->WeekDays);
    num("DayInMonth", r->DayInMonth);
    // The counter is edited by the pages and counted down by the copy program.
    num("FBCounter", r->FBCounter);
    num("Separation", r->Separation);
    DeleteRegistryValue(HKEY_CURRENT_USER, key + "Deleted", TRUE);
  }
  // Here the limit applies to the number itself, so the clean-up goes no further than key 499.
  // With an empty list it starts at 0 and removes the job's stored rules.
  for (; k < kMaxSurplusKeys; ++k)
    if (!DeleteRegistryKeyTree(HKEY_CURRENT_USER, BuildScheduleKeyPath(jobNumber, k))) break;
  return ok.Result();
}

BOOL JobConfiguration::SaveJobScheduleRecords(const SourcePathRecord* job, const PointerArray& list) {
  // A job without a number has no key to write to; this counts as success, and its rules stay in
  // memory with the caller.
  if (!job || job->JobNumber < 0) return TRUE;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const BOOL ok = WriteJobRules(job->JobNumber, list);
  for (int k = 0; k < list.GetCount(); ++k) At(list, k)->Position = k;
  return ok;
}

BOOL JobConfiguration::RenumberJobScheduleRecords() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Everything is read before anything is written: two jobs may swap their numbers.
  const int n = jobs_.GetCount();
  std::vector<PointerArray> rules(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const SourcePathRecord* job = JobAt(i);
    // Jobs that keep their number are left out, and a new job has no former key to read, so its
    // list stays empty.
    if (job->JobNumber != i && job->JobNumber >= 0) ReadJobRules(job->JobNumber, rules[static_cast<size_t>(i)], 1, FALSE);
  }
  WriteTally ok;
  for (int i = 0; i < n; ++i) {
    if (JobAt(i)->JobNumber == i) continue;
    PointerArray& list = rules[static_cast<size_t>(i)];
    // For a new job the empty list only clears rules that a previous job left under this number.
    // JobNumber is not changed here; SaveJobParameters does that later.
    ok(WriteJobRules(i, list));
    ReleaseScheduleRecords(list);
  }
  return ok.Result();
}

// Derives the detailed deletion settings and the full-backup rule from one horizon in days. A
// horizon of 30 gives Del_AfterBackups 30 / 10 = 3 and Del_AfterDays 30, and the rule's Separation
// ends between 7 and 60. The results go into the job and the caller's list only; nothing is stored
// here.
void JobConfiguration::ApplySimpleDeletionRules(SourcePathRecord& job, PointerArray& rules) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int h = job.Keep_Zeithorizont;
  job.SimpleMode = 1;
  if (job.KeepRecoveryPeriod == 0) {
    job.KeepRecoveryPeriod = 1;
    // Replaces the horizon just for the values derived below; Keep_Zeithorizont itself keeps what
    // it had.
    h = 30;
  }
  job.DeleteOverCount = 1;
  job.DeleteOverAge = 1;
  job.DeleteOverSpace = 0;
  job.DeleteUnderFreeSpace = 0;
  job.DeleteFlag9 = 0;
  job.KeepMinCount = 0;
  job.KeepMinAge = 0;
  job.KeepMinFullBackups = 0;
  job.KeepRecoveryPeriod = 1;
  job.KeepFileVersions = 0;
  // Whole tens of days: 25 gives 2, and a horizon under 10 would give 0 and is raised to 1.
  job.Del_AfterBackups = std::max(h / 10, 1);
  job.Del_AfterDays = h;
  job.DetailedFullBackupPlan = 0;

  TargetRecord* rule = nullptr;
  for (int i = 0; i < rules.GetCount(); ++i) {
    TargetRecord* r = At(rules, i);
    if (r->Target != TARGET_FULL_BACKUP) continue;
    // The first full-backup rule becomes the active one; further ones are switched off but stay in
    // the list.
    r->Active = rule ? 0 : 1;
    if (!rule) rule = r;
  }
  if (!rule) {
    rule = NewScheduleRecord(TARGET_FULL_BACKUP, App().parSet);
    rules.Add(rule);
  }
  if (rule->DaySelection != 2) rule->DaySelection = 3;
  // The later limit wins in a conflict. With a horizon of 2, a Separation of 3 is raised to 7 and
  // then cut to 4; with a horizon of 365, 400 is cut to 182.
  if (rule->Separation < 7) rule->Separation = 7;
  // Twice a horizon above 1,073,741,823 days does not fit an int: compared in 64 bits.
  const long long twiceHorizon = 2LL * h;
  if (rule->Separation > twiceHorizon) rule->Separation = static_cast<int>(twiceHorizon);
  if (rule->Separation > 182) rule->Separation = 182;
  // Raised first and capped second, so it does not end above Separation: with Separation 2 the
  // counter becomes 3 and then 2.
  if (rule->FBCounter < 3) rule->FBCounter = 3;
  if (rule->FBCounter > rule->Separation) rule->FBCounter = rule->Separation;
  const DateValue today(GetCurrentDateTime());
  // Keeps the next date between 2 days and Separation days ahead. With Separation 30, a date in
  // the past moves to 2 days from today and one 40 days ahead moves back to 30.
  if (rule->NextDate < today.PlusDays(2)) rule->NextDate = today.PlusDays(2);
  if (today.PlusDays(rule->Separation) < rule->NextDate) rule->NextDate = today.PlusDays(rule->Separation);
  job.FullBackupEvenUnchanged = 0;
  job.FullBackupNext = 0;
}

BOOL JobConfiguration::UpdateArchiveScheduleDates() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  DateValue base;
  base.SetFromText(LastArchiveDay());
  // No readable archive day counts from today instead.
  if (base == DateValue(MinimumTime)) base = DateValue(GetCurrentDateTime());
  for (int i = 0; i < schedules_.GetCount(); ++i) {
    TargetRecord* r = At(schedules_, i);
    // Counted from the last archive day and not from the old date: 10 March with Separation 30
    // gives 9 April.
    if (r->DaySelection == 7) r->NextDate = base.PlusDays(r->Separation);
  }
  // Saves the whole list. The fixed rules are not reloaded, as that could replace dates just set
  // here.
  return SaveScheduleRecords(FALSE, FALSE);
}

void JobConfiguration::CopyTargetList(PointerArray& target, const PointerArray& source) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The target is emptied before the source is read, so the two must be different lists.
  ReleaseScheduleRecords(target);
  for (int i = 0; i < source.GetCount(); ++i) {
    const TargetRecord* s = At(source, i);
    // The new records belong to the target list; the source keeps its own, and either can be
    // released without the other.
    TargetRecord* r = NewScheduleRecord(s->Target, s->ParSet);
    r->CopyValues(*s);
    target.Add(r);
  }
}

// Compares pairs by position, so the same rules in another order count as different.
BOOL JobConfiguration::IsSameTargetList(const PointerArray& a, const PointerArray& b) {
  if (a.GetCount() != b.GetCount()) return FALSE;
  for (int i = 0; i < a.GetCount(); ++i)
    if (!At(a, i)->IsEqual(*At(b, i))) return FALSE;
  return TRUE;
}

int LoadDateRule() {
  ProgramSettings s;
  s.dateRule = ReadProgramSetting(&ProgramSettings::dateRule);
  // Zero and above is a rule stored under its own name; a negative value leads to the older
  // setting.
  if (s.dateRule >= 0) return s.dateRule;
  // Older configurations kept the rule as Vortagsdatum: from now on it is kept under its name.
  s.vortagsdatum = ReadProgramSetting(&ProgramSettings::vortagsdatum);
  const int rule = EffectiveDateRule(s);
  // The older value goes only after the new one is written. If that write fails, the rule can
  // still be derived, and the next call tries again.
  if (WriteProgramSetting(&ProgramSettings::dateRule, rule, FALSE)) DeleteProgramSetting(&ProgramSettings::vortagsdatum, FALSE);
  return rule;
}
