// Writing the configuration file.
#include <cstring>

#include "settings/app_context.h"
#include "config_io/config_file.h"
#include "config_io/config_location.h"
#include "fileio/file_queries.h"
#include "settings/job_configuration.h"
#include "base/date_time.h"
#include "base/numbers.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "base/text_helpers.h"
#include "fileio/trace.h"
#include "platform/errors/errors.h"
#include "fileio/directories.h"
#include "fileio/text_files.h"
#include "platform/files/files.h"

// Writes the current configuration from the registry to a text file and holds the state and the
// location rules that writer and loader share. SaveRegistryConfiguration has
// WriteConfigurationFile build a temporary file, section by section from slot tables, and renames
// it over the target; an automatic save does so only when ConfigurationFilesDiffer finds a real
// change. ResolveConfigLocation turns a section code and a path into a registry place for both
// directions. The numbered lists end in a closing entry, by which a later load cuts off older,
// longer lists. The state returned here is one object for the whole process.
ConfigFileState& ConfigFile() {
  static ConfigFileState state;
  return state;
}

// A forced value of 0 or more decides; a negative one leaves the choice to the user's option. The
// loader forces 1 while it writes its safety copy.
BOOL ConfigIncludesPasswords() {
  int forced = ConfigFile().includePasswords.load();
  if (forced >= 0) return forced != 0;
  return JobConfig().GetGenFlagOption(GENFLAG_INCLUDE_PASSWORDS);
}

namespace {

// Negative means that no override is active. It is kept per thread, so an override on one thread
// does not redirect reads and writes on another.
thread_local int t_parSetOverride = -1;

}  // namespace

int ConfigParSet() { return t_parSetOverride >= 0 ? t_parSetOverride : App().parSet; }

// Remembers the override it replaces, and the destructor puts that one back. Overrides can
// therefore be nested, as long as they end in reverse order and on the thread that made them.
ConfigParSetOverride::ConfigParSetOverride(int parSet) : previous_(t_parSetOverride) { t_parSetOverride = parSet; }

ConfigParSetOverride::~ConfigParSetOverride() { t_parSetOverride = previous_; }

