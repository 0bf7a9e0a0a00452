#include "browser/index_scanner.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/char_tests.h"
#include "base/path_strings.h"
#include "browser/control_file_reader.h"
#include "browser/database_reader.h"
#include "browser/large_blocks.h"
#include "browser/maintenance_passes.h"
#include "browser/media_list.h"
#include "browser/medium_versions.h"
#include "browser/part_reads.h"
#include "browser/presence_passes.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "catalog/local_database_parts.h"
#include "catalog/database_part_search.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/text_files.h"
#include "fileio/tree_deletion.h"
#include "platform/process/process.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "zipfile/zip_archive_interface.h"

struct IndexScanner::Source {
  SourcePathRecord* Job = nullptr;
  int OldNumber = -1;  // an old directory: its number
  bool Folder = false;
  MyCString FolderPath;
};

namespace {

// Sources weigh 10 (jobs, old directories) or 1 (database folders).
int WeightOf(bool folder) { return folder ? 1 : 10; }

// A source path read from a file: a drive path or a share.
bool IsRootedSourcePath(const MyCString& s) {
  return s.GetLength() >= 2 && (s[1] == ':' || (s[0] == '\\' && s[1] == '\\'));
}

// Scan messages about one date directory stand under the time stamps of the others.
constexpr char kMessageIndent[] = "                          ";  // 26 blanks

void SetIdlePriority() {
  if (!platform::BackgroundPriorityAllowed()) return;
  sched_param p{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
}

std::vector<MyCString> ListDirectories(const MyCString& pattern) {
  std::vector<MyCString> out;
  std::vector<FileStatus> entries;
  FileSystemFor(pattern).List(pattern, &entries, kAllEntries);
  for (FileStatus& e : entries)
    if (e.IsFolder()) out.push_back(std::move(e.name));
  return out;
}

bool IsExistingDirectory(const MyCString& path) {
  const MyCString folder = GetWithoutTrailingBackslash(path);
  const DWORD a = FileSystemFor(folder).Attributes(folder);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

IndexScanner::IndexScanner(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer)
    : index_(index), state_(state), ui_(ui), writer_(writer) {}

IndexScanner::~IndexScanner() {
  state_.RequestBackgroundStop();
  WaitForScan();
}

void IndexScanner::WaitForScan() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

struct IndexScanner::Run {
  ScanRequest Request;
  Window W{};
  bool Extending = false;
  bool Scoped = false;
  bool Repair = false;
  MyCString Temp;  // the scan's own temporary folder (control files out of ZIP parts)
  std::vector<std::string> PassedOver;
};

void IndexScanner::StartThread(bool idle, const ScanRequest& request) {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, idle, request] {
    if (idle) SetIdlePriority();
    Scan(request);
    std::lock_guard<std::mutex> media(state_.MediaMutex);
    for (auto& [n, m] : state_.Media) m->WorkingVersions.RemoveAll();
  });
}

bool IndexScanner::StartInternalScan(bool extend, bool full) {
  if (BackgroundScan) {
    if (DeletionPending) {
      StopBackgroundScan();
    } else {
      PromoteBackgroundScan();
      return false;
    }
  }
  if (state_.InternalScanRunning || state_.ExternalScanRunning) {
    DeletionPending = false;
    return false;
  }
  if (full) {
    state_.RequestedFirstPart = 0;
    state_.RequestedLastPart = 9999;
  }
  const int current = PartOfDay(state_.Today());
  if (state_.RequestedLastPart > current) state_.RequestedLastPart = current;
  if (state_.RequestedFirstPart >= state_.ScannedFirstPart && state_.RequestedLastPart <= state_.ScannedLastPart) {
    ui_.RefreshLists();
    return false;
  }
  state_.OperationType = kOperationInternalScan;
  state_.OperationRunning = true;
  state_.ProgressShown = 0;
  state_.ProgressCeiling = 1.01;
  state_.UserStop = false;
  state_.BackgroundStopRequest = false;
  IndexChanged = false;
  ui_.EnableControls(false);
  state_.InternalScanRunning = true;
  StartThread(false, ScanRequest{.extend = extend});
  return true;
}

bool IndexScanner::StartBackgroundScanIfStale(DayNumber displayFrom) {
  if (state_.InternalScanRunning || state_.ExternalScanRunning) return false;
  state_.RequestedLastPart = PartOfDay(state_.Today());
  state_.RequestedFirstPart = std::max(0, PartOfDay(displayFrom) - 2);
  if (state_.RequestedFirstPart >= state_.ScannedFirstPart && state_.RequestedLastPart <= state_.ScannedLastPart)
    return false;
  state_.ProgressCeiling = 0;
  state_.BackgroundStopRequest = false;
  BackgroundScan = true;
  state_.InternalScanRunning = true;
  StartThread(true, ScanRequest{.extend = true});
  return true;
}

void IndexScanner::StopBackgroundScan() {
  if (!BackgroundScan) return;
  ui_.SetWaitCursor(true);
  state_.RequestBackgroundStop();
  state_.WaitFor(10200, [this] { return !BackgroundScan.load(); });
  ui_.SetWaitCursor(false);
}

void IndexScanner::PromoteBackgroundScan() {
  BackgroundScan = false;
  state_.Wake();
}

bool IndexScanner::ScanNextOlderPart(int limitPart) {
  StopBackgroundScan();
  if (state_.InternalScanRunning || state_.ExternalScanRunning) return false;
  limitPart = std::max(limitPart, 0);
  state_.UserStop = false;
  // The stop just asked of the background scan (or left by an earlier one) is not meant for
  // this part.
  state_.BackgroundStopRequest = false;
  // An index read for one folder holds every part already.
  if (state_.ScannedFirstPart <= limitPart || !indexScope_.empty()) return false;
  if (state_.ProgressCeiling < 0.04) state_.ProgressCeiling = 0.04;
  state_.ProgressShown = state_.ProgressCeiling.load();
  state_.ProgressCeiling = state_.ProgressCeiling + (1.0 - state_.ProgressCeiling) / 5;
  const int older = state_.ScannedFirstPart - 1;
  state_.InternalScanRunning = true;
  Scan(ScanRequest{.parts = std::pair{older, older}, .extend = true, .olderPart = true, .foldersFirst = false});
  return true;
}

bool IndexScanner::WaitForCopyRun() {
  bool announced = false;
  // Only a scan that nobody looks at yields to a copy run: once the browser is shown (a Find
  // waits for the scan) or the scan is promoted, it reads on.
  const auto yields = [this] { return !ui_.IsShown() && (BackgroundScan || FirstScan); };
  while (yields()) {
    if (state_.StopRequested()) break;
    if (!state_.Host.IsCopyRunning() || state_.Host.IsArchivingRunning()) break;
    CopyWaiting = true;
    if (!announced) ui_.SetStatusText(MyCString("Waiting for the copy run to end."));
    announced = true;
    state_.WaitFor(3000, [&] { return state_.StopRequested() || !yields(); });
  }
  CopyWaiting = false;
  return !state_.StopRequested();
}

void IndexScanner::EndStartUpPause() {
  startUpPause_.Ended = true;
  state_.Wake();
}

std::vector<std::string> IndexScanner::ScanFolder(const MyCString& folder, bool localOnly) {
  std::string scope = GetWithoutTrailingBackslash(folder).str();
  if (scope.empty()) return {};
  return Scan(ScanRequest{
      .parts = std::pair{0, 9999}, .scope = std::move(scope), .foldersFirst = false, .localOnly = localOnly});
}

IndexScanner::Window IndexScanner::ScanWindow(ScanRequest& request) {
  if (request.parts) {
    state_.RequestedFirstPart = request.parts->first;
    state_.RequestedLastPart = request.parts->second;
  }
  // An index read for one folder is never extended: whatever comes next reads all of it afresh.
  if (!indexScope_.empty()) {
    request.extend = false;
    state_.RequestedFirstPart = 0;
    state_.RequestedLastPart = 9999;
  }
  if (!request.extend) {
    state_.ScannedFirstPart = 9999;
    state_.ScannedLastPart = -1;
  }
  Window w{state_.RequestedFirstPart, state_.RequestedLastPart, state_.ScannedFirstPart, state_.ScannedLastPart};
  if (w.ScannedFirst <= w.ScannedLast) {
    if (w.First > w.ScannedLast + 1) w.First = w.ScannedLast + 1;
    if (w.Last < w.ScannedFirst - 1) w.Last = w.ScannedFirst - 1;
  }
  const int current = PartOfDay(state_.Today());
  w.Last = std::min(w.Last, current);
  w.First = std::min(w.First, current - 1);
  return w;
}

void IndexScanner::PauseForStartUp(const ScanRequest& request) {
  // The start-up pauses yield to the start of the session. A restore's own scan is waited for by
  // its user, and so is the first scan once the browser has been shown: neither yields.
  const bool scoped = !request.scope.empty();
  const auto shownFirst = [this] { return FirstScan && startUpPause_.Ended; };
  if ((FirstScan || BackgroundScan) && !request.olderPart && !scoped)
    state_.WaitFor(startUpPause_.Ms, [&] { return state_.StopRequested() || shownFirst(); });
  if (state_.Host.StartedAtLogon() && !scoped)
    for (int i = 0; i < 30 && !ui_.IsShown() && !state_.StopRequested(); ++i)
      state_.WaitFor(1000, [this] { return state_.StopRequested() || ui_.IsShown(); });
}

void IndexScanner::PrepareIndex(bool extending) {
  const bool repair = state_.RepairMode;
  if (!extending && !state_.BackgroundStopRequest) {
    IndexEditor ed = index_.Edit();
    ed.SetRepairMode(repair);
    ed.Maintenance().ClearVersionIndex(repair, repair);
  }
  ControlFileMissing = false;
  {
    IndexEditor ed = index_.Edit();
    for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) ed.DataBaseNode(static_cast<uint16_t>(i))->SeenInScan = 0;
    std::lock_guard<std::mutex> lock(state_.MediaMutex);
    if (state_.Media.empty()) {
      auto primary = std::make_unique<ArchiveMediumRecord>();
      primary->Index = 0;
      state_.Media[0] = std::move(primary);
    }
  }
  if (state_.Media.size() == 1) LoadMediaListFromRegistry(state_);
  IndexEditor ed = index_.Edit();
  std::lock_guard<std::mutex> lock(state_.MediaMutex);
  for (auto& [n, m] : state_.Media)
    if (n > 0) ed.RegisterMedium(m.get());
}

