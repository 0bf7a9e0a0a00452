/*
 * Changes a batch file by writing its whole new content to a work copy and putting that in place
 * of the original. AppendFollowUpBlocks takes the lock, reads the queued lines, adds the missing
 * blocks and passes everything to WriteBatchFile. WriteBatchFile takes no lock itself; its caller
 * must hold a BatchLock from the read to the replacement, or lines added in between would be lost.
 */
#include "maintenance/batch_file.h"

#include <atomic>
#include <cstdlib>

#include "base/waits.h"
#include "interop/batch_blocks.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/system_paths.h"
#include "fileio/text_files.h"
#include "maintenance/batch_text.h"
#include "maintenance/line_streams.h"
#include "maintenance/maintenance_app.h"
#include "maintenance/work_files.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace maintenance {
namespace {

constexpr int kAppendTries = 5;
constexpr int kAppendWaitMs = 2000;

// True only when the path's file system works with system paths and the conversion succeeds;
// BatchLock locks nothing otherwise.
bool LocalPath(const MyCString& path, std::string* systemPath) {
  return FileSystemFor(path).Characteristics().systemPaths && SystemPathOf(path, systemPath);
}

// The numbered copy of the appended lines for support ("CXMaintenanceBatch001.dat").
void WriteTraceCopy(const CCXMaintenanceApp& app, const MyCString& batchPath, const std::vector<std::string>& lines) {
  MyCString key = MakePathName(app.Loop().jobRecord.JobNumber);
  int number = GetParSetRegistryInt(app.Start().parSet, key, "BatchTraceNr", 0);
  if (number <= 0) return;
  // The number is raised and stored before it is used: a stored 4 becomes 5, and the copy is named
  // "CXMaintenanceBatch005.dat". A value of 0 or below turns the copies off.
  ++number;
  WriteParSetRegistryInt(app.Start().parSet, key, "BatchTraceNr", number, TRUE);
  MyCString path = batchPath;
  int dot = path.ReverseFind('.');
  MyCString digits;
  digits.Format("%03d", number);
  if (dot >= 0) path.Insert(dot, digits);
  COutFile copy;
  if (!copy.Init(path, FALSE, 10000)) return;
  for (const auto& line : lines) copy.WriteLine(MyCString(line));
  copy.Close();
}

}  // namespace

BatchLock::BatchLock(const MyCString& path) {
  std::string linuxPath;
  if (LocalPath(path, &linuxPath) && ExistsOnDisk(path, FALSE)) lock_.Lock(linuxPath);
}

RewriteResult WriteBatchFile(const MyCString& path, const std::vector<std::string>& lines) {
  RewriteResult r;
  r.tempPath = WorkCopyOf(path);
  if (lines.empty()) {
    if (!DeleteFile_(path, 100)) {
      r.failed = RewriteStep::Delete;
      // A failed delete may leave no error code; 40 stands in so that the report does not show 0.
      r.error = GetLastError() ? GetLastError() : 40;
    }
    return r;
  }
  COutFile out;
  if (!OpenWorkCopy(out, r.tempPath, 10000)) {
    r.failed = RewriteStep::OpenTemp;
    r.error = GetLastError();
    return r;
  }
  for (const auto& line : lines) out.WriteLine(MyCString(line));
  // The results of the single writes are not looked at; a failure counts when Close reports it,
  // and the original file is still untouched then.
  if (!out.Close()) {
    r.failed = RewriteStep::WriteTemp;
    r.error = GetLastError() ? GetLastError() : 29;
    DeleteFile_(r.tempPath, 100);
    return r;
  }
  if (!ReplaceFileWith(r.tempPath, path)) {
    r.failed = RewriteStep::Replace;
    // The code is saved before the work copy is deleted, as that call can change the last error.
    r.error = GetLastError();
    DeleteFile_(r.tempPath, 100);
  }
  return r;
}

void ParkInRewriteForTests() {
  static std::atomic<bool> parked{false};
  const char* fifo = std::getenv("TALVO_MAINTENANCE_PARK_IN_REWRITE");
  // The flag is set only once a FIFO is named, and the exchange lets just one caller through, even
  // with several threads.
  if (!fifo || !*fifo || parked.exchange(true)) return;
  platform::ipc::WaitUntilWriterCloses(fifo);
}

BOOL AppendFollowUpBlocks(CCXMaintenanceApp& app, const MyCString& batchPath, const std::vector<std::string>& lines) {
  for (int attempt = 1; attempt <= kAppendTries; ++attempt) {
    // Each attempt takes the lock and reads the file anew, so blocks queued by others in the
    // meantime are seen and not added twice.
    BatchLock lock(batchPath);
    std::vector<std::string> existing;
    ReadAllLines(batchPath, existing);
    std::vector<std::string> fresh = BlocksNotYetQueued(existing, lines);
    // Nothing new to add counts as success, and the file is not rewritten.
    if (fresh.empty()) return TRUE;
    // Written as a whole new file (sibling and rename), so a kill never leaves half a block.
    std::vector<std::string> all = existing;
    all.insert(all.end(), fresh.begin(), fresh.end());
    if (WriteBatchFile(batchPath, all).failed == RewriteStep::None) {
      for (const auto& line : fresh) app.Trace(">> To Batch File:        " + MyCString(line));
      WriteTraceCopy(app, batchPath, fresh);
      return TRUE;
    }
    DWORD e = GetLastError();
    // The last attempt neither reports nor waits, so five failures give four events and 8 seconds
    // of waiting in total.
    if (attempt < kAppendTries) {
      MyCString code;
      code.Format("%lu", static_cast<unsigned long>(e));
      app.Event(platform::service::EVENTLOG_ERROR_TYPE, EV_BATCH_OPEN, {"3", batchPath, code});
      app.Trace("Could not open file >" + batchPath + "< for write (Error " + code + ")", TRUE);
      WaitMilliseconds(kAppendWaitMs);
    }
  }
  return FALSE;
}

}  // namespace maintenance