namespace {

// Stands in the place of a drive letter when there is no portable drive. Both conversions below
// then return the text unchanged.
constexpr char kNoDrive = '\xA7';

BOOL InPortableDriveMode() { return App().portableDrive != kNoDrive; }

// Works on unsigned bytes, because a plain char beyond 127 may be negative and would compare
// wrongly. 'e' (101) becomes 'E' (69).
unsigned char UpperForDrive(unsigned char c) { return c >= 'a' ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

// Replaces the letter of the portable drive by "#", so that the file still fits when the drive has
// another letter. With E as portable drive, "e:\Data" becomes "#:\Data", while "C:\Data" stays.
// Just the letter from the text is turned into a capital, so the context has to hold its letter as
// a capital.
MyCString ToPortableDriveForm(const MyCString& text) {
  if (!InPortableDriveMode() || text.GetLength() < 2 || text.GetAt(1) != ':') return text;
  if (UpperForDrive(static_cast<unsigned char>(text.GetAt(0))) != static_cast<unsigned char>(App().portableDrive))
    return text;
  return MyCString("#") + text.Mid(1);
}

// The way back at loading: "#:\Data" gets the letter the portable drive has now, which may differ
// from the one at saving. Text that does not start with "#:" is left alone.
MyCString FromPortableDriveForm(const MyCString& text) {
  if (!InPortableDriveMode() || text.GetLength() < 2 || text.GetAt(0) != '#' || text.GetAt(1) != ':') return text;
  return MyCString(CString(App().portableDrive, 1)) + text.Mid(1);
}

// ---------------------------------------------------------------- locations

ConfigLocation ResolveConfigLocation(const MyCString& code, const MyCString& path) {
  ConfigLocation where;
  where.parSet = ConfigParSet();
  // The value name is what follows the last backslash; a path without one is the name itself. The
  // writer puts this name into the file and the appliers compare it with the name they read, so
  // both sides have to get it here.
  int slash = path.ReverseFind('\\');
  where.name = slash >= 0 ? MyCString(path.Mid(slash + 1)) : path;
  // The order of the tests matters. "lsv" also starts with 'l' and would go to HKEY_LOCAL_MACHINE
  // if the general test came first. The last branches take a section name as the subkey, with
  // "Media\" put in front for names starting with 'M'.
  if (code == "lsv") {
    where.full = true;
    where.root = App().machineRoot;
  } else if (!code.IsEmpty() && code.GetAt(0) == 'l') {
    where.full = true;
    where.root = HKEY_LOCAL_MACHINE;
  } else if (!code.IsEmpty() && code.GetAt(0) == 'c') {
    where.full = true;
    where.root = HKEY_CURRENT_USER;
  } else if (code == "d") {
    where.subkey = "DynData";
  } else if (code == "s") {
    where.subkey = "Settings";
  } else if (code == "s0") {
    where.subkey = "Settings";
    where.parSet = 0;
  } else if (code == "O") {
    where.subkey = "OldDirs";
  } else if (code.Left(4) == "Path" || code.Left(8) == "Schedule" || code.Left(3) == "FTP") {
    where.subkey = code;
  } else if (!code.IsEmpty() && code.GetAt(0) == 'M') {
    where.subkey = MyCString("Media\\") + code;
  } else {
    where.subkey = code;
  }
  where.path = path;
  return where;
}

// A missing value and a stored empty text both come back as empty, so callers cannot tell them
// apart.
MyCString ReadConfigText(const ConfigLocation& where) {
  if (where.full) return GetRegistryString(where.root, where.path, "");
  return GetParSetRegistryString(where.parSet, where.subkey, where.name, "");
}

int ReadConfigNumber(const ConfigLocation& where, int defaultValue) {
  if (where.full) return GetRegistryInt(where.root, where.path, defaultValue);
  return GetParSetRegistryInt(where.parSet, where.subkey, where.name, defaultValue);
}

// ---------------------------------------------------------------- value writers

BOOL WriteConfigString(COutFile& file, const MyCString& code, const MyCString& path, BOOL writeEmpty) {
  ConfigLocation where = ResolveConfigLocation(code, path);
  // Converted on the way out, so the registry keeps the real drive letter and the file gets the
  // portable form.
  MyCString value = ToPortableDriveForm(ReadConfigText(where));
  if (!value.IsEmpty() || writeEmpty) file.WriteLine(where.name + "=" + value);
  // Tells whether a text was stored, not whether a line was written. The loops over numbered lists
  // stop on this result: with writeEmpty set, the line that ends the loop is still in the file as
  // an empty entry.
  return !value.IsEmpty();
}

BOOL WriteConfigDword(COutFile& file, const MyCString& code, const MyCString& path, int defaultValue,
                      BOOL writeAlways) {
  ConfigLocation where = ResolveConfigLocation(code, path);
  // The marker is passed as the default, so getting it back means that nothing is stored. A stored
  // number equal to the marker would count as absent too.
  int value = ReadConfigNumber(where, kConfigAbsentMarker);
  BOOL present = value != kConfigAbsentMarker;
  if (!present) value = defaultValue;
  // With writeAlways the default goes into the file for a missing value, and a later load stores
  // it as a real one. Without it the line is left out and the value stays absent.
  if (present || writeAlways) file.WriteLine(where.name + "=" + IntToString(value));
  return present;
}

// Spreads a text of several lines over numbered entries, the form that ReadConfigMultiLine puts
// together again. For "a", line break, "b" the search stops at 1, where "a" is written with number
// 00; the line feed at 2 gives an empty piece and is skipped, and "b" follows as 01. Empty lines
// of the text are lost this way, and numbers stay without gaps. An empty text writes nothing.
void WriteConfigMultiLine(COutFile& file, MyCString ProgramSettings::*setting) {
  const MyCString name = ConfigName(setting);
  MyCString text = ReadProgramSetting(setting, ConfigParSet());
  const std::string& s = text.str();
  int number = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t end = s.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = s.size();
    if (end > pos) {
      file.WriteLine(name + IntToStringZeroPad(&number, 2) + "=" + MyCString(s.substr(pos, end - pos)));
      ++number;
    }
    pos = end + 1;
  }
}

BOOL BothLinesHaveName(const MyCString& first, const MyCString& second, const MyCString& name) {
  // The "=" belongs to the comparison, so a longer name with the same start does not count.
  MyCString prefix = name + "=";
  return StartsWithNoCase(first, prefix) && StartsWithNoCase(second, prefix);
}

// ---------------------------------------------------------------- the file

namespace {

// One value of a section table.
struct SaveSlot {
  const char* name;
  // The two kinds with "IfSet" leave out the line when nothing is stored. The loader cannot learn
  // from such a file that a value is missing, so it has to delete the old one before it applies
  // the lines.
  enum Kind { kText, kTextIfSet, kNumber, kNumberIfSet, kPassword } kind;
  // Used by the number kinds alone; the 0 in the text slots has no effect.
  int defaultValue;
  const char* code;  // nullptr: the section's code
};

void WriteSlots(COutFile& file, const MyCString& code, const SaveSlot* slots, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const SaveSlot& slot = slots[i];
    // A slot with its own code leaves the section's place: the line stands in this section, but
    // its value is read from elsewhere.
    MyCString where = slot.code ? MyCString(slot.code) : code;
    switch (slot.kind) {
      case SaveSlot::kText:
        WriteConfigString(file, where, slot.name, TRUE);
        break;
      case SaveSlot::kTextIfSet:
        WriteConfigString(file, where, slot.name, FALSE);
        break;
      case SaveSlot::kPassword:
        // Stored passwords leave the registry only when the user asked for it.
        if (ConfigIncludesPasswords()) WriteConfigString(file, where, slot.name, TRUE);
        break;
      case SaveSlot::kNumber:
        WriteConfigDword(file, where, slot.name, slot.defaultValue, TRUE);
        break;
      case SaveSlot::kNumberIfSet:
        WriteConfigDword(file, where, slot.name, slot.defaultValue, FALSE);
        break;
    }
  }
}

template <std::size_t N>
void WriteSlots(COutFile& file, const MyCString& code, const SaveSlot (&slots)[N]) {
  // Takes the count from the array type, so a table can grow without a number to adjust.
  WriteSlots(file, code, slots, N);
}

using P = ProgramSettings;

// The first block of [Settings], in the order in which it appears in the file. The names have to
// be in the loader's table as well, with the same kind of value. The number given is what the file
// shows for a setting that is not stored.
const SaveSlot kSaveSettingsFirst[] = {
    {ConfigName(&P::genFlags), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&P::runLogFlags), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::recoveryLogFlags), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&P::runRetryCount), SaveSlot::kNumber, 3, nullptr},
    {ConfigName(&P::runRetryDelay), SaveSlot::kNumber, 60, nullptr},
    {ConfigName(&P::dateRule), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&P::externMediaPath), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::limitSize), SaveSlot::kNumber, 10000, nullptr},
    {ConfigName(&P::errorLogSize), SaveSlot::kNumber, 10000, nullptr},
    {ConfigName(&P::lastZielPre), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::priorityLow), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::archPath), SaveSlot::kTextIfSet, 0, nullptr},
    {ConfigName(&P::archDriveLocName), SaveSlot::kTextIfSet, 0, nullptr},
    {ConfigName(&P::archDriveLocSNr), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::archLogSize), SaveSlot::kNumber, 100, nullptr},
    {ConfigName(&P::archiveMediaSize), SaveSlot::kNumber, 700, nullptr},
    {ConfigName(&P::displayArchSize), SaveSlot::kNumber, 700, nullptr},
    {ConfigName(&P::runStartDelay), SaveSlot::kNumber, 5, nullptr},
    {ConfigName(&P::registryAutoSavePath), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::lastArchDay), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::burnerDrive), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::recoveryLogFilePath), SaveSlot::kTextIfSet, 0, nullptr},
    {ConfigName(&P::copyLogFilePath), SaveSlot::kTextIfSet, 0, nullptr},
    {ConfigName(&P::archLogFilePath), SaveSlot::kTextIfSet, 0, nullptr},
    {ConfigName(&P::vp), SaveSlot::kPassword, 0, nullptr},
    {ConfigName(&P::archiveMediaName), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::archiveMediaPars), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::loggingDisabled), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::noRepeatShutdownCopy), SaveSlot::kNumber, 0, "s0"},
    {ConfigName(&P::noBubbleHelp), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::genLogPath), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::viewerPath), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::newRestorePath), SaveSlot::kText, 0, nullptr},
    {ConfigName(&P::hideDialogs), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::epg), SaveSlot::kNumber, 2, nullptr},
};

