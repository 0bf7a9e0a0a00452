// Loading a configuration file into the registry.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "settings/app_context.h"
#include "config_io/config_file.h"
#include "config_io/config_location.h"
#include "config_io/config_slots.h"
#include "base/error_texts.h"
#include "settings/job_configuration.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/registry_snapshot.h"
#include "fileio/temp_directory.h"
#include "base/text_helpers.h"
#include "fileio/trace.h"
#include "platform/afx/message_box_types.h"
#include "platform/errors/errors.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/text_files.h"

namespace {

// Loads a configuration text file into the registry, line by line. LoadConfiguration takes a
// registry snapshot and a safety copy, has the file checked before its first value is written, and
// then passes each line to HandleLine, which tracks the section and picks the slot table for it.
// The appliers resolve section code and name to a registry place, write or delete there, and empty
// the name to mark the line as used up. LoadState carries section, job and result between lines. A
// bad result ends in the offer to put the original configuration back.
void Trace(const MyCString& text) { DoSpecialTrace(kTraceClient, text); }

const char* const kEndLine = "------------ End Loading Configuration";

// Both texts go to Format even when the message has one placeholder; b is then empty and has no
// effect. The order of a and b must follow the order of the placeholders in the string resource.
MyCString FormatId(UINT id, const MyCString& a, const MyCString& b = MyCString()) {
  MyCString text;
  text.Format(LoadStr(id), static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(b));
  return text;
}

}  // namespace

// ---------------------------------------------------------------- slot appliers

