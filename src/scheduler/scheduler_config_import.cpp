// Loading a configuration file that a client computer sent back.
#include <cstring>

#include "settings/program_settings.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "config_io/config_file.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"
#include "scheduler/client_path.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_config.h"
#include "settings/job_bit_names.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/registry_snapshot.h"

namespace {

constexpr int kDisplayConfigurationLoaded = 70;
constexpr int kMaxJobSchedules = 500;
constexpr int kBitMaskGroups = 20;
// GenFlags bits that stay as this machine has them; the day-first date bit as well for a
// client whose ClientFlags allow it to send its configuration, and the option to put
// passwords into exported files always.
constexpr DWORD kGenFlagsKept = 0x000D0063;
constexpr DWORD kGenFlagsKeptForSenders = 1u << GENFLAG_DAY_FIRST_DATES;
constexpr DWORD kGenFlagsNeverTaken = 1u << GENFLAG_INCLUDE_PASSWORDS;

struct ImportSlot {
  const char* name;
  bool number;
};

using P = ProgramSettings;

const ImportSlot kImportSettings[] = {
    {ConfigName(&P::archPath), false},
    {ConfigName(&P::archDriveLocName), false},
    {ConfigName(&P::archDriveLocSNr), true},
    {ConfigName(&P::limitSize), true},
    {ConfigName(&P::archLogSize), true},
    {ConfigName(&P::errorLogSize), true},
    {ConfigName(&P::lastZielPre), false},
    {ConfigName(&P::priorityLow), true},
    {ConfigName(&P::runLogFlags), true},
    {ConfigName(&P::recoveryLogFlags), true},
    {ConfigName(&P::runRetryCount), true},
    {ConfigName(&P::runRetryDelay), true},
    {ConfigName(&P::dateRule), true},
    {ConfigName(&P::archiveMediaSize), true},
    {ConfigName(&P::displayArchSize), true},
    {ConfigName(&P::runStartDelay), true},
    {ConfigName(&P::lastArchDay), false},
    {ConfigName(&P::displayIntervall), true},
    {ConfigName(&P::doRunLogging), true},
    {ConfigName(&P::externMediaPath), false},
    {ConfigName(&P::hideDialogs), true},
    {ConfigName(&P::hideDialogs2), true},
    {ConfigName(&P::newRestorePath), false},
    {ConfigName(&P::performanceRatio), true},
    {ConfigName(&P::burnerDrive), false},
    {ConfigName(&P::loggingDisabled), true},
    {ConfigName(&P::noBubbleHelp), true},
    {ConfigName(&P::archiveMediaName), false},
    {ConfigName(&P::archiveMediaPars), true},
    {ConfigName(&P::keepZipMultiplePerDay), true},
    {ConfigName(&P::shutdownWaitTime), true},  {ConfigName(&P::shutdownPar), true},        {ConfigName(&P::epg), true},
};

// Settings that could run a command, write where the machine keeps its logs and copies, or
// carry a password: never taken from a client.
const char* const kRefusedSettings[] = {
    ConfigName(&P::scriptDelay),     ConfigName(&P::scriptPreCommands),   ConfigName(&P::scriptPostCommands),
    ConfigName(&P::viewerPath),      ConfigName(&P::genLogPath),          ConfigName(&P::recoveryLogFilePath),
    ConfigName(&P::copyLogFilePath), ConfigName(&P::archLogFilePath),     ConfigName(&P::registryAutoSavePath),
    ConfigName(&P::vp),
};

const ImportSlot kImportJob[] = {
    {"SourcePath", false},        {"DestPath", false},          {"Bezeichnung", false},
    {"LocalDBPath", false},       {"DestDriveLocName", false},  {"DestDriveLocSNr", true},
    {"Flags", true},              {"DeleteFlags", true},        {"FB_NextTime", false},
    {ConfigName(&JobSettings::Del_AfterBackups), true},
    {ConfigName(&JobSettings::Del_AfterDays), true},
    {ConfigName(&JobSettings::Del_AfterMemory), true},
    {ConfigName(&JobSettings::Del_RestMemory), true},     {"FullBackupSep", true},      {"FullBackupSepTage", true},
    {ConfigName(&JobSettings::Keep_Backups), true},
    {ConfigName(&JobSettings::Keep_Days), true},
    {ConfigName(&JobSettings::Keep_FullBackups), true},
    {ConfigName(&JobSettings::Keep_Zeithorizont), true},
    {ConfigName(&JobSettings::Keep_Einzelfiles), true},
    {ConfigName(&JobSettings::Keep_FilesMaxDays), true},
    {"LocalDataStorage", true},   {"MultV_KeepDayCount", true}, {"ClientSourcePath", false},
    {"ClientDestPath", false},    {"Target", true},             {"Active", true},
    {"DaySelection", true},       {"NextDate", false},          {"Separation", true},
    {"DayInMonth", true},         {"WeekDays", true},           {"FBCounter", true},
};

const ImportSlot kImportSchedule[] = {
    {"Target", true},    {"Active", true},     {"DaySelection", true}, {"TimeSelection", true},
    {"ArchState", true}, {"Time", false},      {"WeekDays", true},     {"Separation", true},
    {"DayInMonth", true}, {"NextDate", false}, {"NotRedo", true},
};

const ImportSlot kImportConnection[] = {
    {"Index", true}, {"ConnectionName", false}, {"Address", false}, {"UserName", false},
    {"MaxActiveFTPConnections", true},
};

const ImportSlot kImportMedium[] = {
    {"Index", true}, {"Time", false}, {"DatPath", false}, {"Comment", false}, {"MediaID", true},
};

bool AllDigits(const MyCString& text, int start) {
  if (start >= text.GetLength()) return false;
  for (int i = start; i < text.GetLength(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// `prefix` followed by digits only.
bool IsNumbered(const MyCString& name, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  return name.Left(n) == prefix && AllDigits(name, n);
}

MyCString WithoutDigits(const MyCString& name) {
  MyCString base = name;
  base.TrimRight("0123456789");
  return base;
}

class Import {
 public:
  Import(int clientIndex, int parSet, const MyCString& computerName, SchedulerImportReport& report)
      : clientIndex_(clientIndex), parSet_(parSet), computerName_(computerName), report_(report) {}

  void Header(const MyCString& line);
  void Value(MyCString name, const MyCString& value);
  bool Failed() const { return failed_; }

 private:
  enum class Kind { kNone, kDynData, kImportSettings, kImportJob, kImportSchedule, kImportConnection, kImportMedium, kIgnored, kRefused };

  void Refuse(const MyCString& name) { report_.refused.push_back("[" + section_ + "] " + name); }
  void Check(BOOL ok) {
    if (!ok) failed_ = true;
  }
  // Offers the line to the slots; a slot that takes it empties `name`. A malformed number
  // is dropped silently.
  template <std::size_t N>
  void ApplySlots(MyCString& name, const MyCString& value, const MyCString& code, const ImportSlot (&slots)[N]) {
    for (const ImportSlot& slot : slots) {
      if (slot.number)
        ApplyConfigDword(name, value, code, slot.name);
      else
        ApplyConfigString(name, value, code, slot.name);
    }
  }
  void SettingsValue(MyCString& name, const MyCString& value);
  void MergeGenFlags(const MyCString& value);
  void JobHeader();
  void JobValue(MyCString& name, const MyCString& value);
  void ClearJob();
  void SetDefaultClientPath(const char* pathName, const char* clientName);
  void ScheduleValue(MyCString& name, const MyCString& value);
  // The scheduler's job whose number for the client is `fileJob`; -1 when none.
  int MapClientJob(int fileJob) const;

  const int clientIndex_;
  const int parSet_;
  const MyCString computerName_;
  SchedulerImportReport& report_;
  MyCString section_;
  Kind kind_ = Kind::kNone;
  int jobNumber_ = 0;
  MyCString jobKey_;
  int lastClearedJob_ = -1;
  bool failed_ = false;
};

void Import::Header(const MyCString& line) {
  const int close = line.Find(']');
  section_ = close >= 0 ? MyCString(line.Mid(1, close - 1)) : MyCString();
  if (section_.IsEmpty()) {
    kind_ = Kind::kIgnored;
  } else if (section_ == "DynData") {
    kind_ = Kind::kDynData;
  } else if (section_ == "Settings") {
    kind_ = Kind::kImportSettings;
  } else if (section_.Left(4) == "Path") {
    JobHeader();
  } else if (section_.Left(8) == "Schedule") {
    kind_ = IsNumbered(section_, "Schedule") ? Kind::kImportSchedule : Kind::kRefused;
    // The section's values replace the key.
    if (kind_ == Kind::kImportSchedule) DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(parSet_) + section_);
  } else if (section_.Left(3) == "FTP") {
    kind_ = IsNumbered(section_, "FTP") ? Kind::kImportConnection : Kind::kRefused;
  } else if (section_.Left(1) == "M") {
    kind_ = IsNumbered(section_, "M") ? Kind::kImportMedium : Kind::kRefused;
  } else if (section_ == "OldDirs" || section_ == "LocalMachine-Settings" || section_ == "CurrentUser") {
    kind_ = Kind::kRefused;
  } else {
    kind_ = Kind::kIgnored;
  }
}

void Import::JobHeader() {
  // "Path<n>" or "Path<n>\Schedule<m>"; the schedule part is kept on the mapped job.
  const int slash = section_.Find('\\');
  const MyCString jobPart = slash >= 0 ? MyCString(section_.Left(slash)) : section_;
  const MyCString rest = slash >= 0 ? MyCString(section_.Mid(slash)) : MyCString();
  if (!IsNumbered(jobPart, "Path") || (!rest.IsEmpty() && !IsNumbered(rest.Mid(1), "Schedule"))) {
    kind_ = Kind::kRefused;
    return;
  }
  kind_ = Kind::kImportJob;
  const int fileJob = ParseIntStrAt(jobPart, 4);
  jobNumber_ = clientIndex_ < 0 ? fileJob : MapClientJob(fileJob);
  if (jobNumber_ < 0) kind_ = Kind::kIgnored;  // a job the client does not share with this machine
  jobKey_ = MakePathName(jobNumber_) + rest;
}

int Import::MapClientJob(int fileJob) const {
  const MyCString sentName = MakeSentToClientKeyName(clientIndex_);
  for (int job = 0;; ++job) {
    const MyCString key = MakePathName(job);
    if (GetParSetRegistryString(parSet_, key, "SourcePath", "").IsEmpty()) return -1;
    if (GetParSetRegistryInt(parSet_, key, sentName, -1) == fileJob) return job;
  }
}

void Import::Value(MyCString name, const MyCString& value) {
  switch (kind_) {
    case Kind::kDynData:
      ApplyConfigDword(name, value, "d", "LastMainPage");
      break;
    case Kind::kImportSettings:
      SettingsValue(name, value);
      break;
    case Kind::kImportJob:
      JobValue(name, value);
      break;
    case Kind::kImportSchedule:
      ScheduleValue(name, value);
      break;
    case Kind::kImportConnection:
      if (name == "Password") {
        Refuse(name);  // a password from outside is ignored
        return;
      }
      // So is a change of the TLS mode or the certificate check: only this machine's user allows
      // plain FTP or an unchecked server for a connection. The value sent out comes back
      // unchanged and says nothing.
      if (name == "PlainFtpAllowed" || name == "CheckCertificate") {
        const int own = GetParSetRegistryInt(parSet_, section_, name, name == "CheckCertificate" ? 1 : 0);
        if (ParseIntStr(value) != own) Refuse(name);
        return;
      }
      ApplySlots(name, value, section_, kImportConnection);
      break;
    case Kind::kImportMedium:
      ApplySlots(name, value, section_, kImportMedium);
      break;
    case Kind::kRefused:
      Refuse(name);
      break;
    case Kind::kNone:
    case Kind::kIgnored:
      break;
  }
}

void Import::SettingsValue(MyCString& name, const MyCString& value) {
  const MyCString base = WithoutDigits(name);
  for (const char* refused : kRefusedSettings) {
    if (name == refused || base == refused) {
      Refuse(name);
      return;
    }
  }
  if (name.GetLength() > 2 && name.Left(2) == "EP" && name[2] >= '0' && name[2] <= '9') {
    Refuse(name);
    return;
  }
  if (name == ConfigName(&P::genFlags)) {
    MergeGenFlags(value);
    return;
  }
  if (name == ConfigName(&P::noRepeatShutdownCopy)) {
    // It governs the shut-down copies of the whole scheduler: only parameter set 0 may set it.
    if (parSet_ == 0)
      ApplyConfigDword(name, value, "s0", ConfigName(&P::noRepeatShutdownCopy));
    else
      Refuse(name);
    return;
  }
  ApplySlots(name, value, "s", kImportSettings);
}

void Import::MergeGenFlags(const MyCString& value) {
  BOOL error = FALSE;
  const DWORD fromFile = static_cast<DWORD>(ParseIntChecked(error, value));
  if (error) return;
  DWORD kept = kGenFlagsKept | kGenFlagsNeverTaken;
  if (ReadProgramSetting(&ProgramSettings::clientFlags, parSet_) & 0x2) kept |= kGenFlagsKeptForSenders;
  const DWORD current = static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::genFlags, parSet_));
  const DWORD merged = (current & kept) | (fromFile & ~kept);
  Check(WriteProgramSetting(&ProgramSettings::genFlags, static_cast<int>(merged), FALSE, parSet_));
}

// The first line of a job (or of a run of its sections): its schedules and client paths go.
void Import::ClearJob() {
  lastClearedJob_ = jobNumber_;
  const MyCString jobPath = GetParSetKeyPath(parSet_) + MakePathName(jobNumber_) + "\\";
  for (int s = 0; s <= kMaxJobSchedules; ++s) {
    if (!DeleteRegistryKeyTree(HKEY_CURRENT_USER, jobPath + MakeScheduleName(s))) break;
  }
  for (const char* name : {"ClientSourcePath", "ClientDestPath"}) {
    if (!DeleteParSetRegistryValue(parSet_, MakePathName(jobNumber_), name, FALSE)) {
      const DWORD e = GetLastError();
      if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) failed_ = true;
    }
  }
}