std::vector<IndexScanner::Source> IndexScanner::ListSources() {
  // Sources: jobs, old directories, database folders.
  std::vector<Source> sources;
  state_.Host.TakeStoredRunValues();
  for (SourcePathRecord* job : state_.Host.Jobs()) sources.push_back({job, -1, false, MyCString()});
  state_.Host.WaitForOldDirsLoaded();
  for (const OldDirectory& old : state_.Host.OldDirectories()) sources.push_back({old.Job, old.Number, false, MyCString()});
  const MyCString central = GetCentralDataPath();
  for (const MyCString& name : ListDirectories(central + "*")) {
    if (state_.StopRequested()) break;
    sources.push_back({nullptr, -1, true, central + name});
  }
  return sources;
}

std::vector<std::string> IndexScanner::Scan(ScanRequest request) {
  state_.InternalScanRunning = true;
  const double scanCeiling = state_.ProgressCeiling;
  const double start = state_.ProgressShown;
  Run run;
  run.W = ScanWindow(request);
  indexScope_ = request.scope;
  run.Extending = request.extend;
  run.Scoped = !indexScope_.empty();
  run.Request = std::move(request);
  PauseForStartUp(run.Request);
  run.Repair = state_.RepairMode;
  PrepareIndex(run.Extending);
  std::vector<Source> sources = ListSources();
  const Window& w = run.W;
  if (sources.empty() || (w.First >= w.ScannedFirst && w.Last <= w.ScannedLast)) {
    Finish(run.Request);
    return run.PassedOver;
  }
  run.Temp = MakeOwnTempSubfolder(state_.Host.TempDirPath());
  if (ShowFoldersFirst(run, sources)) {
    state_.VersionsPending = true;
    IndexChanged = true;
    ui_.SetStatusText(MyCString("The folders are shown; their files and versions are still being read."));
    ui_.RefreshLists();
    // The window enables what serves the folders alone: choosing one and restoring it.
    ui_.EnableControls(true);
  }
  ReadSources(run, sources, scanCeiling, start);
  EndScan(run);
  if (scanCeiling > 0) state_.ProgressCeiling = scanCeiling;
  if (!run.Temp.IsEmpty()) LoescheDirKomplettForce(GetWithoutTrailingBackslash(run.Temp), nullptr, TRUE);
  Finish(run.Request);
  return run.PassedOver;
}

