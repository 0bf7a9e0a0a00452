#pragma once
// The job's batch file on disk. Appenders (other programs, and the follow-up blocks of this one)
// and the rewriter hold the same exclusive lock (platform/ipc/file_lock.h) on a local file, so
// no line appended during a rewrite is lost. A rewrite writes the new text to its hidden work
// copy (work_files.h), flushes it and renames it over the file; the file is never missing or half
// written. Batch files on FTP servers have no lock: the rewrite still goes through the sibling.
#include <memory>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "platform/ipc/file_lock.h"

namespace maintenance {

class CCXMaintenanceApp;

inline constexpr const char* kBatchFileName = "CXMaintenanceBatch.dat";

// Holds the batch file's lock while it lives (local files that exist only; else nothing).
class BatchLock {
 public:
  explicit BatchLock(const MyCString& path);
  BatchLock(const BatchLock&) = delete;
  BatchLock& operator=(const BatchLock&) = delete;

 private:
  platform::ipc::FileRewriteLock lock_;
};

// Where a rewrite failed, for its report.
enum class RewriteStep { None, OpenTemp, WriteTemp, Replace, Delete };
struct RewriteResult {
  RewriteStep failed = RewriteStep::None;
  DWORD error = 0;
  MyCString tempPath;
};
// Writes `lines` as the new content of the batch file through its sibling; no lines at all
// delete the file. The caller holds the lock.
RewriteResult WriteBatchFile(const MyCString& path, const std::vector<std::string>& lines);

// For tests: when TALVO_MAINTENANCE_PARK_IN_REWRITE names a FIFO, the first rewrite of the
// process opens it for reading and waits for its end of file while it holds the lock, so a
// test can act while the program is inside a rewrite. Does nothing otherwise.
void ParkInRewriteForTests();

// Adds the follow-up blocks that are not queued yet at the end of the file (rewritten whole) (each line traced as
// ">> To Batch File:        " + line), with the numbered trace copy when the job's BatchTraceNr
// is above 0. Up to 5 attempts; FALSE when the file could not be opened.
BOOL AppendFollowUpBlocks(CCXMaintenanceApp& app, const MyCString& batchPath, const std::vector<std::string>& lines);

}  // namespace maintenance
