#pragma once
// The program-wide values under Settings of a parameter set, as stored. Each value is named
// once, in ProgramSettingValues() (name, field, range, default): the programs read and write a
// value by its field, the program settings pages keep a ProgramSettings and save the value they
// edit, and the archiving pages' and the restore's tables take their rows from this one.
// A reader that gives a missing value a meaning of its own (a migration, a default computed
// when read) asks with ReadProgramSettingOr.
#include <span>

#include "base/mycstring.h"
#include "settings/stored_values.h"

struct ProgramSettings {
  ProgramSettings();  // every value at its default in the table

  // General
  int genFlags{};                    // GenFlags: option bits of the whole program
  int hideDialogs{};                 // HideDialogs: messages 0..31 switched off
  int hideDialogs2{};                // HideDialogs2: messages 32..63 switched off
  int noBubbleHelp{};                // NoBubbleHelp: -1 not yet set
  int usbDrives{};                   // USBDrives
  int epg{};                         // EPG: the backup password mode
  MyCString vp;                      // VP: the backup password, coded
  MyCString lastZielPre;             // LastZielPre: the destination proposed for a new job
  MyCString registryAutoSavePath;    // RegistryAutoSavePath
  MyCString viewerPath;              // ViewerPath: the log viewer program
  MyCString defaultDrive;            // DefaultDrive: the drive the path dialogs start on
  MyCString newRestorePath;          // NewRestorePath: the other folder of the restore
  // The copy run
  int dateRule{};                    // DateRule: 0 the copy date, 2 dating back; -1 not yet set
  int vortagsdatum{};                // Vortagsdatum: the date rule as earlier versions kept it
  MyCString dayChangeTime;           // DayChangeTime
  int runRetryCount{};               // RunRetryCount: retry passes after the first
  int runRetryDelay{};               // RunRetryDelay: seconds; 0 no pause
  int runStartDelay{};               // RunStartDelay: seconds
  int performanceRatio{};            // PerformanceRatio: percent
  int zipUpdateLevel{};              // ZIP_Update_Level: percent
  int priorityLow{};                 // PriorityLow
  int dialogAutoCloseTime{};         // DialogAutoCloseTime: seconds copy messages stay open
  int keepZipMultiplePerDay{};       // KeepZIPMultiplePerDay
  int questionTimeout{};             // QuestionTimeout: seconds the copy run waits for an answer
  int scriptTimeout{};               // ScriptTimeout: -1 not yet set
  int scriptDelay{};                 // ScriptDelay
  int notErrorIfNotNull{};           // NotErrorIfNotNull
  int scriptNotBeforeRetry{};        // ScriptNotBeforeRetry: no scripts around a retry pass
  MyCString scriptPreCommands;       // ScriptPreCommands: lines
  MyCString scriptPostCommands;      // ScriptPostCommands: lines
  int pathRepeatResetTime{};         // PathRepeatResetTime: seconds
  // Shutdown and the scheduler
  int shutdownPar{};                 // ShutdownPar
  int shutdownWaitTime{};            // ShutdownWaitTime
  int noRepeatShutdownCopy{};        // NoRepeatShutdownCopy: -1 not yet set
  int upDownPossible{};              // UpDownPossible
  int noAutomaticRun{};              // NoAutomaticRun: the older single-rule layout
  int runAtTime{};                   // RunAtTime
  int onlyOncePerDay{};              // OnlyOncePerDay
  MyCString runTime;                 // RunTime
  int displayIntervall{};            // DisplayIntervall
  int clientFlags{};                 // ClientFlags
  MyCString clientServiceSecret;     // ClientServiceSecret
  int serverPortNumber{};            // ServerPortNumber
  MyCString serverBindAddress;       // ServerBindAddress
  // Logs
  MyCString dataPath;                // DataPath: the program's data folder
  MyCString genLogPath;              // GenLogPath: the log folder
  MyCString copyLogFilePath;         // CopyLogFilePath
  MyCString recoveryLogFilePath;     // RecoveryLogFilePath
  MyCString archLogFilePath;         // ArchLogFilePath
  int errorLogSize{};                // ErrorLogSize: the copy log, kB
  int limitSize{};                   // LimitSize: the recovery log, kB
  int archLogSize{};                 // ArchLogSize: the archiving result file, kB
  int runLogFlags{};                 // RunLogFlags
  int recoveryLogFlags{};            // RecoveryLogFlags
  int loggingDisabled{};             // LoggingDisabled: bit 0 no copy log, bit 1 no recovery log
  int doRunLogging{};                // DoRunLogging: the scheduler's log; -1 not yet set
  int doRunDebugLogging{};           // DoRunDebugLogging
  int ftpTrace{};                    // FTP_Trace
  int clientTrace{};                 // ClientTrace: -1 not yet set
  int deleteTrace{};                 // DeleteTrace
  int maintenanceTrace{};            // MaintenanceTrace
  int commandToRegistry{};           // MCurrentCommandToRegistry
  // Archiving
  MyCString archPath;                // ArchPath: the archive destination as chosen
  MyCString backupPath;              // BackupPath
  MyCString externMediaPath;         // ExternMediaPath: disc drive and folder on it
  MyCString burnerDrive;             // BurnerDrive
  MyCString burnerPseudoDrives;      // BurnerPseudoDrives: addresses separated by ';'
  MyCString lastArchDay;             // LastArchDay: "YYYY-MM-DD"
  MyCString archDriveLocName;        // ArchDriveLocName: the destination drive's label
  int archDriveLocSNr{};             // ArchDriveLocSNr: the destination drive's serial
  int archiveMediaSize{};            // ArchiveMediaSize, MB
  int displayArchSize{};             // DisplayArchSize, MB; 0 none set
  MyCString archiveMediaName;        // ArchiveMediaName
  int archiveMediaPars{};            // ArchiveMediaPars
};

