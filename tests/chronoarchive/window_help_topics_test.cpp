// The help that the program's windows name: every number a window, a page or a question makes
// current has a topic of the table, and its page in the installed help folder is a real page
// about that window (not a stub, not a missing file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiving_ui/archive_media_page.h"
#include "archiving_ui/archive_size_page.h"
#include "archiving_ui/archiving_source_page.h"
#include "browser_ui/browser_help.h"
#include "pages/portable_copy.h"
#include "pages_ui/general_settings_page.h"
#include "pages_ui/modem_dialog.h"
#include "pages_ui/select_directory_dialog.h"
#include "pages_ui/shutdown_page.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "shell/log_viewer_control.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "toolkit/help_topics.h"
#include "ui/help_pages.h"

namespace {

struct WindowHelp {
  const char* window;
  int context;
};

::testing::AssertionResult HasItsOwnRealPage(const WindowHelp& w) {
  const MyCString page = GetHelpTopicPage(w.context);
  if (page.IsEmpty()) return ::testing::AssertionFailure() << w.window << ": no topic " << w.context;
  return ui_test::IsRealHelpPage(ui_test::BuildHelpFolder(), page.str());
}

// The Backup-Browser's help as its keys, buttons and menu open it.
struct HelpContextsOpened : BrowserHelpView {
  std::vector<int> contexts;
  void SetHelpLine(const MyCString&) override {}
  void OpenHelp(int context) override { contexts.push_back(context); }
  void ArmGuardTimer() override {}
};

TEST(WindowHelpTopics, EveryWindowsHelpNumberHasARealPage) {
  std::vector<WindowHelp> windows = {
      {"start page", CStartPage::kTemplate},
      {"first steps", CStartPage::kFirstStartHelp},
      {"Select Configuration", CStartPage::kSelectConfigurationHelp},
      {"Update Check", CStartPage::kUpdateCheckHelp},
      {"tray menu", CMainDialog::kTrayHelpContext},
      {"Start Backup Creation", CShutdownPage::kJobSelectionHelp},
      {"copy run schedule", CShutdownPage::kPlanHelp},
      {"copy time and dating back notice", CShutdownPage::kDateRuleHintHelp},
      {"saved today question", CShutdownPage::kSavedTodayHelp},
      {"copy running notice", CShutdownPage::kCopyRunningHelp},
      {"shut-down icon notice", CShutdownPage::kShutdownIconHelp},
      {"hidden messages question", CGeneralSettingsPage::kResetHiddenHelp},
      {"archiving reminders schedule", CArchiveSizePage::kReminderHelp},
      {"automatic archiving schedule", CArchiveSizePage::kAutomaticHelp},
      {"archiving job selection", CArchivingSourcePage::kJobsHelp},
      {"archiving day selection", CArchivingSourcePage::kDaysHelp},
      {"archiving result info", CArchivingSourcePage::kLogHelp},
      {"CD/DVD options", CArchiveMediaPage::kDiscOptionsHelp},
      {"FTP connections", CArchiveMediaPage::kFtpConnectionsHelp},
      {"drive letter question", CArchiveMediaPage::kLetterHelp},
      {"Select Directory", pages::kSelectDirectoryHelp},
      {"Modem Dialog", static_cast<int>(pages::kModemTemplate)},
      {"log viewer", kLogHelpTopic},
      {"portable copy question", pages::kPortableHelpTopic},
      {"File Properties", static_cast<int>(kFilePropertiesTemplate)},
      {"Recovery", static_cast<int>(kRecoverySettingsTemplate)},
  };
  // Each page of the main window and of the job settings window is its own topic.
  for (int page : {0, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 30, 31, 32, 40, 41, 42})
    windows.push_back({"main window page", GetPageDialogId(page)});
  HelpContextsOpened opened;
  BrowserHelp browser(opened);
  browser.ShowHelp();
  browser.ShowFindHelp();
  browser.ShowIndex();
  ASSERT_EQ(opened.contexts.size(), 3u);
  for (int context : opened.contexts) windows.push_back({"Backup-Browser", context});
  for (const WindowHelp& w : windows) EXPECT_TRUE(HasItsOwnRealPage(w)) << w.window << " (" << w.context << ")";
  // The browser's own help is its page, not the start page's.
  EXPECT_EQ(GetHelpTopicPage(opened.contexts[0]).str(), "help5z1z.htm");
}

}  // namespace
