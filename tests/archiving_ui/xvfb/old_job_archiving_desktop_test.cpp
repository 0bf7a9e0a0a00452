// A job deleted with its backups kept, then archived, on a desktop (Xvfb with openbox) as a user
// does it in the real Chronoarchive: Down leads from the start page to the job list, a click
// chooses the job, Delete and Yes remove it (its backups stay, so it becomes an old job); a click
// on its group button leads to the archiving group, Alt+T starts the run. The medium holds the old job's days
// beside the configured job's, the old job's database marks them archived, and the volume
// waiting for archiving comes down to 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "archiving_desktop_fixture.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/program_paths.h"
#include "interop/window_messages.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/old_destinations.h"
#include "shell_ui/main_window_base.h"
#include "shell_ui/page_numbers.h"
#include "ui/desktop_driver.h"
#include "ui/window_titles.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;

using archtest::D;
using ui_test::Exactly;
using ui_test::PageTitle;

// The job list's rows on its page (client pixels).
constexpr int kFirstRowTop = 210, kRowHeight = 16, kRowTextX = 257 + 200;

class OldJobArchivingDesktop : public archtest::ArchivingDesktopTest {
 protected:
  static std::string OldDirsValue(const char* name, int n) {
    return GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath(name, n), "<none>").str();
  }
  static int Volume(const char* section, const MyCString& name) { return GetAppRegistryInt(section, name, -1); }
  // The primary-backup lines of the job's newest database part in its destination.
  std::vector<std::string> PrimaryLines(const std::string& job) const {
    const MyCString dest = DriveForm(dir_ / ("dest/" + job)) + "\\";
    int part = -1;
    BOOL zip = FALSE;
    const MyCString name = GetDataBaseFilePath(dest, part, zip);
    std::vector<std::string> lines;
    if (name.IsEmpty()) return lines;
    bool inside = false;
    std::istringstream in(Read("dest/" + job + "/" + name.str()));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("#", 0) == 0) {
        inside = line == "# Primary Backups:";
        continue;
      }
      if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
  }
  // Every line of the job's primary backups is marked archived: its archived part is its size
  // and no waiting mark follows.
  bool AllArchived(const std::string& job) const {
    const std::vector<std::string> lines = PrimaryLines(job);
    if (lines.empty()) return false;
    for (const std::string& line : lines) {
      std::istringstream words(line);
      std::string date, kind, size, archived, mark;
      words >> date >> kind >> size >> archived >> mark;
      if (archived != size || !mark.empty()) return false;
    }
    return true;
  }
};

TEST_F(OldJobArchivingDesktop, AJobDeletedWithItsBackupsKeptIsArchivedAndNothingWaitsAnyMore) {
  const std::vector<DateValue> days = {D(2008, 11, 10), D(2008, 11, 12)};
  AddJob("Projects", days, {"plan.txt"}, 4096, "C:\\Projects");
  AddJob("Letters", days, {"letter.txt"}, 4096, "C:\\Letters");
  // Each job's waiting volume as the copy program leaves it: two days of 10 kB.
  for (int n = 0; n < 2; ++n) {
    jobs_[static_cast<size_t>(n)]->ArchVolume = 20;
    ASSERT_TRUE(JobConfiguration::SaveJobValues(*jobs_[static_cast<size_t>(n)], n));
    WriteAppProfileInt(MakePathName(n), "ArchVolume", 20, FALSE);
  }
  WriteParSetRegistryString(0, "Settings", "ArchPath", DriveForm(dir_ / "medium"), FALSE);
  WriteParSetRegistryInt(0, "Settings", "GenFlags", 0, FALSE);  // all jobs, the days not yet archived
  // The program's today a week after the backups: the browser's first read takes them in.
  WriteAppProfileString("Settings", "Testdatum", "2008-11-20", FALSE);

  const pid_t program = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(program, 0);
  started_.push_back(program);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(Exactly(GetConfigWindowTitle(0, 0))));
  desktop_.Key("Down");
  const std::optional<unsigned long> listPage = session_.WaitForActiveWindowNamed(PageTitle(kJobListPage));
  ASSERT_TRUE(listPage) << desktop_.ActiveName();
  const unsigned long list = *listPage;

  // Letters, the second row, chosen and deleted: Yes to the question; its backups stay.
  desktop_.Click(list, {kRowTextX, kFirstRowTop + kRowHeight + kRowHeight / 2});
  desktop_.Key("Delete");
  ASSERT_TRUE(desktop_.WaitForOtherActive({list}, "^Chronoarchive$")) << desktop_.ActiveName();
  desktop_.Picture("old_job_delete_question");
  desktop_.Key("y");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
  const std::string lettersDest = (DriveForm(dir_ / "dest/Letters") + "\\").str();
  ASSERT_TRUE(ui_test::WaitFor([&] { return OldDirsValue("OldDest", 0) == lettersDest; }, 60000))
      << OldDirsValue("OldDest", 0);
  EXPECT_TRUE(GetParSetRegistryString(0, "Path001", "SourcePath", "").IsEmpty());

  // The archiving group, two groups further down. Its page computes the waiting volume: both
  // jobs' days, 10 kB each, the old job's among them.
  // (A click on its group button: the arrows walk the job list, whose focus the deletion left there.)
  desktop_.Click(list, {50, CMainWindowBase::kGroupColumnTop + CMainWindowBase::kGroupButtonHeight * 3 + 27});
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(30))) << desktop_.ActiveName();
  desktop_.Picture("old_job_archiving_page");
  ASSERT_TRUE(ui_test::WaitFor([] { return Volume("DynData", "ArchVolume") == 40; }, 120000))
      << Volume("DynData", "ArchVolume");
  EXPECT_EQ(Volume("OldDirs", MakeOldArchVolumeName(0)), 20);
  desktop_.Picture("old_job_waiting");

  // Start; the new medium is named as offered (OK, after a notice while the browser still reads).
  desktop_.Key("alt+t");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^(Chronoarchive|External Media)$"));
  if (const std::optional<unsigned long> w = session_.ActiveWindow(); w && session_.WindowName(*w) == "Chronoarchive") {
    desktop_.Key("Return");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
  }
  desktop_.Key("alt+o");
  ASSERT_TRUE(session_.WaitForWindowNamed(Exactly(GetViewerWindowTitle(GetArchiveLogPath(), 0))));
  desktop_.Picture("old_job_result_log");

  // Both jobs' days are on the medium, the old job's in its own folder.
  for (const char* day : {"2008-11-10", "2008-11-12"}) {
    EXPECT_TRUE(Exists(std::string("medium/Projects/") + day + "/plan.txt")) << day;
    EXPECT_TRUE(Exists(std::string("medium/Letters/") + day + "/letter.txt"))
        << day << testing::PrintToString(Tree("medium"));
    EXPECT_TRUE(Exists(std::string("dest/Letters/") + day + "/CX_Archived.txt")) << day;
  }
  // The databases mark the days archived, and nothing waits any more.
  EXPECT_TRUE(ui_test::WaitFor([this] { return AllArchived("Letters") && AllArchived("Projects"); }, 120000))
      << testing::PrintToString(PrimaryLines("Letters")) << testing::PrintToString(PrimaryLines("Projects"));
  EXPECT_TRUE(ui_test::WaitFor([] { return Volume("DynData", "ArchVolume") == 0; }, 120000))
      << Volume("DynData", "ArchVolume");
  EXPECT_EQ(Volume("OldDirs", MakeOldArchVolumeName(0)), 0);
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("have been externally archived completely."), std::string::npos);
}

}  // namespace
