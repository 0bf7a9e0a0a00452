#include "shell/config_program_start.h"

#include <cctype>
#include <cstdio>

#include "settings/program_settings.h"
#include "config_io/config_file.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/server_sessions.h"
#include "fileio/program_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/trace.h"
#include "fileio/tree_deletion.h"
#include "interop/companion.h"
#include "interop/config_semaphore.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "platform/service/service.h"
#include "base/message_box.h"
#include "base/missing_hook.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "shell/autostart_entry.h"
#include "shell/automatic_save.h"
#include "shell/logon_start.h"
#include "shell/single_instance.h"
#include "base/date_texts.h"

namespace {

// The main window of a running Chronoarchive of the parameter set, or null.
WindowObject RunningMainWindow(int parSet) {
  return platform::ipc::FindWindow(std::string(GetConfigWindowTitle(parSet, kConfigMainWindowFiller)));
}

}  // namespace

MyCString ConfigFileArgumentPath(const MyCString& name) {
  const std::string text = name.str();
  const bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
  if (text.empty() || drive || text.rfind("\\\\", 0) == 0 || !FileSystemFor(name).Characteristics().systemPaths) return name;
  std::string windowsPath;
  if (!platform::ToWindowsPath(text, &windowsPath)) return name;
  return MyCString(windowsPath.c_str());
}

ConfigProgram::~ConfigProgram() {
  oldDestinations_.reset();
  if (automaticSave_) RemoveAutomaticSave();
  if (!tempDirectory.IsEmpty()) LoescheTempDir(nullptr, TRUE, -1, tempDirectory);
  if (threadRecord_) UnregisterThread(threadRecord_);
}

MyCString ConfigProgram::MissingPart(const StartupOptions& o, const StartupWindows& windows) {
  if (o.loadConfigAndExit && !o.portableMode) return MyCString();
  if (windows.runMainWindow) return MyCString();
  if (o.portableMode) return "Portable mode (/G, or a portable configuration beside the program)";
  // The start-up run after an installation has no window of its own.
  if (o.startupOnly) return MyCString();
  if (o.loadConfigAndStay) return o.startedAtLogon ? "/W with /L (load and stay)" : "/M (load and stay)";
  return "The main window";
}

void ConfigProgram::PrepareProgram(const StartupWindows& windows) {
  App().portable = options.portableMode;
  App().windowsStart = options.startedAtLogon;
  App().ignoreWindowPositions = options.ignoreWindowPlacement;
  defaultDataFolder = "C:\\Chronoarchive";
  if (options.parSet != 0) defaultDataFolder += static_cast<TCHAR>('0' + options.parSet);
  defaultDataFolder += "\\";
  PrepareRegistryKey();
  InstallAutomaticSave(shell);
  automaticSave_ = true;
  productDisplayName = ProductName();
  App().title = productDisplayName;
  LookUpAccount();
  if (!options.portableMode && !TestRegistryWriteAccess()) App().machineRoot = HKEY_CURRENT_USER;
  ConfigSemaphore::SetCopyRunDisplay(ShowCopyRunOnDisplay);
  UpgradeRegistry(shell);
  if (windows.handleFirstRun) windows.handleFirstRun(*this);
}

void ConfigProgram::ApplyBubbleHelpChoice(const StartupWindows& windows) {
  // Bubble help stays off for the run when the user switched it off; a missing value is
  // written as 0.
  const int noBubbleHelp = ReadProgramSetting(&ProgramSettings::noBubbleHelp);
  if (noBubbleHelp < 0) WriteProgramSetting(&ProgramSettings::noBubbleHelp, 0, FALSE);
  if (noBubbleHelp > 0) {
    if (windows.switchOffBubbleHelp)
      windows.switchOffBubbleHelp();
    else
      ReportMissingHook("the bubble help switch", "bubble help shows although NoBubbleHelp is set");
  }
}

