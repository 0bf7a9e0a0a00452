// The unpacked versions of one medium, restored in their order; those on local disks are
// written by the copy workers ahead of the run, which concludes each in its turn.
#include <utility>

#include "browser/storage_paths.h"
#include "fileio/file_system.h"
#include "recovery/recovery_run_steps.h"

namespace {

// The copy workers' share: copies handed out at most, and at most this many in one run. Two
// workers writing into one folder take turns at its lock, so the room spans a few folders of the
// usual size and a worker takes runs of a folder no other one writes into; short runs let all
// of them share a folder when it is the only one.
constexpr size_t kMostCopiesOut = 4096;
constexpr size_t kCopiesPerRun = 64;

}  // namespace

// Restores the unpacked versions in their order. With workers, the entries ahead of the one
// being concluded are handed out in runs of one folder while the run concludes them one by
// one; a name found taken ends the handing out, so overwrite questions come one at a time.
void RecoveryRun::RestoreUnpacked(int medium, const std::vector<size_t>& entries) {
  const int threads = env_.CopyThreads;
  if (threads <= 0 || entries.size() < 2) {
    for (size_t i : entries) {
      if (abort_) break;
      HandleEntry(medium, i, nullptr);
    }
    return;
  }
  LocalCopyWorkers workers(destination_, threads, request_.RemoveWriteProtection, env_.UserStop);
  std::deque<Ahead> ahead;
  std::unordered_set<std::string> targets;  // of the entries handed out and not concluded
  size_t next = 0;
  bool handOut = true;
  auto progress = [this](uint64_t bytes) { copy_.TellProgress(bytes); };
  while (!abort_) {
    if (handOut) HandOutAhead(medium, entries, next, ahead, targets, workers);
    if (ahead.empty()) {
      if (next == entries.size()) break;
      HandleEntry(medium, entries[next++], nullptr);
      continue;
    }
    Ahead a = std::move(ahead.front());
    ahead.pop_front();
    if (!a.HandedOut) {
      HandleEntry(medium, a.Entry, nullptr);
      continue;
    }
    targets.erase(a.To.Relative);
    const LocalCopyOutcome outcome = workers.Next(progress);
    if (outcome.Done) {
      ConcludeCopied(medium, a);
      continue;
    }
    // A copy broken off by the cancel below counted its first blocks already: the progress
    // counts the file once, when the run makes it again.
    copy_.Owe(outcome.Counted);
    if (outcome.Error == ERROR_FILE_EXISTS && handOut) {
      handOut = false;
      workers.Cancel();
    }
    // Made again here, with the run's own rules, messages and retries.
    HandleEntry(medium, a.Entry, nullptr);
  }
  // Stopped: what the workers finished is restored and said so; the rest stays pending.
  workers.Cancel();
  for (Ahead& a : ahead)
    if (a.HandedOut && workers.Next(progress).Done) ConcludeCopied(medium, a);
}

// Prepares the entries after `next` and hands them out in runs of one folder, up to the
// room of the workers; once half of the room is free, so that runs stay long (a worker keeps
// the folders of a run open). An entry that the workers cannot take stops the round: the run
// restores it itself when its turn comes.
void RecoveryRun::HandOutAhead(int medium, const std::vector<size_t>& entries, size_t& next, std::deque<Ahead>& ahead,
                               std::unordered_set<std::string>& targets, LocalCopyWorkers& workers) {
  if (workers.InFlight() > kMostCopiesOut / 2) return;
  std::vector<LocalCopyJob> run;
  FileId folder = kNoNode;
  bool stop = false;
  while (!stop && next < entries.size() && workers.InFlight() + run.size() < kMostCopiesOut) {
    Ahead a;
    a.Entry = entries[next++];
    FileId parent = kNoNode;
    a.HandedOut = ForWorkers(medium, a, parent) && targets.insert(a.To.Relative).second;
    if (!run.empty() && (!a.HandedOut || parent != folder || run.size() >= kCopiesPerRun))
      workers.HandOut(std::exchange(run, {}), folder);
    if (a.HandedOut) {
      folder = parent;
      run.push_back(LocalCopyJob{a.Stored, a.To.Names});
    } else {
      stop = true;
    }
    ahead.push_back(std::move(a));
  }
  workers.HandOut(std::move(run), folder);
}

// Fills in what a worker needs to restore the entry; FALSE when the run must do it itself: a
// ZIP entry, a copy on a server, a drive not yet checked, a target that cannot be made.
bool RecoveryRun::ForWorkers(int medium, Ahead& a, FileId& parent) {
  const PendingEntry& entry = sel_.Pending.Entries(medium)[a.Entry];
  if (!entry.Live) return false;
  a.Version = entry.Version;
  const CIndexVersion* v = view_->Resolve(entry.Version);
  if (!v || v->ZipPart >= 0) return false;
  a.Stored = GetVersionFilePath(*view_, entry.Version.Slot, Record(medium));
  if (a.Stored.IsEmpty() || !FileSystemFor(a.Stored).Characteristics().randomAccess || !copy_.KnownReachable(a.Stored))
    return false;
  const CIndexFileNode& file = view_->File(v->File);
  parent = file.Parent;
  if (!decisions_.TargetFor(view_->Dir(file.Parent).Path, file.Name, a.To)) return false;
  NoteFolder(a.To);
  return true;
}

// A version a worker restored, concluded in the entry's turn as the run's own copy would be.
void RecoveryRun::ConcludeCopied(int medium, const Ahead& a) {
  order_.Progressed();
  const CIndexVersion* v = view_->Resolve(a.Version);
  if (v && report_.VersionLists()) report_.Log(report_.VersionList(*view_, v->File, a.Version.Slot));
  Conclude(medium, a.Entry, false, nullptr, a.Stored, CountCopied(medium, a.Entry, a.To));
}
