#include "maintenance/work_files.h"
#include "maintenance/batch_processor.h"

#include <algorithm>
#include <climits>

#include "base/missing_hook.h"
#include "base/path_strings.h"
#include "base/waits.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "maintenance/batch_file.h"
#include "maintenance/batch_operands.h"
#include "maintenance/batch_text.h"
#include "maintenance/job_claim.h"
#include "maintenance/line_streams.h"
#include "maintenance/maintenance_app.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace maintenance {
namespace {

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_INFORMATION_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

constexpr int kMaxRetries = 6;
constexpr int kReopenTries = 4;
constexpr int kReopenWaitMs = 2000;
constexpr int kBusyCopying = 0x1;
constexpr int kBusyMaintenance = 0x4;

MyCString Number(long value) {
  MyCString text;
  text.Format("%ld", value);
  return text;
}

MyCString Count(const CCXMaintenanceApp& app) { return Number(app.Loop().processedCount.load()); }

void SetMaintenancePending(const CCXMaintenanceApp& app, int value) {
  WriteParSetRegistryInt(app.Start().parSet, "DynData", "MaintenancePending", value, FALSE);
}

void MirrorCommand(const CCXMaintenanceApp& app, const MyCString& command) {
  if (app.Start().commandToRegistry) WriteParSetRegistryString(app.Start().parSet, "DynData", "MCurrentCommand", command, FALSE);
}

bool IsDiskFull(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

// Reads the batch file, retrying a file that exists but cannot be opened.
bool ReadBatchLines(CCXMaintenanceApp& app, const MyCString& path, Lines& lines) {
  if (ReadAllLines(path, lines)) return true;
  DWORD e = GetLastError();
  if (!ExistsOnDisk(path, FALSE)) {
    app.Block().lastError = e;
    return false;
  }
  for (int attempt = 0; attempt < kReopenTries; ++attempt) {
    WaitMilliseconds(kReopenWaitMs);
    if (ReadAllLines(path, lines)) return true;
    e = GetLastError();
  }
  app.Block().lastError = e;
  return false;
}

void ReportOpenFailure(CCXMaintenanceApp& app, const MyCString& path, const char* place) {
  app.Event(EVENTLOG_ERROR_TYPE, EV_BATCH_OPEN, {place, path, Number(app.Block().lastError)});
  app.Trace("(" + MyCString(place) + ") Could not open file >" + path + "< for read (Error " + Number(app.Block().lastError) +
                ")",
            TRUE);
}

void AllDone(CCXMaintenanceApp& app, const char* trace) {
  app.Event(EVENTLOG_INFORMATION_TYPE, EV_ALL_DONE, {Count(app)});
  app.Trace(trace);
  SetMaintenancePending(app, 0);
}

// Runs `operation`; one the program did not give is reported and its block kept, unchanged and
// with its retries, for a run that has it.
void RunOperation(CCXMaintenanceApp& app, const BlockOperation& operation, const std::string& command,
                  const MyCString& arguments) {
  if (operation) {
    operation(app, arguments);
    return;
  }
  ReportMissingHook(("the maintenance operation " + command).c_str(), "its blocks stay in the batch file");
  app.Block().keepRetryCount = TRUE;
  app.ReturnBlockForLaterRun();
}

// The operation of a main command; false for a command this program does not know.
bool Dispatch(CCXMaintenanceApp& app, const std::string& command, const MyCString& arguments) {
  const MaintenanceOperations& ops = app.Operations();
  if (command == kCmdZipFile) {
    RunOperation(app, ops.zipFile, command, arguments);
  } else if (command == kCmdDstPath) {
    RunOperation(app, ops.dstPath, command, arguments);
  } else if (command == kCmdUpdHist) {
    if (!app.Loop().secondPass) {
      // The history is brought up to date after every other block of the run.
      app.Block().returnBlock = TRUE;
      app.Block().clearPostponed = TRUE;
    } else {
      RunOperation(app, ops.updHist, command, arguments);
    }
  } else if (command == kCmdDelMult) {
    RunOperation(app, ops.delMult, command, arguments);
  } else if (command == kCmdReEmDir) {
    RunOperation(app, ops.reEmDir, command, arguments);
  } else {
    return false;
  }
  return true;
}

// Checks the operands and performs the block; a block that may not be performed counts as done.
void PerformBlock(CCXMaintenanceApp& app, const MyCString& batchPath) {
  const std::string main = app.Block().mainCommand.str();
  const std::string command = main.substr(0, 8);
  const MyCString arguments = OperandOf(main).c_str();
  MyCString destination = GetDestPath(&app.Loop().jobRecord, TRUE);
  if (!destination.IsEmpty() && destination.Right(1) != "\\" && destination.Right(1) != "/") destination += "\\";
  OperandCheck check = CheckBlockOperands(destination, main, app.Block().lines);
  if (!check.ok && check.mainLine) {
    app.Event(EVENTLOG_ERROR_TYPE, EV_ILLEGAL_COMMAND, {MyCString(command) + " " + arguments, batchPath});
    app.Trace("Illegal command line >" + MyCString(command) + " " + arguments + "<", TRUE);
    return;
  }
  if (!check.ok) {
    app.Event(EVENTLOG_ERROR_TYPE, EV_FORMAT_ERROR, {check.badLine.c_str(), batchPath});
    app.Trace("Format Error in Batchfile: >" + MyCString(check.badLine) + "<", TRUE);
    return;
  }
  if (!Dispatch(app, command, arguments)) {
    app.Event(EVENTLOG_ERROR_TYPE, EV_ILLEGAL_COMMAND, {MyCString(command) + " " + arguments, batchPath});
    app.Trace("Illegal command line >" + MyCString(command) + " " + arguments + "<", TRUE);
  }
}

}  // namespace

BOOL ReadJobParameters(CCXMaintenanceApp& app, int number, SourcePathRecord& record) {
  const MyCString key = MakePathName(number);
  auto text = [&](const char* name) { return GetParSetRegistryString(app.Start().parSet, key, name, ""); };
  auto value = [&](const char* name, int fallback) { return GetParSetRegistryInt(app.Start().parSet, key, name, fallback); };
  record = SourcePathRecord();
  record.SourcePath = text("SourcePath");
  if (record.SourcePath.IsEmpty()) return FALSE;
  record.JobNumber = number;
  record.DestPath = text("DestPath");
  record.Bezeichnung = text("Bezeichnung");
  record.LocalDBPath = text("LocalDBPath");
  record.RunDuration = value("RunDuration", 0);
  record.FullBackupNext = value("FullBackupNext", 0) != 0;
  constexpr int kAbsent = INT_MIN;
  if (int flags = value("Flags", kAbsent); flags != kAbsent) DecodeJobFlags(record, static_cast<DWORD>(flags));
  struct Rule {
    const char* name;
    int* field;
    int* flag;
    bool deletion;
  };
  const Rule rules[] = {
      {"Del_AfterBackups", &record.Del_AfterBackups, &record.DeleteOverCount, true},
      {"Del_AfterDays", &record.Del_AfterDays, &record.DeleteOverAge, true},
      {"Del_AfterMemory", &record.Del_AfterMemory, &record.DeleteOverSpace, true},
      {"Keep_Days", &record.Keep_Days, &record.KeepMinAge, false},
      {"Keep_Backups", &record.Keep_Backups, &record.KeepMinCount, false},
      {"Keep_FullBackups", &record.Keep_FullBackups, &record.KeepMinFullBackups, false},
  };
  for (const Rule& rule : rules) {
    int v = value(rule.name, kAbsent);
    if (v == kAbsent) continue;
    *rule.field = v;
    *rule.flag = 1;
    if (rule.deletion) record.DeleteEnabled = 1;
  }
  if (int flags = value("DeleteFlags", kAbsent); flags != kAbsent) DecodeDeleteFlags(record, static_cast<DWORD>(flags));
  return TRUE;
}

void ProcessAllJobs(CCXMaintenanceApp& app) {
  for (int job = 0;; ++job) {
    if (!ReadJobParameters(app, job, app.Loop().jobRecord)) {
      if (job == 0) return;
      job = 0;
      if (!ReadJobParameters(app, 0, app.Loop().jobRecord)) return;
      app.Loop().secondPass = TRUE;
    }
    if (!ProcessJobBatch(app, GetJobDataBaseDir(&app.Loop().jobRecord) + kBatchFileName)) return;
  }
}

void StartNewPass(JobLoopState& loop) {
  loop.secondPass = FALSE;
  loop.postponedBatchFiles.clear();
  loop.triedMarker.Empty();
  loop.restRemains = FALSE;
}

void ReleaseJob(CCXMaintenanceApp& app) {
  int job = app.Loop().currentJob.exchange(-1);
  if (job >= 0) UpdateRegistryBits(AppBusyPath(app.Start().parSet, job), 0, kBusyMaintenance, 0);
}

namespace {

// The work copies a killed run left in the date directories go; the note stays until they did.
void CleanLeftWorkCopies(CCXMaintenanceApp& app, const MyCString& destination, const MyCString& leftWorkCopies) {
  if (GetRegistryInt(HKEY_CURRENT_USER, leftWorkCopies, 0) == 0) return;
  if (RemoveLeftWorkCopiesInDateDirectories(destination)) {
    WriteRegistryInt(HKEY_CURRENT_USER, leftWorkCopies, 0, FALSE);
  } else {
    app.Trace("Could not remove the work copies left in >" + destination + "< (Error " + ErrorText(GetLastError()) + ")",
              TRUE);
  }
}

// The blocks of the batch file, one after the other, each taken out of the file once done;
// FALSE when the run ends with work left (a block deferred, a file that could not be rewritten,
// a stop after a block, a batch file that could not be read).
BOOL ProcessBatchBlocks(CCXMaintenanceApp& app, const MyCString& batchPath) {
  BOOL result = TRUE;
  for (bool firstBlock = true;; firstBlock = false) {
    app.Block().returnBlock = FALSE;
    app.Block().keepRetryCount = FALSE;
    app.Block().retryCount = 0;
    app.Block().lastError = 0;
    app.Block().clearPostponed = FALSE;
    if (!ReadNextBatchBlock(app, batchPath)) {
      result = FALSE;
      break;
    }
    if (app.Block().mainCommand.IsEmpty()) {
      app.Trace(firstBlock ? ".... Nothing to do for this Backup Job ...." : ".... All is done for this Backup Job ....");
      break;
    }
    const bool deferred = std::find(app.Loop().deferredBlocks.begin(), app.Loop().deferredBlocks.end(), app.Block().mainCommand) !=
                          app.Loop().deferredBlocks.end();
    if (deferred && app.IsPostponed(batchPath)) {
      // Only work this program cannot do is left here: the rest waits for a later run.
      app.Loop().restRemains = TRUE;
      app.Event(EVENTLOG_WARNING_TYPE, EV_REST_LEFT, {Count(app)});
      app.Trace("Finishing Batch processing (with rest)", TRUE);
      result = FALSE;
      break;
    }
    if (app.Block().mainCommand == app.Loop().triedMarker || deferred) {
      app.Trace(".... Already tried - retry later");
      app.Postpone(batchPath);
      break;
    }
    app.Trace("");
    MirrorCommand(app, app.Block().mainCommand);
    PerformBlock(app, batchPath);
    if (app.Block().keepRetryCount) app.Loop().deferredBlocks.push_back(app.Block().mainCommand);
    if (app.Block().returnBlock && IsDiskFull(app.Block().lastError)) app.ReturnBlockForLaterRun();
    if (app.Block().clearPostponed) app.Loop().postponedBatchFiles.clear();

    CCXMaintenanceApp::RaiseWorkerPriority();
    app.Stop().safePoint.Set(false);
    const BOOL rewritten = RewriteBatchFile(app, batchPath, app.Block().returnBlock);
    MirrorCommand(app, "");
    if (!rewritten) {
      // The block stays in the file: a later run does it once the destination takes writes.
      result = FALSE;
      break;
    }
    if (app.Stop().terminateAfterBlock) {
      app.Event(EVENTLOG_INFORMATION_TYPE, EV_TERMINATED_AFTER_BLOCK, {Count(app)});
      result = FALSE;
      break;
    }
    app.Stop().safePoint.Set(true);
    CCXMaintenanceApp::LowerWorkerPriority();
  }
  return result;
}

}  // namespace

BOOL ProcessJobBatch(CCXMaintenanceApp& app, const MyCString& batchPath) {
  app.Trace(MyCString('-', 63));
  app.Trace(GetCurrentDateTime().Format("%H:%M:%S") + " -- Checking for file >" + batchPath + "<");

  // The copy program's bit and ours are set with compare-and-set: a copy run that starts now
  // either sees our bit or we see its.
  int before = 0;
  const int job = app.Loop().jobRecord.JobNumber;
  if (!UpdateRegistryBits(AppBusyPath(app.Start().parSet, job), kBusyMaintenance, 0, kBusyCopying, &before)) {
    if (before & kBusyCopying) {
      app.Event(EVENTLOG_INFORMATION_TYPE, EV_JOB_COPIED, {Count(app)});
      app.Trace(".... Terminating because job currently is copied ....");
    }
    return FALSE;
  }
  app.Loop().currentJob = job;
  app.Loop().triedMarker.Empty();
  // What a killed run of ours left half written beside the batch file and the database parts.
  RemoveLeftWorkCopies(GetJobDataBaseDir(&app.Loop().jobRecord));
  // Our bit was still set: a run of ours was ended while it held the job, perhaps half-way
  // through rewriting a file in a date directory. Noted until the destination is cleaned.
  const MyCString leftWorkCopies = LeftWorkCopiesPath(app.Start().parSet, job);
  if (before & kBusyMaintenance) WriteRegistryInt(HKEY_CURRENT_USER, leftWorkCopies, 1, FALSE);

  BOOL result = TRUE;
  MyCString destination = GetDestPath(&app.Loop().jobRecord, TRUE);
  if (destination.IsEmpty() || destination[0] == '-' || !ExistsOnDisk(GetWithoutTrailingBackslash(destination))) {
    app.Trace("Cannot Access Destination Path >" + destination + "<");
    if (app.IsPostponed(batchPath)) {
      AllDone(app, ".... All is done for all Backup Jobs ....");
      result = FALSE;
    } else {
      app.Postpone(batchPath);
    }
    ReleaseJob(app);
    return result;
  }

  // Nothing below the destination is followed through a link; what is made there is private.
  HeldTrees guard(HeldFor::writing);
  guard.Hold(GetWithoutTrailingBackslash(destination));
  CleanLeftWorkCopies(app, destination, leftWorkCopies);
  result = ProcessBatchBlocks(app, batchPath);
  ReleaseJob(app);
  return result;
}

namespace {

enum class FirstBlockRead { Block, Done, EndRun };

// Reads the first block of the batch file under its lock; Done when there is none to do now.
FirstBlockRead ReadFirstBlock(CCXMaintenanceApp& app, const MyCString& batchPath, BatchBlock& block) {
  BatchLock lock(batchPath);
  Lines lines;
  if (!ReadBatchLines(app, batchPath, lines)) {
    if (app.IsPostponed(batchPath)) {
      if (!app.Loop().restRemains) {
        AllDone(app, "......... All is done for all Backup Jobs .........");
      } else {
        app.Event(EVENTLOG_WARNING_TYPE, EV_REST_LEFT, {Count(app)});
        app.Trace("Finishing Batch processing (with rest)", TRUE);
      }
      return FirstBlockRead::EndRun;
    }
    if (ExistsOnDisk(batchPath, FALSE)) ReportOpenFailure(app, batchPath, "1");
    app.Postpone(batchPath);
    return FirstBlockRead::Done;
  }
  block = FirstBlock(lines);
  if (block.mainCommand.empty()) {
    // Nothing but empty lines or text without a command: the file has served its purpose.
    if (!DeleteFile_(batchPath, 100)) {
      app.Block().lastError = GetLastError() ? GetLastError() : 40;
      app.Event(EVENTLOG_ERROR_TYPE, EV_DELETE, {"1", batchPath, Number(app.Block().lastError)});
      app.Trace("(1) Could not delete file >" + batchPath + "< (Error " + Number(app.Block().lastError) + ")", TRUE);
    }
    app.Postpone(batchPath);
    return FirstBlockRead::Done;
  }
  return FirstBlockRead::Block;
}

}  // namespace

BOOL ReadNextBatchBlock(CCXMaintenanceApp& app, const MyCString& batchPath) {
  // Blocks that a later one covers are dropped one after the other.
  for (;;) {
    app.Block().mainCommand.Empty();
    app.Block().lines.clear();
    BatchBlock block;
    const FirstBlockRead read = ReadFirstBlock(app, batchPath, block);
    if (read != FirstBlockRead::Block) return read == FirstBlockRead::Done;
    app.Trace("-------------");
    for (const auto& line : block.traceLines) app.Trace(">> From Batch File:      " + MyCString(line));
    app.Block().mainCommand = block.mainCommand.c_str();
    app.Block().lines = block.subLines;
    app.Block().retryCount = block.retryCount;
    if (!block.covered) return TRUE;
    app.Trace("   Entry repeated below - No processing here");
    // A file that cannot be rewritten would show the same block again: the pass ends.
    if (!RewriteBatchFile(app, batchPath, FALSE)) return FALSE;
  }
}

BOOL RewriteBatchFile(CCXMaintenanceApp& app, const MyCString& batchPath, BOOL returnBlock) {
  bool giveUp = false;
  if (returnBlock && !app.Block().keepRetryCount) {
    ++app.Block().retryCount;
    if (app.Block().retryCount > kMaxRetries) {
      returnBlock = FALSE;
      giveUp = true;
    }
  }
  BatchLock lock(batchPath);
  Lines lines;
  if (!ReadBatchLines(app, batchPath, lines)) {
    ReportOpenFailure(app, batchPath, "2");
    return FALSE;
  }
  if (giveUp) {
    BatchBlock first = FirstBlock(lines);
    app.Event(EVENTLOG_ERROR_TYPE, EV_GIVEN_UP, {first.mainCommand.c_str(), Number(app.Block().lastError)});
    app.Trace("Error processing batch file line: >" + MyCString(first.mainCommand) + "< (Error " +
                  Number(app.Block().lastError) + ")",
              TRUE);
  }
  ParkInRewriteForTests();
  Lines returned;
  Lines rewritten = RewriteAfterFirstBlock(lines, returnBlock, app.Block().retryCount, &returned);
  app.Loop().restRemains = !returned.empty();
  if (!returned.empty() && app.Loop().triedMarker.IsEmpty()) app.Loop().triedMarker = returned.front().c_str();
  for (const auto& line : returned) app.Trace(">> Return to Batch File: " + MyCString(line));

  RewriteResult r = WriteBatchFile(batchPath, rewritten);
  if (r.failed == RewriteStep::None) return TRUE;
  app.Block().lastError = r.error;
  const MyCString code = Number(r.error);
  switch (r.failed) {
    case RewriteStep::OpenTemp:
      app.Event(EVENTLOG_ERROR_TYPE, EV_TMP_OPEN, {r.tempPath, code});
      app.Trace("Could not open file >" + r.tempPath + "< for writing (Error " + code + ")", TRUE);
      break;
    case RewriteStep::WriteTemp:
      app.Event(EVENTLOG_ERROR_TYPE, EV_WRITE, {"1", r.tempPath, code});
      app.Trace("(1) Error " + code + " writing to file >" + r.tempPath + "<", TRUE);
      break;
    case RewriteStep::Replace:
      app.Event(EVENTLOG_ERROR_TYPE, EV_RENAME, {"1", r.tempPath, code});
      app.Trace("(1) Error " + code + " renaming file >" + r.tempPath + "<", TRUE);
      break;
    case RewriteStep::Delete:
      app.Event(EVENTLOG_ERROR_TYPE, EV_DELETE, {"2", batchPath, code});
      app.Trace("(2) Error " + code + " deleting file >" + batchPath + "<", TRUE);
      break;
    case RewriteStep::None:
      break;
  }
  return FALSE;
}

}  // namespace maintenance