void Import::JobValue(MyCString& name, const MyCString& value) {
  if (jobNumber_ != lastClearedJob_) ClearJob();
  const MyCString lineName = name;
  ApplySlots(name, value, jobKey_, kImportJob);
  if (!name.IsEmpty()) {
    for (const char* rule : {"Exclude", "Force", "AType", "CType"}) {
      if (IsNumbered(name, rule)) {
        const MyCString own = name;
        ApplyConfigString(name, value, jobKey_, own);
      }
    }
  }
  if (lineName == "ClientSourcePath") SetDefaultClientPath("SourcePath", "ClientSourcePath");
  if (lineName == "ClientDestPath") SetDefaultClientPath("DestPath", "ClientDestPath");
}

// An empty client path line stands for the default client path of the job's path.
void Import::SetDefaultClientPath(const char* pathName, const char* clientName) {
  const MyCString jobKey = MakePathName(jobNumber_);
  const MyCString path = GetParSetRegistryString(parSet_, jobKey, pathName, "");
  MyCString clientPath = GetParSetRegistryString(parSet_, jobKey, clientName, "");
  BOOL changed = FALSE;
  if (CheckClientPath(path, clientPath, changed, TRUE, FALSE, computerName_))
    Check(WriteParSetRegistryString(parSet_, jobKey, clientName, clientPath, FALSE));
}

