#include "old_destinations_wiring.h"

#include "browser/version_index.h"
#include "browser_ui/backup_browser_window.h"
#include "shell/old_destinations.h"
#include "settings/source_path_record.h"
#include "shell/shell_state.h"

namespace {

// The load is waited for at most this long from its start.
constexpr DWORD kOldDirsLoadWaitMs = 30000;

// The service while the program's state lives; it is taken out of the state before its threads
// are stopped.
struct InstalledOldDestinations {
  explicit InstalledOldDestinations(ShellState& state) : shell(state), service(std::make_unique<OldDestinations>(state)) {}
  ~InstalledOldDestinations() {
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
    // Reading first: a rewrite before it would write an empty list over OldDirs.
    installed->service->StartLoad();
    installed->service->StartCheckBackups();
    program.shell.SetOldDestinations(installed->service.get());
    return installed;
  };
}

OldDestinations* ProgramOldDestinations(ShellState* shell) {
  return shell ? dynamic_cast<OldDestinations*>(&shell->OldDestinations()) : nullptr;
}

std::unique_ptr<BrowserHost> ProgramBrowserHost(ShellState* shell) {
  return std::make_unique<ProgramHost>(ProgramOldDestinations(shell));
}

std::shared_ptr<void> FollowOldDestinations(ShellState* shell, BackupBrowserWindow& window) {
  OldDestinations* old = ProgramOldDestinations(shell);
  if (!old) return nullptr;
  // Runs on the rewrite's thread; the index's editor lock keeps the scans out meanwhile.
  return old->FollowDroppedEntries([&window](SourcePathRecord* job) { window.Work().Index().Edit().ForgetJob(job); });
}
