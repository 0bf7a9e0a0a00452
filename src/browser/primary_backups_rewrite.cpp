/*
 * Replaces the primary backup lines in a database part by copying the part line by line to an
 * output that takes its place only when the whole copy succeeds. Start queues nodes for one
 * background thread, which rewrites them one after another and ends when the queue is empty or an
 * abort is set. The queue holds bare pointers, so a node must live until its rewrite is over.
 */
#include "browser/primary_backups_rewrite.h"

#include "base/path_strings.h"
#include "browser/database_folders.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/text_files.h"

namespace {
constexpr int kOutputBuffer = 500000;
bool IsHashLine(const MyCString& line) { return line.GetLength() > 0 && line[0] == '#'; }
}  // namespace

BOOL RewritePrimaryBackups(const SourcePathIndexRecord& node, const std::atomic<bool>& abort) {
  const MyCString dir = GetWithoutTrailingBackslash(node.DataBaseDir);
  DatabaseFolderLock folder(dir);
  int part = -1;
  BOOL zip = FALSE;
  const MyCString name = GetDataBaseFilePath(GetWithTrailingBackslash(dir), part, zip);
  if (name.IsEmpty()) return FALSE;
  const MyCString path = dir + "\\" + name;
  CInFile in;
  if (!in.Init(path)) return FALSE;
  MyCString line;
  in.ReadLine(line);
  if (line.Find(dbformat::kHeaderText) < 0) {
    in.Abort();
    return FALSE;
  }
  COutFile out;
  out.m_bReplaceOnly = TRUE;
  if (!out.Init(path, FALSE, kOutputBuffer)) {
    in.Abort();
    return FALSE;
  }
  out.WriteLine(line);
  // Set when the section's end was found by reading the following '#' line. The loop must still
  // write that line, even if it was the file's last and the end of file is already reached.
  bool carried = false;  // the next line is already read
  while (out.m_dwError == 0 && !abort && (carried || !in.m_bEOF)) {
    if (!carried) in.ReadLine(line);
    carried = false;
    out.WriteLine(line);
    if (!line.str().starts_with(dbformat::kPrimaryBackupsHeading)) continue;
    MyCString old;
    while (!in.m_bEOF) {
      in.ReadLine(line);
      if (IsHashLine(line)) {
        carried = true;
        break;
      }
      old = line;
    }
    MyCString last;
    for (POSITION p = node.PrimaryBackupLines.GetHeadPosition(); p;) {
      last = node.PrimaryBackupLines.GetNext(p);
      out.WriteLine(last);
    }
    // The section's last old line survives unless the node's last line shares its first ten
    // characters. With old lines A, B, C and node lines B, D, the result is B, D, C if C and D
    // differ there.
    if (!old.IsEmpty() && MyCString(old.Left(10)) != MyCString(last.Left(10))) out.WriteLine(old);
  }
  // A copy that stopped early, or a source that broke off, never replaces the part.
  const bool readOk = in.Close() != FALSE;
  if (abort || !readOk || out.m_dwError != 0) {
    out.Abort();
    return FALSE;
  }
  return out.Close();
}

PrimaryBackupsUpdate::~PrimaryBackupsUpdate() {
  Wait();
  if (thread_.joinable()) thread_.join();
}

void PrimaryBackupsUpdate::Start(const std::vector<SourcePathIndexRecord*>& nodes) {
  if (nodes.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.insert(queue_.end(), nodes.begin(), nodes.end());
  if (running_) return;
  // The finished thread cleared running_ under this mutex and doesn't take it again, so joining
  // while holding the lock can't deadlock.
  if (thread_.joinable()) thread_.join();
  abort_ = false;
  running_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

void PrimaryBackupsUpdate::Abort() {
  abort_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}

void PrimaryBackupsUpdate::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !running_; });
}

void PrimaryBackupsUpdate::ThreadMain() {
  // Scans read the parts being rewritten: give them up to ten seconds.
  state_.WaitFor(10000, [this] { return !state_.InternalScanRunning && !state_.ExternalScanRunning; });
  for (;;) {
    SourcePathIndexRecord* node = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checking the queue and clearing running_ under one lock keeps Start from adding nodes to a
      // thread that is about to end.
      if (queue_.empty() || abort_) {
        queue_.clear();
        running_ = false;
        idle_.notify_all();
        break;
      }
      node = queue_.front();
      queue_.pop_front();
    }
    RewritePrimaryBackups(*node, abort_);
  }
}
