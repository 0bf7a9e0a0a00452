#pragma once
// The configuration program's own state beside the job configuration (JobConfig()) and the
// process context (App()): the old-destination lists, the schedule change mark, the change
// notice of the option writes, and the services that windows and worker threads provide.
// The application object owns one ShellState; without windows every service has a headless
// default, so each service of this library also runs in tests and tools.
//
// The services are borrowed (not owned) and must outlive their use; nullptr restores the
// headless default.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"
#include "shell/control_notices.h"

class SourcePathRecord;

// The list of former jobs whose backups stay reachable (section OldDirs), read and written by
// threads of their own.
class OldDestinationService {
 public:
  virtual ~OldDestinationService() = default;
  // Starts reading OldDirs into the state's old-job list. The default, which the program never
  // keeps, reports the missing service: without it the backups of jobs that went are lost from
  // view.
  virtual void StartLoad();
  // Waits until the reading has ended; FALSE when it still runs after `timeoutMs`.
  virtual BOOL WaitLoaded(DWORD /*timeoutMs*/) { return TRUE; }
  // Stops a reading that still runs and returns once it no longer touches the list.
  virtual void CancelLoad() {}
  // Starts writing the old-job list to OldDirs (the default reports the missing service).
  virtual void StartWrite();
  // Starts the check for existing backups of every job.
  virtual void StartCheckBackups() {}
};

// The tray icon: icon 0 removes it.
class TrayIconService {
 public:
  virtual ~TrayIconService() = default;
  virtual void SetIcon(UINT /*iconId*/, const MyCString& /*tip*/) {}
};

// What the main window, its pages and the backup browser do for these services.
class ShellWindowService {
 public:
  virtual ~ShellWindowService() = default;
  // Runs `reload` once the loaded configuration may be taken over (the main window waits for
  // the browser and recoveries to be idle); headless: at once.
  virtual void RequestReload(const std::function<void()>& reload) { reload(); }
  // Arms a timer of the main window (144: save the changed schedules).
  virtual void ArmTimer(int /*id*/, int /*milliseconds*/) {}
  virtual void FillJobList() {}
  // The list index of the job chosen in the main window's job list; -1: none.
  virtual int ChosenJob() { return -1; }
  // Lets every page that exists read its data again.
  virtual void ReloadPages() {}
  // The exclusion page of the job settings window shows the lists again when it is open.
  virtual void RefreshExclusionPage() {}
  virtual bool HasShutdownPage() { return false; }
  virtual void WakeScheduler() {}
  // A shut-down schedule exists now (the shutdown page's check with its switch off).
  virtual bool HasShutdownSchedule() { return false; }
  virtual void ShowShutdownIconNotice() {}
  // Timer 150 looks for a window with this title at each of its next `ticks` ticks and brings
  // the first one found to the front (a viewer just started).
  virtual void FollowViewerWindow(const MyCString& /*title*/, int /*ticks*/) {}
  virtual void ShowAbout() {}
  // The main window exists (changes of the configuration arm its automatic save).
  virtual bool MainWindowExists() { return false; }
};

// The Backup-Browser's part in taking a loaded configuration over. The browser's window registers
// it (ShellState::SetBrowserReload) while the window exists, so the reload reaches it.
class BrowserReloadService {
 public:
  virtual ~BrowserReloadService() = default;
  // Forgets the selected folder, drops the version index and reads it again for the jobs now
  // configured.
  virtual void ResetIndex() = 0;
  // The main window was shown and brought the browser to the front, and the window is still
  // there.
  virtual bool OpenedFromMainWindow() = 0;
  // Closes the browser's window; returns once the close was handled.
  virtual void Close() = 0;
};

class ShellState {
 public:
  ShellState();
  ~ShellState();
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  OldDestinationService& OldDestinations() const { return oldDestinations_ ? *oldDestinations_ : headlessOld_; }
  TrayIconService& Tray() const { return tray_ ? *tray_ : headlessTray_; }
  ShellWindowService& Windows() const { return windows_ ? *windows_ : headlessWindows_; }
  void SetOldDestinations(OldDestinationService* service) { oldDestinations_ = service; }
  void SetTray(TrayIconService* service) { tray_ = service; }
  void SetWindows(ShellWindowService* service) { windows_ = service; }
  // The browser's reload while its window exists; null when there is none.
  BrowserReloadService* BrowserReload() const { return browserReload_; }
  void SetBrowserReload(BrowserReloadService* service) { browserReload_ = service; }

  // Where the value changes of the toolkit's fields go (the windows that own the fields).
  ControlNoticeReceivers controlNotices;

  // Marks the configuration as changed (the automatic save follows), as the registry writes
  // with the change notice do.
  void MarkConfigurationChanged() const;
  // Deletes the records of a job list and empties it.
  static void DeleteRecords(PointerArray& list);
  // A job that went, or the job as it was before its destination changed, joins the old-job
  // list (which owns it from now on) once the list was read, and OldDirs is rewritten at once:
  // the backups it left stay browsable after the next start.
  void AddOldJob(SourcePathRecord* job);
  // The same for a copy of a job as it was before its destination changed; its data path goes
  // with it only when it has the default form (another one belonged to the destination).
  void AddFormerDestination(const SourcePathRecord& jobBeforeChange);

  // Jobs no longer configured whose backups stay visible (SourcePathRecord*, owned). Threads of
  // the old-destination service change it only under oldJobsMutex; so does the main thread
  // while such a thread may run.
  PointerArray oldJobs;
  // The number in OldDirs each listed record was read from or written to last.
  std::map<const void*, int> oldJobSlots;
  mutable std::mutex oldJobsMutex;
  // The old jobs of before the last reload that the new configuration no longer lists.
  PointerArray previousOldJobs;
  // The parameter set's schedule records were changed in memory and wait for timer 144.
  std::atomic<bool> schedulesChanged{false};
  // Passed as the notice flag when the program options are written.
  BOOL configChangeNotice = TRUE;
  // The main page shown now (group x 10 + index); stored as LastMainPage at the end.
  std::atomic<int> currentMainPage{0};
  // A change waits for the automatic save (timer 231 or the program's end).
  std::atomic<bool> autoSavePending{false};
  // The program state was saved (it is saved once).
  std::atomic<bool> stateSaved{false};
  // Set once the main dialog was initialised: the end saves the state.
  bool saveStateAtEnd = false;
  // Portable mode after the configuration file was saved: the end removes the registry keys.
  bool removeRegistryAtEnd = false;
  // The window titles of the log viewers this program started, one per kind of log (copy,
  // recovery, archive), whichever window started them: the program's end closes them all.
  MyCString logViewerTitles[3];
  mutable std::mutex logViewerMutex;

 private:
  OldDestinationService* oldDestinations_ = nullptr;
  TrayIconService* tray_ = nullptr;
  ShellWindowService* windows_ = nullptr;
  BrowserReloadService* browserReload_ = nullptr;
  mutable OldDestinationService headlessOld_;
  mutable TrayIconService headlessTray_;
  mutable ShellWindowService headlessWindows_;
};

// A job with `source` kept its backups at `destination` before (an entry of the state's old-job
// list): going back there continues the job's own backups.
bool IsFormerDestinationOf(const ShellState& state, const MyCString& source, const MyCString& destination);