// The second block, written after the EP entries. The last slot is left out when it is not set,
// which is why the loader deletes that value before it reads the section.
const SaveSlot kSettingsLast[] = {
    {ConfigName(&P::doRunLogging), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::performanceRatio), SaveSlot::kNumber, 100, nullptr},
    {ConfigName(&P::displayIntervall), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&P::keepZipMultiplePerDay), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::shutdownWaitTime), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&P::shutdownPar), SaveSlot::kNumber, 0, nullptr},
    {ConfigName(&P::hideDialogs2), SaveSlot::kNumberIfSet, 0, nullptr},
};

// Values of one job. The loader has to list each name with the same kind, while the order may
// differ because it finds slots by name.
const SaveSlot kSaveJob[] = {
    {"SourcePath", SaveSlot::kText, 0, nullptr},
    {"DestPath", SaveSlot::kText, 0, nullptr},
    {"Bezeichnung", SaveSlot::kText, 0, nullptr},
    {"DestDriveLocName", SaveSlot::kText, 0, nullptr},
    {"DestDriveLocSNr", SaveSlot::kNumber, 0, nullptr},
    {"LocalDBPath", SaveSlot::kText, 0, nullptr},
    {"DeleteFlags", SaveSlot::kNumber, 0, nullptr},
    {"FB_NextTime", SaveSlot::kText, 0, nullptr},
    {ConfigName(&JobSettings::Del_AfterBackups), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&JobSettings::Del_AfterDays), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&JobSettings::Del_AfterMemory), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&JobSettings::Del_RestMemory), SaveSlot::kNumber, 1000, nullptr},
    {"Flags", SaveSlot::kNumber, -1, nullptr},
    {"FullBackupSep", SaveSlot::kNumber, 20, nullptr},
    {"FullBackupSepTage", SaveSlot::kNumber, 28, nullptr},
    {ConfigName(&JobSettings::Keep_Backups), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&JobSettings::Keep_Days), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&JobSettings::Keep_FullBackups), SaveSlot::kNumber, -1, nullptr},
    {ConfigName(&JobSettings::Keep_Zeithorizont), SaveSlot::kNumber, 30, nullptr},
    {ConfigName(&JobSettings::Keep_Einzelfiles), SaveSlot::kNumber, 2, nullptr},
    {ConfigName(&JobSettings::Keep_FilesMaxDays), SaveSlot::kNumber, 180, nullptr},
    {"LocalDataStorage", SaveSlot::kNumber, 0, nullptr},
    {"MultV_KeepDayCount", SaveSlot::kNumber, 0, nullptr},
};