void Import::ScheduleValue(MyCString& name, const MyCString& value) {
  ApplySlots(name, value, section_, kImportSchedule);
  if (name.IsEmpty()) return;
  MyCString (*makeName)(int) = nullptr;
  if (StartsWithNoCase(name, "PathBitsNotActive"))
    makeName = GetPathBitsNotActiveName;
  else if (StartsWithNoCase(name, "PathBitsForceActive"))
    makeName = GetPathBitsForceActiveName;
  if (!makeName) return;
  for (int group = 0; group < kBitMaskGroups && !name.IsEmpty(); ++group) {
    if (!ApplyConfigDword(name, value, section_, makeName(group))) break;
  }
}

// Everything the import may change: the parameter set's keys (and Settings of set 0).
void TakeSnapshot(RegistrySnapshot& snapshot, int parSet) {
  snapshot.AddTree(HKEY_CURRENT_USER, GetParSetKeyPath(parSet));
  if (parSet != 0) snapshot.AddTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Settings");
}

}  // namespace

BOOL LoadSchedulerConfiguration(const MyCString& path, int clientIndex, int parSet, const MyCString& computerName,
                                SchedulerHost& host, SchedulerImportReport* report) {
  SchedulerImportReport ownReport;
  SchedulerImportReport& out = report ? *report : ownReport;
  ConfigParSetOverride scope(parSet);
  CInFile file;
  if (!file.Init(path)) return FALSE;
  // A value out of its range refuses the whole file.
  out.error = FindRefusedValue(file);
  if (!out.error.IsEmpty()) {
    out.error = "value out of range in >" + path + "< " + out.error;
    file.Close();
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  file.SeekToBegin();
  RegistrySnapshot snapshot;
  TakeSnapshot(snapshot, parSet);
  const unsigned failuresBefore = ConfigWriteFailures();

  Import import(clientIndex, parSet, computerName, out);
  MyCString line;
  file.ReadLine(line);  // the identifier line
  while (!file.m_bEOF) {
    file.ReadLine(line);
    line.TrimRight(" \t\r\n");
    if (line.IsEmpty() || line[0] == ';') continue;
    if (line[0] == '[') {
      import.Header(line);
      continue;
    }
    const int eq = line.Find('=');
    if (eq <= 0) continue;
    import.Value(line.Left(eq), line.Mid(eq + 1));
  }
  const bool readToEnd = file.m_nBytesRead >= file.m_nFileSize;
  file.Close();

  if (import.Failed() || ConfigWriteFailures() != failuresBefore || !readToEnd) {
    const DWORD error = GetLastError();
    snapshot.Restore();
    SetLastError(error != 0 ? error : static_cast<DWORD>(ERROR_INVALID_DATA));
    return FALSE;
  }
  host.QueueDisplayCommand(kDisplayConfigurationLoaded + parSet);
  return TRUE;
}
