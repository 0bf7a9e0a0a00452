#include "platform/files/entry_status.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Below this many entries a batch is not shared out.
constexpr size_t kSharedFrom = 256;
constexpr unsigned kMostHelpers = 7;

// Helpers that sleep until a batch is posted. The posting thread works on the batch itself and
// takes entries one by one from a shared counter, so it never waits for a helper that the
// scheduler has not run yet: a helper that wakes after the batch is done finds it closed and
// sleeps again; the poster waits only for helpers busy with an entry of its batch.
class StatHelpers {
 public:
  static StatHelpers& Instance() {
    static StatHelpers* helpers = new StatHelpers();  // lives as long as the process
    return *helpers;
  }

  void Run(int dirFd, const std::vector<std::string>& names, unsigned mask, EntryStatus* out) {
    std::unique_lock<std::mutex> runLock(runMutex_);  // one shared batch at a time
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dirFd_ = dirFd;
      names_ = &names;
      mask_ = mask;
      out_ = out;
      next_.store(0);
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return active_ == 0; });
  }

  bool Started() const { return started_ > 0; }

 private:
  StatHelpers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::min(kMostHelpers, cores - 1); ++i) {
      try {
        std::thread(&StatHelpers::Loop, this).detach();
        ++started_;
      } catch (...) {
        break;  // fewer helpers, or none: the poster does the work
      }
    }
  }

  void Work() {
    for (size_t i = next_.fetch_add(1); i < names_->size(); i = next_.fetch_add(1))
      out_[i].ok = ::statx(dirFd_, (*names_)[i].c_str(), AT_SYMLINK_NOFOLLOW, mask_, &out_[i].sx) == 0;
  }

  void Loop() {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (!open_) continue;
      ++active_;
      lock.unlock();
      Work();
      lock.lock();
      if (--active_ == 0) done_.notify_all();
    }
  }

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  unsigned long generation_ = 0;
  bool open_ = false;
  int active_ = 0;
  unsigned started_ = 0;
  int dirFd_ = -1;
  const std::vector<std::string>* names_ = nullptr;
  unsigned mask_ = 0;
  EntryStatus* out_ = nullptr;
  std::atomic<size_t> next_{0};
};

}  // namespace

void StatEntries(int dirFd, const std::vector<std::string>& names, unsigned mask, std::vector<EntryStatus>* out) {
  // Every slot is written below (a statx that succeeds fills the whole record), so the slots of
  // a reused vector are not cleared first: a batch of a thousand records is a quarter megabyte.
  out->resize(names.size());
  if (names.size() >= kSharedFrom) {
    StatHelpers& helpers = StatHelpers::Instance();
    if (helpers.Started()) {
      helpers.Run(dirFd, names, mask, out->data());
      return;
    }
  }
  for (size_t i = 0; i < names.size(); ++i)
    (*out)[i].ok = ::statx(dirFd, names[i].c_str(), AT_SYMLINK_NOFOLLOW, mask, &(*out)[i].sx) == 0;
}

}  // namespace platform