bool IndexScanner::ShowFoldersFirst(const Run& run, const std::vector<Source>& sources) {
  // The first view of a large index a person looks at: the folders, while the rest is read.
  const ScanRequest& r = run.Request;
  return FirstScan && ui_.IsShown() && r.foldersFirst && !run.Extending && !run.Scoped && !run.Repair &&
         !r.olderPart && !r.withinOperation && !state_.StopRequested() && ReadFoldersFirst(sources, run.W);
}

void IndexScanner::ReadSources(Run& run, std::vector<Source>& sources, double ceiling, double start) {
  int weight = 0;
  for (const Source& s : sources) weight += WeightOf(s.Folder);
  int done = 0;
  for (Source& src : sources) {
    if (!WaitForCopyRun()) break;
    const int before = static_cast<int>(IndexChanged);
    IndexChanged = false;
    ScanSource(run, src);
    const int share = WeightOf(src.Folder);
    if (IndexChanged && ceiling > 0) {
      done += share;
      state_.ProgressShown = std::min(ceiling, start + (ceiling - start) * done / std::max(weight, 1));
    } else if (!IndexChanged) {
      weight = std::max(1, weight - share);
    }
    IndexChanged = IndexChanged || before;
    if (state_.StopRequested()) break;
  }
}

void IndexScanner::EndScan(const Run& run) {
  const Window& w = run.W;
  if (!state_.StopRequested() && indexScope_.empty() && state_.ScannedFirstPart == w.ScannedFirst &&
      state_.ScannedLastPart == w.ScannedLast) {
    state_.ScannedLastPart = std::max(w.ScannedLast, w.Last);
    state_.ScannedFirstPart = std::min(w.ScannedFirst, w.First);
  }
  if (!state_.StopRequested()) {
    // Media known from the media list bring no date directories of their own.
    IndexReader view = index_.Read();
    std::lock_guard<std::mutex> lock(state_.MediaMutex);
    for (auto& [n, m] : state_.Media)
      if (n > 0 && m->SampleDirs.IsEmpty()) BuildMediumSamples(view, *m);
  }
  StringArray messages = state_.TakeScanMessages();
  state_.Host.WriteToCopyLog(messages);
  IndexEditor ed = index_.Edit();
  ed.Presence().RecomputeAllPresenceRanges();
  ed.Maintenance().ComputeIncrementalDates();
}

