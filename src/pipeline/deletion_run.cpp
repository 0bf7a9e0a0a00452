/*
 * Holds what the steps of a deletion share and answers their common questions. It maps backup
 * dates to positions, directories and ZIP files, cuts file names down to their path below the
 * source root, and remembers changed database parts and the first error. VersionsByDate builds its
 * index from the run's file list on the first request and keeps it until it is cleared. Pause,
 * stop and step counting are passed through to the application.
 */
#include "pipeline/deletion_run.h"

#include <cmath>
#include <cstdint>

#include "base/path_strings.h"
#include "base/waits.h"
#include "catalog/database_names.h"
#include "pipeline/checked_file_copy.h"
#include "copyrun/copy_application.h"
#include "fileio/drive_queries.h"
#include "fileio/trace.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"

namespace {
// Also the longest delay, roughly, before a stop or the end of a pause is noticed.
constexpr int kPauseStepMs = 1000;
}  // namespace

double ZipUpdateThreshold(int percent, const MyCString& destination) {
  const double level = static_cast<double>(percent) / 100.0;
  // A setting of 25 gives 0.5 here, 0.25 on a network path and 0.0625 on a local drive, so the
  // dearer the transfer, the more of a part must be pending removal.
  if (FileSystemFor(destination).Characteristics().costlyTransfers) return std::sqrt(level);
  if (IsNetworkPath(destination)) return level;
  return level * level;
}

namespace {
// Both passes of Make must use this same test, or the room reserved would not fit the entries
// added.
bool IndexedByDate(const VersionRecord& v) {
  return v.state == VS_STORED || v.state == VS_FAILED || v.state == VS_REFERENCE;
}
}  // namespace

void VersionsByDate::Make() {
  made_ = true;
  files_.clear();
  if (!list_) return;
  // Counted first, so that each date's list gets its room at once: a list grown by doubling
  // would for a moment hold a run's million entries three times over.
  std::unordered_map<time_t, size_t> perDate;
  for (int n = 0; n < list_->Count(); ++n) {
    const FileRecord* f = list_->At(n);
    for (int j = 0; f && j < f->GetVersionCount(); ++j)
      if (IndexedByDate(*f->GetVersion(j))) ++perDate[f->GetVersion(j)->backupDate.GetTime()];
  }
  for (const auto& [date, count] : perDate) files_[date].reserve(count);
  for (int n = 0; n < list_->Count(); ++n) {
    const FileRecord* f = list_->At(n);
    for (int j = 0; f && j < f->GetVersionCount(); ++j) {
      const VersionRecord& v = *f->GetVersion(j);
      if (!IndexedByDate(v)) continue;
      std::vector<uint32_t>& files = files_[v.backupDate.GetTime()];
      const auto at = static_cast<uint32_t>(n);
      // Files are walked one after the other, so a second version of the same file and date can
      // only meet its own position at the end of the list. Comparing with the last entry is enough
      // to list each file once per date.
      if (files.empty() || files.back() != at) files.push_back(at);
    }
  }
}

// The result refers to a list inside the index and must not be used after Clear. Versions added to
// the files after the index was made are not found until it is cleared and made again.
VersionsByDate::Files VersionsByDate::FilesOf(const DateValue& date) {
  if (!made_) Make();
  auto found = files_.find(date.GetTime());
  return {list_, found == files_.end() ? none_ : found->second};
}

DayNumber DeletionRun::AgeToday() const { return clock.Known() ? clock.Today() : DayFromTime(now); }

DayNumber DeletionRun::AgeDayOf(const DateValue& backupDate) const { return clock.DayOf(DayFromTime(backupDate)); }

DeletionRun::DeletionRun(CopyApplication& app, CopyRunDatabase& db, const SourcePathRecord& job,
                         DestinationSpace& space)
    : app(app), db(db), job(job), space(space) {
  queryFreeSpace = [](const MyCString& path) { return GetFreeDiskSpace(path); };
  confirmSpaceRule = [&app](bool freeSpaceRule, int megabytes) {
    return !app.ConfirmDeleteAllButNewest(freeSpaceRule, megabytes);
  };
}

int DeletionRun::DateCount() const { return db.Dates().Count(); }

BackupDateRecord* DeletionRun::DateAt(int position) const { return db.Dates().At(position); }

int DeletionRun::PositionOf(const DateValue& date) const { return db.Dates().PositionOf(date); }

MyCString DeletionRun::DateDirectory(const BackupDateRecord& date) const {
  return GetWithTrailingBackslash(destPath) + MakeDateDirName(date.date);
}

MyCString DeletionRun::ZipPartPath(const BackupDateRecord& date, int part) const {
  MyCString name;
  name.Format("\\ChronoarchiveData_%03d.Zip", part);
  return DateDirectory(date) + name;
}

MyCString DeletionRun::DatabaseName(const FileRecord& file) const {
  // The writer's cut: the root without its final backslash, then one separator.
  MyCString root;
  if (file.rootIndex >= 0 && file.rootIndex < db.Roots().Count())
    root = db.Roots().Path(file.rootIndex);
  else
    root = db.Job().sourcePath;
  RemoveTrailingBackslash(root);
  const MyCString full = file.GetName();
  // The length test comes first so that the character after the root exists. With the root
  // C:\Data, C:\Data\a\b.txt gives a\b.txt, while C:\Database\x gives an empty name because no
  // separator follows the root.
  if (full.GetLength() <= root.GetLength() + 1 || full.Left(root.GetLength()) != root ||
      full[root.GetLength()] != '\\')
    return MyCString();
  return MyCString(full.Mid(root.GetLength() + 1));
}

MyCString DeletionRun::RelativeName(const FileRecord& file) const {
  MyCString name = DatabaseName(file);
  // An empty name stays empty; a lone backslash appended to a date directory would name the
  // directory itself.
  return name.IsEmpty() ? name : MyCString("\\") + name;
}

void DeletionRun::MarkPartChanged(const DateValue& date) {
  const int part = GetDataBasePartIndex(date);
  if (part < 0) return;
  // The list grows on demand and the parts skipped over stay unmarked; PartChanged answers false
  // for numbers beyond its end.
  if (changedParts.size() <= static_cast<size_t>(part)) changedParts.resize(static_cast<size_t>(part) + 1, 0);
  changedParts[static_cast<size_t>(part)] = 1;
}

bool DeletionRun::PartChanged(int part) const {
  return part >= 0 && static_cast<size_t>(part) < changedParts.size() && changedParts[static_cast<size_t>(part)];
}

void DeletionRun::CountStep() { app.Semaphore().CountStep(); }

bool DeletionRun::DeleteTraceOn() const { return IsTraceOn(kTraceDelete) != FALSE; }

void DeletionRun::Trace(const MyCString& text, bool error) const {
  if (DeleteTraceOn()) DoSpecialTrace(kTraceDelete, text, error ? TRUE : FALSE);
}

void DeletionRun::RefreshFreeSpace() {
  if (queryFreeSpace) space.Set(destPath, queryFreeSpace(destPath));
}

void DeletionRun::NoteError(DWORD error) {
  // Zero means no error yet, so later errors never replace the first one.
  if (firstError == 0) firstError = error;
}

bool DeletionRun::WaitWhilePausedThenStop() const {
  while (app.Flags().PauseRequested() && !app.Flags().StopRequested()) WaitMilliseconds(kPauseStepMs);
  return app.Flags().StopRequested();
}

bool DeletionRun::StopRequested() const { return app.Flags().StopRequested(); }
