// What an unfinished restore left at a taken name: its copy of a version, whole, or bytes of no
// version under that version's time (a power cut between the naming and the sync), which the
// run replaces without asking; the version being restored, whole, is left as it stands; and the
// work of such restores of other days or choices, finished by replacing their damaged copies
// with the versions they were to be.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/path_strings.h"
#include "browser/storage_paths.h"
#include "fileio/file_system.h"
#include "recovery/local_copies.h"
#include "recovery/recovery_run_steps.h"
#include "recovery/recovery_selection.h"
#include "recovery/recovery_target.h"

namespace {

enum class Comparison { kSame, kDiffer, kUnknown };

// Reads `count` bytes, fewer only at the end of the file; FALSE when a read failed.
bool ReadFull(FileHandle& file, char* into, DWORD count, DWORD* got) {
  *got = 0;
  while (*got < count) {
    DWORD n = 0;
    if (!file.Read(into + *got, count - *got, &n)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

// Whether the file `mine` of `size` bytes holds what `stored` holds; kUnknown when either could
// not be read.
Comparison Compare(FileHandle& mine, ULONGLONG size, const MyCString& stored) {
  ULONGLONG storedSize = 0;
  std::unique_ptr<FileHandle> in = FileSystemFor(stored).OpenRead(stored, ReadPurpose::kPlain, &storedSize).Take<FileHandle>();
  if (!in) return Comparison::kUnknown;
  Comparison result = storedSize == size ? Comparison::kSame : Comparison::kDiffer;
  std::vector<char> ours(1 << 16), theirs(1 << 16);
  // What the stored copy delivers, block by block, against as much of the file that stands.
  while (result == Comparison::kSame) {
    DWORD got = 0, have = 0;
    if (!in->Read(theirs.data(), static_cast<DWORD>(theirs.size()), &got) || !ReadFull(mine, ours.data(), got, &have)) {
      result = Comparison::kUnknown;
      break;
    }
    if (have != got || !std::equal(ours.begin(), ours.begin() + static_cast<long>(got), theirs.begin()))
      result = Comparison::kDiffer;
    if (got == 0) break;
  }
  in->Close();
  return result;
}

}  // namespace

RecoveryDecisions::Standing RecoveryRun::WhatStands(const Target& t, FileId file, VersionSlot slot,
                                                     const FolderWriter::Existing& existing) {
  using Standing = RecoveryDecisions::Standing;
  FolderWriter& writer = *copy_.Writer();
  const std::vector<std::string> folder(t.Names.begin(), t.Names.end() - 1);
  if (!record_.Unfinished() && !record_.UnfinishedBelow(writer, folder)) return Standing::kOther;
  // A restored copy carries its version's time; a file of another time is the user's change.
  const MinuteNumber minute = MinuteFromTime(TimeValue(static_cast<time_t>(existing.modified.tv_sec)));
  // A ZIP entry is not unpacked to be compared, nor is a copy on a medium not at hand read (nor
  // one whose file system is read only in a row): nothing is known of what stands.
  const auto compare = [&](VersionSlot s) -> std::optional<Comparison> {
    const CIndexVersion& v = view_->Version(s);
    if (v.ZipPart >= 0 || v.Medium < 0 || (v.Medium > 0 && env_.Media.find(v.Medium) == env_.Media.end()))
      return std::nullopt;
    const MyCString stored = GetVersionFilePath(*view_, s, Record(v.Medium));
    if (stored.IsEmpty() || !FileSystemFor(stored).Characteristics().randomAccess) return std::nullopt;
    ULONGLONG size = 0;
    std::unique_ptr<FileHandle> mine = writer.OpenExisting(t.Names, &size);
    if (!mine) return Comparison::kUnknown;
    const Comparison c = Compare(*mine, size, stored);
    mine->Close();
    return c;
  };
  // The version being restored, whole: the unfinished restore wrote it, or the user has it.
  const bool restoringThisTime = view_->Version(slot).SaveTime == minute;
  if (restoringThisTime) {
    if (const std::optional<Comparison> c = compare(slot)) {
      if (*c == Comparison::kSame) return Standing::kRestored;
      if (*c == Comparison::kUnknown) return Standing::kOther;
    }
  }
  bool timed = restoringThisTime;
  for (VersionSlot s : view_->File(file).Versions) {
    if (s == slot || view_->Version(s).SaveTime != minute) continue;
    timed = true;
    const std::optional<Comparison> c = compare(s);
    // A copy that cannot be compared is taken for damaged, as it may be; one that could not be
    // read is asked about as any taken name.
    if (c && *c != Comparison::kDiffer) return Standing::kOther;
  }
  if (!timed) return Standing::kOther;
  ++damagedReplaced_;
  return Standing::kDamaged;
}

void RecoveryRun::SelectUnfinished() {
  for (const RestoreRecord::Place& place : record_.ToFinish()) {
    const RestoreRecord::Line& line = place.second;
    // A line without the folder mark chose its path as a name in the folder above, or was
    // written before lines had the mark: both ways are finished.
    const bool folderOnly = line.options.find('f') != std::string::npos;
    const size_t cut = line.path.rfind('\\');
    for (const bool asFolder : {true, false}) {
      if (!asFolder && (folderOnly || cut == std::string::npos)) continue;
      Unfinished u;
      u.Place = place;
      u.Request = request_;
      u.Request.Folder = asFolder ? line.path.c_str() : line.path.substr(0, cut).c_str();
      u.Request.Names.clear();
      if (!asFolder) u.Request.Names.push_back(line.path.substr(cut + 1));
      u.Request.Date = line.date;
      u.Request.AppendDate = line.options.find('a') != std::string::npos;
      u.Request.SelectedDayOnly = line.options.find('s') != std::string::npos;
      u.Request.ForcedVersion.reset();
      u.Selection = SelectRecoveryVersions(env_.Index, u.Request, env_.Media, env_.UserStop, env_.ScanOlder);
      unfinished_.push_back(std::move(u));
    }
  }
}

void RecoveryRun::FinishUnfinished() {
  FolderWriter& writer = *copy_.Writer();
  StoredCopyReader reader;
  std::vector<char> buffer(1 << 20);
  // Not told to the progress display: they are no part of what this run was asked for.
  struct Quiet : CopyWatch {
    bool Stopped() override { return false; }
    void Written(size_t) override {}
  } watch;
  for (Unfinished& u : unfinished_) {
    if (Stopped() || fatal_) return;
    bool finished = true;
    const std::string folder = GetWithoutTrailingBackslash(u.Request.Folder).str();
    const std::string dateText = u.Request.AppendDate ? u.Selection.DateText.str() : "";
    for (int medium : u.Selection.Pending.Media()) {
      for (const PendingEntry& entry : u.Selection.Pending.Entries(medium)) {
        if (!entry.Live) continue;
        const CIndexVersion* v = view_->Resolve(entry.Version);
        if (!v) continue;
        const CIndexFileNode& file = view_->File(v->File);
        Target t;
        if (!MakeRecoveryTarget(folder, view_->Dir(file.Parent).Path, file.Name, dateText, t)) continue;
        // Into the record's own folder.
        t.Names.insert(t.Names.begin(), u.Place.first.begin(), u.Place.first.end());
        // Only what stands: a name the cut restore never reached is no work of it left.
        FolderWriter::Existing existing;
        if (!writer.Inspect(t.Names, existing) || !existing.exists || existing.folder) continue;
        if (WhatStands(t, v->File, entry.Version.Slot, existing) != RecoveryDecisions::Standing::kDamaged) continue;
        const MyCString stored = GetVersionFilePath(*view_, entry.Version.Slot, Record(medium));
        FileReader* source = v->ZipPart < 0 && !stored.IsEmpty() ? reader.For(stored) : nullptr;
        if (!source || !writer.Begin(t.Names, true) ||
            !CopyLocalFile(*source, writer, buffer, stored, u.Request.RemoveWriteProtection, watch)) {
          writer.Discard();
          finished = false;
        }
      }
    }
    u.Finished = finished;
  }
  for (const Unfinished& u : unfinished_) {
    const bool all = std::all_of(unfinished_.begin(), unfinished_.end(),
                                 [&](const Unfinished& o) { return !(o.Place == u.Place) || o.Finished; });
    if (all) record_.Finished(u.Place);
  }
}