void IndexScanner::Finish(const ScanRequest& request) {
  // The view is whole now (or as whole as a stopped scan leaves it, which says so itself).
  if (state_.VersionsPending.exchange(false)) {
    IndexChanged = true;
    ui_.SetStatusText(MyCString());
  }
  state_.Host.ClearStartedAtLogon();
  FirstScan = false;
  BackgroundScan = false;
  if (!request.olderPart) EndThreadSessions();
  state_.InternalScanRunning = false;
  if (!request.withinOperation) {
    state_.OperationRunning = false;
    ui_.EnableControls(true);
  }
  if (IndexChanged) ui_.RefreshLists();
  // The volume waiting for archiving follows every scan; an operation that scans asks for it at
  // its own end, when its changes are made.
  if (!request.withinOperation) ui_.RequestStoredVolumeUpdate(state_.StoredVolumeUpdateNeeded.exchange(false), false);
  state_.Wake();
}

MyCString IndexScanner::DataBaseDirOf(Run& run, const Source& src) {
  SourcePathRecord* job = src.Job;
  const bool localOnly = run.Request.localOnly;
  MyCString dir = src.Folder ? src.FolderPath : GetWithoutTrailingBackslash(GetJobDataBaseDir(job));
  if (dir.IsEmpty()) return dir;
  if (localOnly && !FileSystemFor(dir).Characteristics().randomAccess) {
    if (job) run.PassedOver.push_back(job->SourcePath.str());
    return MyCString();
  }
  if (ExistsAnythingInDir(dir)) return dir;
  if (src.Folder) return MyCString();
  const MyCString dest = GetWithoutTrailingBackslash(GetDestPath(job, TRUE));
  if (IsSamePath(dir, dest)) return MyCString();
  if (FileSystemFor(dest).Characteristics().randomAccess && ExistsDataBaseFile(dest)) {
    // The database lies in the destination after all. Forget LocalDBPath only when its folder
    // is really there and empty; an unmounted one merely looks empty. A read beside the
    // browser's own scan leaves the job's record to that scan.
    if (!localOnly && IsExistingDirectory(dir)) {
      if (src.OldNumber >= 0)
        DeleteAppRegistryValue("OldDirs", MakeOldLocalDBPathName(src.OldNumber), TRUE);
      else if (job->JobNumber >= 0)
        DeleteAppRegistryValue(MakePathName(job->JobNumber), "LocalDBPath", TRUE);
      job->LocalDBPath.Empty();
    }
    return dest;
  }
  if (FileSystemFor(dest).Characteristics().randomAccess) return MyCString();
  if (localOnly) {
    run.PassedOver.push_back(job->SourcePath.str());
    return MyCString();
  }
  if (!LoadFTPDataBaseParts(job)) return MyCString();
  if (state_.Host.PortableMode()) state_.Host.AddTempPath(job->LocalDBPath);
  return dir;
}

