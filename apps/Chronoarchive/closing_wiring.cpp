#include "closing_wiring.h"

#include "archiving_ui/archiving_source_page.h"
#include "browser_ui/browser_start.h"
#include "pages/backup_password_manager.h"
#include "pages/display_link.h"
#include "pages_ui/program_settings_pages.h"
#include "pages_ui/window_password_questions.h"
#include "settings/app_context.h"
#include "shell/log_viewer_control.h"
#include "shell_ui/about_dialog.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "wiring.h"

namespace {

// The manager with the dialogs and the display link it asks through.
struct PasswordHolder {
  pages::WindowPasswordQuestions questions;
  pages::DisplayWindowLink display;
  pages::BackupPasswordManager manager{questions, display};
  PasswordHolder() { questions.SetManager(&manager); }
};

std::weak_ptr<PasswordHolder>& HeldPasswords() {
  static std::weak_ptr<PasswordHolder> held;
  return held;
}

// The main window's frame while it runs.
PageFrame*& ClosingFrame() {
  static PageFrame* frame = nullptr;
  return frame;
}

}  // namespace

std::shared_ptr<pages::BackupPasswordManager> ProgramPasswords() {
  std::shared_ptr<PasswordHolder> holder = HeldPasswords().lock();
  if (!holder) {
    holder = std::make_shared<PasswordHolder>();
    HeldPasswords() = holder;
  }
  return std::shared_ptr<pages::BackupPasswordManager>(holder, &holder->manager);
}

PageFrame* ProgramMainFrame() { return ClosingFrame(); }

void WireClosingSteps(StartupWindows& windows) { windows.switchOffBubbleHelp = SwitchOffBubbleHelpForRun; }

BrowserHooksInstaller WithClosingHooks(ConfigProgram& program, BrowserHooksInstaller next) {
  return [&program, next](PageFrame& frame) -> std::shared_ptr<void> {
    struct Link {
      std::shared_ptr<void> next;
      PageFrame* frame = nullptr;
      ~Link() {
        next.reset();
        frame->hooks.closeLogViewers = nullptr;
        frame->hooks.forgetPasswords = nullptr;
        frame->hooks.reloadBrowserData = nullptr;
        if (ClosingFrame() == frame) ClosingFrame() = nullptr;
      }
    };
    auto link = std::make_shared<Link>();
    link->frame = &frame;
    ClosingFrame() = &frame;
    // Every viewer the program started, from the settings pages, the browser or a run's end.
    frame.hooks.closeLogViewers = [&program] { LogViewerControl(program.shell).CloseLogViewers(); };
    // Passwords kept "for this recovery" or "until Chronoarchive is closed" go when the window
    // goes to the tray without the browser.
    frame.hooks.forgetPasswords = [] {
      if (std::shared_ptr<PasswordHolder> held = HeldPasswords().lock()) held->manager.ForgetSessionPasswords();
    };
    frame.hooks.reloadBrowserData = [] {
      if (BackupBrowserWindow* browser = ProgramBrowserWindow()) browser->Ui().ArmTimer(kTimerRestartScan, 2000);
    };
    if (next) link->next = next(frame);
    return link;
  };
}

void WireBrowserFrame(ApplicationFrame& frame, BackupBrowserWindow& window) {
  // Asked over the page the main window would show; before the main window there is none to
  // ask for, and the browser closes as asked.
  frame.confirmQuit = [] {
    PageFrame* main = ClosingFrame();
    CPageBase* page = main ? (main->currentPageWindow ? main->currentPageWindow : main->mainWindow) : nullptr;
    return page == nullptr || page->ConfirmQuit() != FALSE;
  };
  frame.showAbout = [&window] { ShowAboutDialog(&window, MyCString(App().title), App().portable ? TRUE : FALSE); };
}

void WireDateFormat(ProgramSettingsServices& services) {
  services.applyDateFormat = [] {
    if (BackupBrowserWindow* browser = ProgramBrowserWindow()) browser->ApplyDateFormat();
    if (PageFrame* frame = ClosingFrame())
      if (auto* archiving = dynamic_cast<CArchivingSourcePage*>(frame->pages[30])) archiving->ShowLastArchivingDay();
  };
}
