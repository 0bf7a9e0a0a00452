#include "repair_ui/program_browser.h"

#include "browser_ui/browser_start.h"
#include "browser_ui/find_file_dialog.h"
#include "pages/backup_password_manager.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"
#include "recovery_ui/recovery_dialogs.h"
#include "repair_ui/browser_maintenance.h"
#include "shell/log_viewer_control.h"
#include "shell/shell_state.h"
#include "shell_ui/config_app.h"
#include "shell_ui/page_frame.h"

namespace {

// The passwords a restore may try on protected ZIP parts: the program's manager is taken at the
// first question, so that a browser that restores nothing protected never reaches the display
// program.
class ProgramRestorePasswords {
 public:
  explicit ProgramRestorePasswords(std::function<std::shared_ptr<pages::BackupPasswordManager>()> passwords)
      : passwords_(std::move(passwords)) {}
  MyCString Next(bool restart) {
    if (!manager_) manager_ = passwords_ ? passwords_() : nullptr;
    if (restart) manager_->ClearNoMoreAsking();
    return manager_->GetNextRecoveryPassword(restart);
  }
  void RunEnded() {
    if (manager_) manager_->ReleaseLockedPasswords();
  }

 private:
  std::function<std::shared_ptr<pages::BackupPasswordManager>()> passwords_;
  std::shared_ptr<pages::BackupPasswordManager> manager_;
};

PageFrame*& LinkedFrame() {
  static PageFrame* frame = nullptr;
  return frame;
}

// The browser's part in taking a loaded configuration over, registered with the program's state
// while the browser's window exists.
class ProgramBrowserReload : public BrowserReloadService {
 public:
  ProgramBrowserReload(ShellState& shell, BackupBrowserWindow& window) : shell_(shell), window_(window) {
    shell_.SetBrowserReload(this);
  }
  ~ProgramBrowserReload() override {
    if (shell_.BrowserReload() == this) shell_.SetBrowserReload(nullptr);
  }
  ProgramBrowserReload(const ProgramBrowserReload&) = delete;
  ProgramBrowserReload& operator=(const ProgramBrowserReload&) = delete;
  void ResetIndex() override { window_.Commands().scans.ResetAfterConfigurationLoad(); }
  bool OpenedFromMainWindow() override {
    const PageFrame* frame = LinkedFrame();
    return frame && frame->pageWindowPlaced && frame->browserShown && window_.GetSafeHwnd() != nullptr;
  }
  void Close() override { window_.OnCloseBrowser(); }

 private:
  ShellState& shell_;
  BackupBrowserWindow& window_;
};

// The program's one Backup-Browser with what it needs of the program.
struct ProgramBrowser {
  explicit ProgramBrowser(const ProgramBrowserParts& parts) : passwords(parts.passwords) {}
  ProgramRestorePasswords passwords;
  RecoveryDialogs dialogs;
  std::shared_ptr<BrowserAlone> browser;
  std::unique_ptr<BrowserMaintenance> maintenance;  // goes before the browser
  ControlNoticeReceivers::Registration from, until, find;
  std::shared_ptr<void> followOld;  // goes before the browser
  std::unique_ptr<ProgramBrowserReload> reload;  // goes first
};

// The browser while someone holds it (the start with /B, the main window), and the main
// window's frame while it runs.
std::weak_ptr<ProgramBrowser>& OpenBrowser() {
  static std::weak_ptr<ProgramBrowser> open;
  return open;
}

// A browser made for the program's work until its first read has been waited for.
BackupBrowserWindow*& UnreadBrowser() {
  static BackupBrowserWindow* unread = nullptr;
  return unread;
}

// What the main window holds of the browser while it runs, with the parts a browser it asks for
// is made with.
struct MainWindowBrowser {
  std::shared_ptr<ProgramBrowser> browser;
  ProgramBrowserParts parts;
};

// That hold while the main window runs; null before and after.
MainWindowBrowser*& MainWindowHold() {
  static MainWindowBrowser* hold = nullptr;
  return hold;
}

std::shared_ptr<ProgramBrowser> ShowProgramBrowser(const ProgramBrowserParts& parts, bool show = true) {
  if (std::shared_ptr<ProgramBrowser> open = OpenBrowser().lock()) {
    if (show) open->browser->Window().ShowBrowser();
    return open;
  }
  // The main window's state, or the program's when the browser comes first (/B).
  ShellState* shell = LinkedFrame() ? LinkedFrame()->shell : nullptr;
  if (!shell && C_CXConfigApp::Get()) shell = &C_CXConfigApp::Get()->Shell();
  auto shown = std::make_shared<ProgramBrowser>(parts);
  shown->browser = OpenBrowserAlone(parts.host ? parts.host(shell) : nullptr, show);
  if (!shown->browser) return nullptr;
  if (parts.followOldDestinations) shown->followOld = parts.followOldDestinations(shell, shown->browser->Window());
  BrowserAlone* browser = shown->browser.get();
  if (parts.wireFrame) parts.wireFrame(browser->Frame(), browser->Window());
  browser->Frame().hidden = [] {
    if (PageFrame* frame = LinkedFrame()) {
      frame->browserShown = false;
      frame->browserActive = false;
    }
  };
  // The Configuration button brings the main window up as the tray's Restore does.
  browser->Frame().showConfiguration = [] {
    if (PageFrame* frame = LinkedFrame(); frame && frame->mainWindow) {
      if (auto* main = dynamic_cast<CMainDialog*>(frame->mainWindow)) main->ShowMainWindow();
    }
  };
  if (C_CXConfigApp* app = C_CXConfigApp::Get()) {
    // A restore asks through the recovery dialogs; View Log opens the recovery log.
    shown->dialogs.ShowLog = [app] { LogViewerControl(app->Shell()).ShowRecoveryLog(); };
    ProgramRestorePasswords* passwords = &shown->passwords;
    shown->dialogs.Passwords = [passwords](CWnd*, bool restart) { return passwords->Next(restart); };
    shown->dialogs.RunEnded = [passwords] { passwords->RunEnded(); };
    browser->Window().SetDialogs(&shown->dialogs);
    // Its date fields report to it, every other field as before.
    auto dateChanged = [browser](int id, int, int) { browser->Window().OnDateFieldChanged(id); };
    shown->from = app->Shell().controlNotices.Register(kIdFrom, kIdUntil, dateChanged);
    shown->until = app->Shell().controlNotices.Register(kIdUntilOneDay, kIdUntilOneDay, dateChanged);
    // The Find File dialog's four date fields.
    shown->find = app->Shell().controlNotices.Register(FindFileDialog::kBackupFrom, FindFileDialog::kChangeTo, dateChanged);
  }
  // Deleting backups, files and source paths, the repair and the statistics.
  shown->maintenance = std::make_unique<BrowserMaintenance>(browser->Window());
  if (C_CXConfigApp* app = C_CXConfigApp::Get()) shown->maintenance->UseConfiguration(&app->Shell());
  browser->Window().SetMaintenanceCommands(shown->maintenance.get());
  if (shell) shown->reload = std::make_unique<ProgramBrowserReload>(*shell, browser->Window());
  OpenBrowser() = shown;
  return shown;
}

}  // namespace

