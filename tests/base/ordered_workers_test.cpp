#include "base/ordered_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Job {
  uint64_t place = 0;
  int number = 0;
};

// Threads that each hold their first job until `threads` of them work at once, noting where that
// first job was: what the threads took when they all started together.
class Start {
 public:
  explicit Start(int threads) : threads_(threads) {}

  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitForOpen() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return open_; });
  }
  // False when the threads did not all come within the limit.
  bool ArriveAt(uint64_t place) {
    std::unique_lock<std::mutex> hold(lock_);
    first_.push_back(place);
    changed_.notify_all();
    return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return static_cast<int>(first_.size()) >= threads_; });
  }
  std::vector<uint64_t> FirstPlaces() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<uint64_t> places = first_;
    std::sort(places.begin(), places.end());
    return places;
  }

 private:
  const int threads_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<uint64_t> first_;
};

class Holding : public OrderedWorkers<Job, int>::Worker {
 public:
  explicit Holding(Start& start) : start_(start) { start_.WaitForOpen(); }
  int Do(Job& job) override {
    if (first_) {
      first_ = false;
      if (!start_.ArriveAt(job.place)) return -1;
    }
    return job.number;
  }

 private:
  Start& start_;
  bool first_ = true;
};

// Runs of `perPlace` jobs, `runsPerPlace` of them for each of `places` places, all handed out
// before four threads begin; the places of their first jobs, and the outcomes in their order.
struct Outcome {
  std::vector<uint64_t> firstPlaces;
  std::vector<int> numbers;
};
Outcome RunAll(int places, int runsPerPlace, int perRun) {
  constexpr int kThreads = 4;
  Start start(kThreads);
  Outcome outcome;
  int handed = 0;
  {
    OrderedWorkers<Job, int> workers(kThreads, [&] { return std::make_unique<Holding>(start); });
    for (int place = 0; place < places; ++place)
      for (int r = 0; r < runsPerPlace; ++r) {
        std::vector<Job> run;
        for (int j = 0; j < perRun; ++j) run.push_back(Job{static_cast<uint64_t>(place), handed++});
        workers.HandOut(std::move(run), static_cast<uint64_t>(place));
      }
    start.Open();
    for (int value = 0; workers.Next(&value, nullptr);) outcome.numbers.push_back(value);
  }
  outcome.firstPlaces = start.FirstPlaces();
  return outcome;
}

std::vector<int> Numbers(int count) {
  std::vector<int> numbers(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = i;
  return numbers;
}

}  // namespace

// Threads naming files in one folder take turns at its lock: with a few folders' runs out, each
// thread works in a folder of its own, and the outcomes still come in the order handed out.
TEST(OrderedWorkers, ThreadsTakeRunsOfPlacesNoOtherThreadWorksIn) {
  const Outcome outcome = RunAll(6, 5, 3);
  EXPECT_EQ(outcome.firstPlaces, (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(outcome.numbers, Numbers(6 * 5 * 3));
}

// With only one place every thread still works (none waits for a place of its own).
TEST(OrderedWorkers, RunsOfOnePlaceAreSharedByAllThreads) {
  const Outcome outcome = RunAll(1, 12, 4);
  EXPECT_EQ(outcome.firstPlaces, (std::vector<uint64_t>{0, 0, 0, 0}));
  EXPECT_EQ(outcome.numbers, Numbers(12 * 4));
}