int ConfigProgram::Run(const std::vector<std::string>& arguments, const StartupWindows& windows) {
  options = ParseStartupOptions(arguments);
  // The main thread's record serves every thread that registers none.
  threadRecord_ = RegisterThread("C_CXConfigApp");
  if (threadRecord_) SetDefaultThreadRecord(threadRecord_);
  FindPortableConfiguration();
  if (options.portableMode) options.openBrowserAtStart = true;
  // Refused before anything is written.
  const MyCString missing = MissingPart(options, windows);
  if (!missing.IsEmpty()) {
    std::fprintf(stderr,
                 "Chronoarchive: %s needs windows, and no display server is reachable (DISPLAY).\n"
                 "Without one it loads configuration files: Chronoarchive /L <file> [/2 ... /9]\n"
                 "and finishes an installation: Chronoarchive /I\n",
                 static_cast<LPCTSTR>(missing));
    return kStartNotAvailable;
  }
  PrepareProgram(windows);

  // One instance per parameter set. A start that loads a file and stays, while an instance of
  // its set runs, loads the file for that instance (which is told to reload) and ends.
  if (!options.startupOnly && !options.loadConfigAndExit) {
    if (ActivateRunningInstance(options.parSet, options.openBrowserAtStart ? TRUE : FALSE)) {
      if (!options.loadConfigAndStay) return kStartDone;
      options.loadConfigAndStay = false;
      options.loadConfigAndExit = true;
    }
  }
  startDate = DateValue(GetCurrentDateTime());
  // What a new boot needs, once per boot at the log-on start of set 0.
  if (options.startedAtLogon && options.parSet == 0 && !options.portableMode && FirstLogonStartOfBoot())
    ResetAfterBoot(startDate);
  // A script's load (/L) leaves no programs running behind it: the companions start with the
  // windowed starts only.
  if (!options.loadConfigAndExit) StartCompanionPrograms(options.parSet, options.startedAtLogon);
  if (options.startupOnly) return kStartDone;
  if (options.startedAtLogon) {
    options.archiveHandling = StartPendingArchiveHandling(options.parSet, options.archiveHandling);
    if (options.parSet != 0 && options.archiveHandling == 0) return kStartDone;
  }

  PrepareTempDirectory();
  StartTraceLog(kTraceFtp);
  DoSpecialTrace(kTraceFtp, "\r\n" + MyCString('=', 67) + "\r\nStarting Trace  " + GetVersionTag(options.parSet));
  if (!options.portableMode) JobConfig().LoadParSets();
  if (options.loadConfigAndExit || options.loadConfigAndStay || options.portableMode) {
    const int loaded = LoadConfigurationFile();
    if (loaded == kStartDone) SyncAutostartEntryWithOption();
    if (options.loadConfigAndExit || configLoadFailed_) return loaded;
  }
  // The log-on entry follows set 0's AutoStart option.
  SyncAutostartEntryWithOption();
  // After a log-on the program stays only with both AutoStart and the tray icon, or for
  // archive handling.
  if (options.startedAtLogon && options.archiveHandling == 0 &&
      !(JobConfig().GetGenFlagOption(kOptionAutoStart) && JobConfig().GetGenFlagOption(kOptionTrayIcon))) {
    return kStartDone;
  }
  // The former destinations of the jobs just loaded: the browser and the job commands wait for them.
  if (windows.startOldDestinations) oldDestinations_ = windows.startOldDestinations(*this);
  // The pages show and edit the schedule records from here on (the copy start page among them).
  JobConfig().LoadScheduleRecords();
  startHidden = (options.startedAtLogon && JobConfig().GetGenFlagOption(kOptionTrayIcon)) || options.openBrowserAtStart;
  ApplyBubbleHelpChoice(windows);
  currentPage = StartPage(windows);
  if (GetParSetRegistryString(options.parSet, MakePathName(0), "SourcePath", "").IsEmpty()) {
    noJobsDefined = true;
    currentPage = 0;
  }
  std::shared_ptr<void> browser;
  if (options.openBrowserAtStart && windows.openBrowser) browser = windows.openBrowser(*this);
  const int status = windows.runMainWindow(*this);
  browser.reset();
  DoSpecialTrace(kTraceFtp, "C_CXConfigApp::InitInstance(): Terminating Trace");
  return status;
}

