#include "pipeline/copy_workers.h"

#include <memory>
#include <random>
#include <string>

#include "base/waits.h"
#include "copyrun/run_flags.h"
#include "copyrun/run_progress.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/open_folders.h"

namespace {

// Files of the size people keep most are read and written in one step.
constexpr DWORD kWorkerBufferSize = 1 << 20;
// The tags of one run: 36^6 of them, and a multiplier prime to that, so that the first 36^6
// copies of a run all get a tag of their own.
constexpr uint64_t kTags = 36ULL * 36 * 36 * 36 * 36 * 36;
constexpr uint64_t kTagStep = 1000000007ULL;

}  // namespace

class LoopCopyWorkers::Worker : public OrderedWorkers<WorkerCopyJob, WorkerCopyOutcome>::Worker {
 public:
  explicit Worker(LoopCopyWorkers& owner) : owner_(owner), buffer_(new BYTE[kWorkerBufferSize]), bindFolders_(folders_) {
    // This thread's own copy state: the CRC of what it writes, and the run's stop.
    CopyState& state = CurrentCopyState();
    state.crcSwitch = 1;
    state.afterBlock = [this](CopyState& s) {
      if (outcome_ && owner_.bytes_ && outcome_->written > outcome_->counted) {
        owner_.bytes_->AddProcessed(static_cast<LONGLONG>(outcome_->written - outcome_->counted));
        outcome_->counted = outcome_->written;
      }
      // A pause holds a large file half-way, as it holds the loop's own copies.
      while (owner_.flags_.PauseRequested() && !Stopped()) WaitMilliseconds(200);
      if (Stopped()) s.stopRequest = 1;
    };
  }

  WorkerCopyOutcome Do(WorkerCopyJob& job) override {
    WorkerCopyOutcome outcome;
    while (owner_.flags_.PauseRequested() && !Stopped()) WaitMilliseconds(200);
    if (Stopped()) {
      outcome.error = ERROR_CANCELLED;
      return outcome;
    }
    SetLastError(0);
    // A source that changed while it was read is no copy: the loop copies it itself and says so.
    const MyCString written = owner_.WrittenNameFor(job.target, job.tag);
    outcome_ = &outcome;
    const BOOL copied = CopyFileToFreeName(job.source, job.target, written, job.readOnly, buffer_.get(),
                                           kWorkerBufferSize, &outcome.written);
    const DWORD error = GetLastError();
    outcome_ = nullptr;
    if (!copied) {
      outcome.error = error;
      return outcome;
    }
    const CopyState& state = CurrentCopyState();
    outcome.done = true;
    outcome.crc = state.crcResult;
    outcome.stored.found = true;
    outcome.stored.size = state.sourceSize;
    outcome.stored.lastWrite = state.sourceLastWrite;
    return outcome;
  }

 private:
  bool Stopped() const { return owner_.workers_.Cancelled() || owner_.flags_.StopRequested(); }

  LoopCopyWorkers& owner_;
  WorkerCopyOutcome* outcome_ = nullptr;  // of the copy being written
  std::unique_ptr<BYTE[]> buffer_;
  platform::FolderCache folders_;
  platform::FolderCacheScope bindFolders_;
};

LoopCopyWorkers::LoopCopyWorkers(const RunFlags& flags, int threads, JobBytes* bytes)
    : flags_(flags),
      bytes_(bytes),
      salt_(std::random_device{}() % kTags),
      workers_(threads, [this] { return std::make_unique<Worker>(*this); }) {}

MyCString LoopCopyWorkers::WrittenNameFor(const MyCString& target, uint64_t tag) const {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t n = (salt_ + (tag % kTags) * kTagStep) % kTags;
  std::string text(6, '0');
  for (int i = 5; i >= 0; --i, n /= 36) text[static_cast<size_t>(i)] = kDigits[n % 36];
  const int slash = target.ReverseFind('\\');
  const std::string name = target.Mid(slash + 1).str();
  return target.Left(slash + 1) + MyCString(platform::TemporaryNameFor(name, text).c_str());
}

WorkerCopyOutcome LoopCopyWorkers::Next() {
  WorkerCopyOutcome outcome;
  if (!workers_.Next(&outcome, nullptr)) outcome.error = ERROR_CANCELLED;
  return outcome;
}

void DropWrittenCopy(const MyCString& written) {
  LastErrorKeeper keep;
  SetFileAttribute(written, 0, FILE_ATTRIBUTE_READONLY);
  FileSystemFor(written).Delete(written);
}
