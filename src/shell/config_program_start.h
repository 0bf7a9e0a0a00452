#pragma once
// Chronoarchive's start-up, in the order the program takes its steps: the command line, the
// registry key of the parameter set, the machine-root check, the registry upgrade, the first
// run after an installation, the single-instance handshake, the temporary folder, the job
// load, the configuration file (/L, /M, portable), the notice to a running instance of the
// same parameter set, the start page, and then the main window, or the end.
//
// The windows are not part of this library: the program hands them in (StartupWindows). A
// start that needs them while the program runs without them (no display) ends before any
// step changes something and says so.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "shell/activity_state.h"
#include "shell/shell_state.h"
#include "shell/startup_options.h"

// Exit statuses of the start-up.
enum : int {
  kStartDone = 0,             // ended as asked (/L: the file is loaded)
  kStartConfigNotLoaded = 1,  // the configuration file was not loaded (the message said why)
  kStartNotAvailable = 2,     // the start needs windows and the program runs without them
};

// Text of the message for /L or /M without a file name.
inline constexpr UINT kNoConfigFileNameText = 4529;

class CThreadRecord;
class ConfigProgram;

// What the windowed program adds to the start-up; an empty member is a part not built in.
struct StartupWindows {
  // The first run after an installation; skipped when empty.
  std::function<void(ConfigProgram&)> handleFirstRun;
  // Shows the main window (on `currentPage`, hidden with `startHidden`) until it closes;
  // answers the exit status. Without it only /L is served.
  std::function<int(ConfigProgram&)> runMainWindow;
  // Whether the main window has the page (its index is not negative); empty: every page from
  // 0 to 49.
  std::function<bool(int page)> pageExists;
  // Opens the Backup-Browser by itself (/B) before the main window exists; what it answers is
  // kept until the main window has closed. Empty: /B only starts the main window hidden.
  std::function<std::shared_ptr<void>(ConfigProgram&)> openBrowser;
  // Installs the list of former job destinations in the program's state and starts reading it
  // (OldDirs) and the check which jobs hold backups, once the jobs are loaded. What it answers
  // is kept until the program's state ends. Empty: the list stays empty and is never written.
  std::function<std::shared_ptr<void>(ConfigProgram&)> startOldDestinations;
  // Switches the bubble help off for the whole run (the user's NoBubbleHelp).
  std::function<void()> switchOffBubbleHelp;
};

// The configuration program's start-up state (the application object's members that the
// start-up sets).
class ConfigProgram {
 public:
  ConfigProgram() = default;
  ConfigProgram(const ConfigProgram&) = delete;
  ConfigProgram& operator=(const ConfigProgram&) = delete;
  ~ConfigProgram();

  // The start-up with the program's arguments (without its name); the exit status.
  int Run(const std::vector<std::string>& arguments, const StartupWindows& windows);

  StartupOptions options;
  MyCString productDisplayName;
  MyCString defaultDataFolder;  // "C:\Chronoarchive" (+ the digit of sets 2-9) + "\"
  MyCString tempDirectory;      // this run's own temporary folder, deleted at the end
  DateValue startDate;
  // The account that runs the program, looked up at the start: its user name, the computer's
  // name, its identifier text ("S-1-22-1-<uid>") and its uid (-1 when unknown).
  MyCString userName;
  MyCString userDomain;
  std::string userSid;
  long userId = -1;
  ShellState shell;
  // What the system is doing, as the tray icon shows it (the icon is the main window's).
  ActivityMonitor activity{shell};
  // What the main window starts with.
  int currentPage = 0;
  bool startHidden = false;
  bool noJobsDefined = false;

  // Names the part of the command line that this program cannot serve; empty when it can.
  static MyCString MissingPart(const StartupOptions& options, const StartupWindows& windows);
  // The page the main window opens on (LastMainPage while the configuration was used within
  // the last 60 days or in portable mode, /R page 0, archive handling page 30).
  int StartPage(const StartupWindows& windows) const;

  // The configuration file of /L, /M or portable mode into the registry, then the reload
  // notice to a running main window of the parameter set: kStartDone, or
  // kStartConfigNotLoaded when the registry holds what it held before (or a faulty load).
  int LoadConfigurationFile();
  // After LoadConfigurationFile: whether the load itself failed (the start ends then).
  bool ConfigLoadFailed() const { return configLoadFailed_; }

 private:
  // The steps of the start: the application's settings, the registry key, the account and the
  // upgrade of stored values, then the first run after an installation.
  void PrepareProgram(const StartupWindows& windows);
  // Bubble help off for the run when the user switched it off (a missing value is written as 0).
  void ApplyBubbleHelpChoice(const StartupWindows& windows);
  void FindPortableConfiguration();
  void LookUpAccount();
  void PrepareRegistryKey();
  void PrepareTempDirectory();
  void NotifyRunningInstance() const;
  CThreadRecord* threadRecord_ = nullptr;
  bool configLoadFailed_ = false;
  bool automaticSave_ = false;
  // The old-destination service (its threads use `shell`, so it ends first).
  std::shared_ptr<void> oldDestinations_;
};

// The configuration file name of the command line in drive form: a Linux path (absolute or
// relative to the working folder) is turned into it; a drive, share or FTP path stays.
MyCString ConfigFileArgumentPath(const MyCString& name);
