/*
 * Gives the programs typed access to their stored settings, with one table naming each value, its
 * field, default and range. Callers pass a pointer to a member; Row finds the table row for it,
 * and the row's name and default go to the stored-value functions together with the parameter set.
 * LoadProgramSettings fills a whole structure, while the other readers and the writers touch
 * single values and keep nothing in memory. Kept passwords are numbered rather than tabled and
 * bypass Row.
 */
#include "settings/program_settings.h"

#include <cstdlib>

#include "settings/registry_keys.h"
#include "settings/value_ranges.h"

namespace {

using P = ProgramSettings;

// The numbers' ranges are what the programs reading them give a meaning (see value_ranges.h).
const ProgramSettingValue kProgramValues[] = {
    {.name = "GenFlags", .number = &P::genFlags},
    {.name = "HideDialogs", .number = &P::hideDialogs},
    {.name = "HideDialogs2", .number = &P::hideDialogs2},
    {.name = "NoBubbleHelp", .number = &P::noBubbleHelp, .fallback = -1},
    {.name = "USBDrives", .number = &P::usbDrives},
    {.name = "EPG", .number = &P::epg, .fallback = 2},
    {.name = "VP", .text = &P::vp},
    {.name = "LastZielPre", .text = &P::lastZielPre},
    {.name = "RegistryAutoSavePath", .text = &P::registryAutoSavePath},
    {.name = "ViewerPath", .text = &P::viewerPath},
    {.name = "DefaultDrive", .text = &P::defaultDrive},
    {.name = "NewRestorePath", .text = &P::newRestorePath, .changeNotice = false},
    {.name = "DateRule", .number = &P::dateRule, .fallback = -1},
    {.name = "Vortagsdatum", .number = &P::vortagsdatum, .fallback = 1},
    {.name = "DayChangeTime", .text = &P::dayChangeTime, .textFallback = "03:00:00"},
    {.name = "RunRetryCount", .number = &P::runRetryCount, .low = 0, .fallback = 3},
    {.name = "RunRetryDelay", .number = &P::runRetryDelay, .low = 0, .fallback = 60},
    {.name = "RunStartDelay", .number = &P::runStartDelay, .fallback = 5},
    {.name = "PerformanceRatio", .number = &P::performanceRatio, .fallback = 100},
    {.name = "ZIP_Update_Level", .number = &P::zipUpdateLevel, .fallback = 50},
    {.name = "PriorityLow", .number = &P::priorityLow},
    {.name = "DialogAutoCloseTime", .number = &P::dialogAutoCloseTime, .fallback = 79200},
    {.name = "KeepZIPMultiplePerDay", .number = &P::keepZipMultiplePerDay},
    {.name = "QuestionTimeout", .number = &P::questionTimeout, .fallback = 3600},
    {.name = "ScriptTimeout", .number = &P::scriptTimeout, .fallback = -1},
    {.name = "ScriptDelay", .number = &P::scriptDelay},
    {.name = "NotErrorIfNotNull", .number = &P::notErrorIfNotNull},
    {.name = "ScriptNotBeforeRetry", .number = &P::scriptNotBeforeRetry},
    {.name = "ScriptPreCommands", .text = &P::scriptPreCommands},
    {.name = "ScriptPostCommands", .text = &P::scriptPostCommands},
    {.name = "PathRepeatResetTime", .number = &P::pathRepeatResetTime, .fallback = 3590},
    {.name = "ShutdownPar", .number = &P::shutdownPar},
    {.name = "ShutdownWaitTime", .number = &P::shutdownWaitTime, .fallback = -1},
    {.name = "NoRepeatShutdownCopy", .number = &P::noRepeatShutdownCopy, .fallback = -1},
    {.name = "UpDownPossible", .number = &P::upDownPossible},
    {.name = "NoAutomaticRun", .number = &P::noAutomaticRun},
    {.name = "RunAtTime", .number = &P::runAtTime},
    {.name = "OnlyOncePerDay", .number = &P::onlyOncePerDay, .fallback = 1},
    {.name = "RunTime", .text = &P::runTime},
    {.name = "DisplayIntervall", .number = &P::displayIntervall, .fallback = -1},
    {.name = "ClientFlags", .number = &P::clientFlags},
    {.name = "ClientServiceSecret", .text = &P::clientServiceSecret},
    {.name = "ServerPortNumber", .number = &P::serverPortNumber, .fallback = 5001},
    {.name = "ServerBindAddress", .text = &P::serverBindAddress, .textFallback = "127.0.0.1"},
    {.name = "DataPath", .text = &P::dataPath},
    {.name = "GenLogPath", .text = &P::genLogPath},
    {.name = "CopyLogFilePath", .text = &P::copyLogFilePath},
    {.name = "RecoveryLogFilePath", .text = &P::recoveryLogFilePath},
    {.name = "ArchLogFilePath", .text = &P::archLogFilePath},
    {.name = "ErrorLogSize", .number = &P::errorLogSize, .low = 1, .high = kMaxLogSizeKB, .fallback = 10000},
    {.name = "LimitSize", .number = &P::limitSize, .low = 1, .high = kMaxLogSizeKB, .fallback = 10000},
    {.name = "ArchLogSize", .number = &P::archLogSize, .low = 1, .high = kMaxLogSizeKB, .fallback = 100},
    {.name = "RunLogFlags", .number = &P::runLogFlags},
    {.name = "RecoveryLogFlags", .number = &P::recoveryLogFlags},
    {.name = "LoggingDisabled", .number = &P::loggingDisabled},
    {.name = "DoRunLogging", .number = &P::doRunLogging, .fallback = -1},
    {.name = "DoRunDebugLogging", .number = &P::doRunDebugLogging},
    {.name = "FTP_Trace", .number = &P::ftpTrace},
    {.name = "ClientTrace", .number = &P::clientTrace, .fallback = -1},
    {.name = "DeleteTrace", .number = &P::deleteTrace},
    {.name = "MaintenanceTrace", .number = &P::maintenanceTrace},
    {.name = "MCurrentCommandToRegistry", .number = &P::commandToRegistry},
    {.name = "ArchPath", .text = &P::archPath},
    {.name = "BackupPath", .text = &P::backupPath, .textFallback = "C:\\CX_Arch"},
    {.name = "ExternMediaPath", .text = &P::externMediaPath},
    {.name = "BurnerDrive", .text = &P::burnerDrive},
    {.name = "BurnerPseudoDrives", .text = &P::burnerPseudoDrives},
    {.name = "LastArchDay", .text = &P::lastArchDay},
    // The drive identity is forgotten by removing its values.
    {.name = "ArchDriveLocName", .text = &P::archDriveLocName, .absentWhenEmpty = true},
    {.name = "ArchDriveLocSNr", .number = &P::archDriveLocSNr, .absentWhenEmpty = true},
    {.name = "ArchiveMediaSize", .number = &P::archiveMediaSize, .low = 1, .fallback = 700},
    {.name = "DisplayArchSize", .number = &P::displayArchSize, .low = 0},
    {.name = "ArchiveMediaName", .text = &P::archiveMediaName, .textFallback = "Chronoarchive"},
    {.name = "ArchiveMediaPars", .number = &P::archiveMediaPars},
};

// Sets only the parameter set; the other parts of the key keep the defaults of StoredValueKey.
StoredValueKey Key(int parSet) { return {.parSet = parSet}; }

// One lookup for number and text fields. The reference points into the static table and stays
// valid while the program runs. A field added to ProgramSettings needs a row as well, or its first
// access by field ends the program.
template <class T>
const ProgramSettingValue& Row(T ProgramSettings::*field) {
  const ProgramSettingValue* v = FindStoredValue<ProgramSettings>(kProgramValues, field);
  if (!v) std::abort();  // a reader names a value the table lacks: a fault of the program itself
  return *v;
}

}  // namespace