SourcePathIndexRecord* IndexScanner::NodeFor(const Source& src, const MyCString& dir, uint16_t& ref, bool& isNew) {
  // The node of the folder, or a new one.
  SourcePathRecord* job = src.Job;
  SourcePathIndexRecord* node = nullptr;
  IndexEditor ed = index_.Edit();
  for (size_t i = 1; i <= ed.DataBaseNodeCount() && !node; ++i) {
    SourcePathIndexRecord* n = ed.DataBaseNode(static_cast<uint16_t>(i));
    if (IsSamePath(n->DataBaseDir, dir)) {
      node = n;
      ref = static_cast<uint16_t>(i);
    }
  }
  if (node) {
    if (!src.Folder) node->IsDataBaseFolder = 0;
  } else {
    auto made = std::make_unique<SourcePathIndexRecord>();
    MyCString own = src.Folder ? MyCString() : GetWithoutTrailingBackslash(GetJobDataBaseDir(job));
    made->DataBaseDir = own.IsEmpty() ? dir : own;
    made->Job = job;
    if (job) made->DestPath = GetDestPath(job, TRUE);
    made->IsDataBaseFolder = src.Folder ? 1 : 0;
    node = made.get();
    ref = ed.AddDataBaseNode(std::move(made));
    isNew = true;
  }
  if (job) node->Jobs.AddUnique(job);
  return node;
}

void IndexScanner::ScanSource(Run& run, Source& src) {
  const MyCString dir = DataBaseDirOf(run, src);
  if (dir.IsEmpty()) return;
  uint16_t ref = 0;
  bool isNew = false;
  SourcePathIndexRecord* node = NodeFor(src, dir, ref, isNew);
  bool nothingFound = true;
  const long long versionsBefore = index_.Read().VersionsAdded();
  bool keep = !isNew;
  if (!node->SeenInScan && !node->DestScanned) {
    if (!isNew) nothingFound = false;
    ReadNode(run, src, *node, ref, nothingFound, keep);
  }
  if (isNew && !keep && index_.Read().VersionsAdded() == versionsBefore) {
    index_.Edit().RemoveLastDataBaseNode();
  } else {
    node->SeenInScan = 1;
  }
  SourcePathRecord* job = src.Job;
  if (nothingFound && src.OldNumber >= 0 && !indexDataFound_[job]) {
    state_.Host.RemoveOldDirectory(job);
    state_.Host.StartWriteOldDirs();
  }
}

