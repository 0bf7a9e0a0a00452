#pragma once
// The configuration file: a plain text copy of one parameter set's registry configuration
// (CR LF lines; an identifier line, a "; date  version" comment, "[Section]" headers and
// "Name=value" lines, nothing quoted). SaveRegistryConfiguration writes it, LoadRegistryConfiguration
// reads it back. The value writers, the appliers and the multi-line encoding take a location
// code, so the scheduler's own export and import of the same format use them with their own
// value lists.
//
// Location codes (where a value lives):
//   "lsv"        full value path under the machine-wide settings root (App().machineRoot)
//   "l..." (ls)  full value path under HKEY_LOCAL_MACHINE
//   "c..." (cs)  full value path under HKEY_CURRENT_USER
//   "d" DynData, "s" Settings, "O" OldDirs of the current parameter set
//   "s0"         Settings of parameter set 0 (numbers only)
//   "Path..." "Schedule..." "FTP..."  that key of the current parameter set
//   "M..."       Media\<code> of the current parameter set
//   anything else: that key of the current parameter set
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "base/mycstring.h"
#include "settings/job_settings.h"
#include "settings/program_settings.h"
#include "platform/errors/wintypes.h"

class COutFile;
class CInFile;

inline constexpr const char* kConfigIdentifierLine = "-- Chronoarchive Registry Configuration --";
// Name of the safety copy that a load writes into the temporary folder first.
inline constexpr const char* kConfigSafetyCopyName = "ChronoarchiveTmp.CXC";
// Default of a number read that marks the value as absent; no stored setting takes it.
inline constexpr int kConfigAbsentMarker = static_cast<int>(0x8A5C3E71u);
// Key of the machine-wide and per-user values outside the parameter sets.
inline constexpr const char* kConfigMachineSettingsKey = "Software\\Talvo\\Chronoarchive\\Settings\\";
// The path of machine setting `name` below that key.
inline MyCString MachineSetting(const char* name) { return MyCString(kConfigMachineSettingsKey) + name; }

// What the configuration program's application object holds for the export and the import.
struct ConfigFileState {
  // Registry writes with the change notice arm the automatic save only while this is on.
  std::atomic<bool> changeTracking{true};
  // -1: follow the include-passwords option of GenFlags (bit 17); 0/1: forced for a call (the
  // portable save sets it from portablePasswords, the safety copy of a load forces it on).
  std::atomic<int> includePasswords{-1};
  // The export holds the parameter set's own key only (the portable copy: no values of this
  // computer's user or machine).
  std::atomic<bool> parameterSetOnly{false};
  // Set by a portable-mode load that applied a kept password (EP..).
  std::atomic<bool> portablePasswords{false};
  // The number of the main window's current page, exported as LastMainPage.
  std::atomic<int> mainPage{0};

  // Hooks of the configuration program's windows; empty in other programs and tests.
  std::function<bool()> jobSettingsDialogOpen;  // the load is refused while it answers true
  std::function<bool()> hasShutdownSchedule;    // a shut-down schedule exists (check switch on)
  std::function<void()> reloadAfterLoad;         // starts the reload once the index is known

  // Taken by a load before it writes: the jobs configured before it (for the reload).
  std::mutex snapshotMutex;
  std::vector<MyCString> snapshotSources;
  std::vector<MyCString> snapshotDestinations;
  std::vector<DWORD> snapshotFlags;
  bool shutdownScheduleBefore = false;
};

ConfigFileState& ConfigFile();

// The parameter set that the value writers and appliers below work on: App().parSet, or on
// this thread the one of a ConfigParSetOverride in scope (the scheduler exports and imports
// the configuration of any parameter set from one process).
int ConfigParSet();
class ConfigParSetOverride {
 public:
  explicit ConfigParSetOverride(int parSet);
  ~ConfigParSetOverride();
  ConfigParSetOverride(const ConfigParSetOverride&) = delete;
  ConfigParSetOverride& operator=(const ConfigParSetOverride&) = delete;

 private:
  int previous_;
};

// How many registry writes and deletions of the appliers (ApplyConfigString, ApplyConfigDword,
// ReadConfigMultiLine) failed on this thread so far; deleting a value that is not there is no
// failure. A caller that must not keep half a load compares the count before and after.
unsigned ConfigWriteFailures();

// TRUE when password values go into the export (see includePasswords).
BOOL ConfigIncludesPasswords();

