// A backup disk replaced on purpose: the run refuses the new disk and its log names the command
// that takes it; the command, run as the user copies it from the log, makes the new disk the
// destination's, so the next run stores onto it, and the former disk is refused in its turn.
// The disks are rows of the mount table given as a file, on one folder.
#include "fixed_disk_fixture.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"

using namespace backup_run;

namespace {

class ReplacedDiskTest : public FixedDiskTest {
 protected:
  void SetUp() override {
    FixedDiskTest::SetUp();
    SetText("Path000\\DestPath", DriveForm(Point() + "/dest").str() + "\\");
  }
  // Disk 'a' or 'b' on the folder, or none ('-'); each disk's files stay apart while it is away.
  void Mount(char disk) {
    fs::create_directories(dir_ / std::string("away-") + mounted_);
    for (const auto& e : fs::directory_iterator(Point()))
      fs::rename(e.path(), dir_ / (std::string("away-") + mounted_) / e.path().filename());
    mounted_ = disk;
    const fs::path away = dir_ / (std::string("away-") + disk);
    if (fs::exists(away))
      for (const auto& e : fs::directory_iterator(away)) fs::rename(e.path(), Point() / e.path().filename());
    PutOnFolder(disk);
  }
  // The command the log names for taking the disk, as its words.
  static std::vector<std::string> TakeCommandIn(const std::string& log) {
    const std::string lead = "take it for the job with ";
    const size_t at = log.find(lead);
    if (at == std::string::npos) return {};
    const std::string line = log.substr(at + lead.size(), log.find(')', at) - at - lead.size());
    std::vector<std::string> words;
    for (size_t from = 0, end; from <= line.size(); from = end + 1) {
      end = std::min(line.find(' ', from), line.size());
      if (end > from) words.push_back(line.substr(from, end - from));
    }
    return words;
  }
  // A program run as the user runs it from a terminal; its exit status.
  static int Command(const std::vector<std::string>& words) {
    pid_t pid = -1;
    if (words.empty() || !platform::SpawnProgram(words[0], {words.begin() + 1, words.end()}, &pid)) return -1;
    return WaitForChild(pid, 60000);
  }
  char mounted_ = '-';
};

TEST_F(ReplacedDiskTest, TheCommandTheLogNamesMakesTheNewDiskTheDestinationsAndTheOldOneIsRefusedThen) {
  Source("a.txt", "alpha");
  Mount('a');
  ASSERT_EQ(Run(), 0) << LogText();
  int day = 11;
  for (const char now : {'b', 'a'}) {
    SCOPED_TRACE(std::string("disk ") + now);
    Mount(now);
    const std::string date = "2026-03-" + std::to_string(day++);
    Today(date);
    const size_t before = LogText().size();
    EXPECT_EQ(Run(), 1) << LogText().substr(before);
    const std::string log = LogText().substr(before);
    EXPECT_NE(log.find("Another disk is mounted on " + Point()), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(Point() + "/dest/" + date)) << log;
    const std::vector<std::string> take = TakeCommandIn(log);
    ASSERT_EQ(take, (std::vector<std::string>{tree::kChronoarchive, "--take-disk", Point()})) << log;
    EXPECT_EQ(Command(take), 0);
    Source("a.txt", "alpha on " + date, Noon(2026, 3, day - 1));
    EXPECT_EQ(Run(), 0) << LogText().substr(before);
    EXPECT_EQ(TempDir::ReadFile(Point() + "/dest/" + date + "/a.txt"), "alpha on " + date) << LogText().substr(before);
  }
}

// The command takes only a disk mounted where a backup disk was remembered.
TEST_F(ReplacedDiskTest, TheCommandRefusesWhatItCannotTake) {
  Source("a.txt", "alpha");
  // Nothing remembered yet.
  EXPECT_EQ(Command({tree::kChronoarchive, "--take-disk", Point()}), 1);
  Mount('a');
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Command({tree::kChronoarchive, "--take-disk", dir_ / "src"}), 1);
  Mount('-');
  EXPECT_EQ(Command({tree::kChronoarchive, "--take-disk", Point() + "/dest"}), 1);
  EXPECT_EQ(Command({tree::kChronoarchive, "--take-disk"}), 2);
  // Disk A back: still the destination's disk.
  Mount('a');
  Today("2026-03-11");
  EXPECT_EQ(Run(), 0) << LogText();
}

}  // namespace
