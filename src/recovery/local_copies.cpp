#include "recovery/local_copies.h"

#include <sys/stat.h>

#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

// A block at a time: files of the size people keep most are read and written in one step.
constexpr size_t kWorkerBufferSize = 1 << 20;

// Copies the file open in `source` into the target begun on `dest` inside the kernel, a block at
// a time so that a stop is heard between blocks: true at the end of the file; false on a failure
// or a stop, or with ERROR_NOT_SUPPORTED when the two file systems allow no such copy.
bool CopyInKernel(FileReader& source, FolderWriter& dest, size_t block, CopyWatch& watch) {
  for (;;) {
    if (watch.Stopped()) {
      SetLastError(ERROR_CANCELLED);
      return false;
    }
    size_t got = 0;
    if (!dest.WriteFrom(source, block, &got)) return false;
    if (got == 0) return true;
    watch.Written(got);
  }
}

}  // namespace

FileReader* StoredCopyReader::For(const MyCString& stored) {
  FileSystem& fs = FileSystemFor(stored);
  if (!reader_ || fs_ != &fs) {
    reader_ = fs.OpenRead(MyCString(), ReadPurpose::kFolderKept).Take<FileReader>();
    fs_ = reader_ ? &fs : nullptr;
  }
  return reader_.get();
}

BOOL CopyLocalFile(FileReader& source, FolderWriter& dest, std::vector<char>& buffer,
                   const MyCString& stored, bool removeWriteProtection, CopyWatch& watch) {
  FileReader::Status status;
  if (!source.Open(stored, status)) return FALSE;
  bool ok = CopyInKernel(source, dest, buffer.size(), watch);
  if (!ok && GetLastError() == ERROR_NOT_SUPPORTED)
    ok = PumpBlocks(dest, buffer, watch, [&](size_t* got) { return source.Read(buffer.data(), buffer.size(), got); });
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

class LocalCopyWorkers::Worker : public OrderedWorkers<LocalCopyJob, LocalCopyOutcome>::Worker, public CopyWatch {
 public:
  explicit Worker(LocalCopyWorkers& owner) : owner_(owner), buffer_(kWorkerBufferSize) {
    dest_ = FileSystemFor(owner.destination_).OpenWrite(owner.destination_, WriteOptions::BelowFolder()).Take<FolderWriter>();
    openError_ = dest_ ? 0 : GetLastError();
  }
  bool Stopped() override {
    return owner_.workers_.Cancelled() || (owner_.userStop_ && owner_.userStop_->load());
  }
  void Written(size_t bytes) override {
    written_ += bytes;
    owner_.workers_.Count(bytes);
  }

  LocalCopyOutcome Do(LocalCopyJob& job) override {
    LocalCopyOutcome outcome;
    if (!dest_) {
      outcome.Error = openError_;
    } else if (Stopped()) {
      outcome.Error = ERROR_CANCELLED;
    } else {
      SetLastError(0);
      written_ = 0;
      FileReader* source = source_.For(job.Stored);
      outcome.Done = source && dest_->Begin(job.Names, false) &&
                     CopyLocalFile(*source, *dest_, buffer_, job.Stored, owner_.removeWriteProtection_, *this);
      if (!outcome.Done) {
        outcome.Error = GetLastError();
        outcome.Counted = written_;
        dest_->Discard();
      }
    }
    return outcome;
  }

 private:
  LocalCopyWorkers& owner_;
  std::unique_ptr<FolderWriter> dest_;
  DWORD openError_ = 0;
  uint64_t written_ = 0;  // of the copy being made
  StoredCopyReader source_;
  std::vector<char> buffer_;
};

LocalCopyWorkers::LocalCopyWorkers(const MyCString& destination, int threads, bool removeWriteProtection,
                                   const std::atomic<bool>* userStop)
    : destination_(destination),
      removeWriteProtection_(removeWriteProtection),
      userStop_(userStop),
      workers_(threads, [this] { return std::make_unique<Worker>(*this); }) {}

LocalCopyOutcome LocalCopyWorkers::Next(const std::function<void(uint64_t)>& progress) {
  LocalCopyOutcome outcome;
  if (!workers_.Next(&outcome, progress)) return LocalCopyOutcome{false, ERROR_CANCELLED};
  return outcome;
}
