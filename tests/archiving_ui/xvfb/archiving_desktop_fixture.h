#pragma once
// What the archiving desktop roads share: the archiving fixture's store and jobs, a desktop
// (Xvfb with openbox) with its driver, and the real programs they start, ended afterwards with
// the scheduler they start for the jobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiving/archiving_fixture.h"
#include "settings/registry_access.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"

namespace archtest {

class ArchivingDesktopTest : public ArchivingTest {
 protected:
  void SetUp() override {
    std::string missing;
    if (!ui_test::XvfbSession::ToolsInstalled(false, &missing))
      GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    ArchivingTest::SetUp();
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    for (pid_t pid : started_) KillChild(pid);
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }

  ui_test::XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  std::vector<pid_t> started_;
};

}  // namespace archtest