// Values of a schedule inside a job. The section is written just for a Target other than 0.
const SaveSlot kSaveJobSchedule[] = {
    {"Target", SaveSlot::kNumber, 0, nullptr},     {"Active", SaveSlot::kNumber, 0, nullptr},
    {"DaySelection", SaveSlot::kNumber, 0, nullptr}, {"NextDate", SaveSlot::kText, 0, nullptr},
    {"Separation", SaveSlot::kNumber, 1, nullptr},  {"DayInMonth", SaveSlot::kNumber, 0, nullptr},
    {"WeekDays", SaveSlot::kNumber, 0, nullptr},    {"FBCounter", SaveSlot::kNumber, 0, nullptr},
};

// Values of a schedule that stands on its own; its bit masks follow separately, as their number
// varies. NotRedo may be left out because the loader deletes the whole schedule key at the section
// header.
const SaveSlot kSaveSchedule[] = {
    {"Target", SaveSlot::kNumber, 0, nullptr},       {"Active", SaveSlot::kNumber, 0, nullptr},
    {"DaySelection", SaveSlot::kNumber, 0, nullptr}, {"TimeSelection", SaveSlot::kNumber, 0, nullptr},
    {"ArchState", SaveSlot::kNumber, 0, nullptr},    {"Time", SaveSlot::kText, 0, nullptr},
    {"WeekDays", SaveSlot::kNumber, 0, nullptr},     {"Separation", SaveSlot::kNumber, 1, nullptr},
    {"DayInMonth", SaveSlot::kNumber, 0, nullptr},   {"NextDate", SaveSlot::kText, 0, nullptr},
    {"NotRedo", SaveSlot::kNumberIfSet, 0, nullptr},
};

