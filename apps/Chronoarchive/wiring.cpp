#include "wiring.h"

#include "closing_wiring.h"

#include <memory>

#include "archived_media_wiring.h"
#include "archiving_wiring.h"
#include "archiving_ui/archive_schedule_editor.h"
#include "archiving_ui/archiving_source_page.h"
#include "base/date_time.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/temp_directory.h"
#include "interop/companion.h"
#include "pages/backup_password_manager.h"
#include "pages/display_link.h"
#include "pages_ui/program_settings_pages.h"
#include "pages_ui/run_settings_pages.h"
#include "pages_ui/shared_backup_passwords.h"
#include "settings/job_configuration.h"
#include "settings/test_date.h"
#include "settings/window_placement.h"
#include "platform/ui/wnd.h"
#include "setup/uninstaller.h"
#include "shell/first_run.h"
#include "shell/log_viewer_control.h"
#include "shell/shell_state.h"
#include "shell_ui/config_app.h"
#include "pages_ui/job_settings_window.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "settings/app_context.h"
#include "shell_ui/main_dialog.h"
#include "wizard_ui/wizard_frame.h"
#include "old_destinations_wiring.h"

void WireConfigProgram() {
  UseLocalTimeZoneFile();
  UseTestDateSetting();
  SetCompanionBuild(CompanionBuild::Chronoarchive);
  StartCompanionsFromProgramFolderOnly(true);
  SetTempDirProgram(kTempChronoarchive);
  // Stored window places are checked against the real screen, not a guessed one.
  SetDesktopSizeProvider([](int* width, int* height) {
    const CRect screen = GetDesktopRect();
    *width = screen.Width();
    *height = screen.Height();
    return screen.Width() > 0 && screen.Height() > 0;
  });
  // The FTP connections dialog stores a new password too.
  SetFtpAppHooks(StoredPasswordFtpHooks());
  InstallFtpFileAccess();
  JobConfig().loadConnectionTables = LoadFtpConnections;
  RegisterArchivingPages();
  WireArchivingPages();
  // After the pages' services: the run's browser side is the browser's own media link.
  WireArchivedMedia();
  // The Archive Size page plans reminders and automatic runs in the program's schedule editor.
  SetArchiveScheduleEditor(&ProgramArchiveScheduleEditor());
  SetJobWindowOpener([](PageFrame& frame, JobListLink& list, int job, int jobPage) {
    return pages::OpenJobSettingsWindow(frame, list, job, jobPage) != nullptr ? TRUE : FALSE;
  });
  SetWizardOpener(wizard::OpenWizard);
  SetJobWindowNotices({pages::ReloadOpenJobWindowExclusions, pages::RefreshOpenJobWindowRunValues,
                       pages::CommitOpenJobWindowForSessionEnd});
}

StartupWindows HeadlessStartup() {
  StartupWindows start;
  start.handleFirstRun = [](ConfigProgram& program) {
    HandleFirstRun(program.options.startupOnly, SessionFirstRunPlaces(UninstallScriptPath()));
  };
  return start;
}

namespace {

// What the program's one Backup-Browser gets of the program's other wiring.
ProgramBrowserParts BrowserParts(const std::shared_ptr<pages::SharedBackupPasswords>& passwords) {
  ProgramBrowserParts parts;
  parts.host = ProgramBrowserHost;
  parts.followOldDestinations = FollowOldDestinations;
  parts.wireFrame = WireBrowserFrame;
  parts.passwords = [passwords] { return passwords->Take(); };
  parts.requestStoredVolume = [] { RequestProgramStoredVolume(true, true); };
  return parts;
}

}  // namespace

BrowserHooksInstaller ProgramBrowserHooks(const std::shared_ptr<pages::SharedBackupPasswords>& passwords) {
  return ProgramBrowserHooksOf(BrowserParts(passwords));
}

BrowserHooksInstaller ProgramMainWindowHooks(ConfigProgram& program,
                                             const std::shared_ptr<pages::SharedBackupPasswords>& passwords) {
  return WithClosingHooks(program, passwords, ProgramBrowserHooks(passwords));
}

StartupWindows ConfigProgramWindows() {
  StartupWindows windows = HeadlessStartup();
  WireOldDestinations(windows);
  // The program's one password manager, shared by the main window's pages and the browser.
  auto sharedPasswords = std::make_shared<pages::SharedBackupPasswords>();
  windows.runMainWindow = [sharedPasswords](ConfigProgram& program) {
    // What the program settings pages share with the rest of the program while the window runs.
    LogViewerControl viewers(program.shell);
    std::shared_ptr<pages::BackupPasswordManager> passwords;
    ProgramSettingsServices services;
    services.logViewers = &viewers;
    services.setTrayIcon = [&program](BOOL on) { program.activity.SetActivityBits(ACTIVITY_TRAY_ICON, on); };
    services.passwords = [&] {
      if (!passwords) passwords = sharedPasswords->Take();
      return passwords.get();
    };
    WireDateFormat(services);
    RegisterProgramSettingsPages(std::move(services));
    RegisterRunSettingsPages({});
    // The job list opens the job settings window installed above.
    const int status = RunMainWindow(program, nullptr, ProgramMainWindowHooks(program, sharedPasswords));
    RegisterProgramSettingsPages({});
    RegisterRunSettingsPages({});
    return status;
  };
  windows.pageExists = [](int page) { return GetPageIndex(page, FALSE, App().portable) >= 0; };
  // /B: the browser before the main window; the main window's requests bring up the same one.
  windows.openBrowser = [sharedPasswords](ConfigProgram&) { return OpenProgramBrowser(BrowserParts(sharedPasswords)); };
  WireClosingSteps(windows);
  return windows;
}
