// The copy semaphore: the take in one transaction with the owner mark, keep-alive and release
// only by the owner, and the wait of a second run (stale holder, hard limit, ShoveLevel, an
// owner that is gone), on a clock the test drives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "copy_run_fixture.h"
#include "copyrun/copy_semaphore.h"
#include "settings/registry_access.h"
#include "support/spawn_child.h"

namespace {

// A clock whose every wait lets the test act as the other program.
class ScriptedClock : public RunClock {
 public:
  DWORD Now() override { return now; }
  void Wait(DWORD ms) override {
    now += ms;
    if (onWait) onWait(now);
  }
  DWORD now = 5000;
  std::function<void(DWORD)> onWait;
};

MyCString Path(const char* name) { return CopySemaphore::ValuePath(name); }
int Get(const char* name, int def = 0) { return GetRegistryInt(HKEY_LOCAL_MACHINE, Path(name), def); }
void Set(const char* name, int value) { WriteRegistryInt(HKEY_LOCAL_MACHINE, Path(name), value); }

class Semaphore : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  bool NoStop() { return false; }
  SemaphoreWait Wait(DWORD* value = nullptr, std::string* mark = nullptr) {
    DWORD v = 0;
    std::string m;
    return WaitForSemaphore(sem_, clock_, [] { return false; }, value ? value : &v, mark ? mark : &m);
  }

  TempDir dir_;
  CopySemaphore sem_;
  ScriptedClock clock_;
};

TEST_F(Semaphore, TakeKeepAliveAndReleaseBelongToTheOwner) {
  ASSERT_TRUE(sem_.Take(5));
  EXPECT_EQ(Get("Semaphore"), 1);
  EXPECT_EQ(Get("SemaParN"), 5);
  EXPECT_TRUE(sem_.IsOwn());
  CopySemaphore other;  // the same process holds one take only
  EXPECT_FALSE(other.Take(3));
  EXPECT_EQ(Get("SemaParN"), 5);

  sem_.CountStep();
  sem_.CountStep();
  EXPECT_TRUE(sem_.Refresh());
  EXPECT_EQ(Get("Semaphore"), 2);
  // A peer reset it: keep-alive does not take it back.
  Set("Semaphore", 0);
  EXPECT_FALSE(sem_.StepAndRefresh());
  EXPECT_EQ(Get("Semaphore"), 0);
  // Another program took it: neither keep-alive nor release touch its values.
  WriteRegistryString(HKEY_LOCAL_MACHINE, Path("SemaOwner"), "1 2 7");
  Set("Semaphore", 7);
  Set("SemaParN", 3);
  EXPECT_FALSE(sem_.Refresh());
  sem_.Release();
  EXPECT_EQ(Get("Semaphore"), 7);
  EXPECT_EQ(Get("SemaParN"), 3);
}

// A keep-alive before the first step (the run's first progress) must not write 0, which frees
// the semaphore for a waiting run while its holder still runs.
TEST_F(Semaphore, KeepAliveBeforeTheFirstStepKeepsItHeld) {
  ASSERT_TRUE(sem_.Take(0));
  EXPECT_TRUE(sem_.Refresh());
  EXPECT_EQ(Get("Semaphore"), 1);
  EXPECT_TRUE(sem_.IsOwn());
  CopySemaphore waiter;
  EXPECT_FALSE(waiter.Take(2));
  EXPECT_EQ(Get("SemaParN"), 0);
}

TEST_F(Semaphore, ReleaseFreesTheOwnAndDropsTheMark) {
  ASSERT_TRUE(sem_.Take(0));
  sem_.Release();
  EXPECT_EQ(Get("Semaphore"), 0);
  EXPECT_EQ(Get("SemaParN"), -1);
  EXPECT_EQ(sem_.OwnerMark(), "");
}

TEST_F(Semaphore, FreeSemaphoreIsTakenAtOnceWithoutShoveLevel) {
  Set("ShoveLevel", 50);
  EXPECT_EQ(Wait(), SemaphoreWait::Free);
  EXPECT_EQ(clock_.now, 5000u);
  EXPECT_EQ(Get("ShoveLevel"), 50);
}

