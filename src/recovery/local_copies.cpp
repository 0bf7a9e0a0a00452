#include "recovery/local_copies.h"

#include <sys/stat.h>

#include <chrono>

#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

// A block at a time: files of the size people keep most are read and written in one step.
constexpr size_t kWorkerBufferSize = 1 << 20;
// How often a wait for a long file tells the progress display what was written meanwhile.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

BOOL CopyLocalFile(SourceFileReader& source, DestinationFolder& dest, std::vector<char>& buffer,
                   const MyCString& stored, bool removeWriteProtection, CopyWatch& watch) {
  SourceFileReader::Status status;
  if (!source.Open(stored, status)) return FALSE;
  const bool ok =
      PumpBlocks(dest, buffer, watch, [&](size_t* got) { return source.Read(buffer.data(), buffer.size(), got); });
  {
    LastErrorKeeper keep;
    source.Close();
  }
  if (!ok) return FALSE;
  // Write times are kept to the tenth of a microsecond, as every restored copy.
  const struct timespec modified = {status.modified.tv_sec, status.modified.tv_nsec / 100 * 100};
  const mode_t mode = removeWriteProtection ? status.mode | S_IWUSR : status.mode;
  return dest.Commit(modified, mode, status.owner, status.group);
}

class LocalCopyWorkers::Watch : public CopyWatch {
 public:
  explicit Watch(LocalCopyWorkers& workers) : workers_(workers) {}
  bool Stopped() override {
    return workers_.cancelled_.load() || (workers_.userStop_ && workers_.userStop_->load());
  }
  void Written(size_t bytes) override { workers_.written_ += bytes; }

 private:
  LocalCopyWorkers& workers_;
};

LocalCopyWorkers::LocalCopyWorkers(const MyCString& destination, int threads, bool removeWriteProtection,
                                   const std::atomic<bool>* userStop)
    : destination_(destination), removeWriteProtection_(removeWriteProtection), userStop_(userStop) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

LocalCopyWorkers::~LocalCopyWorkers() {
  Cancel();
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void LocalCopyWorkers::HandOut(std::vector<LocalCopyJob> run) {
  if (run.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    outcomes_.resize(outcomes_.size() + run.size());
    runs_.push_back(Run{handedOut_, std::move(run)});
    handedOut_ += runs_.back().Jobs.size();
  }
  work_.notify_one();
}

size_t LocalCopyWorkers::InFlight() const {
  std::lock_guard<std::mutex> hold(lock_);
  return outcomes_.size();
}

LocalCopyOutcome LocalCopyWorkers::Next(const std::function<void(uint64_t)>& progress) {
  std::unique_lock<std::mutex> hold(lock_);
  if (outcomes_.empty()) return LocalCopyOutcome{false, ERROR_CANCELLED};
  while (!outcomes_.front().Ready) {
    done_.wait_for(hold, kProgressInterval);
    hold.unlock();
    ReportProgress(progress);
    hold.lock();
  }
  const LocalCopyOutcome outcome = outcomes_.front().Outcome;
  outcomes_.pop_front();
  ++takenBack_;
  hold.unlock();
  ReportProgress(progress);
  return outcome;
}

void LocalCopyWorkers::ReportProgress(const std::function<void(uint64_t)>& progress) {
  const uint64_t written = written_.load();
  if (written == reported_) return;
  const uint64_t meanwhile = written - reported_;
  reported_ = written;
  if (progress) progress(meanwhile);
}

void LocalCopyWorkers::Cancel() { cancelled_ = true; }

void LocalCopyWorkers::Work() {
  DestinationFolder dest;
  const bool opened = dest.Open(destination_) != FALSE;
  const DWORD openError = opened ? 0 : GetLastError();
  SourceFileReader source;
  std::vector<char> buffer(kWorkerBufferSize);
  Watch watch(*this);
  for (;;) {
    Run run;
    {
      std::unique_lock<std::mutex> hold(lock_);
      work_.wait(hold, [this] { return closing_ || !runs_.empty(); });
      if (runs_.empty()) return;
      run = std::move(runs_.front());
      runs_.pop_front();
    }
    for (size_t i = 0; i < run.Jobs.size(); ++i) {
      LocalCopyOutcome outcome;
      if (!opened) {
        outcome.Error = openError;
      } else if (watch.Stopped()) {
        outcome.Error = ERROR_CANCELLED;
      } else {
        SetLastError(0);
        outcome.Done = dest.Begin(run.Jobs[i].Names, false) &&
                       CopyLocalFile(source, dest, buffer, run.Jobs[i].Stored, removeWriteProtection_, watch);
        if (!outcome.Done) {
          outcome.Error = GetLastError();
          dest.Discard();
        }
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        outcomes_[run.First + i - takenBack_] = Slot{true, outcome};
      }
      done_.notify_one();
    }
  }
}
