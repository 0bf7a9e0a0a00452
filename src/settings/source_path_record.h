#pragma once
// The in-memory form of one backup job (the job key Path%03d): paths, option flags, deletion and
// keeping rules, rule lists, and the working fields other code keeps with the job.
#include "base/mycstring.h"
#include "base/date_time.h"
#include "base/arrays.h"
#include "platform/afx/cstringlist.h"
#include "platform/afx/object.h"

class SourcePathRecord : public CObject {
 public:
  SourcePathRecord();
  SourcePathRecord(const SourcePathRecord& other);
  ~SourcePathRecord() override = default;

  // Copies every field but the two working lists and ArchiveWork; the rule lists are emptied
  // and refilled in order.
  SourcePathRecord& operator=(const SourcePathRecord& other);

  // Takes over the options a job may copy from another (not paths, Active, Verify, drive
  // location, FullBackupNext, ArchVolume, Exclude and Force lists), then CheckValues.
  void CopyOptions(const SourcePathRecord& other);
  // Puts each deletion and keeping value outside its range back to its default.
  void CheckValues();
  // TRUE when the stored settings agree; the drive letter of DestPath is not compared when the
  // destination is located by serial number or name.
  BOOL IsEqual(const SourcePathRecord& other) const;
  // IsEqual, the same first character of a non-empty DestPath, and the same selection state.
  BOOL IsIdentical(const SourcePathRecord& other) const;

  int JobNumber = -1;      // number of the job key; -1 before it is stored
  int SecondNumber = -1;
  MyCString SourcePath;
  MyCString DestPath;
  MyCString ThirdPath;
  MyCString LocalDBPath;
  MyCString Bezeichnung;   // display name
  DateValue StartDate;
  int HideDialogs = 0;
  int RunDuration = 0;
  int FullBackupEvenUnchanged = 0;
  int FullBackupNext = 0;
  int Selected = 0;        // working state
  int Selectable = 1;      // working state
  int Active = 1;
  int WithSubdirectories = 1;
  int ZipPacking = 1;
  int ZipPassword = 0;
  int ReadOnlyCopies = 1;
  int ResetArchiveFlag = 1;
  int InitialBackup = 1;
  int SourceMissingIsError = 1;
  int LocateBySerial = 0;
  int LocateByName = 0;
  int DestDriveLocSNr = 0;
  MyCString DestDriveLocName;
  int DriveLetterHint = ' ';  // ' ' search again, '-' none found, else the letter found last
  int RestartWhenDriveReady = 0;
  int UseArchiveFlag = 0;
  int CompareContent = 0;
  int SelectedInDialog = 1;
  int SelectedInDialogSaved = 1;  // restored when the selection dialog is cancelled
  int RecoveryUnprotectSet = 0;
  int RecoveryUnprotect = 1;
  int Verify = 0;
  int SimpleMode = 1;
  int DetailedFullBackupPlan = 0;
  int ListedInDialog = 0;  // working state
  int DeleteEnabled = 0;
  int DeleteOverCount = 1;
  int DeleteOverAge = 0;
  int DeleteOverSpace = 0;
  int DeleteUnderFreeSpace = 0;
  int DeleteFlag9 = 0;     // read and compared only
  int KeepMinCount = 0;
  int KeepMinAge = 0;
  int KeepMinFullBackups = 0;
  int KeepUnarchived = 0;
  int KeepRecoveryPeriod = 1;
  int KeepFileVersions = 0;
  int Del_AfterBackups = 20;
  int Del_AfterDays = 90;
  int Del_AfterMemory = 500;
  int Del_RestMemory = 1000;
  int Keep_Days = 7;
  int Keep_Backups = 10;
  int Keep_FullBackups = 1;
  int Keep_Zeithorizont = 30;  // recovery period in days
  int Keep_Einzelfiles = 2;
  int Keep_FilesMaxDays = 180;
  CStringList ExcludeList;
  CStringList ForceList;
  CStringList ATypeList;
  CStringList CTypeList;
  int ArchVolume = 0;
  int MultV_KeepDayCount = 7;
  TimeArray VersionDates;  // working list
  IntList Numbers;         // working list
  int ArchiveWork = 0;
  int FtpDataBaseLoadFailed = 0;
  // The copy program's run fields, read by its load of the jobs (never written here).
  TimeValue LastCopyDate;
  TimeValue LastCopyDoneDate;
  // LocalDBPath and FullBackupNext as last read from or written to the job's key. The copy
  // program changes both there while this program holds the job; a save writes the job's own
  // value only where it differs from these (JobConfiguration::TakeStoredRunValues).
  bool runValuesStored = false;
  MyCString storedLocalDBPath;
  int storedFullBackupNext = 0;
};

// The job's Flags value: option bits, some inverted so that 0 gives the defaults.
void DecodeJobFlags(SourcePathRecord& record, DWORD flags);
DWORD EncodeJobFlags(const SourcePathRecord& record);

// The job's DeleteFlags value (bit 9 is read but never written).
void DecodeDeleteFlags(SourcePathRecord& record, DWORD flags);
DWORD EncodeDeleteFlags(const SourcePathRecord& record);