// The text with "#" for the portable drive letter (portable mode only).
MyCString ToPortableDriveForm(const MyCString& text);
// The text with the portable drive letter for a leading "#:" (portable mode only).
MyCString FromPortableDriveForm(const MyCString& text);

// ---- Writers (the open file; the location code; the value path: a name, or a full path for
// "ls", "lsv", "cs"; the line carries the text after its last backslash)

// Writes the text value unless it is empty and `writeEmpty` is clear. TRUE when not empty.
BOOL WriteConfigString(COutFile& file, const MyCString& code, const MyCString& path, BOOL writeEmpty);
// Writes the number, or `defaultValue` when it is absent and `writeAlways` is set. TRUE when
// the value was present.
BOOL WriteConfigDword(COutFile& file, const MyCString& code, const MyCString& path, int defaultValue,
                      BOOL writeAlways);
// Writes the text value as one line per non-empty text line, named with its name + "00", "01", ...
void WriteConfigMultiLine(COutFile& file, MyCString ProgramSettings::*setting);

// The stored name of a value of a typed table: the file's lines carry the stored names, in the
// file's own order and with its own defaults for a value not stored.
template <class T>
const char* ConfigName(T ProgramSettings::*field) {
  return ProgramSettingName(field);
}
inline const char* ConfigName(int JobSettings::*field) { return JobSettingName(field); }
// Both lines begin with `name` + "=", letter case ignored.
BOOL BothLinesHaveName(const MyCString& first, const MyCString& second, const MyCString& name);

// The file of the portable configuration beside the program: "CXGConfig.CXC", for parameter
// sets 1-9 with the digit before the last ".".
MyCString PortableConfigFileName(int parSet);

// Writes the configuration of the current parameter set to `path` (local, network or FTP). The
// file is made readable by its owner only. It is written to path + ".tmp" and renamed over the
// file at `path`; with `autoSave` only when its content differs beyond the date line, DynData,
// NextDate and FBCounter. TRUE when the file was written completely (and, with `autoSave`, is
// in place at `path`).
BOOL SaveRegistryConfiguration(const MyCString& path, BOOL autoSave);

// ---- Reading

// Applies one value line to one slot: nothing when the name is empty or is not the slot's value
// name; else a text is written (an empty one deletes the value), a number is parsed and written
// (FALSE when it does not parse; an empty Target is 0). A slot that takes the line empties `name`.
BOOL ApplyConfigString(MyCString& name, const MyCString& value, const MyCString& code, const MyCString& path);
BOOL ApplyConfigDword(MyCString& name, const MyCString& value, const MyCString& code, const MyCString& path);
// Reads the run of numbered lines of the setting that starts with the current line into the
// Settings value; the first line of another name is left in line/name/value for the caller.
BOOL ReadConfigMultiLine(CInFile& file, MyCString& line, MyCString& name, MyCString& value,
                         MyCString ProgramSettings::*setting);
// Replaces every "%%App%%" by the application key of the parameter set; -1.
int ReplaceAppKeyForParSet(MyCString& keyPath, int parSet);

// Loads the file into the registry of the current parameter set, after a safety copy of the
// configuration that is put back when the load fails and the user agrees. `restore` is set only
// for the load that puts the safety copy back.
BOOL LoadRegistryConfiguration(const MyCString& path, BOOL restore);
// The load of a portable configuration file: the same, but values that name programs, scripts,
// the viewer, temporary folders or log files of the computer the file was written on are not
// taken; each is listed in `ignored` as "[Section] Name".
BOOL LoadPortableConfiguration(const MyCString& path, std::vector<MyCString>* ignored);

// What the last LoadRegistryConfiguration on this thread left in the registry. Its result alone
// does not tell: it is TRUE also when nothing was loaded (no safety copy possible, another
// parameter set declined) and after a failed load that was undone.
enum class ConfigLoadOutcome {
  Loaded,      // every line of the file applied
  NotLoaded,   // the configuration is as it was before the load
  KeptFaulty,  // a load with failed lines stayed (the user declined the undo, or it failed)
};
ConfigLoadOutcome LastConfigLoadOutcome();

// ---- Number values out of range in a file

// The first number value of the file that may not be loaded: digits beyond an int's range, or
// a value of a setting with a range (settings/value_ranges.h: the log limits, the retries, the
// schedule rules, a job's deletion and keeping values) that lies outside it or is no number. Answers "line <n>: [section]
// name=value (allowed: ...)", or an empty text when every value can be taken. Reads the file
// from its second line on and leaves it after the identifier line.
MyCString FindRefusedValue(CInFile& file);
