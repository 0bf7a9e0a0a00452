// What the closing message of a failed run tells the user, as the real copy program writes it
// for the display program (CX_CopyMessages.txt, wrapped at 100 characters), run by a normal
// user after a good run: each refusal names the path it is about and says what to do, in the
// words of a backup (never a restore's). Every case fails twice in a row with the same message.
#include <sys/stat.h>
#include <unistd.h>

#include "fixed_disk_fixture.h"
#include "support/normal_user.h"
#include "support/spawn_child.h"

using namespace backup_run;

namespace {

// The real copy program as the normal user.
TALVO_CHILD_MAIN(RealCopyAsNormalUser) {
  (void)args;
  if (::geteuid() == 0 && !DropToNobody()) return 125;
  ::execl(tree::kChronoCopy.c_str(), tree::kChronoCopy.c_str(), "/V", static_cast<char*>(nullptr));
  return 126;
}

enum class Fault { kSourceThroughLink, kDestinationNotEntered, kOtherDisk };

struct MessageCase {
  const char* name;
  Fault fault;
  std::vector<std::string> says;      // texts of the closing message ("@" is the test folder)
  std::vector<std::string> saysNot;   // texts it must not hold
};

class RunErrorMessagesTest : public FixedDiskTest, public ::testing::WithParamInterface<MessageCase> {
 protected:
  void SetUp() override {
    FixedDiskTest::SetUp();
    unsigned uid, gid;
    if (!NormalUserIds(&uid, &gid, &reason_)) GTEST_SKIP() << reason_;
  }
  // Disk "a" or "b" mounted on the point (both are the same folder here).
  void Mount(char disk) { PutOnFolder(disk); }
  // The copy program as the normal user, who owns everything of the test but `keep`.
  int RunAsNormalUser(const std::string& keep = std::string()) {
    if (::geteuid() == 0) {
      for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
        if (keep.empty() || e.path().string().rfind(keep, 0) != 0) GiveToNormalUser(e.path().string());
      GiveToNormalUser(dir_.path());
    }
    return WaitForChild(StartChild("RealCopyAsNormalUser"), 120000);
  }
  std::string Messages() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "CX_CopyMessages.txt") return TempDir::ReadFile(e.path().string());
    return std::string();
  }
  std::string Expand(std::string text) const {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_.path());
    return text;
  }
  std::string reason_;
};

TEST_P(RunErrorMessagesTest, TheClosingMessageNamesThePathAndTheRemedy) {
  const MessageCase& c = GetParam();
  Source("a.txt", "alpha");
  std::string keep;
  if (c.fault == Fault::kOtherDisk) {
    SetText("Path000\\DestPath", DriveForm(Point() + "/dest").str() + "\\");
    Mount('a');
  }
  ASSERT_EQ(RunAsNormalUser(), 0) << LogText();
  switch (c.fault) {
    case Fault::kSourceThroughLink:
      // The source folder renamed away, a link to another folder put at its path.
      fs::rename(dir_ / "src", dir_ / "src.away");
      dir_.WriteFile("other/foreign.txt", "not the job's");
      fs::create_symlink(dir_ / "other", dir_ / "src");
      break;
    case Fault::kDestinationNotEntered:
      // The destination stays, but the user may no longer enter it.
      keep = dir_ / "dest";
      for (const auto& e : fs::recursive_directory_iterator(keep)) (void)::chown(e.path().c_str(), 0, 0);
      (void)::chown(keep.c_str(), 0, 0);
      ::chmod(keep.c_str(), 0700);
      if (::geteuid() != 0) ::chmod(keep.c_str(), 0);
      break;
    case Fault::kOtherDisk:
      // The backup disk replaced by another one on purpose.
      Mount('b');
      break;
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("failed run " + std::to_string(run));
    Today(run == 1 ? "2026-03-11" : "2026-03-12");
    EXPECT_EQ(RunAsNormalUser(keep), 1) << LogText();
    const std::string messages = Messages();
    EXPECT_NE(messages.find("ME Backup error:"), std::string::npos) << messages;
    for (const std::string& text : c.says)
      EXPECT_NE(messages.find(Expand(text)), std::string::npos) << text << "\n" << messages << "\nthe log:\n" << LogText();
    for (const std::string& text : c.saysNot) EXPECT_EQ(messages.find(Expand(text)), std::string::npos) << text << "\n" << messages;
    EXPECT_EQ(messages.find(":\\"), std::string::npos) << "no drive form on the screen: " << messages;
  }
  ::chmod((dir_ / "dest").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunErrorMessagesTest,
    ::testing::Values(
        MessageCase{"ASourcePathThroughALinkToAnotherFolder", Fault::kSourceThroughLink,
                    {"The Source Path >@/src< now leads through a symbolic link to another folder",
                     "enter its new place as the job's Source Path"},
                    {"The stored entry is a symbolic link", "not restored"}},
        MessageCase{"ADestinationThatCannotBeEntered", Fault::kDestinationNotEntered,
                    {"Access is denied", "Data writing: Error accessing", "@/dest", "may not enter the folder"},
                    {}},
        MessageCase{"ARememberedDiskReplacedOnPurpose", Fault::kOtherDisk,
                    {"The device is not ready", "Another disk is mounted on @/disk",
                     "(a disk replaced on purpose:", "take it for the job with " + tree::kChronoarchive + " --take-disk"},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
