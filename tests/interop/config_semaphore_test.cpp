// The copy semaphore as the configuration program's operations take it: the cases of taking,
// keeping alive, releasing and asking for a copy run as one table; a hold shared by two
// operations of one program; ShoveLevel pushed and given back.
#include "interop/config_semaphore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

// Default that Get returns when nothing is stored. No row stores this number, so kAbsent as an
// expected value means the steps must not have created the value at all, which differs from a
// stored 0.
constexpr int kAbsent = -12345;

int Get(const char* name) { return GetRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath(name), kAbsent); }
// ASSERT_TRUE returns only from this helper: a failed write is recorded as fatal, but the calling
// test goes on with its next line.
void Set(const char* name, int value) {
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath(name), value, FALSE));
}
void SetMark(const std::string& mark) {
  ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("SemaOwner"), mark.c_str(), FALSE));
}

class ConfigSemaphoreTest : public ::testing::Test {
 protected:
  // Parameter set 0 matches the ConfigSemaphore(0) objects below; with it, a LiveHolder of set 0
  // is the own set's run and one of set 3 is another's.
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    App().machineRoot = HKEY_LOCAL_MACHINE;
    ConfigSemaphore::SetCopyRunDisplay([this] { ++shown_; });
  }
  // The pushed share belongs to the process, not to one object, so a temporary can give back what
  // the test left over. The display callback captures this fixture and must be gone before the
  // fixture is destroyed.
  void TearDown() override {
    ConfigSemaphore(0).GiveBackShare();
    ConfigSemaphore::SetCopyRunDisplay(nullptr);
    App().portable = false;
  }
  TempDir dir_;
  int shown_ = 0;
};

// A holder that is not this process and still runs (no owner mark, as older writers leave it).
void LiveHolder(int value, int parSet) {
  Set("Semaphore", value);
  Set("SemaParN", parSet);
}

// One row: before prepares the registry, steps works on a fresh semaphore object of set 0, and the
// remaining columns hold what must be seen while that object still exists.
struct Case {
  const char* name;
  std::function<void()> before;
  // The answers of the steps, in order (TRUE 1, FALSE 0).
  std::function<std::vector<int>(ConfigSemaphore&)> steps;
  std::vector<int> answers;
  int semaphore, semaParN, shoveLevel, shown;
};