int ConfigProgram::StartPage(const StartupWindows& windows) const {
  int page = 0;
  DateValue recent = startDate;
  recent.AddDays(-60);
  const TimeValue lastUsed = ParseDateTime(MyCString(App().GetProfileString("DynData", "LastConfigTime", "")));
  if (lastUsed > recent || options.portableMode) page = static_cast<int>(App().GetProfileInt("DynData", "LastMainPage", 0));
  if (options.startPageReset) page = 0;
  if (options.archiveHandling != 0) page = 30;
  const bool exists = windows.pageExists ? windows.pageExists(page) : page >= 0 && page < 50;
  return exists ? page : 0;
}

void ConfigProgram::FindPortableConfiguration() {
  const MyCString runDirectory = GetRunDirectory();
  const MyCString path = runDirectory + PortableConfigFileName(options.parSet);
  if (IsRemovableDrive(runDirectory) && ExistsOnDisk(path, FALSE)) options.portableMode = true;
  if (options.portableMode) {
    options.configFileName = path;
    options.loadConfigAndExit = false;
    options.loadConfigAndStay = false;
  }
}

void ConfigProgram::LookUpAccount() {
  if (GetUserAccountSid(userName, userDomain, &userSid, TRUE)) SetEventLogUserSid(userSid);
  uid_t uid = 0;
  std::string sid;
  if (!userName.IsEmpty() && platform::service::LookupAccountName(userName.str(), &sid, &uid)) userId = static_cast<long>(uid);
}

void ConfigProgram::PrepareRegistryKey() {
  App().parSet = options.parSet;
  App().registryKey = "Talvo";
  App().profileName = GetAppKeyName(options.parSet, FALSE);
}

// The folders of earlier runs are cleared only while no main window of the parameter set runs
// (its folder is in use), and this run works in a folder of its own below the program's, so
// that its safety copy never meets one of a running instance.
void ConfigProgram::PrepareTempDirectory() {
  SetTempDirProgram(kTempChronoarchive);
  if (!RunningMainWindow(options.parSet)) DeleteAllTempDirs(FALSE, nullptr);
  const MyCString base = GetTempDirectory();
  tempDirectory = base.IsEmpty() ? MyCString() : MakeOwnTempSubfolder(base);
  SetAppTempDir(tempDirectory);
}

int ConfigProgram::LoadConfigurationFile() {
  configLoadFailed_ = false;
  if (options.configFileName.IsEmpty()) {
    ShowMessageBox(nullptr, LoadStr(kNoConfigFileNameText), MB_ICONSTOP);
    return kStartConfigNotLoaded;
  }
  if (options.portableMode) {
    const MyCString programDirectory = GetProgramDirectory();
    if (!programDirectory.IsEmpty())
      App().portableDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(programDirectory[0])));
  }
  std::vector<MyCString> ignored;
  const MyCString path = ConfigFileArgumentPath(options.configFileName);
  const BOOL loaded = options.portableMode ? LoadPortableConfiguration(path, &ignored) : LoadRegistryConfiguration(path, FALSE);
  if (!ignored.empty()) {
    MyCString text = "The portable configuration file holds values that only this computer's own configuration sets; "
                     "they were not taken:\n";
    for (const MyCString& value : ignored) text += "\n" + value;
    ShowMessageBox(nullptr, text, MB_ICONEXCLAMATION);
  }
  if (!loaded) {
    configLoadFailed_ = true;
    return kStartConfigNotLoaded;
  }
  NotifyRunningInstance();
  if (options.loadConfigAndStay || options.portableMode) JobConfig().LoadParSets();
  return LastConfigLoadOutcome() == ConfigLoadOutcome::Loaded ? kStartDone : kStartConfigNotLoaded;
}

void ConfigProgram::NotifyRunningInstance() const {
  if (WindowObject window = RunningMainWindow(options.parSet))
    window->Post(kConfigReloadRequest, 0, kConfigReloadRequestValue);
}