namespace {

// Kept per thread, so loads on different threads do not mix their counts. Nothing sets it back to
// zero: a caller who wants the failures of one load has to compare the value before and after it.
thread_local unsigned t_writeFailures = 0;

// Counts a failed write; a deletion of a value that is not there is none.
void CountWrite(BOOL ok, bool deletion) {
  if (ok) return;
  // The error code belongs to the registry call made just before, so no other call that could
  // change it may come in between. A deletion that finds neither value nor key has reached its
  // goal and is not counted.
  const DWORD error = GetLastError();
  if (deletion && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return;
  ++t_writeFailures;
}

}  // namespace

unsigned ConfigWriteFailures() { return t_writeFailures; }

// Tries to use up one line for the single value that code and path stand for. An empty name means
// an earlier applier already took the line, and another name means the line is not for this value;
// both return TRUE so that the caller can try slot after slot. A failed registry write does not
// change the result either, it goes into the count of ConfigWriteFailures.
BOOL ApplyConfigString(MyCString& name, const MyCString& value, const MyCString& code, const MyCString& path) {
  if (name.IsEmpty()) return TRUE;
  ConfigLocation where = ResolveConfigLocation(code, path);
  if (name != where.name) return TRUE;
  // An empty value deletes the stored one instead of storing an empty string. The writer relies on
  // this: it ends its lists with a line such as "SourcePath=", and loading that line removes an
  // old entry which would otherwise prolong the list.
  if (value.IsEmpty()) {
    if (where.full)
      CountWrite(DeleteRegistryValue(where.root, where.path, FALSE), true);
    else
      CountWrite(DeleteParSetRegistryValue(where.parSet, where.subkey, where.name, FALSE), true);
  } else if (where.full) {
    CountWrite(WriteRegistryString(where.root, where.path, value, FALSE), false);
  } else {
    CountWrite(WriteParSetRegistryString(where.parSet, where.subkey, where.name, value, FALSE), false);
  }
  // The emptied name is the signal to the caller and to the appliers tried next that this line is
  // done.
  name.Empty();
  return TRUE;
}

// The number counterpart of ApplyConfigString, with the same handling of the name. FALSE means
// that the line was meant for this value but holds no usable number; the name then stays filled
// and nothing is written.
BOOL ApplyConfigDword(MyCString& name, const MyCString& value, const MyCString& code, const MyCString& path) {
  if (name.IsEmpty()) return TRUE;
  ConfigLocation where = ResolveConfigLocation(code, path);
  if (name != where.name) return TRUE;
  // A sign alone is no number, and one beyond an int's range is never taken wrapped.
  int number = 0;
  if (ParseConfigNumber(value, number) != ConfigNumber::kNumber) {
    // One text that is no number is accepted: an empty "Target=" is stored as 0, the value at
    // which the writer ends its list of schedules. "Target=x" is refused, and so is an empty text
    // for another value.
    if (!(path == "Target" && value.IsEmpty())) return FALSE;
    number = 0;
  }
  if (where.full)
    CountWrite(WriteRegistryInt(where.root, where.path, number, FALSE), false);
  else
    CountWrite(WriteParSetRegistryInt(where.parSet, where.subkey, where.name, number, FALSE), false);
  name.Empty();
  return TRUE;
}

namespace {

// Splits a line at its first "=": no "=" gives an empty name and the whole line as the value.
void SplitConfigLine(const MyCString& line, MyCString& name, MyCString& value) {
  // Further "=" signs stay in the value: "Comment=a=b" gives the name "Comment" and the value
  // "a=b".
  int eq = line.Find('=');
  if (eq < 0) {
    name.Empty();
    value = line;
  } else {
    name = line.Left(eq);
    value = line.Mid(eq + 1);
  }
}

// Blanks at the end of a value are cut off together with the line end, so a value cannot keep them
// through a load. Blanks at the start of the line stay.
void TrimLineEnd(MyCString& line) { line.TrimRight(" \t\r\n"); }

MyCString WithoutTrailing(const MyCString& text, const char* chars) {
  MyCString out = text;
  out.TrimRight(chars);
  return out;
}

}  // namespace

// Collects a text that the writer spread over numbered lines, such as X00=a and X01=b for a
// setting named X, and stores it in one piece as "a", line break, "b". The caller passes the first
// line already split. As the end shows only in the line after the text, that line is read as well
// and handed back through line, name and value; the caller must go on with it instead of reading a
// new one.
BOOL ReadConfigMultiLine(CInFile& file, MyCString& line, MyCString& name, MyCString& value,
                         MyCString ProgramSettings::*setting) {
  const MyCString valueName = ConfigName(setting);
  if (name.IsEmpty()) return TRUE;
  // Accepts just the first line of a text: with its trailing zeros removed, the name must equal
  // the setting's name. X00 passes, X01 does not, so a text whose first line is missing is not
  // started in the middle.
  if (name.GetAt(name.GetLength() - 1) != '0' || WithoutTrailing(name, "0") != valueName) return TRUE;
  name = WithoutTrailing(name, "0");
  MyCString text = value;
  MyCString nextLine, nextName, nextValue;
  bool ended = false;
  while (!file.m_bEOF) {
    file.ReadLine(nextLine);
    nextLine.TrimRight();
    // Blank lines and comments between the numbered lines do not end the text.
    if (nextLine.IsEmpty() || nextLine.GetAt(0) == ';') continue;
    SplitConfigLine(nextLine, nextName, nextValue);
    // The digits are stripped but not compared, so the order in the file decides the order of the
    // text, not the numbers.
    if (WithoutTrailing(nextName, "0123456789") != name) {
      ended = true;
      break;
    }
    // The break goes between two non-empty parts, so empty parts leave no blank line and the text
    // neither starts nor ends with a break.
    if (!text.IsEmpty() && !nextValue.IsEmpty()) text += "\r\n";
    text += nextValue;
  }
  CountWrite(WriteProgramSetting(setting, text, TRUE, ConfigParSet()), false);
  if (ended) {
    line = nextLine;
    name = nextName;
    value = nextValue;
  } else {
    // The file ended inside the text, so there is no line to hand back. The three empty strings
    // tell the caller that nothing is left to handle.
    line.Empty();
    name.Empty();
    value.Empty();
  }
  return TRUE;
}

// Puts the key name of the parameter set in place of the marker, directly in the caller's string.
// The result is -1 whether or not the marker was found, so it tells nothing.
int ReplaceAppKeyForParSet(MyCString& keyPath, int parSet) {
  keyPath.Replace("%%App%%", GetAppKeyName(parSet, FALSE));
  return -1;
}

// ---------------------------------------------------------------- the load

namespace {

// One value the loader accepts: its name, whether it is stored as a number or a text, and where it
// goes. The kind has to agree with the save table for the same section, otherwise a written text
// would be refused as a number.
struct LoadSlot {
  const char* name;
  bool number;
  const char* code;  // nullptr: the section's code
};

BOOL ApplySlot(MyCString& name, const MyCString& value, const MyCString& code, const MyCString& path, bool number) {
  return number ? ApplyConfigDword(name, value, code, path) : ApplyConfigString(name, value, code, path);
}

// Offers the line to each slot in turn. After a match the name is empty and the remaining slots
// return at once. One bad number makes the whole result FALSE. A name that matches no slot stays
// filled, is no error and can be offered to another table.
template <std::size_t N>
BOOL ApplySlots(MyCString& name, const MyCString& value, const MyCString& code, const LoadSlot (&slots)[N]) {
  BOOL ok = TRUE;
  for (const LoadSlot& slot : slots) {
    if (!ApplySlot(name, value, slot.code ? MyCString(slot.code) : code, slot.name, slot.number)) ok = FALSE;
  }
  return ok;
}

using P = ProgramSettings;

// Values of the [Settings] section. They go to the current parameter set except the one with the
// code "s0", which is written to parameter set 0 whichever set is loaded. A setting added to the
// save tables needs an entry here too, because a name without a slot is passed over without an
// error.
const LoadSlot kLoadSettings[] = {
    {ConfigName(&P::archPath), false, "s"},
    {ConfigName(&P::archDriveLocName), false, "s"},
    {ConfigName(&P::archDriveLocSNr), true, "s"},
    {ConfigName(&P::limitSize), true, "s"},
    {ConfigName(&P::archLogSize), true, "s"},
    {ConfigName(&P::errorLogSize), true, "s"},
    {ConfigName(&P::lastZielPre), false, "s"},
    {ConfigName(&P::priorityLow), true, "s"},
    {ConfigName(&P::runLogFlags), true, "s"},
    {ConfigName(&P::recoveryLogFlags), true, "s"},
    {ConfigName(&P::runRetryCount), true, "s"},
    {ConfigName(&P::runRetryDelay), true, "s"},
    {ConfigName(&P::dateRule), true, "s"},
    {ConfigName(&P::archiveMediaSize), true, "s"},
    {ConfigName(&P::displayArchSize), true, "s"},
    {ConfigName(&P::runStartDelay), true, "s"},
    {ConfigName(&P::registryAutoSavePath), false, "s"},
    {ConfigName(&P::lastArchDay), false, "s"},
    {ConfigName(&P::displayIntervall), true, "s"},
    {ConfigName(&P::doRunLogging), true, "s"},
    {ConfigName(&P::viewerPath), false, "s"},
    {ConfigName(&P::genFlags), true, "s"},
    {ConfigName(&P::genLogPath), false, "s"},
    {ConfigName(&P::externMediaPath), false, "s"},
    {ConfigName(&P::hideDialogs), true, "s"},
    {ConfigName(&P::hideDialogs2), true, "s"},
    {ConfigName(&P::recoveryLogFilePath), false, "s"},
    {ConfigName(&P::copyLogFilePath), false, "s"},
    {ConfigName(&P::archLogFilePath), false, "s"},
    {ConfigName(&P::newRestorePath), false, "s"},
    {ConfigName(&P::performanceRatio), true, "s"},
    {ConfigName(&P::burnerDrive), false, "s"},
    {ConfigName(&P::loggingDisabled), true, "s"},
    {ConfigName(&P::noRepeatShutdownCopy), true, "s0"},
    {ConfigName(&P::noBubbleHelp), true, "s"},
    {ConfigName(&P::archiveMediaName), false, "s"},
    {ConfigName(&P::archiveMediaPars), true, "s"},
    {ConfigName(&P::keepZipMultiplePerDay), true, "s"},
    {ConfigName(&P::shutdownWaitTime), true, "s"},
    {ConfigName(&P::shutdownPar), true, "s"},
    {ConfigName(&P::epg), true, "s"},
    {ConfigName(&P::vp), false, "s"},
};

// Values directly in a job's key. The code is left open because the section name itself, with the
// job number in it, is the subkey.
const LoadSlot kLoadJob[] = {
    {"SourcePath", false, nullptr},       {"DestPath", false, nullptr},          {"Bezeichnung", false, nullptr},
    {"LocalDBPath", false, nullptr},      {"DestDriveLocName", false, nullptr},  {"DestDriveLocSNr", true, nullptr},
    {"Flags", true, nullptr},             {"DeleteFlags", true, nullptr},        {"FB_NextTime", false, nullptr},
    {ConfigName(&JobSettings::Del_AfterBackups), true, nullptr},
    {ConfigName(&JobSettings::Del_AfterDays), true, nullptr},
    {ConfigName(&JobSettings::Del_AfterMemory), true, nullptr},
    {ConfigName(&JobSettings::Del_RestMemory), true, nullptr},
    {"FullBackupSep", true, nullptr},
    {"FullBackupSepTage", true, nullptr},
    {ConfigName(&JobSettings::Keep_Backups), true, nullptr},
    {ConfigName(&JobSettings::Keep_Days), true, nullptr},
    {ConfigName(&JobSettings::Keep_FullBackups), true, nullptr},
    {ConfigName(&JobSettings::Keep_Zeithorizont), true, nullptr},
    {ConfigName(&JobSettings::Keep_Einzelfiles), true, nullptr},
    {ConfigName(&JobSettings::Keep_FilesMaxDays), true, nullptr},
    {"LocalDataStorage", true, nullptr},  {"MultV_KeepDayCount", true, nullptr},
};

// Values of a schedule inside a job, whose section name has the job key, a backslash and the
// schedule name. ApplyJobLine offers the lines of both kinds of section to both job tables, so a
// name used in one must not mean something else in the other.
const LoadSlot kLoadJobSchedule[] = {
    {"Target", true, nullptr},     {"Active", true, nullptr},     {"DaySelection", true, nullptr},
    {"NextDate", false, nullptr},  {"Separation", true, nullptr}, {"DayInMonth", true, nullptr},
    {"WeekDays", true, nullptr},   {"FBCounter", true, nullptr},
};

// Values of the schedules that stand on their own. The bit masks of such a section are not listed,
// since their names carry a group number; ApplyBitMaskLine handles them.
const LoadSlot kLoadSchedule[] = {
    {"Target", true, nullptr},     {"Active", true, nullptr},     {"DaySelection", true, nullptr},
    {"TimeSelection", true, nullptr}, {"ArchState", true, nullptr}, {"Time", false, nullptr},
    {"WeekDays", true, nullptr},   {"Separation", true, nullptr}, {"DayInMonth", true, nullptr},
    {"NextDate", false, nullptr},  {"NotRedo", true, nullptr},
};

// Values of a connection. PlainFtpAllowed and CheckCertificate may be absent from a file, and
// HandleLine therefore deletes both at the section header before these slots are applied.
const LoadSlot kLoadConnection[] = {
    {"Index", true, nullptr},    {"ConnectionName", false, nullptr}, {"Address", false, nullptr},
    {"UserName", false, nullptr}, {"Password", false, nullptr},      {"MaxActiveFTPConnections", true, nullptr},
    {"PlainFtpAllowed", true, nullptr}, {"CheckCertificate", true, nullptr},
};

const LoadSlot kLoadMedium[] = {
    {"Index", true, nullptr},   {"Time", false, nullptr},   {"DatPath", false, nullptr},
    {"Comment", false, nullptr}, {"MediaID", true, nullptr},
};

template <std::size_t N>
bool IsNumberSlotOf(const MyCString& name, const LoadSlot (&slots)[N]) {
  for (const LoadSlot& slot : slots)
    if (slot.number && name == slot.name) return true;
  return false;
}

bool StartsWithAny(const MyCString& name, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (name.Left(static_cast<int>(std::strlen(p))) == p) return true;
  return false;
}

}  // namespace

// The sections as HandleLine dispatches them.
bool IsConfigNumberSlot(const MyCString& section, const MyCString& name) {
  // Answers for one name whether a load would read its value as a number. The tests follow the
  // branches of HandleLine and use the same tables; a section or a number added there must be
  // added here as well, or the two disagree about the value.
  if (section.IsEmpty()) return false;
  if (section == "DynData") return name == "LastMainPage";
  if (section == "Settings") return IsNumberSlotOf(name, kLoadSettings);
  // A section starting with "Path" can be the job itself or one of its schedules, so both tables
  // are asked, just as ApplyJobLine applies both.
  if (section.Left(4) == "Path") return IsNumberSlotOf(name, kLoadJob) || IsNumberSlotOf(name, kLoadJobSchedule);
  if (section.Left(8) == "Schedule")
    return IsNumberSlotOf(name, kLoadSchedule) || StartsWithNoCase(name, "PathBitsNotActive") ||
           StartsWithNoCase(name, "PathBitsForceActive");
  if (section.Left(3) == "FTP") return IsNumberSlotOf(name, kLoadConnection);
  if (section.GetAt(0) == 'M') return IsNumberSlotOf(name, kLoadMedium);
  if (section == "OldDirs") return StartsWithAny(name, {"OldFlags", "OldArchVolume"});
  if (section == "LocalMachine-Settings")
    for (const char* n : {"SemaphoreResetTime", "MaxSemaphoreResetTime", "NoRunInterrupt", "NoManualFileDelete",
                          "NoManualBackupDelete", "ShutdownForbidden", "DoShutdownAsPowerOff"})
      if (name == n) return true;
  if (section == "CurrentUser") return name == "PathRepeatResetTime";
  return false;
}

namespace {

// One load's working state.
struct LoadState {
  // Section of the lines being read, without its brackets. Empty before the first header and after
  // a header without a closing bracket; in that state ParSet is the one name that is looked at.
  MyCString section;
  MyCString fileParSet;
  // Tells a file without a ParSet line from one that names its set. The writer leaves the line out
  // for set 0.
  bool parSetSeen = false;
  // Number and key of the job section read last. The number is -1 until the first one, and lines
  // are not applied to a job while it is negative.
  int jobNumber = -1;
  MyCString jobKey;
  // The job whose old schedules were already deleted. It keeps the deletion to once per job,
  // although the job and each of its schedules have sections of their own.
  int lastClearedJob = -1;
  // Makes the question and the deletions of PrepareSettings run once, at the first value of the
  // section.
  bool settingsSeen = false;
  // Turns FALSE at the first unusable value and stays so. The load still goes on to the end of the
  // file, and the user is asked afterwards.
  BOOL result = TRUE;
  bool userAbort = false;
  // The portable import: what it does not take is listed here.
  std::vector<MyCString>* ignored = nullptr;
};

// Values a portable file must not bring to this computer: programs and scripts to run, the
// viewer, temporary folders and log files of the computer it was written on.
bool NamesMachineBoundValue(const MyCString& section, const MyCString& name) {
  if (section == "Settings") {
    for (const char* n : {ConfigName(&P::viewerPath), ConfigName(&P::genLogPath), ConfigName(&P::copyLogFilePath),
                          ConfigName(&P::recoveryLogFilePath), ConfigName(&P::archLogFilePath), "RunPath",
                          "ForcedRunPath"}) {
      if (name.CompareNoCase(n) == 0) return true;
    }
    // Covers the whole family of names that start with "Script", whatever follows.
    return StartsWithNoCase(name, "Script");
  }
  if (section == "LocalMachine-Settings" || section == "CurrentUser") {
    for (const char* n : {"TempDirPath", "RunPath", "ForcedRunPath"}) {
      if (name.CompareNoCase(n) == 0) return true;
    }
  }
  return false;
}

// Deletes a whole subkey of the current parameter set under HKEY_CURRENT_USER, so that values the
// file does not mention cannot survive from the old configuration.
void DeleteKeyTreeOfParSet(const MyCString& subkey) {
  MyCString path = MyCString("Software\\Talvo\\%%App%%\\") + subkey;
  ReplaceAppKeyForParSet(path, App().parSet);
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, path);
}

// The questions and deletions before the first Settings value. FALSE: the user declined.
bool PrepareSettings(LoadState& state) {
  int current = App().parSet;
  // A file without a ParSet line counts as one of set 0. With "ParSet=2" in the file and set 0
  // current, the user is asked whether the values shall go into set 0; the number in the file
  // never changes the target. A safety copy names the set it was made from, so restoring it into
  // the same set asks nothing.
  MyCString fileSet = state.parSetSeen ? state.fileParSet : MyCString("0");
  if (ParseIntStr(fileSet) != current) {
    MyCString currentText = IntToString(current);
    MyCString question = FormatId(2716, fileSet) + FormatId(2717, currentText) + FormatId(2718, currentText);
    if (ShowAppMessageBox(question, MB_YESNO) != IDYES) return false;
  }
  // The numbered EP values are deleted from 0 up to the first deletion that fails, which counts as
  // the end of the list. Left in place, a stored third entry would remain behind a file that
  // brings two.
  for (int n = 0; DeleteParSetRegistryValue(current, "Settings", MakeEPName(n), FALSE); ++n) {
  }
  // The writer puts the three log paths and the second dialog setting into the file just when they
  // are set. Their absence there has to mean absent here, so old values must go before the lines
  // are applied.
  for (const char* name : {ConfigName(&P::copyLogFilePath), ConfigName(&P::recoveryLogFilePath),
                           ConfigName(&P::archLogFilePath), ConfigName(&P::upDownPossible), ConfigName(&P::hideDialogs2),
                           ConfigName(&P::scriptPreCommands), ConfigName(&P::scriptPostCommands)})
    DeleteParSetRegistryValue(current, "Settings", name, FALSE);
  // These three are also written just when present. The writer puts [Settings] ahead of the
  // machine and user sections, so the deletion comes before their new values are stored.
  DeleteRegistryValue(App().machineRoot, MachineSetting("SemaphoreResetTime"), FALSE);
  DeleteRegistryValue(App().machineRoot, MachineSetting("MaxSemaphoreResetTime"), FALSE);
  DeleteRegistryValue(HKEY_CURRENT_USER, MachineSetting("PathRepeatResetTime"), FALSE);
  return true;
}

void ApplyJobLine(LoadState& state, MyCString& name, const MyCString& value) {
  // The first line of another job clears the old schedules below that job. Doing this again at
  // each section of the same job would delete the schedules just loaded: its sections share one
  // job number, so the test holds once.
  if (state.jobNumber != state.lastClearedJob) {
    Trace(state.section + ":");
    state.lastClearedJob = state.jobNumber;
    // Schedules are numbered without gaps, so the first key that cannot be deleted ends the loop;
    // 501 keys are the upper limit.
    for (int s = 0; s <= 500; ++s) {
      MyCString path = MyCString("Software\\Talvo\\%%App%%\\") + MakePathName(state.jobNumber) + "\\" + MakeScheduleName(s);
      ReplaceAppKeyForParSet(path, App().parSet);
      if (!DeleteRegistryKeyTree(HKEY_CURRENT_USER, path)) break;
    }
  }
  BOOL ok = ApplySlots(name, value, state.jobKey, kLoadJob);
  // The pattern lists have numbered names of no fixed count, so they are recognized by their
  // start, and the name in the file becomes the name in the registry.
  for (const char* prefix : {"Exclude", "Force", "AType", "CType"}) {
    if (!name.IsEmpty() && name.Left(static_cast<int>(std::strlen(prefix))) == prefix) {
      // The copy keeps the name as the path, because the applier empties the original.
      MyCString own = name;
      if (!ApplyConfigString(name, value, state.jobKey, own)) ok = FALSE;
    }
  }
  if (!ApplySlots(name, value, state.jobKey, kLoadJobSchedule)) ok = FALSE;
  if (!ok) state.result = FALSE;
}

void ApplyBitMaskLine(LoadState& state, MyCString& name, const MyCString& value, MyCString (*makeName)(int)) {
  // Tries the mask names of groups 0 to 19 until one fits. A failure can come just from the group
  // whose name matched, so further groups need no try. A name beyond the last group is left unused
  // without an error.
  for (int group = 0; group < 20 && !name.IsEmpty(); ++group) {
    if (!ApplyConfigDword(name, value, state.section, makeName(group))) {
      state.result = FALSE;
      break;
    }
  }
}

void ApplyScheduleLine(LoadState& state, MyCString& name, const MyCString& value) {
  if (!ApplySlots(name, value, state.section, kLoadSchedule)) state.result = FALSE;
  if (name.IsEmpty()) return;
  if (StartsWithNoCase(name, "PathBitsNotActive"))
    ApplyBitMaskLine(state, name, value, GetPathBitsNotActiveName);
  else if (StartsWithNoCase(name, "PathBitsForceActive"))
    ApplyBitMaskLine(state, name, value, GetPathBitsForceActiveName);
}

void ApplySettingsLine(LoadState& state, MyCString& name, const MyCString& value) {
  if (!ApplySlots(name, value, "s", kLoadSettings)) state.result = FALSE;
  // Takes EP followed by a digit, so a setting whose name merely starts with these letters is not
  // caught. In portable mode the flag records that the file brought such an entry.
  if (name.GetLength() > 2 && name.Left(2) == "EP" && name.GetAt(2) >= '0' && name.GetAt(2) <= '9') {
    MyCString own = name;
    ApplyConfigString(name, value, "s", own);
    if (App().portable) ConfigFile().portablePasswords = true;
  }
}

void ApplyMachineLine(LoadState& state, MyCString& name, const MyCString& value) {
  BOOL ok = TRUE;
  // The results are joined with &= and not with &&, so each call is made even after a failure. At
  // most one of them fits the line; the others return TRUE. The code "lsv" leads to the machine
  // root of the application context, "ls" to HKEY_LOCAL_MACHINE itself.
  ok &= ApplyConfigDword(name, value, "lsv", MachineSetting("SemaphoreResetTime"));
  ok &= ApplyConfigDword(name, value, "lsv", MachineSetting("MaxSemaphoreResetTime"));
  ok &= ApplyConfigString(name, value, "lsv", MachineSetting("TempDirPath"));
  ok &= ApplyConfigString(name, value, "ls", MachineSetting("RegistrySavePath"));
  for (const char* n : {"NoRunInterrupt", "NoManualFileDelete", "NoManualBackupDelete", "ShutdownForbidden",
                        "DoShutdownAsPowerOff"})
    ok &= ApplyConfigDword(name, value, "ls", MachineSetting(n));
  if (!ok) state.result = FALSE;
}

void ApplyUserLine(LoadState& state, MyCString& name, const MyCString& value) {
  BOOL ok = TRUE;
  // The same value names as in the machine section can appear here; the code "cs" sends them to
  // HKEY_CURRENT_USER instead.
  ok &= ApplyConfigString(name, value, "cs", MachineSetting("RegistrySavePath"));
  ok &= ApplyConfigDword(name, value, "cs", MachineSetting("PathRepeatResetTime"));
  ok &= ApplyConfigString(name, value, "cs", MachineSetting("TempDirPath"));
  if (!ok) state.result = FALSE;
}

// Handles one line of the file. FALSE ends the load (the user declined).
bool HandleLine(LoadState& state, MyCString line) {
  TrimLineEnd(line);
  if (line.IsEmpty() || line.GetAt(0) == ';') return true;
  MyCString name, value;
  SplitConfigLine(line, name, value);
  // Done before the value reaches an applier, so the registry gets a real drive letter and not the
  // "#:" form of the file.
  value = FromPortableDriveForm(value);
  if (line.GetAt(0) == '[') {
    int close = line.Find(']');
    // For "[Settings]" the bracket is found at 9 and the 8 characters from position 1 are taken.
    // Without a closing bracket the section becomes empty, so the lines below it are not applied
    // to the section before.
    state.section = close >= 0 ? MyCString(line.Mid(1, close - 1)) : MyCString();
    // The old content goes at the header, before the values arrive, because the writer leaves out
    // masks that are not set. Schedules inside a job start with "Path" and are not meant here;
    // ApplyJobLine clears those.
    if (state.section.Left(8) == "Schedule" || state.section == "OldDirs") DeleteKeyTreeOfParSet(state.section);
    // A connection loaded without its TLS mode requires TLS, and without its certificate choice
    // checks the certificate, whatever the store held before.
    if (state.section.Left(3) == "FTP" && state.section.GetLength() > 3)
      for (const char* tls : {"PlainFtpAllowed", "CheckCertificate"})
        CountWrite(DeleteParSetRegistryValue(ConfigParSet(), state.section, tls, FALSE), true);
    if (state.section.Left(4) == "Path") {
      // A schedule header inside a job gives the same number as the job's own header but another
      // key, so the job is not cleared again while its values go to the subkey.
      state.jobNumber = ParseIntStrAt(state.section, 4);
      state.jobKey = state.section;
    }
    return true;
  }
  if (name.IsEmpty()) return true;  // no "=", or "=" first
  const MyCString& section = state.section;
  // This comes ahead of the dispatch, so a skipped value reaches neither the registry nor the
  // question of PrepareSettings. Without a list nothing is filtered: an ordinary load and the
  // restore take these values.
  if (state.ignored && NamesMachineBoundValue(section, name)) {
    state.ignored->push_back("[" + section + "] " + name);
    return true;
  }
  if (section.IsEmpty()) {
    if (name == "ParSet") {
      state.fileParSet = value;
      state.parSetSeen = true;
    }
  } else if (section == "DynData") {
    if (!ApplyConfigDword(name, value, "d", "LastMainPage")) state.result = FALSE;
  } else if (section == "Settings") {
    if (!state.settingsSeen) {
      state.settingsSeen = true;
      // The question is asked at the first value and not at the header, so an empty [Settings]
      // section deletes nothing.
      if (!PrepareSettings(state)) {
        state.userAbort = true;
        return false;
      }
    }
    ApplySettingsLine(state, name, value);
  } else if (section.Left(4) == "Path" && state.jobNumber >= 0) {
    ApplyJobLine(state, name, value);
  } else if (section.Left(8) == "Schedule") {
    ApplyScheduleLine(state, name, value);
  } else if (section.Left(3) == "FTP") {
    if (!ApplySlots(name, value, section, kLoadConnection)) state.result = FALSE;
  } else if (section.GetAt(0) == 'M') {
    if (!ApplySlots(name, value, section, kLoadMedium)) state.result = FALSE;
  } else if (section == "OldDirs") {
    // The entries are numbered, so their names are told apart by their start, which also decides
    // between text and number. Other names are passed over.
    bool text = name.Left(7) == "OldDest" || name.Left(9) == "OldSource" || name.Left(14) == "OldLocalDBPath" ||
                name.Left(13) == "OldIdentifier";
    bool number = name.Left(8) == "OldFlags" || name.Left(13) == "OldArchVolume";
    MyCString own = name;
    if (text && !ApplyConfigString(name, value, "OldDirs", own)) state.result = FALSE;
    if (number && !ApplyConfigDword(name, value, "OldDirs", own)) state.result = FALSE;
  } else if (section == "LocalMachine-Settings") {
    ApplyMachineLine(state, name, value);
  } else if (section == "CurrentUser") {
    ApplyUserLine(state, name, value);
  }
  return true;
}

// A complete file: it can be read to its end, and its last line has its line end (a file cut
// off in the middle of a line is refused before anything is written).
bool IsCompleteFile(const MyCString& path) {
  FileSystem& fs = FileSystemFor(path);
  if (!fs.Characteristics().randomAccess) return true;  // its tail is not read apart: the reader decides
  ULONGLONG length = 0;
  std::unique_ptr<FileHandle> file = fs.OpenRead(path, ReadPurpose::kPlain, &length).Take<FileHandle>();
  if (!file) return true;  // not to be opened here: the reader decides
  if (length < 2) return false;
  char tail[2] = {0, 0};
  DWORD done = 0;
  // The position is counted from the start of the file: with 100 bytes it reads bytes 98 and 99,
  // which must be the line end. A short read counts as incomplete.
  bool ok = file->Seek(static_cast<LONGLONG>(length) - 2, CFile::begin) >= 0 && file->Read(tail, 2, &done) && done == 2;
  file->Close();
  return ok && tail[0] == '\r' && tail[1] == '\n';
}

// A NUL byte has no place in the text file and would cut a value short unseen: the whole file
// is looked through before anything is loaded. Leaves the reader after the identifier line.
bool HoldsNulByte(CInFile& file) {
  MyCString line;
  bool found = false;
  while (!file.m_bEOF && !found) {
    file.ReadLine(line);
    // Searches the std::string with its full length; a search that stops at the first NUL would
    // find nothing.
    found = line.str().find('\0') != std::string::npos;
  }
  // The caller goes on reading from the same file object, so the reader goes back to the start and
  // the identifier line is skipped once more.
  file.SeekToBegin();
  file.ReadLine(line);
  return found;
}

// Everything a load may change, taken so that a failed load can be undone exactly.
void TakeRegistrySnapshot(RegistrySnapshot& snapshot) {
  int parSet = App().parSet;
  snapshot.AddTree(HKEY_CURRENT_USER, GetParSetKeyPath(parSet));
  // One setting with the code "s0" goes to set 0 even when another set is loaded, so the Settings
  // key of that set has to be in the snapshot too.
  if (parSet != 0) snapshot.AddTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Settings");
  // The machine-wide and per-user values (machine-wide writes may land under HKCU).
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    MyCString key = kConfigMachineSettingsKey;
    if (ExpandRegistryPath(root, key)) snapshot.AddTree(root, key);
  }
}