TEST_F(ConfigSemaphoreTest, CasesOfTakingAskingAndGivingBack) {
  const std::vector<Case> cases = {
      {"free: taken with 1 and the own set, a second take refreshes to 2", [] {},
       [](ConfigSemaphore& s) {
         // Value is read between the two takes: the first leaves 1, and the second raises it to
         // the 2 in the semaphore column.
         std::vector<int> r{s.Acquire()};
         r.push_back(s.Value());
         r.push_back(s.Acquire());
         return r;
       },
       {1, 1, 1}, 2, 0, kAbsent, 0},
      {"another set's run: go on, nothing written", [] { LiveHolder(7, 3); },
       [](ConfigSemaphore& s) { return std::vector<int>{s.Acquire(), s.Held()}; }, {1, 0}, 7, 3, kAbsent, 0},
      {"own set's run: refused, pushed and shown", [] { LiveHolder(7, 0); },
       [](ConfigSemaphore& s) { return std::vector<int>{s.Acquire(), s.Held()}; }, {0, 0}, 7, 0, 100, 1},
      {"own set's run asked twice with the push: 100, then 120", [] { LiveHolder(7, 0); Set("ShoveLevel", 0); },
       [](ConfigSemaphore& s) { return std::vector<int>{s.IsCopyRunning(true, true), s.IsCopyRunning(true, true)}; },
       {1, 1}, 7, 0, 120, 2},
      {"another set's run is a copy run only without the own-set flag", [] { LiveHolder(7, 3); },
       [](ConfigSemaphore& s) { return std::vector<int>{s.IsCopyRunning(true, true), s.IsCopyRunning(false, false)}; },
       {0, 1}, 7, 3, kAbsent, 0},
      {"free with ShoveLevel 250: no run, ShoveLevel 0", [] { Set("ShoveLevel", 250); },
       [](ConfigSemaphore& s) { return std::vector<int>{s.IsCopyRunning(true, true)}; }, {0}, kAbsent, kAbsent, 0, 0},
      {"release without a hold changes nothing", [] { LiveHolder(7, 0); },
       [](ConfigSemaphore& s) {
         s.Release();
         return std::vector<int>{s.Held()};
       },
       {0}, 7, 0, kAbsent, 0},
      {"the own hold is no copy run and stays held", [] {},
       [](ConfigSemaphore& s) {
         // A braced list is evaluated from left to right, so the order is take, ask, refresh. The
         // take writes 1, the refresh makes it 2, and Release then leaves 0 with SemaParN at -1.
         std::vector<int> r{s.Acquire(), s.IsCopyRunning(true, true), s.Refresh()};
         r.push_back(s.Value());
         s.Release();
         return r;
       },
       {1, 0, 1, 2}, 0, -1, kAbsent, 0},
      {"a holder that is gone is taken over", [] { LiveHolder(9, 0); SetMark("1 1 9"); },
       [](ConfigSemaphore& s) { return std::vector<int>{s.Acquire(), s.Held(), s.Value()}; }, {1, 1, 1}, 1, 0, kAbsent, 0},
      {"a hold somebody reset is lost: refresh fails, release writes nothing", [] {},
       [](ConfigSemaphore& s) {
         std::vector<int> r{s.Acquire()};
         // Overwriting the values after the take plays a foreign writer. Refresh then answers 0,
         // and Release has to leave 5 and 4 alone instead of writing 0 and -1.
         LiveHolder(5, 4);
         r.push_back(s.Refresh());
         s.Release();
         return r;
       },
       {1, 0}, 5, 4, kAbsent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets an environment of its own; the rows that expect kAbsent would otherwise read
    // what an earlier row stored.
    TempDir dir;
    IsolateEnvironment(dir);
    c.before();
    std::vector<int> answers;
    {
      // The inner block ends the object before the next row. The first row finishes with the hold
      // still taken, and destroying its object gives that hold back.
      ConfigSemaphore semaphore(0);
      // The counter belongs to the fixture and so runs on across rows unless it is cleared here.
      shown_ = 0;
      answers = c.steps(semaphore);
      EXPECT_EQ(answers, c.answers);
      EXPECT_EQ(Get("Semaphore"), c.semaphore);
      EXPECT_EQ(Get("SemaParN"), c.semaParN);
      EXPECT_EQ(Get("ShoveLevel"), c.shoveLevel);
      EXPECT_EQ(shown_, c.shown);
      // Comes after the checks because it lowers ShoveLevel: the row that expects 100 would read
      // 0. Without it the share would carry over into the next row.
      semaphore.GiveBackShare();
    }
  }
}

// The first ask raises ShoveLevel from 0 to 100, the second by another 20, and Share adds up both
// steps to 120.
TEST_F(ConfigSemaphoreTest, ShoveLevelShareIsGivenBackAtTheEnd) {
  LiveHolder(7, 0);
  Set("ShoveLevel", 0);
  ConfigSemaphore semaphore(0);
  EXPECT_TRUE(semaphore.IsCopyRunning(true, true));
  EXPECT_EQ(Get("ShoveLevel"), 100);
  EXPECT_TRUE(semaphore.IsCopyRunning(true, true));
  EXPECT_EQ(Get("ShoveLevel"), 120);
  EXPECT_EQ(ConfigSemaphore::Share(), 120);
  // Another program's waiting run added its own 100 meanwhile: only the share is taken off.
  Set("ShoveLevel", 220);
  // A different object gives the share back: 220 - 120 leaves the other program's 100, and the
  // share itself returns to 0.
  ConfigSemaphore(0).GiveBackShare();
  EXPECT_EQ(Get("ShoveLevel"), 100);
  EXPECT_EQ(ConfigSemaphore::Share(), 0);
  Set("ShoveLevel", 0);
  // Pushing again after the share was returned builds a new one, which the next lines need.
  EXPECT_TRUE(semaphore.IsCopyRunning(true, true));
  Set("ShoveLevel", 30);  // never below 0
  semaphore.GiveBackShare();
  EXPECT_EQ(Get("ShoveLevel"), 0);
}

// Both objects join one hold of the process. The second Acquire succeeds although the semaphore is
// already taken for the same set, and the registry is freed only when the last of the two lets go.
TEST_F(ConfigSemaphoreTest, TwoOperationsOfOneProgramShareTheHold) {
  auto archiving = std::make_unique<ConfigSemaphore>(0);
  auto repair = std::make_unique<ConfigSemaphore>(0);
  ASSERT_TRUE(archiving->Acquire());
  ASSERT_TRUE(repair->Acquire());
  EXPECT_TRUE(repair->Held());
  // The refresh is checked as a change against this reading, so the test does not depend on the
  // number the two takes left.
  const int before = Get("Semaphore");
  EXPECT_TRUE(ConfigSemaphore::RefreshProcessHold());
  EXPECT_NE(Get("Semaphore"), before);
  repair->Release();
  EXPECT_NE(Get("Semaphore"), 0);  // the archiving run still holds it
  EXPECT_TRUE(archiving->Refresh());
  archiving.reset();  // an operation that ends without releasing gives it back too
  EXPECT_EQ(Get("Semaphore"), 0);
  EXPECT_EQ(Get("SemaParN"), -1);
  // With no object holding any more, the process-wide refresh has nothing to renew and answers
  // FALSE.
  EXPECT_FALSE(ConfigSemaphore::RefreshProcessHold());
}

// The same stored run is reported and pushed in the table above. Here only the portable flag
// differs, and the missing ShoveLevel shows that the early answer also skips the push.
TEST_F(ConfigSemaphoreTest, PortableModeSeesNoCopyRun) {
  LiveHolder(7, 0);
  App().portable = true;
  EXPECT_FALSE(ConfigSemaphore(0).IsCopyRunning(true, true));
  EXPECT_EQ(Get("ShoveLevel"), kAbsent);
}

TEST_F(ConfigSemaphoreTest, ShowingTheRunWritesCommand90OnceTheDisplayTookThePreviousOne) {
  // No display window: the program start fails here (none is installed), the command is
  // written all the same.
  WriteRegistryInt(HKEY_CURRENT_USER, ConfigSemaphore::DisplayCommandPath(), 0, FALSE);
  ShowCopyRunOnDisplay();
  // The value was set to 0 before the call and the default is 0 too, so 90 can only come from
  // ShowCopyRunOnDisplay.
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, ConfigSemaphore::DisplayCommandPath(), 0), 90);
}

}  // namespace
