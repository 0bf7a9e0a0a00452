// The choices of what an archiving run takes, made on a desktop (Xvfb with openbox) as a user
// makes them: the real Chronoarchive over two jobs whose backups the copy pipeline wrote. In the
// day choice a click on a day's box clears its tick, the selected volume drops, and OK writes the
// day's mark into the job's database; in the job choice Space ticks a job, and OK stores it.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "archiving_desktop_fixture.h"
#include "base/date_time.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell_ui/page_numbers.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "ui/desktop_driver.h"
#include "ui/window_titles.h"

namespace {

using archtest::D;
using support::WaitUntil;
using ui_test::Exactly;

constexpr const char* kDaysTitle = "^Date Versions for the Archiving$";
constexpr const char* kJobsTitle = "^Backup Job Selection$";
constexpr int kSelectedInDialog = 0x4000;  // bit of the job's Flags
// Rows of 16 pixels below the list's header; the box at x 41.
constexpr int RowY(int row) { return 75 + 16 * row; }

class ArchiveChoiceDesktop : public archtest::ArchivingDesktopTest {
 protected:
  // Two jobs of two backup days each; only the selected jobs archived when `selectedOnly`.
  void MakeJobs(bool selectedOnly) {
    AddJob("Projects", days_, {"a.bin", "b.bin"}, 96 * 1024);
    AddJob("Letters", days_, {"c.bin"}, 64 * 1024);
    for (int n = 0; n < 2; ++n) {
      jobs_[static_cast<size_t>(n)]->SelectedInDialog = 0;
      ASSERT_TRUE(JobConfiguration::SaveJobValues(*jobs_[static_cast<size_t>(n)], n));
    }
    WriteParSetRegistryString(0, "Settings", "ArchPath", DriveForm(dir_ / "medium"), FALSE);
    WriteParSetRegistryInt(0, "Settings", "GenFlags", selectedOnly ? 0x2000 : 0, FALSE);
  }
  // The program on the archiving group's first page.
  void StartOnTheArchivingPage() {
    const pid_t program = session_.StartProgram({tree::kChronoarchive});
    ASSERT_GT(program, 0);
    started_.push_back(program);
    ASSERT_TRUE(desktop_.WaitForActive(Exactly(GetConfigWindowTitle(0, 0))));
    desktop_.Key("a");
    const std::optional<unsigned long> page = desktop_.WaitForActive(Exactly(GetConfigWindowTitle(0, GetPageIndex(30, FALSE, FALSE))));
    ASSERT_TRUE(page);
    // The waiting volume shows once the browser has read the databases the choices list.
    const QRect waiting = QRect(293, 111, 348, 16).translated(desktop_.Origin(*page));
    desktop_.MoveAway();
    const auto shown = [&](const QImage& screen) { return ui_test::InkPixels(screen, waiting) > 20; };
    ASSERT_TRUE(shown(desktop_.WaitForPicture(shown))) << "no waiting volume on the page";
  }
  // The page's Select key opens the choice; a notice that the browser still reads its databases
  // comes first on a busy machine and is answered with OK.
  unsigned long OpenChoice(const std::string& key, const std::string& title) {
    desktop_.Key(key);
    std::optional<unsigned long> w = desktop_.WaitForActive("^(Chronoarchive|" + title.substr(1, title.size() - 2) + ")$");
    if (w && session_.WindowName(*w) == "Chronoarchive") {
      desktop_.Key("Return");
      w = desktop_.WaitForActive(title);
    }
    EXPECT_TRUE(w) << title;
    return w ? *w : 0;
  }
  // The primary-backup line of the job's day in its database part: "F"/"I", the archived volume
  // and whether it waits ("A").
  std::string DayLine(int job, const DateValue& day) const {
    const std::string name = job == 0 ? "Projects" : "Letters";
    const std::string part = "dest/" + name + "/" + MakeDataBaseFileName(GetDataBasePartIndex(days_.back())).str();
    const std::string text = Read(part);
    bool in = false;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = text.substr(at, end - at);
      dbformat::PrimaryBackupLine p;
      if (line.rfind("#", 0) == 0)
        in = line == dbformat::kPrimaryBackupsHeading;
      else if (in && dbformat::ParsePrimaryBackupLine(MyCString(line.c_str()), p) && p.date.GetTime() == day.GetTime())
        return std::to_string(p.volume) + " " + std::to_string(p.archivedVolume) + (p.archivingPending ? " A" : "");
    }
    return "<no line>";
  }
  static int Flags(int job) { return GetAppRegistryInt(MakePathName(job), "Flags", -1); }