void TakeJobSnapshot() {
  ConfigFileState& state = ConfigFile();
  // The jobs are fetched before the mutex is taken, so it is not held during that call.
  const std::vector<SourcePathRecord> jobs = JobConfig().JobsSnapshot();
  std::lock_guard<std::mutex> lock(state.snapshotMutex);
  state.snapshotSources.clear();
  state.snapshotDestinations.clear();
  state.snapshotFlags.clear();
  // The three lists run in parallel: the same index stands for the same job in each, so they have
  // to be cleared and filled together.
  for (const SourcePathRecord& job : jobs) {
    state.snapshotSources.push_back(job.SourcePath);
    state.snapshotDestinations.push_back(job.DestPath);
    state.snapshotFlags.push_back(EncodeJobFlags(job));
  }
  // Without a function to ask, a shutdown schedule is assumed to have existed.
  state.shutdownScheduleBefore = state.hasShutdownSchedule ? state.hasShutdownSchedule() : true;
}

thread_local ConfigLoadOutcome t_lastOutcome = ConfigLoadOutcome::NotLoaded;

}  // namespace

ConfigLoadOutcome LastConfigLoadOutcome() { return t_lastOutcome; }

namespace {
BOOL LoadConfiguration(const MyCString& path, BOOL restore, std::vector<MyCString>* ignored);
}  // namespace