// The table overrides the zero and empty initial values of the class: runRetryCount becomes 3 and
// dayChangeTime "03:00:00". A field without a row would stay 0 or empty.
ProgramSettings::ProgramSettings() {
  for (const ProgramSettingValue& v : kProgramValues) {
    // A row names either a number or a text and leaves the other pointer null, so each must be
    // tested before it is used.
    if (v.number) this->*v.number = v.fallback;
    if (v.text) this->*v.text = v.textFallback;
  }
}

std::span<const ProgramSettingValue> ProgramSettingValues() { return kProgramValues; }

// These two overloads are the way in for the templates of the header, which cannot reach Row in
// its unnamed namespace.
const ProgramSettingValue& ProgramSettingRow(int ProgramSettings::*field) { return Row(field); }
const ProgramSettingValue& ProgramSettingRow(MyCString ProgramSettings::*field) { return Row(field); }

ProgramSettings LoadProgramSettings(int parSet) { return LoadStoredValues<ProgramSettings>(Key(parSet), kProgramValues); }

// Passes on only name and default, so the row's range is not applied: a stored RunRetryCount of -5
// is returned as -5. Use ReadProgramSettingInRange where the range matters.
int ReadProgramSetting(int ProgramSettings::*field, int parSet) {
  const ProgramSettingValue& v = Row(field);
  return ReadStoredInt(Key(parSet), v.name, v.fallback);
}

