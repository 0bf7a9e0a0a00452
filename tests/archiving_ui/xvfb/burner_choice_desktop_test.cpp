// The burner a CD/DVD run writes to is the one the Archive Media page shows, on a desktop (Xvfb
// with openbox) as a user meets it: the real Chronoarchive with burners that write image files.
// With no burner stored, and with one stored that is no longer there, the page shows the first
// listed burner; Start there (Alt+T, OK for the new medium) burns to it, and the stored choice
// names it afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiving/archive_destination.h"
#include "archiving/archiving_options.h"
#include "archiving_desktop_fixture.h"
#include "fileio/program_paths.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/page_numbers.h"
#include "support/tree_paths.h"
#include "ui/desktop_driver.h"
#include "ui/window_titles.h"
#include "ui/xvfb_session.h"

namespace {

using archtest::D;
using ui_test::Exactly;
using ui_test::PageTitle;

// The group's second tab (client coordinates of the page).
constexpr int kBurnerTabX = 401, kBurnerTabY = 31;

class BurnerChoiceDesktop : public archtest::ArchivingDesktopTest, public testing::WithParamInterface<const char*> {};

TEST_P(BurnerChoiceDesktop, TheRunBurnsToTheBurnerThePageShows) {
  const std::string stored = GetParam();
  const std::string first = "stdio:" + (dir_ / "disc1.iso"), second = "stdio:" + (dir_ / "disc2.iso");
  const std::string pseudo = first + ";" + second;
  const std::vector<std::string> listed = archiving::ListBurners({first, second});
  ASSERT_FALSE(listed.empty()) << "the burning library did not start";
  if (listed.front() != first) GTEST_SKIP() << "a real burner is listed first here: " << listed.front();
  AddJob("Projects", {D(2008, 11, 10), D(2008, 11, 12)}, {"a.txt", "sub\\b.txt"});
  ASSERT_TRUE(JobConfiguration::SaveJobValues(*jobs_[0], 0));
  WriteParSetRegistryInt(0, "Settings", "GenFlags", archiving::kGenDiskDestination, FALSE);
  WriteParSetRegistryInt(0, "Settings", "ArchiveMediaPars", 0, FALSE);
  WriteParSetRegistryString(0, "Settings", "ExternMediaPath", "", FALSE);
  WriteParSetRegistryString(0, "Settings", "BurnerPseudoDrives", pseudo.c_str(), FALSE);
  if (stored != "none") WriteParSetRegistryString(0, "Settings", "BurnerDrive", ("stdio:" + (dir_ / stored)).c_str(), FALSE);

  const pid_t program = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(program, 0);
  started_.push_back(program);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(Exactly(GetConfigWindowTitle(0, 0))));
  desktop_.Key("a");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(30)));
  const std::optional<unsigned long> sourcePage = desktop_.WaitForWindow(PageTitle(30));
  ASSERT_TRUE(sourcePage);
  desktop_.Click(*sourcePage, {kBurnerTabX, kBurnerTabY});
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(31)));
  desktop_.Picture(std::string("burner_choice_desktop_page_") + stored);

  desktop_.Key("alt+t");
  // The new medium is named first; a notice that the browser still reads its databases may
  // come before it and is answered with OK.
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^(Chronoarchive|External Media)$"));
  if (const std::optional<unsigned long> w = session_.ActiveWindow(); w && session_.WindowName(*w) == "Chronoarchive") {
    desktop_.Picture(std::string("burner_choice_desktop_notice_") + stored);
    desktop_.Key("Return");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^External Media$"));
  }
  desktop_.Key("alt+o");
  // The result log in the viewer, or a refusal ("no CD/DVD burner could be found").
  const std::string viewer = Exactly(GetViewerWindowTitle(GetArchiveLogPath(), 0));
  const std::optional<unsigned long> end = session_.WaitForWindowNamed("(" + viewer + ")|^Chronoarchive$");
  ASSERT_TRUE(end);
  desktop_.Picture(std::string("burner_choice_desktop_end_") + stored);
  ASSERT_NE(session_.WindowName(*end), "Chronoarchive") << "the run was refused";
  EXPECT_TRUE(Exists("disc1.iso")) << Read("logs/CX_ArchiveResult.Log");
  for (const char* other : {"disc2.iso", "old.iso"}) EXPECT_FALSE(Exists(other)) << other;
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "BurnerDrive", "").str(), first);
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("have been externally archived completely."), std::string::npos)
      << Read("logs/CX_ArchiveResult.Log");
}

INSTANTIATE_TEST_SUITE_P(Stored, BurnerChoiceDesktop, testing::Values("none", "old.iso"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "none" ? std::string("NoneStored") : std::string("StaleStored");
                         });

}  // namespace
