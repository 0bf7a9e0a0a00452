#pragma once
// The stored settings of one backup job, as its job key Path%03d holds them: paths and name,
// option flags, deletion and keeping rules, drive location and the rule lists. A plain value:
// copies are whole and independent, equality compares what the user set. What a program
// learns or decides about a job while it runs (selection, drive found last, run dates) is not
// kept here; SourcePathRecord adds it for the job list.
//
// The numbered deletion and keeping values are named once, in JobSettingValues(): the job
// configuration reads and writes the job key through that table and CheckValues holds each
// value to its range from it.
#include <span>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"
#include "settings/stored_values.h"

class JobSettings {
 public:
  JobSettings();
  JobSettings(const JobSettings& other);
  // The rule lists are emptied and refilled in order.
  JobSettings& operator=(const JobSettings& other);
  ~JobSettings() = default;

  // Takes over the options a job may copy from another (not paths, Active, Verify, drive
  // location, FullBackupNext, ArchVolume, Exclude and Force lists), then CheckValues.
  void CopyOptions(const JobSettings& other);
  // Puts each deletion and keeping value outside its range back to its default.
  void CheckValues();
  // What a restore does with the write protection of its copies while the job never stored the
  // choice (RecoveryUnprotectSet clear): clears the protection of copies the job made read-only,
  // which ZIP archives never hold.
  int DefaultRecoveryUnprotect() const;
  // TRUE when the stored settings agree; the drive letter of DestPath is not compared when the
  // destination is located by serial number or name.
  BOOL IsEqual(const JobSettings& other) const;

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
  int RestartWhenDriveReady = 0;
  int UseArchiveFlag = 0;
  int CompareContent = 0;
  int SelectedInDialog = 1;
  int RecoveryUnprotectSet = 0;
  int RecoveryUnprotect = 1;
  int Verify = 0;
  int SimpleMode = 1;
  int DetailedFullBackupPlan = 0;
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
};

// The numbered deletion and keeping values of the job key, with the older name each was read
// under when missing.
using JobSettingValue = StoredValue<JobSettings>;
std::span<const JobSettingValue> JobSettingValues();
// The stored name of a field of the table.
const char* JobSettingName(int JobSettings::*field);

// One rule list of the job key: the value name of entry n and the most entries read.
struct JobRuleListName {
  MyCString (*name)(int);
  int limit;
  CStringList JobSettings::*list;
};
std::span<const JobRuleListName> JobRuleListNames();

// The job's Flags value: option bits, some inverted so that 0 gives the defaults.
void DecodeJobFlags(JobSettings& settings, DWORD flags);
DWORD EncodeJobFlags(const JobSettings& settings);

// The job's DeleteFlags value (bit 9 is read but never written).
void DecodeDeleteFlags(JobSettings& settings, DWORD flags);
DWORD EncodeDeleteFlags(const JobSettings& settings);