const SaveSlot kSaveConnection[] = {
    {"Index", SaveSlot::kNumber, 0, nullptr},          {"ConnectionName", SaveSlot::kText, 0, nullptr},
    {"Address", SaveSlot::kText, 0, nullptr},          {"UserName", SaveSlot::kText, 0, nullptr},
    {"Password", SaveSlot::kPassword, 0, nullptr},     {"MaxActiveFTPConnections", SaveSlot::kNumber, 10, nullptr},
    {"PlainFtpAllowed", SaveSlot::kNumberIfSet, 0, nullptr},  // the TLS mode, only where the user set it
    {"CheckCertificate", SaveSlot::kNumberIfSet, 1, nullptr},  // only where stored: absent checks
};

const SaveSlot kSaveMedium[] = {
    {"Index", SaveSlot::kNumber, 0, nullptr}, {"Time", SaveSlot::kText, 0, nullptr},
    {"DatPath", SaveSlot::kText, 0, nullptr}, {"Comment", SaveSlot::kText, 0, nullptr},
    {"MediaID", SaveSlot::kNumber, 0, nullptr},
};

MyCString MakeMediumName(int number) { return MyCString("M") + IntToStringZeroPad(&number, 3); }


void WriteSettings(COutFile& file) {
  file.WriteLine("");
  file.WriteLine("[Settings]");
  WriteSlots(file, "s", kSaveSettingsFirst);
  if (ConfigIncludesPasswords()) {
    // Without writeEmpty the list ends without a closing line. None is needed, as the loader
    // deletes the old entries before the first value.
    for (int n = 0; WriteConfigString(file, "s", MakeEPName(n), FALSE); ++n) {
    }
  }
  file.WriteLine("");
  WriteSlots(file, "s", kSettingsLast);
}

void WritePatternList(COutFile& file, const MyCString& jobKey, MyCString (*makeName)(int)) {
  // Writes one line more than there are patterns: with two stored, the third is written empty and
  // ends the loop. On loading, that empty line deletes an old third pattern, so a longer list from
  // before ends at the same place.
  for (int n = 0; WriteConfigString(file, jobKey, makeName(n), TRUE); ++n) {
  }
}

