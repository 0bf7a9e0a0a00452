// What a run's worker hands to the window thread, without a window: work it waits for runs by
// its timer on the window thread, a window that goes leaves the work to the worker, and the
// pause between files lasts while the cancel question is open and no longer.
#include "archiving_ui/run_window_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/window_messages.h"
#include "ui/gui_test.h"

namespace {

class RunWindowHandoffTest : public ui_test::GuiTest {
 protected:
  static bool Pump(const std::function<bool()>& done) { return platform::ui::PumpUntil(done, 60000) != FALSE; }

  std::vector<std::pair<int, UINT>> armed_;
  RunWindowHandoff handoff_{[this](int id, UINT delayMs) {
    armed_.emplace_back(id, delayMs);
    return true;
  }};
};

TEST_F(RunWindowHandoffTest, TheWorkersWindowWorkRunsOnTheWindowThreadByItsTimerWhileTheWorkerWaits) {
  std::atomic<bool> ranOnWindow{false}, workerDone{false};
  std::thread worker([&] {
    handoff_.RunByTimer(152, 10, [&] { ranOnWindow = platform::ui::IsGuiThread(); });
    workerDone = true;
  });
  ASSERT_TRUE(Pump([&] { return !armed_.empty(); }));
  EXPECT_EQ(armed_[0], std::make_pair(152, 10u));
  EXPECT_FALSE(workerDone) << "the worker waits for its work";
  EXPECT_FALSE(handoff_.RunWaitingWork(607)) << "no work waits for another timer";
  EXPECT_TRUE(handoff_.RunWaitingWork(152));
  ASSERT_TRUE(Pump([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnWindow);
  EXPECT_EQ(handoff_.WorkDone(), std::vector<int>{152});
  // On the window thread itself the work runs at once, without a timer.
  bool atOnce = false;
  handoff_.RunByTimer(151, 10, [&] { atOnce = true; });
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(armed_.size(), 1u);
}

TEST_F(RunWindowHandoffTest, AWindowThatGoesLeavesTheWaitingWorkToTheWorker) {
  std::atomic<bool> ranOnWorker{false}, workerDone{false};
  std::thread worker([&] {
    handoff_.RunByTimer(151, 10, [&] { ranOnWorker = !platform::ui::IsGuiThread(); });
    workerDone = true;
  });
  ASSERT_TRUE(Pump([&] { return !armed_.empty(); }));
  handoff_.Close();  // the timer never runs
  ASSERT_TRUE(Pump([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnWorker);
  EXPECT_TRUE(handoff_.WorkDone().empty());
}

TEST_F(RunWindowHandoffTest, ThePauseBetweenFilesLastsWhileTheQuestionIsOpen) {
  const struct {
    const char* name;
    void (*release)(RunWindowHandoff&);
  } cases[] = {
      {"the question closes", [](RunWindowHandoff& h) { h.SetQuestionOpen(false); }},
      {"the run is aborted", [](RunWindowHandoff& h) { h.Abort(); }},
      {"the window goes", [](RunWindowHandoff& h) { h.Close(); }},
  };
  for (const auto& c : cases) {
    RunWindowHandoff handoff([](int, UINT) { return true; });
    handoff.SetQuestionOpen(true);
    std::atomic<bool> waiting{false}, done{false};
    std::thread worker([&] {
      waiting = true;
      handoff.WaitWhileQuestionOpen();
      done = true;
    });
    ASSERT_TRUE(Pump([&] { return waiting.load(); })) << c.name;
    EXPECT_FALSE(done) << c.name;
    c.release(handoff);
    ASSERT_TRUE(Pump([&] { return done.load(); })) << c.name;
    worker.join();
  }
  // Without an open question the worker goes straight on.
  RunWindowHandoff handoff([](int, UINT) { return true; });
  handoff.WaitWhileQuestionOpen();
}

TEST_F(RunWindowHandoffTest, TheStatusIsTakenOnceAndANewRunStartsFromNothing) {
  handoff_.SetStatus("Copying a.txt");
  handoff_.SetFraction(0.5);
  EXPECT_EQ(handoff_.TakeStatus().str(), "Copying a.txt");
  EXPECT_TRUE(handoff_.TakeStatus().IsEmpty()) << "shown once";
  handoff_.Abort();
  handoff_.SetStatus("Copying b.txt");
  handoff_.Reset();
  EXPECT_FALSE(handoff_.Aborted());
  EXPECT_EQ(handoff_.Fraction(), 0.0);
  EXPECT_TRUE(handoff_.TakeStatus().IsEmpty());
}

}  // namespace