using ProgramSettingValue = StoredValue<ProgramSettings>;
std::span<const ProgramSettingValue> ProgramSettingValues();
// The row of a field, which must be in the table.
const ProgramSettingValue& ProgramSettingRow(int ProgramSettings::*field);
const ProgramSettingValue& ProgramSettingRow(MyCString ProgramSettings::*field);
template <class T>
const char* ProgramSettingName(T ProgramSettings::*field) {
  return ProgramSettingRow(field).name;
}

// parSet: StoredValueKey::kRunningSet for the running program's own set.
ProgramSettings LoadProgramSettings(int parSet = StoredValueKey::kRunningSet);
// One value alone, with the table's default.
int ReadProgramSetting(int ProgramSettings::*field, int parSet = StoredValueKey::kRunningSet);
MyCString ReadProgramSetting(MyCString ProgramSettings::*field, int parSet = StoredValueKey::kRunningSet);
// The table's default of a value.
int ProgramSettingDefault(int ProgramSettings::*field);
// One value with a default of the reader's own (only where it is computed when read).
int ReadProgramSettingOr(int ProgramSettings::*field, int fallback, int parSet = StoredValueKey::kRunningSet);
MyCString ReadProgramSettingOr(MyCString ProgramSettings::*field, const MyCString& fallback,
                               int parSet = StoredValueKey::kRunningSet);
// One value held to its range: outside it (or missing) the table's default.
int ReadProgramSettingInRange(int ProgramSettings::*field, int parSet = StoredValueKey::kRunningSet);
// One value written as given.
BOOL WriteProgramSetting(int ProgramSettings::*field, int value, BOOL changeNotice,
                         int parSet = StoredValueKey::kRunningSet);
BOOL WriteProgramSetting(MyCString ProgramSettings::*field, const MyCString& text, BOOL changeNotice,
                         int parSet = StoredValueKey::kRunningSet);
template <class T>
BOOL DeleteProgramSetting(T ProgramSettings::*field, BOOL changeNotice, int parSet = StoredValueKey::kRunningSet) {
  return DeleteStoredValue({.parSet = parSet}, ProgramSettingName(field), changeNotice);
}
template <class T>
BOOL ExistsProgramSetting(T ProgramSettings::*field, int parSet = StoredValueKey::kRunningSet) {
  return ExistsStoredValue({.parSet = parSet}, ProgramSettingName(field));
}

// The values as a window edits them: read again before each look (a run or another window may
// have changed them), and a change saved as that one value, with the change notice the window
// gives.
class EditedProgramSettings {
 public:
  const ProgramSettings& Reload(int parSet = StoredValueKey::kRunningSet) {
    parSet_ = parSet;
    values_ = LoadProgramSettings(parSet);
    return values_;
  }
  template <class T, class V>
  BOOL Save(T ProgramSettings::*field, V value, BOOL changeNotice) {
    values_.*field = value;
    return WriteProgramSetting(field, values_.*field, changeNotice, parSet_);
  }

 private:
  ProgramSettings values_;
  int parSet_ = StoredValueKey::kRunningSet;
};

// The backup passwords kept besides VP (EP00, EP01, ..., coded): a list that ends at the first
// number missing.
MyCString ReadKeptPassword(int index);
BOOL WriteKeptPassword(int index, const MyCString& coded, BOOL changeNotice);
BOOL DeleteKeptPassword(int index, BOOL changeNotice);

// The date rule a run files its backups by: a rule not yet set is taken from Vortagsdatum
// (dating back unless it was 0), as the job list's loader stores it.
int EffectiveDateRule(const ProgramSettings& settings);
// The same, read from the store (nothing is written).
int ReadDateRule(int parSet = StoredValueKey::kRunningSet);