void IndexScanner::ReadNode(Run& run, const Source& src, SourcePathIndexRecord& node, uint16_t ref,
                            bool& nothingFound, bool& keep) {
  SourcePathRecord* job = src.Job;
  const Window& w = run.W;
  const bool localOnly = run.Request.localOnly;
  if (ReadDatabaseParts(run, node, ref, nothingFound)) {
    if (job) indexDataFound_[job] = true;
    if (!state_.StopRequested()) {
      keep = true;
      node.DataBaseLoaded = 1;
    }
  }
  const bool outside = w.First < w.ScannedFirst || w.Last > w.ScannedLast;
  const bool ftpDest = FileSystemFor(node.DestPath).Characteristics().costlyTransfers;
  const bool fetched = !node.DestPath.IsEmpty() && !FileSystemFor(node.DestPath).Characteristics().randomAccess;
  if (localOnly && fetched && !node.DataBaseLoaded && job) run.PassedOver.push_back(job->SourcePath.str());
  if (state_.StopRequested() || node.DataBaseLoaded || node.DestPath.IsEmpty() || !outside ||
      !(state_.RepairMode || !run.Request.olderPart || !ftpDest) || (localOnly && fetched))
    return;
  if (ScanDestination(run, node, ref, state_.RepairMode)) {
    nothingFound = false;
    if (job) indexDataFound_[job] = true;
    if (!state_.StopRequested()) {
      keep = true;
      node.DestScanned = 1;
      index_.Edit().Presence().ApplyFullBackupDates(node);
      if (!state_.RepairMode && indexScope_.empty())
        writer_.WriteDatabaseFileInWindow(&node, 0, 9999, std::min(w.First, w.ScannedFirst),
                                          std::max(w.Last, w.ScannedLast));
    }
  } else if (job && !ftpDest && IsExistingDirectory(node.DestPath) && !ExistsDateDirectory(node.DestPath)) {
    // Only a reachable destination without any backup loses its stored volume.
    job->ArchVolume = 0;
    if (src.OldNumber < 0 && job->JobNumber >= 0) WriteAppProfileInt(MakePathName(job->JobNumber), "ArchVolume", 0, FALSE);
  }
}

namespace {

// The pages made ahead for the index while a destination's parts are read (see ReadDatabaseParts):
// none for a small destination.
constexpr size_t kSmallestReserve = size_t{16} << 20;
constexpr size_t kLargestReserve = size_t{64} << 20;

}  // namespace

bool IndexScanner::ReadFoldersFirst(const std::vector<Source>& sources, const Window& w) {
  // The parts of the jobs' own database folders, or of their destinations on a disk: those a
  // scan reads without fetching anything.
  PartReads parts;
  ReaderContext ctx;
  ctx.UserStop = &state_.UserStop;
  ctx.RequestedFirstPart = w.First;
  ctx.RequestedLastPart = w.Last;
  ctx.FoldersOnly = true;
  // Its messages are the full read's to give.
  ctx.Messages = nullptr;
  for (const Source& src : sources) {
    if (src.Folder || !src.Job) continue;
    MyCString dir = GetWithoutTrailingBackslash(GetJobDataBaseDir(src.Job));
    if (dir.IsEmpty()) continue;
    if (!ExistsAnythingInDir(dir)) {
      dir = GetWithoutTrailingBackslash(GetDestPath(src.Job, TRUE));
      if (dir.IsEmpty() || !FileSystemFor(dir).Characteristics().randomAccess || !ExistsDataBaseFile(dir)) continue;
    }
    dir = GetWithTrailingBackslash(dir);
    for (int p = w.Last; p >= w.First; --p) {
      MyCString path;
      std::unique_ptr<CInFile> in = OpenDataBasePart(dir, p, path);
      if (in && IsRootedSourcePath(GetDataBaseSourcePath(*in))) parts.Add(p, std::move(in), ctx, path);
    }
  }
  if (parts.Empty() || parts.Bytes() < foldersFirstBytes_) return false;
  const auto stopped = [this](size_t) { return state_.StopRequested(); };
  const bool read = parts.MergeInOrder(
      stopped, [this](PartRead& part) { return MergeDataBase(index_, *part.Staged, part.Ctx, MyCString(), false); },
      nullptr, nullptr);
  large_blocks::ReleaseKept();
  return read && !state_.StopRequested();
}

