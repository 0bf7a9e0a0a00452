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
  // General
  int genFlags = 0;                  // GenFlags: option bits of the whole program
  int hideDialogs = 0;               // HideDialogs: messages 0..31 switched off
  int hideDialogs2 = 0;              // HideDialogs2: messages 32..63 switched off
  int noBubbleHelp = -1;             // NoBubbleHelp: -1 not yet set
  int usbDrives = 0;                 // USBDrives
  int epg = 2;                       // EPG: the backup password mode
  MyCString vp;                      // VP: the backup password, coded
  MyCString lastZielPre;             // LastZielPre: the destination proposed for a new job
  MyCString registryAutoSavePath;    // RegistryAutoSavePath
  MyCString viewerPath;              // ViewerPath: the log viewer program
  MyCString defaultDrive;            // DefaultDrive: the drive the path dialogs start on
  MyCString newRestorePath;          // NewRestorePath: the other folder of the restore
  // The copy run
  int dateRule = -1;                 // DateRule: 0 the copy date, 2 dating back; -1 not yet set
  int vortagsdatum = 1;              // Vortagsdatum: the date rule as earlier versions kept it
  MyCString dayChangeTime = "03:00:00";  // DayChangeTime
  int runRetryCount = 3;             // RunRetryCount: retry passes after the first
  int runRetryDelay = 60;            // RunRetryDelay: seconds; 0 no pause
  int runStartDelay = 5;             // RunStartDelay: seconds
  int performanceRatio = 100;        // PerformanceRatio: percent
  int zipUpdateLevel = 50;           // ZIP_Update_Level: percent
  int priorityLow = 0;               // PriorityLow
  int dialogAutoCloseTime = 79200;   // DialogAutoCloseTime: seconds copy messages stay open
  int keepZipMultiplePerDay = 0;     // KeepZIPMultiplePerDay
  int questionTimeout = 3600;        // QuestionTimeout: seconds the copy run waits for an answer
  int scriptTimeout = -1;            // ScriptTimeout: -1 not yet set
  int scriptDelay = 0;               // ScriptDelay
  int notErrorIfNotNull = 0;         // NotErrorIfNotNull
  int scriptNotBeforeRetry = 0;      // ScriptNotBeforeRetry: no scripts around a retry pass
  MyCString scriptPreCommands;       // ScriptPreCommands: lines
  MyCString scriptPostCommands;      // ScriptPostCommands: lines
  int pathRepeatResetTime = 3590;    // PathRepeatResetTime: seconds
  // Shutdown and the scheduler
  int shutdownPar = 0;               // ShutdownPar
  int shutdownWaitTime = -1;         // ShutdownWaitTime
  int noRepeatShutdownCopy = -1;     // NoRepeatShutdownCopy: -1 not yet set
  int upDownPossible = 0;            // UpDownPossible
  int noAutomaticRun = 0;            // NoAutomaticRun: the older single-rule layout
  int runAtTime = 0;                 // RunAtTime
  int onlyOncePerDay = 1;            // OnlyOncePerDay
  MyCString runTime;                 // RunTime
  int displayIntervall = -1;         // DisplayIntervall
  int clientFlags = 0;               // ClientFlags
  MyCString clientServiceSecret;     // ClientServiceSecret
  int serverPortNumber = 5001;       // ServerPortNumber
  MyCString serverBindAddress = "127.0.0.1";  // ServerBindAddress
  // Logs
  MyCString dataPath;                // DataPath: the program's data folder
  MyCString genLogPath;              // GenLogPath: the log folder
  MyCString copyLogFilePath;         // CopyLogFilePath
  MyCString recoveryLogFilePath;     // RecoveryLogFilePath
  MyCString archLogFilePath;         // ArchLogFilePath
  int errorLogSize = 10000;          // ErrorLogSize: the copy log, kB
  int limitSize = 10000;             // LimitSize: the recovery log, kB
  int archLogSize = 100;             // ArchLogSize: the archiving result file, kB
  int runLogFlags = 0;               // RunLogFlags
  int recoveryLogFlags = 0;          // RecoveryLogFlags
  int loggingDisabled = 0;           // LoggingDisabled: bit 0 no copy log, bit 1 no recovery log
  int doRunLogging = -1;             // DoRunLogging: the scheduler's log; -1 not yet set
  int doRunDebugLogging = 0;         // DoRunDebugLogging
  int ftpTrace = 0;                  // FTP_Trace
  int clientTrace = -1;              // ClientTrace: -1 not yet set
  int deleteTrace = 0;               // DeleteTrace
  int maintenanceTrace = 0;          // MaintenanceTrace
  int commandToRegistry = 0;         // MCurrentCommandToRegistry
  // Archiving
  MyCString archPath;                // ArchPath: the archive destination as chosen
  MyCString backupPath = "C:\\CX_Arch";  // BackupPath
  MyCString externMediaPath;         // ExternMediaPath: disc drive and folder on it
  MyCString burnerDrive;             // BurnerDrive
  MyCString burnerPseudoDrives;      // BurnerPseudoDrives: addresses separated by ';'
  MyCString lastArchDay;             // LastArchDay: "YYYY-MM-DD"
  MyCString archDriveLocName;        // ArchDriveLocName: the destination drive's label
  int archDriveLocSNr = 0;           // ArchDriveLocSNr: the destination drive's serial
  int archiveMediaSize = 700;        // ArchiveMediaSize, MB
  int displayArchSize = 0;           // DisplayArchSize, MB; 0 none set
  MyCString archiveMediaName = "Chronoarchive";  // ArchiveMediaName
  int archiveMediaPars = 0;          // ArchiveMediaPars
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
// Writes the value of one field as the table says (change notice, removal when empty).
BOOL SaveProgramSetting(const ProgramSettings& settings, int ProgramSettings::*field,
                        int parSet = StoredValueKey::kRunningSet);
BOOL SaveProgramSetting(const ProgramSettings& settings, MyCString ProgramSettings::*field,
                        int parSet = StoredValueKey::kRunningSet);
// Puts each number outside its range back to its default.
void CheckProgramSettings(ProgramSettings& settings);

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
