// The action thread in real time with short delays: only the order of events is checked,
// never how long something took.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "scheduler_fixture.h"

namespace {

// Drives the scheduler's action queue through a handler that records the Args of each action in
// the order they run. A test queues actions with a delay, starts the thread, waits for a number of
// runs and compares the recorded names; tests about cancelling, termination and pooling leave the
// thread off and look at the queue directly. The record is shared by the action thread and the
// test, so it is read and written under a mutex.
class RecordingHandler : public ActionHandler {
 public:
  void DoAction(CAction& action) override {
    // The callback is copied under the lock but called outside it, so it may queue actions or take
    // its own lock without blocking Ran. The run is already recorded by then, so WaitFor can
    // return while the callback is still working.
    std::function<void(CAction&)> extra;
    {
      std::lock_guard<std::mutex> guard(lock);
      ran.push_back(action.Args.str());
      extra = onRun;
    }
    if (extra) extra(action);
    changed.notify_all();
  }
  // Waits until `count` actions ran (a broken queue fails the test after 20 s instead of hanging).
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] { return ran.size() >= count; });
  }
  std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> guard(lock);
    return ran;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> ran;
  std::function<void(CAction&)> onRun;
};

class ActionQueueTest : public SchedulerTest {
 protected:
  // The thread uses handler, a member of this class, so it has to end before the members are
  // destroyed, also when a failed ASSERT left the test early. StopThread is therefore also called
  // where a test stopped the thread itself or never started it.
  ~ActionQueueTest() override { actions->StopThread(); }
  CAction* Queue(const char* name, int delayMs, int type = AT_DISPLAY_COMMAND, BOOL exclusive = FALSE,
                 int parSet = 0) {
    // The fields are filled in before QueueAction, because a running thread may take a due action
    // at once.
    CAction* a = actions->NewAction(type, delayMs);
    a->Args = name;
    a->Exclusive = exclusive;
    a->ParSet = parSet;
    actions->QueueAction(a);
    return a;
  }
  RecordingHandler handler;
};

TEST_F(ActionQueueTest, DueActionsRunInDelayOrderThenQueueOrder) {
  // Queued first but with the longest delay, so it must run last; the two 20 ms actions tie and
  // keep their queue order.
  Queue("late", 60);
  Queue("first", 20);
  Queue("second", 20);
  actions->StartThread(&handler);
  ASSERT_TRUE(handler.WaitFor(3));
  actions->StopThread();
  EXPECT_EQ(handler.Ran(), (std::vector<std::string>{"first", "second", "late"}));
  EXPECT_EQ(actions->QueuedCount(), 0);
}

TEST_F(ActionQueueTest, ExclusiveActionWaitsUntilTheCopyRunIsReleased) {
  actions->StartThread(&handler);
  Queue("copy 1", 0, AT_COPY_START, TRUE);
  ASSERT_TRUE(handler.WaitFor(1));
  Queue("copy 2", 0, AT_COPY_START, TRUE);
  // Queued after copy 2 and due later, yet it runs second: a held exclusive action does not block
  // ordinary ones. Copy 1 has already run, but the exclusive state lasts until
  // ReleaseExclusiveAction.
  Queue("display", 30);
  ASSERT_TRUE(handler.WaitFor(2));
  EXPECT_TRUE(actions->IsExclusiveBusy());
  std::vector<std::string> held;
  actions->VisitQueued([&](const CAction& a) {
    if (a.Type == AT_COPY_START) held.push_back(a.Args.str());
  });
  EXPECT_EQ(held, std::vector<std::string>{"copy 2"});
  actions->ReleaseExclusiveAction();
  ASSERT_TRUE(handler.WaitFor(3));
  EXPECT_EQ(handler.Ran(), (std::vector<std::string>{"copy 1", "display", "copy 2"}));
}

TEST_F(ActionQueueTest, RepeatingActionRunsAgainUntilItsHandlerStopsIt) {
  int stoppedRuns = 0;
  handler.onRun = [&](CAction& a) {
    if (a.Args == "stopped" && ++stoppedRuns == 2) a.Repeat = 0;
  };
  CAction* a = actions->NewAction(AT_CHECK_RESET_RUN_PATH_BITS, 5);
  a->Args = "repeats";
  // Repeat counts the runs after the first, so 3 gives four runs.
  a->Repeat = 3;
  actions->QueueAction(a);
  actions->StartThread(&handler);
  ASSERT_TRUE(handler.WaitFor(4));
  EXPECT_EQ(handler.Ran(), std::vector<std::string>(4, "repeats"));

  CAction* b = actions->NewAction(AT_CHECK_RESET_RUN_PATH_BITS, 5);
  b->Args = "stopped";
  b->Repeat = 20;
  actions->QueueAction(b);
  ASSERT_TRUE(handler.WaitFor(6));
  actions->StopThread();
  // Four runs of the first action plus two of the second, whose handler sets Repeat to 0 on its
  // second run although 20 repeats were asked for.
  EXPECT_EQ(handler.Ran().size(), 6u);
  EXPECT_EQ(actions->QueuedCount(), 0);
}

TEST_F(ActionQueueTest, TerminationWaitsForTheLongestNearAction) {
  Queue("display", 400);
  Queue("reset", 3590 * 1000, AT_RESET_RUN_PATH_BITS);  // beyond ten minutes: does not count
  actions->SetExclusiveBusy(TRUE);
  scheduler->serverRunning = true;
  scheduler->dueActions().ScheduleTerminate();
  EXPECT_FALSE(scheduler->serverRunning);
  bool seen = false;
  actions->FindAction(AT_TERMINATE, -1, [&](CAction& t) {
    seen = true;
    // The wait must outlast the 400 ms display action by a margin, hence 500 to 700. Had the reset
    // action counted, Period would be in the millions.
    EXPECT_GT(t.Period, 500);
    EXPECT_LE(t.Period, 700);
    EXPECT_TRUE(t.Exclusive);
  });
  EXPECT_TRUE(seen);
}