bool IndexScanner::ReadDatabaseParts(const Run& run, SourcePathIndexRecord& node, uint16_t ref, bool& nothingFound) {
  if (state_.RepairMode) return false;
  const Window& w = run.W;
  const int current = PartOfDay(state_.Today());
  const MyCString dir = GetWithTrailingBackslash(node.DataBaseDir);
  ReaderContext ctx;
  ctx.Node = ref;
  ctx.UserStop = &state_.UserStop;
  ctx.RequestedFirstPart = w.First;
  ctx.RequestedLastPart = w.Last;
  ctx.Scope = indexScope_;
  StringArray formatErrors;
  ctx.Messages = &formatErrors;
  // Newest first. The parts are parsed side by side (a thread inherits the scan's scheduling
  // class) and merged one after the other in this order.
  PartReads parts;
  for (int p = w.Last; p >= w.First; --p) {
    if (p >= w.ScannedFirst && p <= w.ScannedLast) continue;
    if (state_.StopRequested()) break;
    MyCString path;
    std::unique_ptr<CInFile> in = OpenDataBasePart(dir, p, path);
    if (!in) continue;
    nothingFound = false;
    if (!IsRootedSourcePath(GetDataBaseSourcePath(*in))) {
      // Passed over like a missing part, but said: the destination's versions of that quarter
      // are not shown.
      in->Close();
      state_.AddScanMessage(MyCString("Data base file >") + path + "< holds no data base of a source path: passed over");
      continue;
    }
    parts.Add(p, std::move(in), ctx, path);
  }
  // The index's new blocks come with their pages made beforehand on another thread: first
  // writes cost the merge, which runs the scan's critical path, about half of its time on a
  // virtual machine. A large destination's index grows by several times its parts' size; some
  // of it comes from the staging the merge gives back.
  const ULONGLONG partBytes = parts.Bytes();
  std::optional<large_blocks::PagesInReserve> reserve;
  if (indexScope_.empty() && partBytes / 8 >= kSmallestReserve) reserve.emplace(std::min<size_t>(partBytes / 8, kLargestReserve));
  const auto stopped = [this](size_t i) { return i > 0 && state_.StopRequested(); };
  const bool loaded = parts.MergeInOrder(
      stopped,
      [&](PartRead& read) {
        ctx.PartPath = read.Ctx.PartPath;
        MergeDataBase(index_, *read.Staged, ctx, MyCString(), read.Part == current);
        IndexChanged = true;
        return true;
      },
      &formatErrors, &ctx.SkippedLines);
  reserve.reset();
  for (int i = 0; i < formatErrors.GetCount(); ++i) state_.AddScanLine(formatErrors.GetAt(i));
  // The staging kept for the next part goes back to the system.
  large_blocks::ReleaseKept();
  return loaded;
}

bool IndexScanner::ScanDestination(const Run& run, SourcePathIndexRecord& node, uint16_t ref, bool repair) {
  const Window& w = run.W;
  const MyCString dest = GetWithoutTrailingBackslash(node.DestPath);
  if (dest.IsEmpty()) return false;
  FileSystem& fs = FileSystemFor(dest);
  // A scan reads an FTP destination through its database copies; only the repair reads its
  // date directories.
  if (fs.Characteristics().costlyTransfers && !repair) return false;
  std::vector<FileStatus> entries;
  fs.List(dest + "\\20*", &entries, kAllEntries);
  std::vector<std::pair<MyCString, DayNumber>> dirs;
  for (const FileStatus& e : entries) {
    if (!e.IsFolder() || !IsDateDirName(e.name)) continue;
    const DayNumber day = ParseIsoDay(e.name.str().c_str());
    const int part = PartOfDay(day);
    // Only the parts this scan adds: those inside the window and outside the scanned one.
    if (part < w.First || part > w.Last || (part >= w.ScannedFirst && part <= w.ScannedLast)) continue;
    dirs.emplace_back(e.name, day);
  }
  if (dirs.empty()) return false;
  if (!repair) ui_.SetStatusText(MyCString("Creating data base content."));
  std::sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) { return a.first.str() < b.first.str(); });
  const DayNumber oldest = dirs.front().second, newest = dirs.back().second;
  bool any = false;
  for (const auto& [name, day] : dirs) {
    if (repair) state_.Host.RefreshSemaphore();
    if (ReadDateDirectory(run, ref, dest + "\\" + name, day, oldest, newest, repair)) any = true;
    if (state_.StopRequested()) break;
  }
  return any;
}