  // Two recent days.
  const std::vector<DateValue> days_ = {DateValue(GetCurrentDateTime()).PlusDays(-10), DateValue(GetCurrentDateTime()).PlusDays(-8)};
};

TEST_F(ArchiveChoiceDesktop, ADayUntickedByAClickLowersTheSelectedVolumeAndIsMarkedArchivedInTheDatabases) {
  MakeJobs(false);
  const std::string waiting = DayLine(0, days_.back());
  ASSERT_EQ(waiting.substr(waiting.size() - 2), " A") << waiting;
  StartOnTheArchivingPage();
  if (HasFatalFailure()) return;
  const unsigned long w = OpenChoice("alt+e", kDaysTitle);
  ASSERT_NE(w, 0u);
  desktop_.MoveAway();
  // The selected volume, right above the buttons.
  const int h = desktop_.Geometry(w).height();
  ASSERT_GT(h, 100);
  const QRect volume = QRect(60, h - 70, 400, 32).translated(desktop_.Origin(w));
  desktop_.MoveAway();
  const QImage before = desktop_.Picture("archive_choice_days_open");
  // The newest day first: 2008-11-12 loses its tick.
  desktop_.Click(w, {41, RowY(0)});
  desktop_.MoveAway();
  const QImage after = desktop_.WaitForPicture([&](const QImage& now) { return now.copy(volume) != before.copy(volume); });
  EXPECT_TRUE(after.copy(volume) != before.copy(volume)) << "the selected volume stayed as it was";
  desktop_.Picture("archive_choice_day_unticked");
  desktop_.Key("alt+o");
  ASSERT_TRUE(desktop_.WaitUntilGone(kDaysTitle));
  // Both jobs' databases hold the day as archived in full; the other day still waits.
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    EXPECT_TRUE(WaitUntil([&] { return DayLine(job, days_.back()).find(" A") == std::string::npos; }))
        << DayLine(job, days_.back());
    const std::string line = DayLine(job, days_.back());
    const size_t blank = line.find(' ');
    EXPECT_EQ(line.substr(0, blank), line.substr(blank + 1)) << "the whole day counts as archived: " << line;
    const std::string other = DayLine(job, days_.front());
    EXPECT_EQ(other.substr(other.size() - 2), " A") << other;
  }
}

TEST_F(ArchiveChoiceDesktop, AJobTickedBySpaceIsStoredAsChosenForArchiving) {
  MakeJobs(true);
  ASSERT_EQ(Flags(1) & kSelectedInDialog, 0);
  StartOnTheArchivingPage();
  if (HasFatalFailure()) return;
  const unsigned long w = OpenChoice("alt+l", kJobsTitle);
  ASSERT_NE(w, 0u);
  // Into the list below its rows, then to the second job and Space.
  desktop_.Click(w, {200, RowY(5)});
  desktop_.Key("Home Down space");
  desktop_.MoveAway();
  desktop_.Picture("archive_choice_job_ticked");
  desktop_.Key("alt+o");
  // Straight back to the page: a job is chosen, so no question comes.
  ASSERT_TRUE(desktop_.WaitForActive(Exactly(GetConfigWindowTitle(0, GetPageIndex(30, FALSE, FALSE)))));
  EXPECT_TRUE(session_.WindowsNamed(kJobsTitle).empty());
  EXPECT_TRUE(WaitUntil([] { return (Flags(1) & kSelectedInDialog) != 0; })) << Flags(1);
  EXPECT_EQ(Flags(0) & kSelectedInDialog, 0) << Flags(0);
}

}  // namespace