MyCString ReadProgramSetting(MyCString ProgramSettings::*field, int parSet) {
  const ProgramSettingValue& v = Row(field);
  return ReadStoredText(Key(parSet), v.name, v.textFallback);
}

// Does not touch the store: runRetryDelay gives 60 whatever is stored.
int ProgramSettingDefault(int ProgramSettings::*field) { return Row(field).fallback; }

// Takes only the name from the table; the row's default is ignored in favour of the caller's. A
// fallback that is never stored lets the caller recognize a missing value.
int ReadProgramSettingOr(int ProgramSettings::*field, int fallback, int parSet) {
  return ReadStoredInt(Key(parSet), Row(field).name, fallback);
}

MyCString ReadProgramSettingOr(MyCString ProgramSettings::*field, const MyCString& fallback, int parSet) {
  return ReadStoredText(Key(parSet), Row(field).name, fallback);
}

// Both limits belong to the range: for ArchiveMediaSize a stored 1 stays 1, while 0 gives 700. A
// value outside is replaced, not moved to the nearest limit, and the store is left as it is.
int ReadProgramSettingInRange(int ProgramSettings::*field, int parSet) {
  const ProgramSettingValue& v = Row(field);
  const int value = ReadStoredInt(Key(parSet), v.name, v.fallback);
  return value >= v.low && value <= v.high ? value : v.fallback;
}

// The value is not checked against the row's range, so a caller must check it first if it matters.
// Whether a change notice is given depends on the argument alone; the row's changeNotice is not
// consulted here.
BOOL WriteProgramSetting(int ProgramSettings::*field, int value, BOOL changeNotice, int parSet) {
  return WriteStoredInt(Key(parSet), Row(field).name, value, changeNotice != FALSE);
}

BOOL WriteProgramSetting(MyCString ProgramSettings::*field, const MyCString& text, BOOL changeNotice, int parSet) {
  return WriteStoredText(Key(parSet), Row(field).name, text, changeNotice != FALSE);
}

// A stored 0 is a real choice, so only a negative dateRule falls back to vortagsdatum. With
// dateRule -1, a vortagsdatum of 1 gives 2 and 0 gives 0; with dateRule 0 the result is 0 whatever
// vortagsdatum holds.
int EffectiveDateRule(const ProgramSettings& settings) {
  if (settings.dateRule >= 0) return settings.dateRule;
  return settings.vortagsdatum != 0 ? 2 : 0;
}

// Reads one value, or two when needed, instead of the whole set. With neither stored, dateRule is
// -1 and vortagsdatum 1, so the result is 2.
int ReadDateRule(int parSet) {
  ProgramSettings s;
  s.dateRule = ReadProgramSetting(&ProgramSettings::dateRule, parSet);
  // Skipped when the rule is set, since EffectiveDateRule then never looks at vortagsdatum.
  if (s.dateRule < 0) s.vortagsdatum = ReadProgramSetting(&ProgramSettings::vortagsdatum, parSet);
  return EffectiveDateRule(s);
}

// The default key is used, so there is no choice of parameter set as with the other settings. A
// missing entry and a stored empty text both come back empty. The text is returned still coded.
MyCString ReadKeptPassword(int index) { return ReadStoredText({}, MakeEPName(index), ""); }

// Stores the text as given, so the caller must have coded it already.
BOOL WriteKeptPassword(int index, const MyCString& coded, BOOL changeNotice) {
  return WriteStoredText({}, MakeEPName(index), coded, changeNotice != FALSE);
}

// Later entries are not moved down. With indexes 0 to 2 kept, deleting 1 leaves a gap, and a
// reader that stops at the first missing number no longer reaches 2; delete from the end or
// rewrite the entries that follow.
BOOL DeleteKeptPassword(int index, BOOL changeNotice) { return DeleteStoredValue({}, MakeEPName(index), changeNotice != FALSE); }