TEST_F(ActionQueueTest, CopyStartCancelsTheWaitingMaintenanceOfItsSet) {
  Queue("maintenance 2", 1000, AT_MAINTENANCE_START, FALSE, 2);
  Queue("maintenance 3", 1000, AT_MAINTENANCE_START, FALSE, 3);
  // Queueing the copy start is what cancels, without the thread running: maintenance of set 2
  // goes, that of set 3 stays.
  Queue("copy 2", 1000, AT_COPY_START, TRUE, 2);
  std::vector<std::string> left;
  actions->VisitQueued([&](const CAction& a) { left.push_back(a.Args.str()); });
  EXPECT_EQ(left, (std::vector<std::string>{"maintenance 3", "copy 2"}));
}

TEST_F(ActionQueueTest, ReleasedActionsAreReusedOldestFirstBeyondTheReserve) {
  std::vector<std::string> log;
  actions->SetDebugLog([&](const MyCString& line) { log.push_back(line.str()); });
  std::vector<CAction*> made;
  for (int i = 0; i < 6; ++i) made.push_back(actions->NewAction(AT_DELETE_FILE, 0));
  // The loop hands out its pointers by reference, so it works on a copy and made keeps the
  // addresses for the comparisons below.
  std::vector<CAction*> released = made;
  for (CAction*& a : released) actions->DeleteAction(a);
  EXPECT_EQ(actions->PooledCount(), 6);
  EXPECT_EQ(actions->NewAction(AT_DELETE_FILE, 0), made[0]);
  EXPECT_EQ(actions->NewAction(AT_DELETE_FILE, 0), made[1]);
  // Six were released and two reused, which leaves the four of the reserve, so this one must be a
  // new object.
  CAction* fresh = actions->NewAction(AT_DELETE_FILE, 0);  // four are kept in reserve
  EXPECT_EQ(std::count(made.begin(), made.end(), fresh), 0);
  EXPECT_EQ(actions->PooledCount(), 4);
  EXPECT_TRUE(log.empty());
  CAction* again = made[2];
  actions->DeleteAction(again);  // already in the pool
  EXPECT_EQ(log, std::vector<std::string>{"***   Delete_CAction(..). with invalid Pointer"});
}

// Eight threads queue and cancel their own kind of action while the handler itself queues
// follow-ups: every action runs at most once, and each one either ran or was cancelled.
TEST_F(ActionQueueTest, ConcurrentQueueingAndCancellingLosesNothing) {
  // The threads queue 1200 actions in all. Those whose number ends in 0, 15 per thread, add a
  // follow-up if they run rather than being cancelled.
  constexpr int kThreads = 8, kPerThread = 150;
  std::mutex countLock;
  std::map<std::string, int> runs;
  std::atomic<int> followUps{0}, cancelled{0};
  handler.onRun = [&](CAction& a) {
    // The follow-up is queued and counted before the run counts, so a count that adds up
    // never misses a follow-up still on its way.
    if (a.Type < 200 && a.Args.Right(1) == "0") {
      // Type 200 lies outside the types 100 to 107 that the threads cancel, so every follow-up has
      // to run.
      CAction* f = actions->NewAction(200, 1);
      f->Args = a.Args + " follow-up";
      ++followUps;
      actions->QueueAction(f);
    }
    std::lock_guard<std::mutex> guard(countLock);
    ++runs[a.Args.str()];
  };
  actions->StartThread(&handler);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        CAction* a = actions->NewAction(100 + t, i % 4);
        a->Args = ("t" + std::to_string(t) + " #" + std::to_string(i)).c_str();
        a->Exclusive = i % 7 == 0;
        actions->QueueAction(a);
        // Cancels whatever is still queued of this thread's own type. How many that is depends on
        // timing, so only the sum of runs and cancellations can be checked.
        if (i % 5 == 4) cancelled += actions->CancelActions(100 + t, -1);
        // The release may come before the exclusive action just queued has run, so some can still
        // be held when the threads end; the loop after the join frees them.
        if (i % 7 == 0) actions->ReleaseExclusiveAction();
        // This call and the next ignore their results; they only add readers competing with the
        // other threads.
        actions->GetNextDelay();
        actions->HasAction(100 + (t + 1) % kThreads);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Let every held copy action through.
  auto settled = [&] {
    std::lock_guard<std::mutex> guard(countLock);
    int done = 0;
    for (const auto& entry : runs) done += entry.second;
    return actions->QueuedCount() == 0 && done + cancelled.load() == kThreads * kPerThread + followUps.load();
  };
  for (int i = 0; i < 6000 && !settled(); ++i) {  // up to 30 s on a loaded machine
    actions->ReleaseExclusiveAction();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  actions->StopThread();
  EXPECT_EQ(actions->QueuedCount(), 0);
  int total = 0;
  // Names are unique by thread and number, so a count above 1 means that one action ran twice.
  for (const auto& [name, count] : runs) {
    EXPECT_EQ(count, 1) << name;
    total += count;
  }
  EXPECT_EQ(total + cancelled.load(), kThreads * kPerThread + followUps.load());
}

}  // namespace
