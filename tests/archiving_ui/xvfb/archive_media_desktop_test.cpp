// Where and when to archive, on a desktop (Xvfb with openbox) as a user sets it: the real
// Chronoarchive over a job whose backups the copy pipeline wrote. The archiving group's second
// tab shows the Archive Media page with each kind of destination (a burner writing an image
// file, a folder, an FTP server), the third the Archive Size page, where a display size is
// typed and the reminder marker dragged with the mouse to the bar's end; back on the first tab
// a run archives into the folder the Archive Media page shows.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "archiving_desktop_fixture.h"
#include "fileio/program_paths.h"
#include "interop/window_messages.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/schedule_records.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/spawn_child.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;

using archtest::D;

using ui_test::Exactly;
using ui_test::PageTitle;

// The group's tabs (client coordinates of the page): first, second, third.
const int kTabX[] = {287, 401, 516};
constexpr int kTabY = 31;

class ArchiveMediaDesktop : public archtest::ArchivingDesktopTest {
 protected:
  unsigned long Window(const std::string& pattern) {
    const std::optional<unsigned long> w = desktop_.WaitForWindow(pattern);
    EXPECT_TRUE(w) << pattern;
    return w ? *w : 0;
  }
  // Clicks a tab of the group and waits for its page.
  void Tab(int tab, int page) {
    desktop_.Click(Window(PageTitle(current_)), {kTabX[tab], kTabY});
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page))) << page;
    current_ = page;
  }
  static MyCString Setting(const char* name) { return GetParSetRegistryString(0, "Settings", name, ""); }
  // The threshold of the stored reminder plan (-1 none).
  static int StoredReminderThreshold() {
    JobConfig().AllowScheduleReload();
    JobConfig().LoadScheduleRecords();
    for (const TargetRecord& r : JobConfig().SchedulesSnapshot())
      if (r.Target == 8 && r.Active) return r.ArchState;
    return -1;
  }
  int current_ = 30;
};

TEST_F(ArchiveMediaDesktop, TheDestinationAndTheReminderAreSetWithTheMouseAndARunGoesThere) {
  AddJob("Projects", {D(2008, 11, 10), D(2008, 11, 12)}, {"a.txt", "sub\\b.txt"});
  ASSERT_TRUE(JobConfiguration::SaveJobValues(*jobs_[0], 0));
  const std::string folder = DriveForm(dir_ / "medium").str();
  WriteParSetRegistryString(0, "Settings", "ArchPath", folder.c_str(), FALSE);
  WriteParSetRegistryInt(0, "Settings", "GenFlags", 0, FALSE);
  // A burner that writes an image file, and one FTP server (never reached here).
  WriteParSetRegistryString(0, "Settings", "BurnerPseudoDrives", ("stdio:" + (dir_ / "disc.iso")).c_str(), FALSE);
  WriteParSetRegistryInt(0, "FTP000", "Index", 1, FALSE);
  WriteParSetRegistryString(0, "FTP000", "Address", "ftp.example.invalid", FALSE);
  WriteParSetRegistryString(0, "FTP000", "UserName", "archive", FALSE);

  const pid_t program = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(program, 0);
  started_.push_back(program);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(Exactly(GetConfigWindowTitle(0, 0))));
  desktop_.Key("a");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(30)));

  // The Archive Media page: the folder first, then a burner and an FTP server.
  Tab(1, 31);
  if (HasFatalFailure()) return;
  const unsigned long media = Window(PageTitle(31));
  desktop_.Picture("archive_media_desktop_folder");
  desktop_.Click(media, {264, 111});  // CD/DVD
  ASSERT_TRUE(ui_test::WaitFor([] { return (GetParSetRegistryInt(0, "Settings", "GenFlags", 0) & 0x100000) != 0; }));
  desktop_.Picture("archive_media_desktop_disc");
  desktop_.Click(media, {264, 238});  // FTP
  ASSERT_TRUE(ui_test::WaitFor([] { return (GetParSetRegistryInt(0, "Settings", "GenFlags", 0) & 0x200000) != 0; }));
  desktop_.Picture("archive_media_desktop_ftp");
  desktop_.Click(media, {264, 142});  // back to the folder, whose path is typed anew
  ASSERT_TRUE(ui_test::WaitFor([] { return (GetParSetRegistryInt(0, "Settings", "GenFlags", 0) & 0x300000) == 0; }));
  desktop_.TypeInto(media, {478, 142}, folder, 12);
  desktop_.Picture("archive_media_desktop_folder_typed");

  // The Archive Size page: a display size of 100 MB, reminders on (80 MB), the marker dragged
  // to the bar's end.
  Tab(2, 32);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Setting("ArchPath").str(), folder);
  const unsigned long size = Window(PageTitle(32));
  desktop_.TypeInto(size, {631, 121}, "100", 12);
  ASSERT_TRUE(ui_test::WaitFor([] { return GetParSetRegistryInt(0, "Settings", "DisplayArchSize", 0) == 100; }));
  desktop_.Click(size, {283, 201});  // reminders
  ASSERT_TRUE(ui_test::WaitFor([] { return StoredReminderThreshold() == 80; }));
  desktop_.Picture("archive_size_desktop_reminders_on");
  const int markerX = 278 + 300;  // 80 of 100 MB on a range of 375
  desktop_.PressAt(size, {markerX + 1, 147});
  desktop_.MoveTo(size, {markerX + 30, 147});
  desktop_.MoveTo(size, {660, 147});
  desktop_.Picture("archive_size_desktop_marker_dragged");
  desktop_.Release();
  ASSERT_TRUE(ui_test::WaitFor([] { return StoredReminderThreshold() == 100; }));

  // Back on the first tab a run archives into the folder.
  Tab(0, 30);
  if (HasFatalFailure()) return;
  desktop_.Key("alt+t");
  // The new medium is named first; OK takes it as offered (Return would click the Yes box,
  // which holds the keyboard).
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
  desktop_.Key("alt+o");
  ASSERT_TRUE(session_.WaitForWindowNamed(Exactly(GetViewerWindowTitle(GetArchiveLogPath(), 0))));
  desktop_.Picture("archive_media_desktop_result_log");
  for (const char* f : {"Projects/2008-11-10/a.txt", "Projects/2008-11-12/sub/b.txt"})
    EXPECT_TRUE(Exists(std::string("medium/") + f)) << f << testing::PrintToString(Tree("medium"));
  EXPECT_TRUE(Exists("dest/Projects/2008-11-12/CX_Archived.txt"));
}

}  // namespace
