// The configuration program's take of the copy semaphore against the copy program's, in two real
// processes that compete for it many times: never both hold it at once.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "copy_run_fixture.h"
#include "copyrun/copy_semaphore.h"
#include "copyrun/run_clock.h"
#include "interop/config_semaphore.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"

namespace {

constexpr int kRounds = 5000;  // per process

// Real time, but the waits between looks are short: the holder is never silent long enough to
// count as stale.
class QuickPollClock : public RunClock {
 public:
  DWORD Now() override {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Wait(DWORD) override { ::usleep(100); }
};

// Inside the hold: a marker file that only one holder may create; its existence at entry is an
// overlap.
bool Enter(const std::string& marker) {
  const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void Report(const std::string& file, int takes, int overlaps) {
  std::ofstream(file + ".part") << takes << " " << overlaps;
  std::rename((file + ".part").c_str(), file.c_str());
}

// args: go file, marker file, report file.
TALVO_CHILD_MAIN(ConfigProgramTakes) {
  if (!WaitForFile(args.at(0), 120000)) return 2;
  ConfigSemaphore semaphore(0);
  int takes = 0, overlaps = 0;
  for (int i = 0; i < kRounds; ++i) {
    while (semaphore.Take() != SemaphoreTake::Taken) ::usleep(50);
    if (Enter(args.at(1))) {
      ::unlink(args.at(1).c_str());
    } else {
      ++overlaps;
    }
    ++takes;
    semaphore.Release();
  }
  Report(args.at(2), takes, overlaps);
  return 0;
}

TALVO_CHILD_MAIN(CopyProgramTakes) {
  if (!WaitForFile(args.at(0), 120000)) return 2;
  CopySemaphore semaphore;
  QuickPollClock clock;
  int takes = 0, overlaps = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (!AcquireSemaphore(semaphore, clock, 0, [] { return false; })) return 3;
    if (Enter(args.at(1))) {
      ::unlink(args.at(1).c_str());
    } else {
      ++overlaps;
    }
    ++takes;
    semaphore.Release();
  }
  Report(args.at(2), takes, overlaps);
  return 0;
}

class SemaphoreCompetition : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  TempDir dir_;
};

TEST_F(SemaphoreCompetition, ConfigProgramAndCopyProgramNeverHoldItTogether) {
  const std::string go = dir_ / "go", marker = dir_ / "inside";
  const std::string configReport = dir_ / "config.txt", copyReport = dir_ / "copy.txt";
  const pid_t config = StartChild("ConfigProgramTakes", {go, marker, configReport});
  const pid_t copy = StartChild("CopyProgramTakes", {go, marker, copyReport});
  ASSERT_GT(config, 0);
  ASSERT_GT(copy, 0);
  std::ofstream(go) << "go";
  EXPECT_EQ(WaitForChild(config, 600000), 0);
  EXPECT_EQ(WaitForChild(copy, 600000), 0);
  for (const std::string& report : std::vector<std::string>{configReport, copyReport}) {
    int takes = -1, overlaps = -1;
    std::ifstream(report) >> takes >> overlaps;
    EXPECT_EQ(takes, kRounds) << report;
    EXPECT_EQ(overlaps, 0) << report;
  }
  EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("Semaphore"), -1), 0);
}

}  // namespace
