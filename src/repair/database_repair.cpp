#include "repair/database_repair.h"

#include <algorithm>

#include "base/path_strings.h"
#include "browser/maintenance_passes.h"
#include "browser/presence_passes.h"
#include "catalog/database_names.h"
#include "interop/companion.h"
#include "repair/date_sets.h"
#include "fileio/server_sessions.h"
#include "repair/destination_files.h"
#include "repair/operation_texts.h"
#include "repair/primary_backup_checks.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

bool AnySelected(const std::vector<SourcePathRecord*>& jobs) {
  return std::any_of(jobs.begin(), jobs.end(), [](const SourcePathRecord* j) { return j->Selected != 0; });
}

void HeaderLines(OperationContext& ctx, bool reconstruct, const std::vector<SourcePathRecord*>& jobs) {
  if (ctx.PendingLog.GetCount() == 0) ctx.PendingLog.Add(LogSeparator());
  ctx.PendingLog.Add(ScanMessageStamp() + "     Repair Database (" + (reconstruct ? "" : "not ") +
                     "deleting existing versions)");
  if (std::all_of(jobs.begin(), jobs.end(), [](const SourcePathRecord* j) { return j->Selected != 0; })) {
    ctx.PendingLog.Add(LogIndented("All Backup Jobs"));
    return;
  }
  ctx.PendingLog.Add(LogIndented("Backup Jobs:"));
  for (const SourcePathRecord* job : jobs) {
    if (!job->Selected) continue;
    if (job->Bezeichnung.IsEmpty())
      ctx.PendingLog.Add(LogIndented("   " + job->SourcePath));
    else
      ctx.PendingLog.Add(LogIndented("   \"" + job->Bezeichnung + "\" (" + job->SourcePath + ")"));
  }
}

// The job's database folder as the registry has it now.
void RereadLocalDBPath(OperationContext& ctx, SourcePathRecord* job) {
  if (job->JobNumber < 0) return;
  MyCString key;
  key.Format("Path%03d", job->JobNumber);
  const MyCString path = GetParSetRegistryString(ctx.ParSet, key, "LocalDBPath", "");
  // Read from the store: a later save does not count it as a change of this program's.
  JobConfig().NoteStoredLocalDBPath(job->JobNumber, path);
  if (path == job->LocalDBPath) return;
  job->LocalDBPath = path;
  IndexEditor ed = ctx.Index.Edit();
  for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = ed.DataBaseNode(static_cast<uint16_t>(i));
    if (node->Job == job) node->DataBaseDir = GetWithoutTrailingBackslash(GetJobDataBaseDir(job));
  }
}

// The whole database in the index before the repair starts; FALSE (the operation ended) when
// the user stopped.
bool ScanBeforeRepair(OperationContext& ctx) {
  ctx.Scanner.StopBackgroundScan();
  ctx.Scanner.Scan(OperationScan(0, 9999));
  if (!ctx.Stopped()) return true;
  ctx.Semaphore.Release();
  ctx.State.OperationRunning = false;
  ctx.Prompts.Tell(2394, OperationText(2394), OperationPrompts::kInformation);
  return false;
}

// The scan of every part in repair mode: reconstructing starts from an empty index, adding keeps
// the versions known (without duplicates).
void RescanForRepair(OperationContext& ctx, bool reconstruct, const std::vector<const SourcePathRecord*>& jobs) {
  ctx.Scanner.StopBackgroundScan();
  ctx.State.ScannedFirstPart = 9999;
  ctx.State.ScannedLastPart = -1;
  if (!reconstruct) ctx.Index.Edit().Maintenance().RemoveDuplicateVersions();
  ctx.State.RepairMode = true;
  ctx.Index.Edit().Maintenance().ResetDataBaseNodeState();
  ctx.Semaphore.Refresh();
  ctx.Step("rescan");
  ctx.Scanner.Scan(OperationScan(0, 9999, !reconstruct));
  ctx.Index.Edit().Maintenance().PruneEmptyEntries(jobs);
  ctx.Semaphore.Refresh();
}

