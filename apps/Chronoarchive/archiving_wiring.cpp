#include "archiving_wiring.h"

#include <memory>
#include <utility>

#include "archiving_ui/archive_size_page.h"
#include "archiving_ui/archiving_source_page.h"
#include "browser_ui/backup_browser_window.h"
#include "interop/config_semaphore.h"
#include "pages/job_selection_host.h"
#include "pages_ui/job_selection_dialog.h"
#include "recovery_ui/recovery_dialogs.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell_ui/database_idle_wait.h"
#include "shell_ui/page_frame.h"
#include "old_destinations_wiring.h"
#include "shell/old_destinations.h"
#include "shell_ui/config_app.h"
#include "wiring.h"

namespace {

// The main window's frame while it runs.
PageFrame* Frame() { return ProgramBrowserFrame(); }

// A new waiting volume: the archiving pages show it at their volume timer, an open job
// selection shows its figure.
void ShowArchiveVolume(long long kb) {
  if (PageFrame* frame = Frame()) {
    if (CPageBase* page = frame->pages[30]; page && page->GetSafeHwnd())
      page->SetTimer(CArchivingSourcePage::kVolumeTimer, 300);
    if (CPageBase* page = frame->pages[32]; page && page->GetSafeHwnd())
      page->SetTimer(CArchiveSizePage::kVolumeTimer, 300);
  }
  pages::JobSelectionDialog::ArchiveVolumeChanged(kb);
}

BackupBrowserWindow* Noticed(BackupBrowserWindow* browser) {
  if (browser) browser->Work().SetArchiveVolumeNotice(ShowArchiveVolume);
  return browser;
}

// The browser as it is: none is made for a question or a notice.
BackupBrowserWindow* OpenedBrowser() { return Noticed(ProgramBrowserWindow()); }

// The browser for work the user or a pending request started (a run, a selection of days):
// made hidden when there is none.
BackupBrowserWindow* BrowserForWork() { return Noticed(ProgramBrowserForWork()); }

// The browser for a figure a page shows: made only while the main window (the page shown in
// it) is on screen, so that a start at logon with the window in the tray reads no databases for
// a page nobody sees.
BackupBrowserWindow* BrowserForDisplay() {
  if (BackupBrowserWindow* open = OpenedBrowser()) return open;
  PageFrame* frame = Frame();
  CPageBase* shown = frame ? (frame->currentPageWindow ? frame->currentPageWindow : frame->mainWindow) : nullptr;
  if (!shown || !shown->IsWindowVisible()) return nullptr;
  return BrowserForWork();
}

// The program's state: the main window's, or the program's before the main window.
ShellState* ProgramShell() {
  if (PageFrame* frame = Frame(); frame && frame->shell) return frame->shell;
  C_CXConfigApp* app = C_CXConfigApp::Get();
  return app ? &app->Shell() : nullptr;
}

// The jobs and old destinations the browser shows, also while there is no browser: the lists
// the archiving counts and visits.
std::unique_ptr<BrowserHost> OldDestinationsHost() { return ProgramBrowserHost(ProgramShell()); }

std::vector<SourcePathRecord*> ConfiguredJobs() { return OldDestinationsHost()->Jobs(); }

// The job and day selection over the browser's index: the configured jobs and the old ones, the
// browser's volume computation and its rewrite of the archive marks.
class ProgramJobSelection : public pages::JobSelectionHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return ConfiguredJobs(); }
  std::vector<SourcePathRecord*> OldJobs() override {
    std::vector<SourcePathRecord*> old;
    for (const OldDirectory& entry : OldDestinationsHost()->OldDirectories())
      if (entry.Job) old.push_back(entry.Job);
    return old;
  }
  // The old-destination list's check of which jobs hold backups; until the start installed it,
  // every destination counts as holding backups.
  bool BackupsPresent(const SourcePathRecord& job) override {
    // Not yet checked counts as present: a job is never hidden on a guess.
    OldDestinations* old = ProgramOldDestinations(ProgramShell());
    return !old || old->BackupsPresent(job.SourcePath, job.DestPath) != 0;
  }
  bool CheckBackupsRunning() override {
    OldDestinations* old = ProgramOldDestinations(ProgramShell());
    return old && old->WaitChecked(0) == FALSE;
  }
  bool WaitCheckBackups(DWORD ms) override {
    OldDestinations* old = ProgramOldDestinations(ProgramShell());
    return !old || old->WaitChecked(ms) != FALSE;
  }
  long long ArchiveVolumeKB() override {
    BackupBrowserWindow* browser = BrowserForDisplay();
    return browser ? browser->Work().ArchiveVolumeKB() : -1;
  }
  void RequestStoredVolumeUpdate(bool archive, bool primary) override { RequestProgramStoredVolume(archive, primary); }
  BOOL SaveJobParameters() override { return JobConfig().SaveJobParameters(); }
  void StartWriteOldDirs() override { OldDestinationsHost()->StartWriteOldDirs(); }
  VersionIndex* Index() override {
    BackupBrowserWindow* browser = BrowserForWork();
    return browser ? &browser->Work().Index() : nullptr;
  }
  StoredVolume* Volume() override {
    BackupBrowserWindow* browser = BrowserForWork();
    return browser ? &browser->Work().Volume() : nullptr;
  }
  PrimaryBackupsUpdate* Rewrite() override {
    BackupBrowserWindow* browser = BrowserForWork();
    return browser ? &browser->Work().Engines().PrimaryUpdate() : nullptr;
  }
};

bool DatabaseWork() {
  BackupBrowserWindow* browser = OpenedBrowser();
  return browser && browser->Work().Engines().DatabaseWork();
}

}  // namespace

void RequestProgramStoredVolume(bool archive, bool primary) {
  // Without a browser there is nothing to compute again: its first scan computes the volume.
  if (BackupBrowserWindow* browser = OpenedBrowser()) browser->Work().Ui().RequestStoredVolumeUpdate(archive, primary);
}

void WireArchivingPages() {
  ArchivingPageServices& services = ArchivingServices();
  services.jobs = ConfiguredJobs;
  services.backgroundWorkRunning = [](bool withCopyRuns) {
    if (BackupBrowserWindow* browser = OpenedBrowser())
      return IsBackgroundWorkRunning(browser->Work().State(), withCopyRuns);
    return withCopyRuns && ConfigSemaphore(App().parSet).IsCopyRunning(false, true);
  };
  services.waitForDatabaseIdle = [](CWnd* parent) {
    if (BrowserForWork()) AwaitProgramBrowserFirstRead();
    return WaitForDatabaseIdle(parent, DatabaseWork);
  };
  // An option of the pages changed: the volume follows from the volumes stored per job.
  services.requestStoredVolumeUpdate = [] { RequestProgramStoredVolume(false, false); };
  services.waitingVolumeKB = [] {
    BackupBrowserWindow* browser = BrowserForDisplay();
    return browser ? browser->Work().ArchiveVolumeKB() : -1LL;
  };
  services.jobSelectionHost = [host = std::make_shared<ProgramJobSelection>()]() -> pages::JobSelectionHost* {
    return host.get();
  };
  services.confirmMedium = [](CWnd* parent, ArchiveMediumRecord& medium, bool severalMedia) {
    BackupBrowserWindow* browser = BrowserForWork();
    if (!browser) return true;
    return ConfirmArchivingMedium(parent, browser->Work().State(), medium, severalMedia);
  };
}