BackupBrowserWindow* ProgramBrowserWindow() {
  std::shared_ptr<ProgramBrowser> open = OpenBrowser().lock();
  return open ? &open->browser->Window() : nullptr;
}

BackupBrowserWindow* ProgramBrowserForWork() {
  if (BackupBrowserWindow* open = ProgramBrowserWindow()) return open;
  // Only the main window holds a browser made now (it goes with the main window).
  MainWindowBrowser* hold = MainWindowHold();
  if (!hold) return nullptr;
  std::shared_ptr<ProgramBrowser> made = ShowProgramBrowser(hold->parts, false);
  if (!made) return nullptr;
  hold->browser = made;
  UnreadBrowser() = &made->browser->Window();
  return UnreadBrowser();
}

bool AwaitProgramBrowserFirstRead(DWORD limitMs) {
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  if (!browser || browser != UnreadBrowser()) return true;
  CWaitCursor wait;
  // The read: the scan, its database writes and the volume computed at its end. Work that
  // comes later (a rewrite of archive marks) is the browser's own.
  // The program may end the browser meanwhile (its main window closed) or begin to end: the
  // wait ends with it.
  const auto gone = [browser] {
    const PageFrame* frame = LinkedFrame();
    return ProgramBrowserWindow() != browser || (frame && frame->quitting);
  };
  const auto read = [browser] {
    BrowserWork& work = browser->Work();
    return !work.ArchivedMedia().Busy() && !work.Volume().Running() && work.ArchiveVolumeKB() >= 0;
  };
  if (!platform::ui::PumpUntil([&] { return gone() || read(); }, limitMs) || gone()) return false;
  UnreadBrowser() = nullptr;
  return true;
}

BrowserHooksInstaller ProgramBrowserHooksOf(const ProgramBrowserParts& parts) {
  return [parts](PageFrame& frame) -> std::shared_ptr<void> {
    // The main window holds the browser from its first request until the main window ends.
    struct Link : MainWindowBrowser {
      ~Link() {
        if (PageFrame* frame = LinkedFrame()) {
          frame->hooks.showBackupBrowser = nullptr;
          frame->hooks.hideBrowser = nullptr;
          frame->hooks.browserBusy = nullptr;
          frame->hooks.browserScanning = nullptr;
          frame->hooks.endBrowserForSession = nullptr;
          frame->hooks.requestStoredVolume = nullptr;
        }
        LinkedFrame() = nullptr;
        if (MainWindowHold() == this) MainWindowHold() = nullptr;
      }
    };
    auto link = std::make_shared<Link>();
    link->parts = parts;
    LinkedFrame() = &frame;
    Link* held = link.get();
    MainWindowHold() = held;
    // Other programs changed backups: the volume waiting for archiving follows the databases.
    frame.hooks.requestStoredVolume = parts.requestStoredVolume;
    frame.hooks.showBackupBrowser = [held, &frame, parts] {
      std::shared_ptr<ProgramBrowser> shown = ShowProgramBrowser(parts);
      if (!shown) return;
      held->browser = shown;
      frame.browserShown = true;
      frame.browserActive = true;
    };
    frame.hooks.hideBrowser = [] {
      if (std::shared_ptr<ProgramBrowser> open = OpenBrowser().lock()) open->browser->Window().ShowWindow(SW_HIDE);
    };
    frame.hooks.browserBusy = [] {
      std::shared_ptr<ProgramBrowser> open = OpenBrowser().lock();
      return open && open->browser->Window().Work().Operations().Busy();
    };
    frame.hooks.browserScanning = [] {
      std::shared_ptr<ProgramBrowser> open = OpenBrowser().lock();
      return open && open->browser->Window().Commands().scans.Scanning();
    };
    // Also the browser of /B, which the main window has not asked for.
    frame.hooks.endBrowserForSession = [] {
      if (std::shared_ptr<ProgramBrowser> open = OpenBrowser().lock()) open->browser->Window().EndWithSession();
    };
    return link;
  };
}

std::shared_ptr<void> OpenProgramBrowser(const ProgramBrowserParts& parts) { return ShowProgramBrowser(parts); }

PageFrame* ProgramBrowserFrame() { return LinkedFrame(); }