void WriteJobs(COutFile& file, int parSet) {
  int job = 0;
  for (;; ++job) {
    MyCString jobKey = MakePathName(job);
    // A job exists as long as it has a source path, so the first one without ends the list, even
    // if higher numbers are stored.
    if (GetParSetRegistryString(parSet, jobKey, "SourcePath", "").IsEmpty()) break;
    file.WriteLine("");
    file.WriteLine("[" + jobKey + "]");
    WriteSlots(file, jobKey, kSaveJob);
    file.WriteLine("");
    WritePatternList(file, jobKey, MakeExcludeName);
    WritePatternList(file, jobKey, MakeForceName);
    WritePatternList(file, jobKey, MakeATypeName);
    WritePatternList(file, jobKey, MakeCTypeName);
    for (int s = 0;; ++s) {
      MyCString key = jobKey + "\\" + MakeScheduleName(s);
      // Target 0, which is also the answer for a missing key, ends the schedules of this job. No
      // closing section is written, since the loader clears them before it applies the job.
      if (GetParSetRegistryInt(parSet, key, "Target", 0) == 0) break;
      if (s == 0) file.WriteLine("");
      file.WriteLine("[" + key + "]");
      WriteSlots(file, key, kSaveJobSchedule);
    }
  }
  file.WriteLine("");
  // The closing entry: after jobs 0 and 1, section 2 is written with an empty source path. Loading
  // it deletes an old path there, and the configuration then ends after two jobs as well.
  file.WriteLine("[" + MakePathName(job) + "]");
  file.WriteLine("SourcePath=");
}

void WriteSchedules(COutFile& file, int parSet) {
  int n = 0;
  for (;; ++n) {
    MyCString key = MakeScheduleName(n);
    if (GetParSetRegistryInt(parSet, key, "Target", 0) == 0) break;
    file.WriteLine("");
    file.WriteLine("[" + key + "]");
    WriteSlots(file, key, kSaveSchedule);
    // Masks are written group by group until one is not stored. Nothing is written for the missing
    // group, so a gap hides the groups behind it.
    for (int g = 0; WriteConfigDword(file, key, GetPathBitsNotActiveName(g), 0, FALSE); ++g) {
    }
    for (int g = 0; WriteConfigDword(file, key, GetPathBitsForceActiveName(g), 0, FALSE); ++g) {
    }
  }
  file.WriteLine("");
  // As with the jobs, one section more closes the list. Its header makes the loader delete the old
  // schedule of that number, and 0 is stored as its target.
  file.WriteLine("[" + MakeScheduleName(n) + "]");
  file.WriteLine("Target=0");
}

void WriteConnections(COutFile& file, int parSet) {
  int n = 0;
  for (;; ++n) {
    MyCString key = MakeFTPName(n);
    // Here -1 serves as the default of a missing entry and as the closing mark alike; 0 is a valid
    // index and could not do that.
    if (GetParSetRegistryInt(parSet, key, "Index", -1) == -1) break;
    file.WriteLine("");
    file.WriteLine("[" + key + "]");
    WriteSlots(file, key, kSaveConnection);
  }
  file.WriteLine("");
  file.WriteLine("[" + MakeFTPName(n) + "]");
  file.WriteLine("Index=-1");
  file.WriteLine("");
}

void WriteMedia(COutFile& file, int parSet) {
  int n = 0;
  for (;; ++n) {
    MyCString key = MakeMediumName(n);
    // The registry holds the media below "Media", but the section in the file carries the bare
    // name. ResolveConfigLocation adds the parent key for names starting with 'M'.
    if (GetParSetRegistryInt(parSet, MyCString("Media\\") + key, "Index", -1) == -1) break;
    file.WriteLine("[" + key + "]");
    WriteSlots(file, key, kSaveMedium);
  }
  file.WriteLine("[" + MakeMediumName(n) + "]");
  file.WriteLine("Index=-1");
  file.WriteLine("");
}

