#include "wiring.h"

#include "archiving_ui/archiving_source_page.h"
#include "base/date_time.h"
#include "browser_ui/browser_start.h"
#include "base/password_text.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/temp_directory.h"
#include "interop/companion.h"
#include "settings/job_configuration.h"
#include "settings/test_date.h"
#include "setup/uninstaller.h"
#include "shell/first_run.h"
#include "shell_ui/config_app.h"
#include "pages_ui/job_settings_window.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_numbers.h"
#include "settings/app_context.h"
#include "shell_ui/stand_in_main_window.h"

void WireConfigProgram() {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  SetCompanionBuild(CompanionBuild::Chronoarchive);
  StartCompanionsFromProgramFolderOnly(true);
  SetTempDirProgram(kTempChronoarchive);
  FtpAppHooks hooks;
  hooks.decodePassword = [](MyCString& password, const MyCString& text) {
    return DecodeStoredPassword(password, text, FALSE);
  };
  SetFtpAppHooks(hooks);
  JobConfig().loadConnectionTables = LoadFtpConnections;
  RegisterArchivingPages();
  SetJobWindowOpener([](PageFrame& frame, JobListLink& list, int job, int jobPage) {
    return pages::OpenJobSettingsWindow(frame, list, job, jobPage) != nullptr ? TRUE : FALSE;
  });
  SetJobWindowNotices({pages::ReloadOpenJobWindowExclusions, pages::RefreshOpenJobWindowRunValues});
}

StartupWindows HeadlessStartup() {
  StartupWindows start;
  start.handleFirstRun = [](ConfigProgram& program) {
    HandleFirstRun(program.options.startupOnly, SessionFirstRunPlaces(UninstallScriptPath()));
  };
  return start;
}

StartupWindows ConfigProgramWindows() {
  StartupWindows windows = HeadlessStartup();
  windows.runMainWindow = RunMainWindow;
  windows.pageExists = [](int page) { return GetPageIndex(page, FALSE, App().portable) >= 0; };
  // /B: the browser alone; its date fields report to it, every other field as before.
  windows.openBrowser = [](ConfigProgram&) -> std::shared_ptr<void> {
    struct Shown {
      std::shared_ptr<BrowserAlone> browser;
      ControlNoticeReceivers::Registration from, until, find;
    };
    auto shown = std::make_shared<Shown>();
    shown->browser = OpenBrowserAlone();
    C_CXConfigApp* app = C_CXConfigApp::Get();
    if (shown->browser && app) {
      BrowserAlone* browser = shown->browser.get();
      auto dateChanged = [browser](int id, int, int) { browser->Window().OnDateFieldChanged(id); };
      shown->from = app->Shell().controlNotices.Register(kIdFrom, kIdUntil, dateChanged);
      shown->until = app->Shell().controlNotices.Register(kIdUntilOneDay, kIdUntilOneDay, dateChanged);
      // The Find File dialog's four date fields.
      shown->find = app->Shell().controlNotices.Register(FindFileDialog::kBackupFrom, FindFileDialog::kChangeTo, dateChanged);
    }
    return shown;
  };
  return windows;
}
