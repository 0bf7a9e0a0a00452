#pragma once
// The rules of the job settings window that need no window: how the arrows and keys move between
// its pages, the working copy of the job with its full-backup rules and the change test that
// Cancel asks, saving the job back into the job list, the destination a typed source proposes,
// which jobs already use a destination, how a destination's drive is identified, and the run
// values a copy run changes while the window is open.
#include <map>
#include <optional>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "settings/job_configuration.h"
#include "settings/schedule_records.h"
#include "settings/source_path_record.h"

class CWnd;
class ShellState;

namespace pages {

// Page types of the window; 10 is the main window's job list.
enum : int {
  kJobListPageType = 10,
  kPathsPageType = 11,
  kExclusionPageType = 12,
  kOptionsPageType = 13,
  kFullBackupPageType = 14,
  kDeletionPageType = 15,
  kSimpleDeletionPageType = 16,
};

// ---- Moving between pages and jobs

enum class JobNavInput {
  kLeftButton,    // "Links"
  kRightButton,   // "Rechts"
  kLeftKey,
  kRightKey,
  kUpKey,
  kDownKey,
  kSideKey,       // the key beside the left Shift key
  kShiftSideKey,
  kTab,
  kShiftTab,
  kUpButton,      // "Auf"
  kDownButton,    // "Ab"
};

struct JobNavStep {
  enum Kind { kNone, kPage, kClose, kPreviousJob, kNextJob } kind = kNone;
  int page = 0;       // kPage: the page type
  int mainPage = -1;  // kClose: the main page to show afterwards; -1 leaves it as it is
  bool operator==(const JobNavStep&) const = default;
};

// Where `input` leads from `pageType` (11..16); `simpleMode` is the job's simple deletion mode.
JobNavStep JobNavigation(JobNavInput input, int pageType, bool simpleMode);

// ---- The working copy of a job

// The job as the window edits it: a copy of the stored job (clamped) or of the template of new
// jobs, its full-backup rules (TargetRecord*, owned: they go back to the configuration's free
// list) and a copy of those rules as loaded, for the change test.
class JobWorkingCopy {
 public:
  JobWorkingCopy();
  ~JobWorkingCopy();
  JobWorkingCopy(const JobWorkingCopy&) = delete;
  JobWorkingCopy& operator=(const JobWorkingCopy&) = delete;

  // Job `index` of the job list (clamped); FALSE when there is none.
  BOOL LoadStored(int index);
  // A new job from `templateRecord`.
  void LoadNew(const SourcePathRecord& templateRecord);

  SourcePathRecord working;
  PointerArray schedules;        // TargetRecord*
  PointerArray loadedSchedules;  // TargetRecord*
  bool isNew = true;
  int storedIndex = -1;          // the stored job's list index; -1 for a new job
  // NextDate and FBCounter of each stored full-backup rule (by its Schedule%03d number) as last
  // read from or written to the store: what a copy run may have changed since.
  struct RunCounters {
    DateValue nextDate;
    int counter = 0;
  };
  std::map<int, RunCounters> storedRuleValues;
  // The job's LocalDBPath and FullBackupNext as last read from or written to the store; none
  // for a new job.
  std::optional<StoredRunValues> storedRunValues;

