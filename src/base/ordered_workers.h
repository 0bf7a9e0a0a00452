#pragma once
// A few threads that do the jobs a run hands out while the run keeps its order: jobs go out in
// runs (a run stays with one thread, which may keep something open for it, a folder say) and
// their outcomes come back in the order they were handed out, so that what the run reports,
// counts and writes is that of doing one job after the other. A run names its place (the folder
// it writes into): a thread takes the oldest run whose place no other thread works in, and only
// when there is none the oldest of all, since threads naming files in one folder take turns at
// its lock. A worker made by `make` lives on its thread for the workers' lifetime; it is asked
// for every job handed out, also after a Cancel (it answers those at once, undone). The run
// alone talks to the user.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <typename Job, typename Outcome>
class OrderedWorkers {
 public:
  class Worker {
   public:
    virtual ~Worker() = default;
    virtual Outcome Do(Job& job) = 0;
  };

  OrderedWorkers(int threads, std::function<std::unique_ptr<Worker>()> make) : make_(std::move(make)) {
    places_.resize(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { Work(static_cast<size_t>(i)); });
  }
  // Cancels what was not begun and waits for the threads.
  ~OrderedWorkers() {
    Cancel();
    {
      std::lock_guard<std::mutex> hold(lock_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  void HandOut(std::vector<Job> run, uint64_t place = 0) {
    if (run.empty()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      outcomes_.resize(outcomes_.size() + run.size());
      runs_.push_back(Run{handedOut_, place, std::move(run)});
      handedOut_ += runs_.back().Jobs.size();
    }
    work_.notify_one();
  }
  // Jobs handed out whose outcome was not taken back.
  size_t InFlight() const {
    std::lock_guard<std::mutex> hold(lock_);
    return outcomes_.size();
  }
  // The outcome of the oldest job not taken back, waited for; `progress` is told on this thread
  // what the workers counted meanwhile (Count), also while it waits for a long job. FALSE when
  // none is out.
  bool Next(Outcome* outcome, const std::function<void(uint64_t)>& progress) {
    std::unique_lock<std::mutex> hold(lock_);
    if (outcomes_.empty()) return false;
    while (!outcomes_.front().Ready) {
      done_.wait_for(hold, std::chrono::milliseconds(100));
      hold.unlock();
      ReportProgress(progress);
      hold.lock();
    }
    *outcome = std::move(outcomes_.front().Value);
    outcomes_.pop_front();
    ++takenBack_;
    hold.unlock();
    ReportProgress(progress);
    return true;
  }
  // Jobs not begun come back undone; a worker asks Cancelled() between its steps.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_.load(); }
  // For the workers: progress (bytes written, say) that Next passes on.
  void Count(uint64_t amount) { counted_ += amount; }

 private:
  struct Run {
    uint64_t First = 0;  // the number of its first job among all handed out
    uint64_t Place = 0;
    std::vector<Job> Jobs;
  };
  struct Busy {
    bool Working = false;
    uint64_t Place = 0;
  };
  struct Slot {
    bool Ready = false;
    Outcome Value{};
  };

  void ReportProgress(const std::function<void(uint64_t)>& progress) {
    const uint64_t counted = counted_.load();
    if (counted == reported_) return;
    const uint64_t meanwhile = counted - reported_;
    reported_ = counted;
    if (progress) progress(meanwhile);
  }

  // The oldest run whose place no thread but `self` works in, else the oldest; under the lock.
  Run TakeRun(size_t self) {
    auto chosen = runs_.begin();
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
      bool taken = false;
      for (size_t t = 0; t < places_.size() && !taken; ++t)
        taken = t != self && places_[t].Working && places_[t].Place == it->Place;
      if (!taken) {
        chosen = it;
        break;
      }
    }
    Run run = std::move(*chosen);
    runs_.erase(chosen);
    places_[self] = Busy{true, run.Place};
    return run;
  }

  void Work(size_t self) {
    std::unique_ptr<Worker> worker = make_();
    for (;;) {
      Run run;
      {
        std::unique_lock<std::mutex> hold(lock_);
        places_[self].Working = false;
        work_.wait(hold, [this] { return closing_ || !runs_.empty(); });
        if (runs_.empty()) return;
        run = TakeRun(self);
      }
      // Since when the oldest outcome has been ready without the run woken for it.
      std::chrono::steady_clock::time_point readySince{};
      bool unwoken = false;
      for (size_t i = 0; i < run.Jobs.size(); ++i) {
        const auto begun = std::chrono::steady_clock::now();
        Outcome outcome = worker->Do(run.Jobs[i]);
        bool oldestReady;
        {
          std::lock_guard<std::mutex> hold(lock_);
          const size_t slot = run.First + i - takenBack_;
          outcomes_[slot] = Slot{true, std::move(outcome)};
          oldestReady = outcomes_.front().Ready;
        }
        // Only the oldest outcome is waited for: waking the run for any other costs a switch
        // of threads per job and gives it nothing to take. Jobs shorter than a switch (small
        // files) wake it once for a few of them: at the end of this thread's run, once the
        // oldest has waited a little, or after a longer job (the next may be as long; the run
        // looks by itself every 100 ms anyway).
        if (!oldestReady) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!unwoken) readySince = now;
        unwoken = true;
        if (i + 1 < run.Jobs.size() && now - begun < kWakeAfter && now - readySince < kWakeAfter) continue;
        unwoken = false;
        done_.notify_one();
      }
    }
  }

  // How long a ready oldest outcome may wait for the jobs after it in the same thread's run.
  static constexpr std::chrono::microseconds kWakeAfter{1000};

  std::function<std::unique_ptr<Worker>()> make_;
  std::atomic<bool> cancelled_{false};
  std::atomic<uint64_t> counted_{0};
  uint64_t reported_ = 0;

  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Run> runs_;       // handed out, not yet taken by a thread
  std::vector<Busy> places_;   // per thread: where its run writes
  std::deque<Slot> outcomes_;  // from the oldest not taken back on
  uint64_t takenBack_ = 0;     // the number of the job at outcomes_.front()
  uint64_t handedOut_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;  // last: started when everything above is there
};