// Back to the state before the rescan, for the run that adds the missing entries.
void PrepareRepairRestart(OperationContext& ctx) {
  ctx.State.RepairMode = false;
  ctx.PendingLog.Add(LogIndented("Run restarted"));
  {
    IndexEditor ed = ctx.Index.Edit();
    ed.SetRepairMode(false);
    ed.Maintenance().ClearVersionIndex(true, true);
    for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) ed.DataBaseNode(static_cast<uint16_t>(i))->DestScanned = 0;
  }
  ctx.State.ScannedFirstPart = 9999;
  ctx.State.ScannedLastPart = -1;
}

void EndStoppedRepair(OperationContext& ctx) {
  ctx.Semaphore.Release();
  ctx.State.OperationRunning = false;
  ctx.State.RepairMode = false;
  ctx.PendingLog.RemoveAll();
  ctx.Prompts.Tell(2396, OperationText(2396), OperationPrompts::kInformation);
  ctx.State.ScannedFirstPart = 9999;
  ctx.State.ScannedLastPart = 0;  // the browser reloads its index
}

// The primary-backup volumes, the media and the presence ranges follow the rescanned versions.
void CompleteRepairedIndex(OperationContext& ctx, const std::vector<const SourcePathRecord*>& jobs) {
  ctx.Semaphore.Refresh();
  ctx.Ui.SetStatusText(OperationText(2985));
  UpdatePrimaryBackupVolumes(ctx);
  ctx.Semaphore.Refresh();
  CheckMediaConsistency(ctx);
  ctx.Semaphore.Refresh();
  ctx.Ui.SetStatusText(OperationText(2744));
  ctx.Index.Edit().Presence().RepairPresenceRanges(jobs);
  ctx.State.Host.StartWriteOldDirs();
}

// Writes the databases of the selected jobs (and, when adding, of the nodes without job);
// FALSE when one could not be written. `skipped`: a node was not written.
bool WriteRepairedDatabases(OperationContext& ctx, const std::vector<SourcePathIndexRecord*>& nodes, bool reconstruct,
                            bool& skipped) {
  bool allWritten = true;
  for (SourcePathIndexRecord* node : nodes) {
    // Without job: written when adding; reconstructing did not read its versions again.
    const bool write = node->Job ? node->Job->Selected != 0 : !reconstruct;
    if (!write) {
      skipped = true;
      continue;
    }
    ctx.Semaphore.Refresh();
    if (!ctx.Writer.WriteDatabaseFile(node, 0, 9999, 0)) allWritten = false;
  }
  return allWritten;
}

using EmptyFolderChecks = std::vector<std::pair<SourcePathRecord*, std::vector<CString>>>;

// The removal of emptied date directories for each selected job, from its repaired lines.
EmptyFolderChecks CollectEmptyFolderChecks(OperationContext& ctx, const std::vector<SourcePathIndexRecord*>& nodes) {
  EmptyFolderChecks checks;
  IndexReader view = ctx.Index.Read();
  for (SourcePathIndexRecord* node : nodes) {
    if (!node->Job || !node->Job->Selected || node->PrimaryBackupLines.IsEmpty()) continue;
    const MyCString dest = GetDestPath(node->Job, TRUE);
    if (dest.IsEmpty() || dest.Left(1) == "-") continue;
    std::vector<CString>& lines = checks.emplace_back(node->Job, std::vector<CString>{"-ReEmDir"}).second;
    for (POSITION pos = node->PrimaryBackupLines.GetHeadPosition(); pos;)
      lines.push_back(" DirToCh " + WithBackslash(dest) + MyCString(node->PrimaryBackupLines.GetNext(pos)).Left(10));
  }
  return checks;
}

