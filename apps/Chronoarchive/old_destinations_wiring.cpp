#include "old_destinations_wiring.h"

#include <mutex>

#include "archiving_wiring.h"
#include "browser/version_index.h"
#include "browser_ui/backup_browser_window.h"
#include "shell/old_destinations.h"
#include "settings/source_path_record.h"
#include "shell/shell_state.h"

namespace {

// The load is waited for at most this long from its start.
constexpr DWORD kOldDirsLoadWaitMs = 30000;

// The browser window whose index follows the list (the program has one browser).
std::mutex& FollowMutex() {
  static std::mutex mutex;
  return mutex;
}

BackupBrowserWindow*& FollowedWindow() {
  static BackupBrowserWindow* window = nullptr;
  return window;
}

// Runs on the rewrite's thread; the index's editor lock keeps the scans out meanwhile.
void ForgetInBrowser(SourcePathRecord* job) {
  std::lock_guard<std::mutex> lock(FollowMutex());
  BackupBrowserWindow* window = FollowedWindow();
  if (!window) return;
  IndexEditor ed = window->Index().Edit();
  for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = ed.DataBaseNode(static_cast<uint16_t>(i));
    const int at = node ? node->Jobs.Find(job) : -1;
    if (at >= 0) node->Jobs.RemoveAt(at);
  }
}

// The service while the program's state lives; it is taken out of the state before its threads
// are stopped.
struct InstalledOldDestinations {
  explicit InstalledOldDestinations(ShellState& state) : shell(state), service(std::make_unique<OldDestinations>(state)) {}
  ~InstalledOldDestinations() {
    SetArchivingBackupsCheck({});
    if (&shell.OldDestinations() == service.get()) shell.SetOldDestinations(nullptr);
    service.reset();
  }
  InstalledOldDestinations(const InstalledOldDestinations&) = delete;
  InstalledOldDestinations& operator=(const InstalledOldDestinations&) = delete;
  ShellState& shell;
  std::unique_ptr<OldDestinations> service;
};

class ProgramHost : public BrowserHost {
 public:
  explicit ProgramHost(OldDestinations* old) : old_(old) {}
  std::vector<OldDirectory> OldDirectories() override {
    std::vector<OldDirectory> all;
    if (old_)
      for (const OldDestinationEntry& entry : old_->Snapshot()) all.push_back({entry.job, entry.slot});
    return all;
  }
  void WaitForOldDirsLoaded() override {
    if (old_) old_->WaitLoaded(kOldDirsLoadWaitMs);
  }
  void RemoveOldDirectory(SourcePathRecord* job) override {
    if (old_) old_->Remove(job);
  }
  void StartWriteOldDirs() override {
    if (old_) old_->StartWrite();
  }
  bool OldDirsLoading() override { return old_ && old_->Loading(); }
  void StartCheckExistingBackups() override {
    if (old_) old_->StartCheckBackups();
  }

 private:
  OldDestinations* old_;
};

}  // namespace

void WireOldDestinations(StartupWindows& windows) {
  windows.startOldDestinations = [](ConfigProgram& program) -> std::shared_ptr<void> {
    auto installed = std::make_shared<InstalledOldDestinations>(program.shell);
    installed->service->entryDropped = ForgetInBrowser;
    // Reading first: a rewrite before it would write an empty list over OldDirs.
    installed->service->StartLoad();
    installed->service->StartCheckBackups();
    program.shell.SetOldDestinations(installed->service.get());
    // The archiving pages' job selection hides jobs whose destinations hold no backups.
    OldDestinations* service = installed->service.get();
    SetArchivingBackupsCheck({
        [service](const SourcePathRecord& job) { return service->BackupsPresent(job.SourcePath, job.DestPath); },
        [service] { return service->WaitChecked(0) == FALSE; },
        [service](DWORD ms) { return service->WaitChecked(ms) != FALSE; }});
    return installed;
  };
}

std::unique_ptr<BrowserHost> ProgramBrowserHost(ShellState* shell) {
  return std::make_unique<ProgramHost>(shell ? dynamic_cast<OldDestinations*>(&shell->OldDestinations()) : nullptr);
}

std::shared_ptr<void> FollowOldDestinations(BackupBrowserWindow& window) {
  {
    std::lock_guard<std::mutex> lock(FollowMutex());
    FollowedWindow() = &window;
  }
  BackupBrowserWindow* followed = &window;
  return std::shared_ptr<void>(nullptr, [followed](void*) {
    std::lock_guard<std::mutex> lock(FollowMutex());
    if (FollowedWindow() == followed) FollowedWindow() = nullptr;
  });
}
