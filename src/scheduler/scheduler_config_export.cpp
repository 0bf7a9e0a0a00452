// The configuration file the communication server sends to a client computer.
#include "base/date_time.h"
#include "base/numbers.h"
#include "config_io/config_file.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "scheduler/client_path.h"
#include "scheduler/scheduler_config.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

// One value line: a text (always, or only when not empty) or a number (always with its
// default, or only when present).
struct Value {
  const char* name;
  enum Kind { kText, kNumber, kNumberIfSet } kind;
  int defaultValue;
};

void WriteValues(COutFile& file, const MyCString& code, const Value* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Value& v = values[i];
    if (v.kind == Value::kText)
      WriteConfigString(file, code, v.name, TRUE);
    else
      WriteConfigDword(file, code, v.name, v.defaultValue, v.kind == Value::kNumber);
  }
}

template <std::size_t N>
void WriteValues(COutFile& file, const MyCString& code, const Value (&values)[N]) {
  WriteValues(file, code, values, N);
}

using P = ProgramSettings;

// The client's Settings; the backup password (VP) stays on this machine.
const Value kSettingsHead[] = {
    {ConfigName(&P::clientFlags), Value::kNumber, 0},
    {ConfigName(&P::genFlags), Value::kNumber, -1},
    {ConfigName(&P::runLogFlags), Value::kNumber, 0},
    {ConfigName(&P::recoveryLogFlags), Value::kNumber, -1},
    {ConfigName(&P::runRetryCount), Value::kNumber, 3},
    {ConfigName(&P::runRetryDelay), Value::kNumber, 60},
    {ConfigName(&P::dateRule), Value::kNumber, -1},       {ConfigName(&P::scriptDelay), Value::kNumberIfSet, 0},
};
const Value kSettingsTail[] = {
    {ConfigName(&P::displayIntervall), Value::kNumber, -1}, {ConfigName(&P::keepZipMultiplePerDay), Value::kNumber, 0},
    {ConfigName(&P::shutdownWaitTime), Value::kNumber, -1}, {ConfigName(&P::shutdownPar), Value::kNumber, 0},
    {ConfigName(&P::hideDialogs2), Value::kNumberIfSet, 0},
};

const Value kJobHead[] = {
    {"SourcePath", Value::kText, 0},       {"DestPath", Value::kText, 0}, {"Bezeichnung", Value::kText, 0},
    {"DestDriveLocName", Value::kText, 0}, {"DestDriveLocSNr", Value::kNumber, 0},
};
const Value kJobTail[] = {
    {"LocalDBPath", Value::kText, 0},         {"DeleteFlags", Value::kNumber, 0},
    {"FB_NextTime", Value::kText, 0},         {ConfigName(&JobSettings::Del_AfterBackups), Value::kNumber, -1},
    {ConfigName(&JobSettings::Del_AfterDays), Value::kNumber, -1},
    {ConfigName(&JobSettings::Del_AfterMemory), Value::kNumber, -1},
    {ConfigName(&JobSettings::Del_RestMemory), Value::kNumber, 1000}, {"Flags", Value::kNumber, -1},
    {"FullBackupSep", Value::kNumber, 20},    {"FullBackupSepTage", Value::kNumber, 28},
    {ConfigName(&JobSettings::Keep_Backups), Value::kNumber, -1},
    {ConfigName(&JobSettings::Keep_Days), Value::kNumber, -1},
    {ConfigName(&JobSettings::Keep_FullBackups), Value::kNumber, -1},
    {ConfigName(&JobSettings::Keep_Zeithorizont), Value::kNumber, 30},
    {ConfigName(&JobSettings::Keep_Einzelfiles), Value::kNumber, 2},
    {ConfigName(&JobSettings::Keep_FilesMaxDays), Value::kNumber, 180},
    {"LocalDataStorage", Value::kNumber, 0},  {"MultV_KeepDayCount", Value::kNumber, 0},
};

const Value kJobSchedule[] = {
    {"Target", Value::kNumber, 0},     {"Active", Value::kNumber, 0},     {"DaySelection", Value::kNumber, 0},
    {"NextDate", Value::kText, 0},     {"Separation", Value::kNumber, 1}, {"DayInMonth", Value::kNumber, 0},
    {"WeekDays", Value::kNumber, 0},   {"FBCounter", Value::kNumber, 0},
};

