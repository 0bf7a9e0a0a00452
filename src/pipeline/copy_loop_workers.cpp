// The copy loop's plain local copies made by workers beside it (pipeline/copy_workers.h): the
// loop hands the next files out ahead of itself and takes each copy back when it reaches its
// record, so that control-file lines, counts, messages and retries come one file after the
// other as when the loop copies alone; a copy it does not take is deleted.
#include <algorithm>
#include <functional>
#include <string_view>

#include "copyrun/copy_application.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"
#include "pipeline/copy_workers.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/open_folders.h"

namespace {

// Copies out at a time: enough to keep the workers busy while the loop names and lists the
// ones before, and to span a few folders of the usual size, so that each worker names its
// copies in a folder of its own (workers in one folder take turns at its lock); refilled when
// half are back.
constexpr size_t kMostOut = 4096;
// The copies of one folder a worker takes at a time.
constexpr size_t kRunLength = 16;
// Room held back on the destination per copy besides its size (the checked copy's margin).
constexpr LONGLONG kCopyMargin = 100000;

// Servers stay with the loop; a local file system, whichever serves the path, has the copies.
bool OnLocalFileSystem(const MyCString& path) { return !FileSystemFor(path).Characteristics().sessionPerThread; }

}  // namespace

void CopyLoop::StartWorkers() {
  EndWorkers();
  handNext_ = 0;
  handedRoom_ = 0;
  madeFolder_.Empty();
  // The copies that replace others, ZIP parts and servers stay with the loop.
  if (run_.copyThreads <= 0 || db_.Job().zipJob || run_.initialCrc || db_.Run().sameDay || db_.Run().retryRun ||
      !db_.Events().CopiesBesideTheLoop() || !OnLocalFileSystem(run_.dateDirectory))
    return;
  workers_ = std::make_unique<LoopCopyWorkers>(app_.Flags(), run_.copyThreads, &app_.Bytes());
}

void CopyLoop::HandOutAhead(int from) {
  if (handedOut_.size() > kMostOut / 2) return;
  std::vector<WorkerCopyJob> run;
  MyCString runFolder;
  auto handOut = [&] {
    if (!run.empty()) workers_->HandOut(std::move(run), std::hash<std::string_view>{}(runFolder.str()));
    run.clear();
  };
  int n = std::max(handNext_, from);
  for (; n < db_.Files().Count() && handedOut_.size() < kMostOut; ++n) {
    FileRecord* r = db_.Files().At(n);
    if (!r) break;
    if (!(r->flags & FR_TO_COPY)) continue;
    MyCString source = r->GetName();
    CopyRunDatabase::StripOwnFileCopyName(*r, source);
    const MyCString name = r->GetName();
    if (name.GetLength() <= run_.relativeBase || !OnLocalFileSystem(source)) continue;
    const MyCString target = run_.dateDirectory + MyCString(name.Mid(run_.relativeBase));
    const int slash = target.ReverseFind('\\');
    if (slash < 0) continue;
    const MyCString folder = target.Left(slash);
    // The target's folders are made here, like the source's, so that no two workers make one.
    if (folder != madeFolder_) {
      if (FileSystemFor(folder).Attributes(folder) == INVALID_FILE_ATTRIBUTES && !CreateParentDirectoryLike(target, source)) continue;
      madeFolder_ = folder;
    }
    // A copy that might not fit is left to the loop, which looks at the free space again.
    const LONGLONG room = r->size + kCopyMargin;
    if (space_.IsOnDestination(target) && handedRoom_ + room > space_.FreeBytes() - space_.ReservedBytes()) continue;
    if (folder != runFolder || run.size() >= kRunLength) handOut();
    runFolder = folder;
    WorkerCopyJob job{source, target, workers_->NextTag(), run_.readOnlyCopies};
    handedOut_.push_back(HandedOut{n, target, room});
    handedRoom_ += room;
    run.push_back(std::move(job));
  }
  handNext_ = n;
  handOut();
}

bool CopyLoop::TakeWorkerCopy(SourceState* stored) {
  if (!workers_) return false;
  // (Every record handed out is reached in turn; one that would not be is not kept.)
  while (!handedOut_.empty() && handedOut_.front().record < current_) {
    DropOutcome(workers_->Next(), handedOut_.front().target);
    handedRoom_ -= handedOut_.front().room;
    handedOut_.pop_front();
  }
  if (handedOut_.empty() || handedOut_.front().record != current_) return false;
  const HandedOut handed = handedOut_.front();
  handedOut_.pop_front();
  handedRoom_ -= handed.room;
  const WorkerCopyOutcome outcome = workers_->Next();
  if (!outcome.done) {
    // Nothing of it is left: the loop copies the file, and counts it, itself.
    DropOutcome(outcome, MyCString());
    return false;
  }
  if (space_.IsOnDestination(target_)) space_.Consume(outcome.written);
  // The worker counted its bytes as it wrote them.
  app_.Bytes().AddProcessed(static_cast<LONGLONG>(outcome.written) - static_cast<LONGLONG>(outcome.counted));
  lastCrc_ = outcome.crc;
  *stored = outcome.stored;
  return true;
}

void CopyLoop::DropOutcome(const WorkerCopyOutcome& outcome, const MyCString& target) {
  if (outcome.done && !target.IsEmpty()) DropWrittenCopy(target);
  app_.Bytes().AddProcessed(-static_cast<LONGLONG>(outcome.counted));
}

void CopyLoop::EndWorkers() {
  if (!workers_) return;
  workers_->Cancel();
  for (; !handedOut_.empty(); handedOut_.pop_front()) DropOutcome(workers_->Next(), handedOut_.front().target);
  handedRoom_ = 0;
  workers_.reset();
}
