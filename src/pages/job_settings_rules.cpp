/*
 * Keeps the editable copy of a job between the stored job list, the registry and the settings
 * window, and answers the window's navigation and path questions. LoadStored or LoadNew fills the
 * copy and ends in SetupFullBackupSchedule, which builds the rule list and the second list that
 * the change tests compare with. Because a backup run can write its own values meanwhile, the copy
 * remembers what it last read; RefreshRunValues and TakeRunValues merge by that memory, and
 * SaveWorkingCopy calls the latter before it writes. The path functions at the end do not touch
 * the working copy.
 */
#include "pages/job_settings_rules.h"

#include "settings/program_settings.h"
#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "catalog/destination_files.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/server_connection_edit.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/job_paths.h"
#include "platform/afx/message_box_types.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/schedule_records.h"
#include "shell/job_keys.h"
#include "shell/shell_state.h"

namespace pages {

namespace {

constexpr DWORD kOldFullBackupByDays = 0x80;
constexpr DWORD kOldFullBackupActive = 0x20;
constexpr int kOldSeparationDefault = 45;
constexpr UINT kForeignBackupsQuestion = 2118;

// The cast is unchecked, so a list passed here must hold nothing but TargetRecord pointers.
TargetRecord* RuleAt(const PointerArray& list, int n) { return static_cast<TargetRecord*>(list.GetAt(n)); }

// The stored full-backup rule number `position` of job `jobNumber`: its key, or empty when the
// key holds no such rule (any more).
MyCString StoredFullBackupRuleKey(int jobNumber, int position) {
  // A negative number marks a job or rule that has no key of its own yet.
  if (jobNumber < 0 || position < 0) return MyCString();
  const MyCString key = BuildScheduleKeyPath(jobNumber, position);
  if (GetRegistryInt(HKEY_CURRENT_USER, key + "Target", 0) != TARGET_FULL_BACKUP) return MyCString();
  if (GetRegistryInt(HKEY_CURRENT_USER, key + "Deleted", 0) != 0) return MyCString();
  return key;
}

// A missing FBCounter reads as 1, while a stored number below 1 becomes 0: -3 gives 0, 7 stays 7.
// RefreshRunValues limits the counter in the same way, so values from either reading can be
// compared.
JobWorkingCopy::RunCounters ReadRunCounters(const MyCString& key) {
  JobWorkingCopy::RunCounters v;
  v.nextDate = ReadStoredNextDate(GetRegistryString(HKEY_CURRENT_USER, key + "NextDate", ""));
  const int counter = GetRegistryInt(HKEY_CURRENT_USER, key + "FBCounter", 1);
  v.counter = counter >= 1 ? counter : 0;
  return v;
}

// The rules' run values as the store holds them now count as read.
void NoteStoredRuleValues(JobWorkingCopy& copy) {
  copy.storedRuleValues.clear();
  if (copy.isNew) return;
  for (int i = 0; i < copy.schedules.GetCount(); ++i) {
    const TargetRecord* r = RuleAt(copy.schedules, i);
    // A rule without a position gets no entry here, and TakeRunValues therefore leaves it as the
    // window has it.
    if (r->Target != TARGET_FULL_BACKUP || r->Position < 0) continue;
    copy.storedRuleValues[r->Position] = {r->NextDate, r->FBCounter};
  }
}

JobNavStep Page(int page) { return {JobNavStep::kPage, page, -1}; }
JobNavStep Close(int mainPage = -1) { return {JobNavStep::kClose, 0, mainPage}; }

// The drive or network root of a path ("X:\" or "\\server\"), up to and including the first
// backslash after its second character; the whole text when there is none.
MyCString RootOf(const MyCString& path) {
  // The search starts at index 2 to pass the two leading backslashes of a network path:
  // "\\server\share" gives "\\server\", and "D:\a\b" gives "D:\".
  const int cut = path.Find('\\', 2);
  return cut < 0 ? path : path.Left(cut + 1);
}

bool HasDriveOrNetworkRoot(const MyCString& path) {
  return (path.GetLength() >= 2 && path.GetAt(1) == ':') || path.Left(2) == "\\\\";
}

}  // namespace

// The page types are consecutive, so a neighbour is t - 1 or t + 1; renumbering them would break
// this. The simple deletion page (16) shares the last place with page 15 and needs its own cases.
JobNavStep JobNavigation(JobNavInput input, int t, bool simpleMode) {
  if (t < kPathsPageType || t > kSimpleDeletionPageType) return {};
  switch (input) {
    case JobNavInput::kSideKey:
    case JobNavInput::kLeftButton:
      if (t == kPathsPageType) return Close();
      return Page(t == kSimpleDeletionPageType ? kDeletionPageType : t - 1);
    case JobNavInput::kShiftSideKey:
    case JobNavInput::kRightButton:
      // The button goes on to the full-backup page also in the simple deletion mode.
      if (t >= kDeletionPageType) return Close();
      return Page(t + 1);
    case JobNavInput::kLeftKey:
      if (t == kPathsPageType) return Close();
      // The right key reaches page 16 directly from 13, so the left key returns there, where the
      // button would go to 15.
      return Page(t == kSimpleDeletionPageType ? kOptionsPageType : t - 1);
    case JobNavInput::kRightKey:
      // Unlike the button, the key does not close the window on the last page: the empty step has
      // the kind kNone.
      if (t >= kDeletionPageType) return {};
      if (t == kOptionsPageType) return Page(simpleMode ? kSimpleDeletionPageType : kFullBackupPageType);
      return Page(t + 1);
    case JobNavInput::kUpKey:
    case JobNavInput::kUpButton:
      return {JobNavStep::kPreviousJob, 0, -1};
    case JobNavInput::kDownKey:
    case JobNavInput::kDownButton:
      return {JobNavStep::kNextJob, 0, -1};
    case JobNavInput::kTab:
      return Close(20);
    case JobNavInput::kShiftTab:
      return Close(0);
  }
  return {};
}

// ---- The working copy

JobWorkingCopy::JobWorkingCopy() = default;

JobWorkingCopy::~JobWorkingCopy() {
  // Each list is released by itself, so a record must never stand in both.
  JobConfig().ReleaseScheduleRecords(schedules);
  JobConfig().ReleaseScheduleRecords(loadedSchedules);
}

// When there is no such job, the function returns before it changes a member, and the copy keeps
// its former content.
BOOL JobWorkingCopy::LoadStored(int index) {
  std::optional<SourcePathRecord> stored = JobConfig().JobCopy(index);
  if (!stored) return FALSE;
  working = *stored;
  working.CheckValues();
  storedRunValues = JobConfig().StoredRunValuesOf(stored->JobNumber);
  isNew = false;
  storedIndex = index;
  // This must come last: it reads isNew and the job number to decide whether and from which keys
  // the rules are loaded.
  SetupFullBackupSchedule(*this);
  return TRUE;
}

void JobWorkingCopy::LoadNew(const SourcePathRecord& templateRecord) {
  working = templateRecord;
  // The template's own number must not lead to another job's keys; with -1 the functions for run
  // values do nothing.
  working.JobNumber = -1;
  storedRunValues.reset();
  isNew = true;
  storedIndex = -1;
  SetupFullBackupSchedule(*this);
}

TargetRecord* JobWorkingCopy::FirstFullBackupRule() const {
  for (int i = 0; i < schedules.GetCount(); ++i)
    if (RuleAt(schedules, i)->Target == TARGET_FULL_BACKUP) return RuleAt(schedules, i);
  return nullptr;
}

bool JobWorkingCopy::ChangedForCancel() const {
  if (isNew) return !working.SourcePath.IsEmpty();
  std::optional<SourcePathRecord> stored = JobConfig().JobCopy(storedIndex);
  // The stored job is gone, so the copy counts as changed and its edits are not dropped unasked.
  if (!stored) return true;
  return !working.IsEqual(*stored) || !JobConfiguration::IsSameTargetList(schedules, loadedSchedules);
}

// A stored job that no longer exists also gives false, so SaveWorkingCopy goes on to its own
// lookup and can report the failure.
bool JobWorkingCopy::UnchangedForSave() const {
  if (isNew) return false;
  std::optional<SourcePathRecord> stored = JobConfig().JobCopy(storedIndex);
  return stored && working.IsIdentical(*stored) && JobConfiguration::IsSameTargetList(schedules, loadedSchedules);
}

void SetupFullBackupSchedule(JobWorkingCopy& copy) {
  JobConfiguration& config = JobConfig();
  SourcePathRecord& job = copy.working;
  // Rules of an earlier load go back first, so the function can be called again on a filled copy.
  config.ReleaseScheduleRecords(copy.schedules);
  if (!copy.isNew) config.LoadJobScheduleRecords(&job, copy.schedules);
  TargetRecord* first = copy.FirstFullBackupRule();
  TargetRecord* active = nullptr;
  for (int i = 0; i < copy.schedules.GetCount() && !active; ++i) {
    TargetRecord* r = RuleAt(copy.schedules, i);
    if (r->Target == TARGET_FULL_BACKUP && r->Active) active = r;
  }
  if (!first) {
    first = config.NewScheduleRecord(TARGET_FULL_BACKUP, App().parSet);
    copy.schedules.Add(first);
    if (!copy.isNew && job.JobNumber >= 0) {
      // A job stored before full-backup rules existed kept them as plain job values.
      const MyCString section = MakePathName(job.JobNumber);
      // A missing Flags value reads as -1, which has all bits set: the rule made here then gets
      // DaySelection 2 and is active.
      const DWORD flags = static_cast<DWORD>(GetAppRegistryInt(section, "Flags", -1));
      if (flags & kOldFullBackupByDays) {
        first->DaySelection = 2;
        first->NextDate = DateValue(ParseDateTime(GetAppRegistryString(section, "FB_NextTime", "")));
      } else {
        first->DaySelection = 3;
      }
      const int separation = GetAppRegistryInt(section, "FullBackupSep", kOldSeparationDefault);
      first->Separation = separation == 0 ? 1 : separation;
      // A missing counter starts at the separation; when FullBackupSep is missing too, both become
      // 45.
      first->FBCounter = GetAppRegistryInt(section, "FB_Counter", first->Separation);
      first->Active = (flags & kOldFullBackupActive) ? 1 : 0;
      if (first->Active) active = first;
    }
  }
  // With rule 0 inactive and rule 1 active the mark becomes 1, with rule 0 active it becomes 0.
  // Without an active rule it keeps its loaded value.
  if (active) job.DetailedFullBackupPlan = active != first ? 1 : 0;
  // The comparison list is made only now, so a rule created from older values does not count as an
  // edit by the user.
  config.CopyTargetList(copy.loadedSchedules, copy.schedules);
  NoteStoredRuleValues(copy);
}

// Overwrites the copy's run values even where the window has changed them; TakeRunValues is the
// one that keeps such edits.
void RefreshRunValues(JobWorkingCopy& copy) {
  if (copy.isNew || copy.working.JobNumber < 0) return;
  SourcePathRecord& job = copy.working;
  const MyCString section = MakePathName(job.JobNumber);
  job.LocalDBPath = GetAppRegistryString(section, "LocalDBPath", "");
  job.FullBackupNext = GetAppRegistryInt(section, "FullBackupNext", 0) != 0 ? 1 : 0;
  // What was just read becomes the state to compare with, so TakeRunValues sees these values as
  // not edited.
  copy.storedRunValues = StoredRunValues{job.LocalDBPath, job.FullBackupNext};
  for (int i = 0; i < copy.schedules.GetCount(); ++i) {
    TargetRecord* r = RuleAt(copy.schedules, i);
    // Inactive rules keep both their values and their last-read entry, so TakeRunValues can still
    // bring them up to date when saving.
    if (!r->Active) continue;
    // A rule without a position is looked up by its place in the list; the checks of Target and
    // Deleted below reject a key that holds no live full-backup rule.
    const MyCString key = BuildScheduleKeyPath(job.JobNumber, r->Position >= 0 ? r->Position : i);
    if (GetRegistryInt(HKEY_CURRENT_USER, key + "Target", 0) != TARGET_FULL_BACKUP) continue;
    if (GetRegistryInt(HKEY_CURRENT_USER, key + "Deleted", 0) != 0) continue;
    r->NextDate = ReadStoredNextDate(GetRegistryString(HKEY_CURRENT_USER, key + "NextDate", ""));
    const int counter = GetRegistryInt(HKEY_CURRENT_USER, key + "FBCounter", 1);
    r->FBCounter = counter >= 1 ? counter : 0;
    if (r->Position >= 0) copy.storedRuleValues[r->Position] = {r->NextDate, r->FBCounter};
  }
}

// Compares three states: the value last read, the one in the copy and the one stored now. If 5 was
// read and a run has stored 4, a copy still at 5 takes the 4, while a copy set to 9 in the window
// keeps the 9.
void TakeRunValues(JobWorkingCopy& copy) {
  if (copy.isNew || copy.working.JobNumber < 0) return;
  JobConfiguration::TakeStoredRunValues(copy.working, copy.storedRunValues);
  for (int i = 0; i < copy.schedules.GetCount(); ++i) {
    TargetRecord* r = RuleAt(copy.schedules, i);
    auto read = copy.storedRuleValues.find(r->Position);
    if (r->Target != TARGET_FULL_BACKUP || read == copy.storedRuleValues.end()) continue;
    const MyCString key = StoredFullBackupRuleKey(copy.working.JobNumber, r->Position);
    if (key.IsEmpty()) continue;
    const JobWorkingCopy::RunCounters now = ReadRunCounters(key);
    // Date and counter are decided separately, so an edited date does not hold back a newer
    // counter.
    if (r->NextDate == read->second.nextDate) r->NextDate = now.nextDate;
    if (r->FBCounter == read->second.counter) r->FBCounter = now.counter;
    // The entry moves on even where the edited value was kept, so a repeated call compares with
    // this reading.
    read->second = now;
  }
}

int SaveWorkingCopy(JobWorkingCopy& copy, int insertAt, ShellState* shell) {
  JobConfiguration& config = JobConfig();
  if (copy.UnchangedForSave()) return copy.storedIndex;
  // This must precede the copying into the stored record and the saving of the rules, or older
  // values would overwrite those of a run.
  TakeRunValues(copy);
  SourcePathRecord& w = copy.working;
  int index = -1;
  std::optional<SourcePathRecord> former;  // the job as it was, when its destination changed
  {
    // The view lives only in this block, before the job is inserted and saved, so no pointer
    // obtained from it may be used below; the index is carried out instead.
    JobConfiguration::View view = config.Lock();
    if (!copy.isNew) {
      SourcePathRecord* stored = view.Job(copy.storedIndex);
      if (!stored) return -1;
      const bool destinationChanged = !IsSamePath(stored->DestPath, w.DestPath);
      // The old record is copied here because the assignment below overwrites it.
      if (destinationChanged) former = *stored;
      if (destinationChanged && !w.LocalDBPath.IsEmpty() &&
          !MatchesLocalDBPathPattern(MakeLocalDBPathPattern(&w), w.LocalDBPath))
        w.LocalDBPath.Empty();
      if (w.SimpleMode) config.ApplySimpleDeletionRules(w, copy.schedules);
      // The number comes from the list and not from the copy, since it selects the keys written
      // afterwards.
      w.JobNumber = stored->JobNumber;
      *stored = w;
      config.SetStoredRunValues(w.JobNumber, copy.storedRunValues);
      index = copy.storedIndex;
    } else {
      if (w.SimpleMode) config.ApplySimpleDeletionRules(w, copy.schedules);
      const int count = view.JobCount();
      // With three jobs, 1 inserts at 1, while -1, 3 and 7 all append at 3.
      index = insertAt >= 0 && insertAt < count ? insertAt : count;
    }
  }
  if (copy.isNew) {
    // The new job's key, the renumbered keys of the jobs after it and their mask bits change in
    // one store transaction: whatever ends the program, no job gets another job's keys.
    auto* job = new SourcePathRecord(w);
    job->JobNumber = -1;
    std::optional<ShellState> headless;
    // Without a shell, a temporary ShellState is created only when needed and lives until the end
    // of this block.
    ShellState* masks = shell ? shell : &headless.emplace();
    if (!InsertJobAt(*masks, job, index)) {
      // On failure the record is still owned here; the error code is kept aside because deleting
      // may change it.
      const DWORD code = GetLastError();
      delete job;
      SetLastError(code);
      return -1;
    }
  }
  BOOL ok = config.SaveJobParameters();
  // The backups at the former destination stay reachable as an old job's, after a restart too.
  if (former && shell) shell->AddFormerDestination(*former);
  // An inserted job gets its number on the way into the list, so the record is read back before
  // its rules are saved under that number.
  std::optional<SourcePathRecord> saved = config.JobCopy(index);
  if (saved) {
    // The call stands before "&& ok" so that the rules are written even when saving the parameters
    // failed.
    ok = config.SaveJobScheduleRecords(&*saved, copy.schedules) && ok;
    w.JobNumber = saved->JobNumber;
  }
  // This happens even after a failed write: the job is in the list by now, and another save must
  // change it instead of inserting it twice.
  copy.isNew = false;
  copy.storedIndex = index;
  config.CopyTargetList(copy.loadedSchedules, copy.schedules);
  // The run values just written count as read.
  if (saved) copy.storedRunValues = config.StoredRunValuesOf(saved->JobNumber);
  NoteStoredRuleValues(copy);
  return ok ? index : -1;
}

// ---- The paths page

MyCString DefaultDestinationPrefix(int parSet) {
  MyCString prefix = "C:\\Chronoarchive";
  // One character is appended, so the parameter set must be a single digit: 2 gives
  // "C:\Chronoarchive2\".
  if (parSet != 0) prefix += static_cast<char>('0' + parSet);
  return prefix + "\\";
}

MyCString StoredDestinationPrefix(int parSet) {
  return ReadProgramSettingOr(&ProgramSettings::lastZielPre, DefaultDestinationPrefix(parSet));
}

// "\\server\daily\" gives "\\server\"; "Backup\" has no root, so the default prefix is used and
// gives "C:\".
MyCString LocalRootFromLastZielPre(const MyCString& lastZielPre, int parSet) {
  MyCString base = lastZielPre;
  if (base.GetLength() < 3 || !HasDriveOrNetworkRoot(base)) base = DefaultDestinationPrefix(parSet);
  return RootOf(base);
}

MyCString DestinationNameOf(const MyCString& source) {
  MyCString last = GetWithoutTrailingBackslash(source);
  const int slash = last.ReverseFind('\\');
  const bool driveRoot = slash < 0 && last.GetLength() == 2 && last.GetAt(1) == ':';
  if (driveRoot) {
    std::string folder = DesktopPathOf(last + "\\").str();
    if (!folder.empty() && folder[0] == '/') {
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      // "/media/stick" gives "stick"; for "/" nothing follows the slash, and the drive letter is
      // used below.
      const std::string name = folder.substr(folder.rfind('/') + 1);
      if (!name.empty()) return platform::CarryName(name).c_str();
    }
  }
  // Only the end of the text is cut, so the position of the last backslash stays valid.
  RemoveTrailingChar(last, ':');
  return slash >= 0 ? last.Mid(slash + 1) : last;
}

MyCString ProposeDestination(const MyCString& source, const MyCString& destinationField, const MyCString& lastZielPre) {
  const MyCString last = DestinationNameOf(source);
  MyCString base;
  if (!destinationField.IsEmpty()) {
    const int cut = destinationField.ReverseFind('\\');
    // With the source "D:\Photos", the field "E:\Backup\Old" proposes "E:\Backup\Photos"; a field
    // without a backslash leaves just "Photos".
    base = cut < 0 ? MyCString() : destinationField.Left(cut + 1);
  } else {
    base = GetDisplayPath(lastZielPre);
  }
  return base + last;
}

bool IsDestinationInUse(const MyCString& destination, int ftpConnection, const SourcePathRecord& edited, int editedIndex) {
  MyCString text = destination;
  // A display text is first brought into the server form, because the other jobs' destinations are
  // compared in that form.
  if (ftpConnection >= 0 && ServerConnectionOfPath(text) < 0) text = ServerPathPrefix(ftpConnection) + StripServerLabel(text);
  const std::vector<SourcePathRecord> jobs = JobConfig().JobsSnapshot();
  for (int i = 0; i < static_cast<int>(jobs.size()); ++i) {
    if (i == editedIndex) continue;
    const SourcePathRecord& other = jobs[static_cast<size_t>(i)];
    // Destinations are paths of the system's own naming: compared like source paths.
    if (!IsSamePath(GetDestPath(&other, TRUE), text)) continue;
    // Equal paths do not clash when both jobs find their drive by serial number and the numbers
    // differ. If only one of them does, the path alone decides; the same holds for names below.
    if (edited.LocateBySerial && other.LocateBySerial && edited.DestDriveLocSNr != other.DestDriveLocSNr) continue;
    if (edited.LocateByName && other.LocateByName && edited.DestDriveLocName != other.DestDriveLocName) continue;
    return true;
  }
  return false;
}

bool AcceptsDestinationWithBackups(CWnd* parent, const MyCString& destination) {
  if (!DestinationHoldsBackups(destination)) return true;
  MyCString question;
  question.Format(LoadStr(kForeignBackupsQuestion), static_cast<LPCTSTR>(ScreenPathOf(GetWithoutTrailingBackslash(destination))));
  // No is the default button, and any answer but Yes refuses the folder.
  return ShowMessageBox(parent, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

MyCString StripServerLabel(const MyCString& text) {
  int i = 0;
  while (i < text.GetLength() && text.GetAt(i) == ' ') ++i;
  if (i >= text.GetLength() || text.GetAt(i) != '[') return text;
  const int end = text.Find("]:", i + 1);
  if (end < 0) return text;
  // Starts at the colon behind the bracket: "  [nas]: \daily" becomes "\daily". Text without a
  // complete label was returned above with its leading blanks.
  int p = end + 1;
  while (p < text.GetLength() && (text.GetAt(p) == ':' || text.GetAt(p) == ' ')) ++p;
  return text.Mid(p);
}

MyCString ServerDisplayForm(int connection, const MyCString& serverPath) {
  return ServerConnectionLabel(connection, TRUE) + serverPath;
}

bool IsSourceUsedElsewhere(const MyCString& source, int editedIndex) {
  const std::vector<SourcePathRecord> jobs = JobConfig().JobsSnapshot();
  for (int i = 0; i < static_cast<int>(jobs.size()); ++i)
    if (i != editedIndex && IsSamePath(jobs[static_cast<size_t>(i)].SourcePath, source)) return true;
  return false;
}

DriveIdentity IdentifyDestinationDrive(const MyCString& destination, bool portable) {
  DriveIdentity id;
  if (destination.GetLength() < 2 || destination.GetAt(1) != ':') return id;
  // The drive is that of the disk the path leads onto: a stick's folder written below Z: is the
  // stick's drive.
  const MyCString own = portable ? destination : VolumeLetterFormOf(destination);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  const char letter = static_cast<char>(toupper(static_cast<unsigned char>(own.GetAt(0))));
  if (letter < 'A' || letter > 'Z') return id;
  id.validLetter = true;
  id.letter = letter;
  // For a portable destination only the letter is reported; the drive itself is not queried, and
  // kind stays 0.
  if (portable) return id;
  const MyCString root = MyCString(letter) + ":\\";
  const UINT type = GetDriveTypeCached(root);
  id.kind = type;
  id.removable = type == DRIVE_REMOVABLE;
  id.identifiable = id.removable && letter >= 'C';
  // Only an identifiable drive is read, so for a fixed drive known stays false and the serial
  // number stays 0.
  if (id.identifiable) id.known = GetVolumeNameAndSerial(root, id.serial, id.name) != FALSE;
  return id;
}

}  // namespace pages