void WriteOldDirs(COutFile& file) {
  file.WriteLine("[OldDirs]");
  // The destination drives the loop and is written even when empty, which gives the closing line.
  // The other five values follow just for an entry with a destination.
  for (int n = 0; WriteConfigString(file, "O", MakeOldDestName(n), TRUE); ++n) {
    WriteConfigString(file, "O", MakeOldSourceName(n), TRUE);
    WriteConfigDword(file, "O", MakeOldFlagsName(n), 16384, TRUE);
    WriteConfigDword(file, "O", MakeOldArchVolumeName(n), 0, TRUE);
    WriteConfigString(file, "O", MakeOldLocalDBPathName(n), TRUE);
    WriteConfigString(file, "O", MakeOldIdentifierName(n), TRUE);
  }
  file.WriteLine("");
}

void WriteMachineAndUser(COutFile& file) {
  file.WriteLine("");
  file.WriteLine("[LocalMachine]");
  file.WriteLine("");
  file.WriteLine("[LocalMachine-Settings]");
  // The two reset times appear just when they are stored, while the switches below are written
  // with 0 if missing. The loader deletes the reset times beforehand to match this.
  WriteConfigDword(file, "lsv", MachineSetting("SemaphoreResetTime"), 0, FALSE);
  WriteConfigDword(file, "lsv", MachineSetting("MaxSemaphoreResetTime"), 0, FALSE);
  for (const char* name : {"NoRunInterrupt", "NoManualFileDelete", "NoManualBackupDelete", "ShutdownForbidden",
                           "DoShutdownAsPowerOff"})
    WriteConfigDword(file, "ls", MachineSetting(name), 0, TRUE);
  file.WriteLine("");
  file.WriteLine("");
  file.WriteLine("[CurrentUser]");
  WriteConfigString(file, "cs", MachineSetting("RegistrySavePath"), TRUE);
  WriteConfigDword(file, "cs", MachineSetting("PathRepeatResetTime"), 0, FALSE);
  WriteConfigString(file, "cs", MachineSetting("TempDirPath"), TRUE);
}

BOOL WriteConfigurationFile(const MyCString& path) {
  const AppContext& app = App();
  COutFile file;
  // Set before Init, because the file is created there.
  file.m_bPrivate = TRUE;  // it may hold passwords
  if (!file.Init(path, FALSE, 32768)) return FALSE;
  file.WriteLine(kConfigIdentifierLine);
  file.WriteLine(GetCurrentDateTime().Format("; %Y-%m-%d %H:%M:%S  ") + GetVersionTag(app.parSet));
  // Set 0 is left unnamed; the loader reads a missing line as 0. The line has to stand before the
  // first section, where the loader looks for it.
  if (app.parSet != 0) {
    file.WriteLine("");
    file.WriteLine("ParSet=" + IntToString(app.parSet));
  }
  if (app.portable) {
    file.WriteLine("");
    file.WriteLine("[DynData]");
    WriteConfigDword(file, "d", "LastMainPage", 0, TRUE);
  }
  WriteSettings(file);
  WriteJobs(file, app.parSet);
  WriteSchedules(file, app.parSet);
  WriteConnections(file, app.parSet);
  WriteMedia(file, app.parSet);
  WriteOldDirs(file);
  // Machine and user values do not belong to a parameter set, so they are left out of a portable
  // configuration and of a file meant for the set alone.
  if (!app.portable && !ConfigFile().parameterSetOnly) WriteMachineAndUser(file);
  BOOL ok = file.m_dwError == 0;
  // Kept before Close, whose own error is taken just when writing had none: the first failure is
  // the one to report. Close has to be checked as well, since buffered data may fail to be written
  // there.
  DWORD error = file.m_dwError;
  if (!file.Close()) {
    ok = FALSE;
    if (error == 0) error = GetLastError();
  }
  // Callers read the reason with GetLastError, so a failure without a known code gets a general
  // one instead of 0, which would read as success.
  if (!ok) SetLastError(error != 0 ? error : static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  return ok;
}

// The next line that counts for the comparison: not empty, not a comment.
BOOL NextComparedLine(CInFile& file, MyCString& line) {
  while (!file.m_bEOF) {
    file.ReadLine(line);
    if (!line.IsEmpty() && line.GetAt(0) != ';') return TRUE;
  }
  return FALSE;
}

// TRUE when the two files differ beyond what changes by itself (date line, DynData, NextDate,
// FBCounter). `failed` is set when a file could not be read to its end.
BOOL ConfigurationFilesDiffer(const MyCString& oldPath, const MyCString& newPath, BOOL& failed) {
  failed = FALSE;
  // Without an old file there is nothing to keep, so the new one has to be put in place.
  if (!ExistsOnDisk(oldPath, FALSE)) return TRUE;
  CInFile oldFile, newFile;
  // The new file was just written; if it cannot be opened, the caller must not rename it over the
  // old one.
  if (!newFile.Init(newPath)) {
    failed = TRUE;
    return TRUE;
  }
  if (!oldFile.Init(oldPath)) return TRUE;  // an unreadable old file counts as empty
  MyCString section, a, b;
  for (;;) {
    BOOL haveOld = NextComparedLine(oldFile, a);
    BOOL haveNew = NextComparedLine(newFile, b);
    // Both files are read on before this test, so they stay in step. When both end together they
    // are equal; a line left over in one of them is a difference.
    if (!haveOld || !haveNew) return haveOld != haveNew;
    // The section is taken from the old file. A header that differs in the new file is found by
    // the comparison below.
    if (a.GetAt(0) == '[') {
      int close = a.Find(']');
      section = close >= 0 ? MyCString(a.Mid(1, close - 1)) : MyCString(a.Mid(1));
    }
    if (a == b) continue;
    // Accepts a changed value just when both files have the same name at this place. NextDate=1
    // against NextDate=2 is passed over, but a line that exists in one file alone shifts the rest
    // and counts as a difference.
    if (section == "DynData" || BothLinesHaveName(a, b, "NextDate") || BothLinesHaveName(a, b, "FBCounter"))
      continue;
    return TRUE;
  }
}

// Puts the new file in the place of the old one: on a local path in one rename over it, so
// the old file stays whole until the new one is there.
BOOL ReplaceWithNewFile(const MyCString& target, const MyCString& newFile) { return RenameReplacing(newFile, target); }

}  // namespace