// The steps after the semaphore; `restarted`: the second run after the question 2395.
void Repair(OperationContext& ctx, bool reconstruct, bool restarted) {
  ctx.State.Host.WaitForOldDirsLoaded();
  const std::vector<SourcePathRecord*> jobs = ctx.Jobs();
  std::vector<const SourcePathRecord*> constJobs(jobs.begin(), jobs.end());
  for (SourcePathRecord* job : jobs)
    if (job->Selected) RereadLocalDBPath(ctx, job);
  if (!ScanBeforeRepair(ctx)) return;
  ServerThreadRegistration thread("RepairDBfromCF");
  HeaderLines(ctx, reconstruct, jobs);
  RescanForRepair(ctx, reconstruct, constJobs);
  if (ctx.Scanner.ControlFileMissing && reconstruct && !ctx.Stopped() &&
      ctx.Prompts.Ask(2395, OperationText(2395), OperationPrompts::kNo) != OperationPrompts::kYes) {
    // Start over adding the missing entries; the semaphore stays held.
    PrepareRepairRestart(ctx);
    if (!restarted) Repair(ctx, false, true);
    return;
  }
  if (ctx.Stopped()) return EndStoppedRepair(ctx);
  CompleteRepairedIndex(ctx, constJobs);
  ctx.ForbidCancel();
  ctx.Ui.SetStatusText(OperationText(2315));
  ctx.Step("write-databases");
  std::vector<SourcePathIndexRecord*> nodes;
  {
    IndexReader view = ctx.Index.Read();
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) nodes.push_back(view.DataBaseNode(static_cast<uint16_t>(i)));
  }
  bool skipped = false;
  const bool allWritten = WriteRepairedDatabases(ctx, nodes, reconstruct, skipped);
  // The maintenance commands are taken from the repaired lines before the volume computation
  // is asked for: it rewrites node lines on its own thread.
  const EmptyFolderChecks emptyFolderChecks = CollectEmptyFolderChecks(ctx, nodes);
  // The volume waiting for archiving follows the repaired primary-backup lines.
  ctx.Ui.RequestStoredVolumeUpdate(true, false);
  ctx.WriteLog(0);
  ctx.Semaphore.Release();
  for (const auto& [job, texts] : emptyFolderChecks) {
    CStringList lines;
    for (const CString& text : texts) lines.AddTail(text);
    AppendMaintenanceCommands(job, lines);
  }
  if (ctx.StartMaintenance) ctx.StartMaintenance(ctx.ParSet);
  ctx.State.RepairMode = false;
  ctx.Index.Edit().SetRepairMode(false);
  ctx.State.OperationRunning = false;
  if (skipped) {
    ctx.State.ScannedFirstPart = 9999;
    ctx.State.ScannedLastPart = 0;
  } else {
    ctx.Ui.RefreshLists();
  }
  if (allWritten) ctx.Prompts.Tell(2397, OperationText(2397), OperationPrompts::kInformation);
}

}  // namespace

void RepairDBfromCF(OperationContext& ctx, bool reconstruct) {
  ctx.CancelEnabled = true;
  Repair(ctx, reconstruct, false);
}

void OnRepairDataBase(OperationContext& ctx) {
  if (ctx.State.Host.IsCopyRunning()) {
    ctx.Prompts.Tell(5075, OperationText(5075), OperationPrompts::kInformation);
    return;
  }
  const std::vector<SourcePathRecord*> jobs = ctx.Jobs();
  if (jobs.size() == 1) {
    jobs[0]->Selected = 1;
  } else if (jobs.size() > 1) {
    for (;;) {
      if (!ctx.Prompts.SelectJobs(8, jobs)) return;
      if (AnySelected(jobs)) break;
      if (ctx.Prompts.Ask(5076, "You mus select at least one path for the Data Base Repair.",
                          OperationPrompts::kCancel) != OperationPrompts::kYes)
        return;
    }
  }
  const int mode = ctx.Prompts.ChooseRepairMode();
  if (mode < 0) return;
  if (!AcquireOperationSemaphore(ctx)) return;
  ctx.State.OperationType = kOperationRepair;
  ctx.State.OperationRunning = true;
  ctx.Ui.EnableControls(false);
  RepairDBfromCF(ctx, mode == 1);
  ctx.Ui.EnableControls(true);
}
