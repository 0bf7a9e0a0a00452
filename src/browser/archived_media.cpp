/*
 * Keeps the browser's index in step with an archiving run. For each recorded day, primary versions
 * that were copied get a twin under a provisional medium number, after a scan has brought the
 * day's part into the index if needed. Registering the medium puts it into the media set, links it
 * to the jobs' database nodes, and may rescan its parts and request database writes. The end of
 * the run removes twins whose medium was never registered. Waits for a scan happen without the
 * index lock, since the scan needs that lock to make its changes.
 */
#include "browser/archived_media.h"

#include <algorithm>

#include "settings/program_settings.h"
#include "base/path_strings.h"
#include "browser/media_list.h"
#include "browser/medium_versions.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "fileio/job_paths.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

// The run works on copies of the job records: a copy counts as the record it was made of.
bool NodeHasJob(const SourcePathIndexRecord& node, const SourcePathRecord* job) {
  // The pointer comparison settles the usual case; a copy is then recognised by job number, source
  // and destination together. `job` must not be null.
  if (node.Jobs.Find(job) >= 0) return true;
  for (int i = 0; i < node.Jobs.GetCount(); ++i) {
    const auto* known = static_cast<const SourcePathRecord*>(node.Jobs.GetAt(i));
    if (known && known->JobNumber == job->JobNumber && known->SourcePath == job->SourcePath &&
        known->DestPath == job->DestPath)
      return true;
  }
  return false;
}

}  // namespace

ArchivedMediaLink::ArchivedMediaLink(VersionIndex& index, BrowserState& state, DatabaseWriter& writer,
                                     IndexScanner& scanner, StoredVolume* storedVolume)
    : index_(index), state_(state), writer_(writer), scanner_(scanner), storedVolume_(storedVolume) {}

CStringList* ArchivedMediaLink::PrimaryBackupLines(const MyCString& destPath) {
  const MyCString dest = GetWithoutTrailingBackslash(destPath);
  IndexEditor ed = index_.Edit();
  // Database nodes are numbered from 1, so the loop includes the count itself.
  for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = ed.DataBaseNode(static_cast<uint16_t>(i));
    if (!node->DestPath.IsEmpty() && IsSamePath(GetWithoutTrailingBackslash(node->DestPath), dest))
      return &node->PrimaryBackupLines;
  }
  // A job whose backups all lie before the browser's window has no node: its lines come from
  // the database the job uses, and the node that holds them takes the run's marks there.
  if (!storedVolume_) return nullptr;
  for (SourcePathRecord* job : state_.Host.JobsAndOldJobs()) {
    if (!job || !IsSamePath(GetWithoutTrailingBackslash(GetDestPath(job, TRUE)), dest)) continue;
    std::unique_ptr<SourcePathIndexRecord> node = storedVolume_->ReadJobOutsideIndex(job);
    if (!node) return nullptr;
    node->DataBaseDir = GetWithoutTrailingBackslash(GetJobDataBaseDir(job));  // takes the run's marks
    CStringList* lines = &node->PrimaryBackupLines;
    // Moving the unique_ptr hands over ownership without moving the node, so `lines` still points
    // at its list.
    ed.AddDataBaseNode(std::move(node));
    return lines;
  }
  return nullptr;
}

int ArchivedMediaLink::LastMediumIndex() {
  std::lock_guard<std::mutex> lock(state_.MediaMutex);
  // The map is ordered by number, so its last key is the highest: media 0, 1 and 4 give 4, and the
  // next medium becomes 5.
  return state_.Media.empty() ? 0 : std::max(0, state_.Media.rbegin()->first);
}

bool ArchivedMediaLink::Busy() {
  return state_.InternalScanRunning || state_.ExternalScanRunning || writer_.Running();
}

bool ArchivedMediaLink::WaitForInternalScan(int steps, int stepMs) {
  for (int i = 0; i < steps && state_.InternalScanRunning; ++i) {
    if (Aborted()) return false;
    // The predicate also tests for abort, so a Wake after the abort flag is set ends the wait at
    // once instead of after `stepMs`.
    state_.WaitFor(stepMs, [this] { return Aborted() || !state_.InternalScanRunning; });
  }
  // Both conditions are tested again, because the loop also ends when its steps run out: 24 steps
  // of 5000 ms are two minutes.
  return !Aborted() && !state_.InternalScanRunning;
}