const Value kSchedule[] = {
    {"Target", Value::kNumber, 0},       {"Active", Value::kNumber, 0},     {"DaySelection", Value::kNumber, 0},
    {"TimeSelection", Value::kNumber, 0}, {"ArchState", Value::kNumber, 0}, {"Time", Value::kText, 0},
    {"WeekDays", Value::kNumber, 0},     {"Separation", Value::kNumber, 1}, {"DayInMonth", Value::kNumber, 0},
    {"NextDate", Value::kText, 0},       {"NotRedo", Value::kNumberIfSet, 0},
};

// An FTP connection without its password.
const Value kConnection[] = {
    {"Index", Value::kNumber, 0},    {"ConnectionName", Value::kText, 0}, {"Address", Value::kText, 0},
    {"UserName", Value::kText, 0},   {"MaxActiveFTPConnections", Value::kNumber, 10},
    {"PlainFtpAllowed", Value::kNumberIfSet, 0},  // the TLS mode travels with the connection
    {"CheckCertificate", Value::kNumberIfSet, 1},  // and so does the certificate check
};

const Value kMedium[] = {
    {"Index", Value::kNumber, 0}, {"Time", Value::kText, 0}, {"DatPath", Value::kText, 0},
    {"Comment", Value::kText, 0}, {"MediaID", Value::kNumber, 0},
};

MyCString MediumName(int number) { return MyCString("M") + IntToStringZeroPad(&number, 3); }

void Header(COutFile& file, const MyCString& section) { file.WriteLine("[" + section + "]"); }

void WriteSettings(COutFile& file) {
  file.WriteLine("");
  Header(file, "Settings");
  WriteValues(file, "s", kSettingsHead);
  WriteConfigMultiLine(file, &P::scriptPreCommands);
  WriteConfigMultiLine(file, &P::scriptPostCommands);
  WriteConfigDword(file, "s", ConfigName(&P::loggingDisabled), 0, TRUE);
  WriteConfigDword(file, "s0", ConfigName(&P::noRepeatShutdownCopy), 0, TRUE);
  WriteConfigDword(file, "s", ConfigName(&P::noBubbleHelp), 0, TRUE);
  file.WriteLine("");
  WriteValues(file, "s", kSettingsTail);
}

// The client path line of `name`, when the stored client path is set and is not the default
// of the job's `pathName`.
void WriteClientPath(COutFile& file, int parSet, const MyCString& jobKey, const char* pathName, const char* name,
                     const MyCString& computerName) {
  const MyCString path = GetParSetRegistryString(parSet, jobKey, pathName, "");
  MyCString clientPath = GetParSetRegistryString(parSet, jobKey, name, "");
  BOOL changed = TRUE;
  if (CheckClientPath(path, clientPath, changed, FALSE, FALSE, computerName))
    file.WriteLine(MyCString(name) + "=" + clientPath);
}

void WriteRuleList(COutFile& file, const MyCString& jobKey, MyCString (*makeName)(int)) {
  for (int n = 0; WriteConfigString(file, jobKey, makeName(n), TRUE); ++n) {
  }
}

void WriteJob(COutFile& file, int parSet, int registryJob, int newJob, const MyCString& computerName) {
  const MyCString jobKey = MakePathName(registryJob);
  file.WriteLine("");
  Header(file, MakePathName(newJob));
  WriteValues(file, jobKey, kJobHead);
  WriteClientPath(file, parSet, jobKey, "SourcePath", "ClientSourcePath", computerName);
  WriteClientPath(file, parSet, jobKey, "DestPath", "ClientDestPath", computerName);
  WriteValues(file, jobKey, kJobTail);
  file.WriteLine("");
  WriteRuleList(file, jobKey, MakeExcludeName);
  WriteRuleList(file, jobKey, MakeForceName);
  WriteRuleList(file, jobKey, MakeATypeName);
  WriteRuleList(file, jobKey, MakeCTypeName);
  for (int s = 0;; ++s) {
    const MyCString key = jobKey + "\\" + MakeScheduleName(s);
    if (GetParSetRegistryInt(parSet, key, "Target", 0) == 0) break;
    if (s == 0) file.WriteLine("");
    Header(file, MakePathName(newJob) + "\\" + MakeScheduleName(s));
    WriteValues(file, key, kJobSchedule);
  }
}