  // The working job's first full-backup rule (null when there is none).
  TargetRecord* FirstFullBackupRule() const;
  // Cancel's test: an existing job differs from the stored one or its rules from the loaded
  // ones; a new job has a source path.
  bool ChangedForCancel() const;
  // Saving's test: the stored job is identical and the rules are the loaded ones.
  bool UnchangedForSave() const;
};

// Reads the job's full-backup rules into the copy's rule list. A job stored before these rules
// existed gets one made from its older values (Flags bit 0x80 and FB_NextTime, FullBackupSep,
// FB_Counter, Flags bit 0x20 for Active); the detailed-plan mark follows the active rule. The
// loaded list becomes a copy of the result.
void SetupFullBackupSchedule(JobWorkingCopy& copy);

// Takes the values a copy run changes (LocalDBPath, FullBackupNext, the full-backup rules'
// NextDate and FBCounter) from the store into the copy, so a later save does not write older
// ones back. Nothing for a new job.
void RefreshRunValues(JobWorkingCopy& copy);

// Before a stored job is saved: the values a copy run wrote since the window read them
// (LocalDBPath, FullBackupNext, the full-backup rules' NextDate and FBCounter) replace those the
// window did not change itself, so that no older value is written back. Nothing for a new job.
void TakeRunValues(JobWorkingCopy& copy);

// Saves the copy into the job list and its keys, as a closed window with saving does: an
// unchanged stored job writes nothing; a changed one first takes the run's values
// (TakeRunValues), then the working record (a changed
// destination drops a LocalDBPath that is not of the default form); a new one is inserted at
// `insertAt` (0..count; -1 appends) with the keys of the following jobs and their masks moved
// up in one store transaction (`shell` null: the stored masks only). Simple-mode jobs get the
// simple deletion rules. A changed destination joins the program's former destinations
// (OldDirs is rewritten; nothing without `shell`). The job's list index, or -1 when writing
// failed (last error set). Afterwards the copy names the stored job.
int SaveWorkingCopy(JobWorkingCopy& copy, int insertAt, ShellState* shell);

// ---- The paths page

// "C:\Chronoarchive", the parameter-set digit unless 0, "\".
MyCString DefaultDestinationPrefix(int parSet);
// Settings LastZielPre of the program's parameter set (the prefix of the last job destination, as
// SaveLastZielPre keeps it), else the default prefix of `parSet`.
MyCString StoredDestinationPrefix(int parSet);
// The local root kept while a destination is on a server: from Settings LastZielPre (the
// default prefix when it is shorter than 3 characters or has no drive or network root), up to
// and including the first backslash after its second character.
MyCString LocalRootFromLastZielPre(const MyCString& lastZielPre, int parSet);
// The folder name a source's backups are proposed under: the source's last name. A drive root
// has none in its stored form ("C:\" is the home folder): it is named by the last name of the
// Linux folder it leads to, and by its letter only where that is "/" or cannot be reached.
MyCString DestinationNameOf(const MyCString& source);
// The destination a typed source proposes: the source's last component behind the folder of
// the destination field, or behind `lastZielPre` (display form) when the field is empty.
MyCString ProposeDestination(const MyCString& source, const MyCString& destinationField, const MyCString& lastZielPre);

// Another job (not `editedIndex`; -1 for a new job) already writes to `destination` (drive form,
// or the server form "FTPnn:" when `ftpConnection` >= 0 and the text is the display form). A job
// on a drive found by serial number or name counts only when its volume is the same.
bool IsDestinationInUse(const MyCString& destination, int ftpConnection, const SourcePathRecord& edited,
                        int editedIndex);

// Before a job writes into `destination` for the first time (a new job's, or a changed one):
// when the folder already holds backups of another job, whichever parameter set made it
// (catalog's DestinationHoldsBackups), the user is told so and asked whether the job may take
// them over. TRUE when there is nothing to ask or the answer is Yes.
bool AcceptsDestinationWithBackups(CWnd* parent, const MyCString& destination);

// A destination field's text without its server label ("[name]:" and the colons and blanks
// after it); any other text unchanged.
MyCString StripServerLabel(const MyCString& text);
// The display form of a server path: the connection's label with ":" and the path.
MyCString ServerDisplayForm(int connection, const MyCString& serverPath);

// Another job (not `editedIndex`) has `source` as its source path (exact, a trailing backslash
// not counted: file names are case-sensitive here).
bool IsSourceUsedElsewhere(const MyCString& source, int editedIndex);

// What the destination's drive tells about itself.
struct DriveIdentity {
  bool validLetter = false;   // the path begins with a letter and ":"
  char letter = ' ';
  // A removable drive from C: on. A folder on a local disk (the system disk among them) or a
  // share is found by its path alone: on Linux a USB disk is removable, so a fixed drive is
  // never one the user plugs in.
  bool identifiable = false;
  bool removable = false;
  UINT kind = 0;              // DRIVE_* of the mount that holds the letter's folder
  // The letter is that of the volume the path leads onto, mounted or away, in whichever form
  // the path is written ("Z:\media\stick\Backup" is the stick's D:).
  bool known = false;         // serial number and name were read
  DWORD serial = 0;
  MyCString name;
};
DriveIdentity IdentifyDestinationDrive(const MyCString& destination, bool portable);

}  // namespace pages