void ArchivedMediaLink::RecordArchivedDay(SourcePathRecord& job, const TimeValue& dayTime, const CHashStringList* files,
                                          const IntArray* zipParts) {
  archivingRunning_ = true;
  if (!WaitForInternalScan(24, 5000)) return;
  const DayNumber day = DaysFromCivil(dayTime.GetYear(), dayTime.GetMonth(), dayTime.GetDay());
  const int part = PartOfDay(day);
  if (part < state_.ScannedFirstPart || part > state_.ScannedLastPart) {
    // The requested window is only widened here: with 10 to 20 requested, part 8 makes it 8 to 20.
    // The scan then extends the index so that the day's versions can be found.
    state_.RequestedFirstPart = std::min(state_.RequestedFirstPart.load(), part);
    state_.RequestedLastPart = std::max(state_.RequestedLastPart.load(), part);
    scanner_.StartInternalScan(true, false);
    if (!WaitForInternalScan(60, 2000)) return;
  }
  // Without either list there is nothing to mark; the call has then just made sure that the day's
  // part is scanned.
  if (!files && !zipParts) return;
  // The first marked day picks the number, and later days of the same medium reuse it until the
  // medium is registered or the run ends.
  if (pending_ < 0) pending_ = LastMediumIndex() + 1;
  IndexEditor ed = index_.Edit();
  SourcePathStatistics& stats = ed.FindOrCreateStatistics(job.SourcePath.str());
  const DirId root = ed.FindRoot(job.SourcePath.str());
  if (root == kNoNode || Aborted()) return;
  MarkArchivedVersions(ed, root, day, &job, zipParts, files, stats);
}

void ArchivedMediaLink::MarkArchivedVersions(IndexEditor& ed, DirId dir, DayNumber day, const SourcePathRecord* job,
                                             const IntArray* zipParts, const CHashStringList* files,
                                             SourcePathStatistics& stats) {
  if (state_.UserStop) return;
  // The loops walk over copies of the file and version lists, because MergeVersion changes a
  // file's versions while they run.
  for (FileId f : std::vector<FileId>(ed.Dir(dir).Files)) {
    for (VersionSlot slot : std::vector<VersionSlot>(ed.File(f).Versions.begin(), ed.File(f).Versions.end())) {
      const CIndexVersion v = ed.Version(slot);
      if (v.Medium != kMediumPrimary || v.BackupDate != day) continue;
      const SourcePathIndexRecord* node = ed.DataBaseNode(v.DataBaseNode);
      // Backups of the same source by another job share this tree, so the version's database node
      // must belong to the archived job.
      if (!node || !NodeHasJob(*node, job)) continue;
      bool archived;
      if (zipParts) {
        // `zipParts` takes precedence over `files` and is indexed by zip part, non-zero meaning
        // archived: with 1, 0, 1, part 2 counts and part 1 does not. A negative ZipPart marks a
        // version outside the zip files.
        archived = v.ZipPart >= 0 && zipParts->GetAt(v.ZipPart) != 0;
      } else {
        MyCString path = MyCString(ed.Dir(dir).Path) + ed.File(f).Name.c_str();
        archived = files->Exists(path) != FALSE;
        if (!archived && path.GetLength() > 1 && path[path.GetLength() - 1] == '\\') {
          // The entry of a directory itself is listed as its path with its own name once more.
          const MyCString inner = path.Left(path.GetLength() - 1);
          // For "C:\Data\Docs\" this looks up "C:\Data\Docs\Docs".
          archived = files->Exists(path + inner.Mid(inner.ReverseFind('\\') + 1)) != FALSE;
        }
      }
      if (!archived) continue;
      CIndexVersion copy = v;
      copy.Medium = static_cast<int16_t>(pending_);
      const VersionSlot made = ed.NewVersion(copy);
      // A twin that was not merged is neither listed for the medium nor counted in the statistics.
      if (!ed.MergeVersion(f, made)) continue;
      ed.AddWorkingVersion(pending_, made);
      ++stats.ExternalCount;
    }
  }
  for (DirId sub : std::vector<DirId>(ed.Dir(dir).SubDirs))
    MarkArchivedVersions(ed, sub, day, job, zipParts, files, stats);
}

