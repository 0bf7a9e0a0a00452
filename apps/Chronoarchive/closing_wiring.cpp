#include "closing_wiring.h"

#include "archiving_ui/archiving_source_page.h"
#include "browser_ui/browser_start.h"
#include "pages_ui/program_settings_pages.h"
#include "pages_ui/shared_backup_passwords.h"
#include "settings/app_context.h"
#include "shell/log_viewer_control.h"
#include "shell_ui/about_dialog.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "wiring.h"

void WireClosingSteps(StartupWindows& windows) { windows.switchOffBubbleHelp = SwitchOffBubbleHelpForRun; }

BrowserHooksInstaller WithClosingHooks(ConfigProgram& program, std::shared_ptr<pages::SharedBackupPasswords> passwords,
                                       BrowserHooksInstaller next) {
  return [&program, passwords, next](PageFrame& frame) -> std::shared_ptr<void> {
    struct Link {
      std::shared_ptr<void> next;
      PageFrame* frame = nullptr;
      ~Link() {
        next.reset();
        frame->hooks.closeLogViewers = nullptr;
        frame->hooks.forgetPasswords = nullptr;
        frame->hooks.reloadBrowserData = nullptr;
      }
    };
    auto link = std::make_shared<Link>();
    link->frame = &frame;
    // Every viewer the program started, from the settings pages, the browser or a run's end.
    frame.hooks.closeLogViewers = [&program] { LogViewerControl(program.shell).CloseLogViewers(); };
    // Passwords kept "for this recovery" or "until Chronoarchive is closed" go when the window
    // goes to the tray without the browser.
    frame.hooks.forgetPasswords = [passwords] { passwords->ForgetSessionPasswords(); };
    frame.hooks.reloadBrowserData = [] {
      if (BackupBrowserWindow* browser = ProgramBrowserWindow()) browser->Work().Ui().ArmTimer(kTimerRestartScan, 2000);
    };
    if (next) link->next = next(frame);
    return link;
  };
}

void WireBrowserFrame(ApplicationFrame& frame, BackupBrowserWindow& window) {
  // Asked over the page the main window would show; before the main window there is none to
  // ask for, and the browser closes as asked.
  frame.confirmQuit = [] {
    PageFrame* main = ProgramBrowserFrame();
    CPageBase* page = main ? (main->currentPageWindow ? main->currentPageWindow : main->mainWindow) : nullptr;
    return page == nullptr || page->ConfirmQuit() != FALSE;
  };
  frame.showAbout = [&window] { ShowAboutDialog(&window, MyCString(App().title), App().portable ? TRUE : FALSE); };
}

void WireDateFormat(ProgramSettingsServices& services) {
  services.applyDateFormat = [] {
    if (BackupBrowserWindow* browser = ProgramBrowserWindow()) browser->ApplyDateFormat();
    if (PageFrame* frame = ProgramBrowserFrame())
      if (auto* archiving = dynamic_cast<CArchivingSourcePage*>(frame->pages[30])) archiving->ShowLastArchivingDay();
  };
}