BOOL LoadRegistryConfiguration(const MyCString& path, BOOL restore) { return LoadConfiguration(path, restore, nullptr); }

BOOL LoadPortableConfiguration(const MyCString& path, std::vector<MyCString>* ignored) {
  // The own list does two things: its address switches on the filter in HandleLine, and the caller
  // may pass nullptr. A given list is replaced, not extended, and it is filled after a failed load
  // as well.
  std::vector<MyCString> skipped;
  const BOOL result = LoadConfiguration(path, FALSE, &skipped);
  if (ignored) *ignored = skipped;
  return result;
}

namespace {

// The safety copy of the current configuration, with everything in it (the file is private and
// short-lived), and the snapshot of the registry before it. FALSE (said) when it could not be made.
bool MakeSafetyCopy(RegistrySnapshot& snapshot, MyCString& safetyCopy) {
  ConfigFileState& config = ConfigFile();
  MyCString tempDir = GetAppTempDir();
  if (tempDir.IsEmpty()) tempDir = GetTempDirectory();
  if (tempDir.IsEmpty()) {
    Trace("*** Configuration load not possible, because there is no temporary directory");
    Trace(kEndLine);
    ShowMessageBox(nullptr, LoadStr(2719), MB_ICONSTOP);
    return false;
  }
  TakeRegistrySnapshot(snapshot);  // before the copy writes the current page
  safetyCopy = tempDir + kConfigSafetyCopyName;
  // Forces passwords into the copy whatever the user's option says, since a restore from a copy
  // without them would lose them. The former value is put back right after the save, before its
  // result is looked at.
  int forced = config.includePasswords.exchange(1);
  BOOL saved = SaveRegistryConfiguration(safetyCopy, FALSE);
  config.includePasswords = forced;
  if (!saved) {
    Trace("*** Saving current configuration to temporary file not possible");
    Trace(kEndLine);
    DeleteFile_(safetyCopy, 100);
    ShowMessageBox(nullptr, LoadStr(2720), MB_ICONSTOP);
    return false;
  }
  TakeJobSnapshot();
  return true;
}

// Opens the file and checks it whole before anything is written: its identifier, its end, no NUL
// byte and (unless restoring) every value in its range. FALSE (said) when it is refused.
bool OpenCheckedConfigFile(CInFile& file, const MyCString& path, bool restore) {
  if (!file.Init(path)) {
    DWORD error = GetLastError();
    Trace("*** File >" + path + "< cannot be opened. Error " + IntToString(static_cast<int>(error)));
    ShowAppMessageBox(FormatId(2714, path, GetErrorText(error)), MB_ICONSTOP);
    Trace(kEndLine);
    return false;
  }
  MyCString line;
  file.ReadLine(line);
  // The three tests build on each other: the end is checked just for a file with the right first
  // line, and the search for NUL bytes just for a complete one. So the trace below names the first
  // test that failed.
  const bool identified = line == kConfigIdentifierLine;
  const bool complete = identified && IsCompleteFile(path);
  const bool binary = complete && HoldsNulByte(file);
  if (!complete || binary) {
    file.Close();
    Trace(!identified ? "Wrong identifier line >" + line + "<"
                      : MyCString(binary ? "File holds a NUL byte >" : "File is cut off >") + path + "<");
    Trace(kEndLine);
    ShowAppMessageBox(FormatId(2715, path), MB_ICONSTOP);
    return false;
  }
  // A value out of its range is refused with the whole file. The safety copy puts back what was
  // stored, as it was.
  const MyCString refusedValue = restore ? MyCString() : FindRefusedValue(file);
  if (!refusedValue.IsEmpty()) {
    file.Close();
    Trace("Value out of range in >" + path + "< " + refusedValue);
    Trace(kEndLine);
    ShowAppMessageBox(FormatId(2729, path, refusedValue), MB_ICONSTOP);
    return false;
  }
  return true;
}

// A load that went wrong: the user may have the original configuration back (the snapshot puts
// back exactly what was there; the safety copy is the way back when that fails).
ConfigLoadOutcome OfferOriginalConfiguration(RegistrySnapshot& snapshot, const MyCString& safetyCopy) {
  SetNextHeadlessAnswer(IDYES);  // nobody to ask: keep the original configuration
  if (ShowAppMessageBox(LoadStr(2723), MB_YESNO | MB_ICONSTOP) != IDYES) return ConfigLoadOutcome::KeptFaulty;
  // The saved file is read just when the snapshot cannot be put back. That load runs with restore
  // set: it makes no new copy and returns before this question, so it cannot lead back here.
  BOOL restored = snapshot.Restore() || LoadRegistryConfiguration(safetyCopy, TRUE);
  if (!restored) {
    Trace("*** Restore: not ok");
    Trace(LoadStr(2721));
    ShowAppMessageBox(LoadStr(2721), MB_ICONSTOP);
    return ConfigLoadOutcome::KeptFaulty;
  }
  Trace("*** Restore: ok");
  Trace(LoadStr(2724));
  ShowAppMessageBox(LoadStr(2724), MB_OK);
  if (!safetyCopy.IsEmpty()) DeleteFile_(safetyCopy, 100);
  return ConfigLoadOutcome::NotLoaded;
}

// Does the work for the ordinary load, the portable import and the restore. The result alone does
// not tell whether the new values are in place: outside portable mode a load that was declined or
// had no safety copy gives TRUE, and so does one the user had undone. LastConfigLoadOutcome makes
// the difference.
BOOL LoadConfiguration(const MyCString& path, BOOL restore, std::vector<MyCString>* ignored) {
  t_lastOutcome = ConfigLoadOutcome::NotLoaded;
  ConfigFileState& config = ConfigFile();
  const bool portable = App().portable;
  Trace("------------ Start Loading Configuration");
  if (config.jobSettingsDialogOpen && config.jobSettingsDialogOpen()) {
    SetMessageBoxWidth(470);
    ShowAppMessageBox(LoadStr(2728), MB_OK);
    return FALSE;
  }
  // Changes written by the load itself must not count as the user's. Each return below goes
  // through finish, which puts the former state back; a new return has to do the same. In a nested
  // restore the former state is already off, and the outer load switches it on again.
  const bool tracking = config.changeTracking.exchange(false);
  auto finish = [&](BOOL result) {
    config.changeTracking = tracking;
    return result;
  };

  MyCString safetyCopy;
  RegistrySnapshot snapshot;
  if (!restore && !MakeSafetyCopy(snapshot, safetyCopy)) return finish(portable ? FALSE : TRUE);
  auto dropSafetyCopy = [&]() {
    if (!safetyCopy.IsEmpty()) DeleteFile_(safetyCopy, 100);
  };

  CInFile file;
  if (!OpenCheckedConfigFile(file, path, restore)) {
    // No value of the file was written yet, but saving the safety copy stored the current page,
    // and the snapshot takes that back too.
    snapshot.Restore();
    dropSafetyCopy();
    return finish(FALSE);
  }
  LoadState state;
  state.ignored = ignored;
  MyCString line;
  while (!file.m_bEOF) {
    file.ReadLine(line);
    if (!HandleLine(state, line)) break;
  }
  // A declined load also stops before the end and gets FALSE here, which does no harm because the
  // next branch handles it first.
  if (file.m_nBytesRead < file.m_nFileSize) state.result = FALSE;  // a read error ended the file early
  file.Close();

  if (state.userAbort) {
    Trace("User abort 1");
    Trace(kEndLine);
    snapshot.Restore();  // nothing is loaded: not even a DynData section before Settings
    dropSafetyCopy();
    return finish(portable ? FALSE : TRUE);
  }
  // The restore ends here: no question, no reload and no deletion of the copy. The outer load does
  // these with the result it gets.
  if (restore) {
    Trace("Recursive break");
    Trace(kEndLine);
    return finish(state.result);
  }
  ConfigLoadOutcome outcome = ConfigLoadOutcome::Loaded;
  if (!state.result)
    outcome = OfferOriginalConfiguration(snapshot, safetyCopy);
  else
    dropSafetyCopy();
  // Runs after a restored original too, because the registry was rewritten in either case.
  if (config.reloadAfterLoad) {
    Trace("RELOAD_AFTER_LOAD initiated");
    config.reloadAfterLoad();
  }
  Trace("Loading configuration ok");
  Trace(kEndLine);
  // Set at the very end, because a restore through the safety copy enters this function again and
  // sets the outcome back to NotLoaded.
  t_lastOutcome = outcome;
  return finish(TRUE);
}

}  // namespace