MyCString PortableConfigFileName(int parSet) {
  // Numbers 1 to 9 go into the name, so 3 gives "CXGConfig3.CXC"; 0 and numbers outside this range
  // share the plain name.
  if (parSet < 1 || parSet > 9) return "CXGConfig.CXC";
  MyCString name;
  name.Format("CXGConfig%d.CXC", parSet);
  return name;
}

BOOL SaveRegistryConfiguration(const MyCString& path, BOOL autoSave) {
  // Stored first, so that the [DynData] section written below finds the current page in the
  // registry.
  WriteAppProfileInt("DynData", "LastMainPage", ConfigFile().mainPage.load(), FALSE);
  ConfigFileState& state = ConfigFile();
  bool tracking = state.changeTracking.exchange(false);
  // Written beside the file and renamed over it: a failed or cut-off write leaves the old file.
  MyCString target = path + ".tmp";
  BOOL ok = WriteConfigurationFile(target);
  // An automatic save compares first and leaves the old file untouched when nothing of weight
  // changed; the result is then TRUE as well. A save the user asked for replaces the file in any
  // case.
  if (ok && autoSave) {
    BOOL failed = FALSE;
    BOOL differ = ConfigurationFilesDiffer(path, target, failed);
    if (failed) {
      ok = FALSE;
    } else if (differ) {
      ok = ReplaceWithNewFile(path, target);
    } else {
      DeleteFile_(target, 100);
    }
  } else if (ok) {
    ok = ReplaceWithNewFile(path, target);
  }
  // Fetched before the cleanup, whose calls may set another code, and put back at the end, so the
  // caller sees why the save failed.
  DWORD error = GetLastError();
  // Covers a failed write, comparison and rename alike, so no half-written file stays beside the
  // target.
  if (!ok) DeleteFile_(target, -1);
  state.changeTracking = tracking;
  SetLastError(error);
  return ok;
}