void ArchivedMediaLink::RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> owned,
                                               const std::vector<archiving::ArchivedJob>& jobs) {
  if (!owned) return;
  ArchiveMediumRecord* medium = owned.get();
  MyCString datPath = GetWithoutTrailingBackslash(medium->DatPath);
  AppendBackslashToDrive(datPath);
  medium->DatPath = datPath;
  const int k = medium->Index;
  {
    IndexEditor ed = index_.Edit();
    {
      std::lock_guard<std::mutex> lock(state_.MediaMutex);
      // The set now owns the record, and `medium` stays valid as a plain pointer. A record already
      // held under this number is destroyed. The media mutex is taken inside the index lock;
      // taking them the other way round elsewhere could deadlock.
      state_.Media[k] = std::move(owned);
    }
    ed.RegisterMedium(medium);
    for (const archiving::ArchivedJob& archived : jobs) {
      const MyCString dbDir = GetWithoutTrailingBackslash(GetJobDataBaseDir(archived.job));
      for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) {
        SourcePathIndexRecord* node = ed.DataBaseNode(static_cast<uint16_t>(i));
        if (!IsSamePath(node->DataBaseDir, dbDir)) continue;
        // The folder name comes from the run, but it is joined to the medium's root later.
        if (IsSafeRelativePath(archived.mediumDir.str(), true)) {
          SetMediaPath(*node, k, archived.mediumDir);
          medium->MediumNodes.AddUnique(node);
        }
        // The first node with the job's database folder ends the search, even if its medium folder
        // was refused above.
        break;
      }
      for (const TimeValue& date : archived.days) {
        const int part = GetDataBasePartIndex(date);
        // The medium's range grows to cover each archived day: 13 to 14 becomes 12 to 15 when days
        // fall in parts 12 and 15.
        medium->FirstPart = std::min(medium->FirstPart, part);
        medium->LastPart = std::max(medium->LastPart, part);
      }
      if (Aborted()) break;
    }
    ed.ClearMediaWorkingVersions();
  }
  // From here on the recorded versions count as belonging to a finished medium: RunFinished leaves
  // them alone, and the next marked day picks a new number.
  pending_ = -1;
  const bool marking = (ReadProgramSetting(&ProgramSettings::genFlags) & kGenNoMarkArchived) == 0;
  if ((medium->StoredInDataBase || marking) && !state_.UserStop) {
    scanner_.StopBackgroundScan();
    // A time-out skips just the scan; the databases and the media list are still written unless
    // the run was aborted.
    if (WaitForInternalScan(24, 5000)) {
      // The medium's range replaces the requested window here, whereas RecordArchivedDay widens
      // it.
      state_.RequestedFirstPart = medium->FirstPart;
      state_.RequestedLastPart = medium->LastPart;
      if (state_.RequestedFirstPart < state_.ScannedFirstPart) state_.ProgressCeiling = state_.ProgressCeiling + 0.2;
      scanner_.Scan(ScanRequest{.extend = true});
    }
    if (!Aborted()) {
      // The temporary editor ends with this statement, so the index lock is not held while the
      // writes are requested.
      index_.Edit().ClearMediaWorkingVersions();
      for (int i = 0; i < medium->MediumNodes.GetCount(); ++i)
        writer_.RequestDatabaseWrite(static_cast<SourcePathIndexRecord*>(medium->MediumNodes.GetAt(i)), medium->FirstPart,
                                     9999);
      WriteMediaListToRegistry(state_);
    }
  }
  if (Aborted()) medium->StoredInDataBase = 0;
  // Messages are taken and logged after an abort too, so they do not linger until the next scan.
  StringArray messages = state_.TakeScanMessages();
  state_.Host.WriteToCopyLog(messages);
}

void ArchivedMediaLink::RunFinished(bool withoutError) {
  // A number is still pending only if days were marked after the last registration.
  if (pending_ >= 0) {
    // Days were recorded for a medium that was never completed: they leave the index.
    IndexEditor ed = index_.Edit();
    // The roots are copied first, so removing versions cannot disturb the loop.
    for (DirId root : std::vector<DirId>(ed.Roots())) ed.Media().RemoveMediumVersions(root, pending_, nullptr);
    ed.Media().RebuildExternalDates();
    ed.UnregisterMedium(pending_);
    pending_ = -1;
  }
  archivingRunning_ = false;
  if (withoutError && storedVolume_) storedVolume_->RequestStoredVolumeUpdate(true, false);
}