TEST_F(Semaphore, ShoveLevelRisesWhileWaitingAndNeverGoesBelowZero) {
  struct Case {
    int before, during, afterWait, after;
  } cases[] = {{50, 150, -1, 50}, {30, 130, -1, 30}, {0, 100, 80, 0}};
  for (const Case& c : cases) {
    Set("ShoveLevel", c.before);
    Set("Semaphore", 9);
    int seen = -1;
    clock_.onWait = [&](DWORD) {
      seen = Get("ShoveLevel");
      if (c.afterWait >= 0) Set("ShoveLevel", c.afterWait);
      Set("Semaphore", 0);  // the holder ends
    };
    EXPECT_EQ(Wait(), SemaphoreWait::Free);
    EXPECT_EQ(seen, c.during) << c.before;
    EXPECT_EQ(Get("ShoveLevel"), c.after) << c.before;
  }
}

TEST_F(Semaphore, SilentHolderIsStaleAfterTheResetTimeSinceItsLastChange) {
  Set("Semaphore", 4);
  const DWORD start = clock_.now;
  DWORD lastChange = 0;
  clock_.onWait = [&](DWORD now) {
    if (now - start <= 100000) {  // changes for 100 s, then silent
      Set("Semaphore", static_cast<int>(now / 1000));
      lastChange = now;
    }
  };
  DWORD value = 0;
  std::string mark;
  EXPECT_EQ(Wait(&value, &mark), SemaphoreWait::Stale);
  EXPECT_GE(clock_.now - lastChange, 240000u);
  EXPECT_LT(clock_.now - lastChange, 240000u + 2500u);
  EXPECT_EQ(static_cast<int>(value), Get("Semaphore"));
  // The waiter takes it over in one step; a second one that saw the same stale value loses.
  EXPECT_TRUE(sem_.TakeOver(2, value, mark));
  CopySemaphore second;
  EXPECT_FALSE(second.TakeOver(3, value, mark));
  EXPECT_EQ(Get("SemaParN"), 2);
}

TEST_F(Semaphore, BusyHolderKeepsAWaiterUntilTheHardLimit) {
  Set("Semaphore", 1);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, GetParSetKeyPath(0) + "Settings\\MaxSemaphoreResetTime", 600);
  const DWORD start = clock_.now;
  clock_.onWait = [&](DWORD now) { Set("Semaphore", static_cast<int>((now - start) / 10000) + 1); };
  EXPECT_EQ(Wait(), SemaphoreWait::Stale);
  EXPECT_GE(clock_.now - start, 600000u);
  EXPECT_LT(clock_.now - start, 600000u + 2500u);
}

TEST_F(Semaphore, NegativeValueIsStaleAtTheFirstLook) {
  Set("Semaphore", -3);
  EXPECT_EQ(Wait(), SemaphoreWait::Stale);
  EXPECT_EQ(clock_.now, 5000u + 2500u);
}

// The child takes the semaphore and stays until it is killed.
TALVO_CHILD_MAIN(HoldSemaphore) {
  CopySemaphore sem;
  if (!sem.Take(7)) return 1;
  TempDir::ReadFile(args.at(0));  // keeps the compiler honest about args
  ::pause();
  return 0;
}

TEST_F(Semaphore, HolderThatIsGoneIsTakenOverAtOnce) {
  pid_t holder = StartChild("HoldSemaphore", {dir_ / "unused"});
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(WaitForFile("/proc/" + std::to_string(holder), 5000));
  for (int i = 0; i < 2000 && Get("Semaphore") == 0; ++i) usleep(5000);
  ASSERT_EQ(Get("SemaParN"), 7);
  // While it lives the mark is trusted and not gone.
  EXPECT_FALSE(CopySemaphore::OwnerGone(sem_.OwnerMark(), 1));
  KillChild(holder);
  EXPECT_TRUE(CopySemaphore::OwnerGone(sem_.OwnerMark(), 1));
  // A mark whose value somebody else overwrote is not trusted.
  EXPECT_FALSE(CopySemaphore::OwnerGone(sem_.OwnerMark(), 2));
  ASSERT_TRUE(AcquireSemaphore(sem_, clock_, 4, [] { return false; }));
  EXPECT_EQ(clock_.now, 5000u);  // no poll was needed
  EXPECT_EQ(Get("SemaParN"), 4);
  EXPECT_TRUE(sem_.IsOwn());
}

}  // namespace