// The chosen jobs renumbered from 0: a job goes to the client when its number for the client
// is the count of jobs written before it (every job for client -1).
void WriteJobs(COutFile& file, int parSet, int clientIndex, const MyCString& computerName) {
  int newJob = 0;
  for (int job = 0;; ++job) {
    const MyCString jobKey = MakePathName(job);
    if (GetParSetRegistryString(parSet, jobKey, "SourcePath", "").IsEmpty()) break;
    const bool chosen =
        clientIndex < 0 || GetParSetRegistryInt(parSet, jobKey, MakeSentToClientKeyName(clientIndex), -1) == newJob;
    if (!chosen) continue;
    WriteJob(file, parSet, job, newJob, computerName);
    ++newJob;
  }
  file.WriteLine("");
  Header(file, MakePathName(newJob));
  file.WriteLine("SourcePath=");
}

void WriteSchedules(COutFile& file, int parSet) {
  int n = 0;
  for (;; ++n) {
    const MyCString key = MakeScheduleName(n);
    if (GetParSetRegistryInt(parSet, key, "Target", 0) == 0) break;
    file.WriteLine("");
    Header(file, key);
    WriteValues(file, key, kSchedule);
    for (int g = 0; WriteConfigDword(file, key, GetPathBitsNotActiveName(g), 0, FALSE); ++g) {
    }
    for (int g = 0; WriteConfigDword(file, key, GetPathBitsForceActiveName(g), 0, FALSE); ++g) {
    }
  }
  file.WriteLine("");
  Header(file, MakeScheduleName(n));
  file.WriteLine("Target=0");
}

void WriteConnections(COutFile& file, int parSet) {
  int n = 0;
  for (;; ++n) {
    const MyCString key = MakeFTPName(n);
    if (GetParSetRegistryInt(parSet, key, "Index", -1) == -1) break;
    file.WriteLine("");
    Header(file, key);
    WriteValues(file, key, kConnection);
  }
  file.WriteLine("");
  Header(file, MakeFTPName(n));
  file.WriteLine("Index=-1");
  file.WriteLine("");
}

void WriteMedia(COutFile& file, int parSet) {
  int n = 0;
  for (;; ++n) {
    const MyCString key = MediumName(n);
    if (GetParSetRegistryInt(parSet, MyCString("Media\\") + key, "Index", -1) == -1) break;
    Header(file, key);
    WriteValues(file, key, kMedium);
  }
  Header(file, MediumName(n));
  file.WriteLine("Index=-1");
  file.WriteLine("");
}

}  // namespace

BOOL SaveSchedulerConfiguration(const MyCString& path, int clientIndex, int parSet, const MyCString& computerName) {
  ConfigParSetOverride scope(parSet);
  COutFile file;
  file.m_bPrivate = TRUE;
  if (!file.Init(path, FALSE, 32768)) return FALSE;
  file.WriteLine(kConfigIdentifierLine);
  file.WriteLine(GetCurrentDateTime().Format("; %Y-%m-%d %H:%M:%S  "));
  if (parSet != 0) {
    file.WriteLine("");
    file.WriteLine("ParSet=" + IntToString(parSet));
  }
  WriteSettings(file);
  WriteJobs(file, parSet, clientIndex, computerName);
  WriteSchedules(file, parSet);
  WriteConnections(file, parSet);
  WriteMedia(file, parSet);
  Header(file, "OldDirs");
  file.WriteLine("");
  file.WriteLine("[LocalMachine]");
  DWORD error = file.m_dwError;
  BOOL ok = error == 0;
  if (!file.Close()) {
    ok = FALSE;
    if (error == 0) error = GetLastError();
  }
  if (!ok) SetLastError(error != 0 ? error : static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  return ok;
}