MyCString IndexScanner::ControlFileToRead(const Run& run, const MyCString& dateDir, bool repair, bool& zipped) {
  const MyCString& scanTemp = run.Temp;
  BOOL zip = TRUE;
  const MyCString name = GetDateDirInfoFile(dateDir, zip);
  zipped = zip != FALSE;
  if (name.IsEmpty()) {
    if (ExistsAnythingInDir(dateDir)) {
      ControlFileMissing = true;
      if (repair) state_.AddScanLine(MyCString(kMessageIndent) + "Controlfile in >" + dateDir + "< not found");
    } else if (!ExistsOnDisk(dateDir, TRUE)) {
      // Listed a moment ago: its backup was deleted while the scan ran.
      state_.AddScanMessage(MyCString("Date directory >") + dateDir + "< vanished during the scan");
    }
    return MyCString();
  }
  const MyCString path = dateDir + "\\" + name;
  const bool remote = !FileSystemFor(path).Characteristics().randomAccess;
  if (!zipped) {
    // A server's control file is read from a copy; when none can be made, where it lies.
    if (!remote || scanTemp.IsEmpty()) return path;
    const MyCString copy = scanTemp + name;
    if (CopyFileSimple(path, copy)) return copy;
    if (repair) state_.AddScanLine(MyCString(kMessageIndent) + "Unable to Copy File >" + path + "<");
    return path;
  }
  if (scanTemp.IsEmpty()) {
    state_.AddScanMessage(MyCString("(1) TempDirPath not available"));
    return MyCString();
  }
  // The control file leaves the archive by its exact name into the scan's own folder. A part on
  // a server, or one that does not open where it lies, is opened as a copy there.
  const MyCString target = scanTemp + kControlFileName;
  DeleteFile_(target, 0);
  auto extract = [&](const MyCString& archive, int& error) {
    CZipArchiveInterface zip(scanTemp);
    error = zip.OpenReadOnly(archive);
    const bool done = error == 0 && zip.ExtractFile(kControlFileName, target);
    if (error == 0 && !done) error = zip.GetErrorCode();
    zip.Close();
    return done;
  };
  int error = 0;
  if (!remote && extract(path, error)) return target;
  const MyCString copy = scanTemp + kZipDataBaseCopyName;
  MyCString m;
  if (!CopyFileSimple(path, copy)) {
    m.Format("*** ZIP file (%s) could not be copied - Error %d", static_cast<LPCTSTR>(path), static_cast<int>(GetLastError()));
  } else if (!extract(copy, error)) {
    m.Format("*** ZIP file (%s) could not be opened - Error %d", static_cast<LPCTSTR>(path), error);
  }
  DeleteFile_(copy, 100);
  if (m.IsEmpty()) return target;
  state_.AddScanLine(m);
  return MyCString();
}

bool IndexScanner::ReadDateDirectory(const Run& run, uint16_t ref, const MyCString& dateDir, DayNumber date,
                                     DayNumber oldest, DayNumber newest, bool repair) {
  bool zipped = false;
  const MyCString ctl = ControlFileToRead(run, dateDir, repair, zipped);
  if (ctl.IsEmpty()) return false;
  CInFile in;
  if (!in.Init(ctl)) {
    state_.AddScanMessage(MyCString("Control file >") + ctl + "< could not be read");
    return false;
  }
  const MyCString source = GetControlFileSourcePath(in);
  if (!IsRootedSourcePath(source)) {
    in.Close();
    return false;
  }
  in.SeekToBegin();
  ControlFileArgs args;
  args.SourcePath = GetWithoutTrailingBackslash(source);
  args.DateDirPath = dateDir;
  args.Date = date;
  args.Zipped = zipped;
  args.Oldest = oldest;
  args.Newest = newest;
  ReaderContext ctx;
  ctx.Node = ref;
  ctx.UserStop = &state_.UserStop;
  StringArray errors;
  ctx.Messages = &errors;
  LoadControlFile(index_, in, ctx, args);
  in.Close();
  for (int i = 0; i < errors.GetCount(); ++i) state_.AddScanLine(errors.GetAt(i));
  IndexChanged = true;
  return true;
}
