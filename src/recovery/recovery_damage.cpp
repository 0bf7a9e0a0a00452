// What an unfinished restore left at a taken name: its copy of a version, whole, or bytes of no
// version under that version's time (a power cut between the naming and the sync), which the
// run replaces without asking; and the work of such restores of other days or choices, finished
// by replacing their damaged copies with the versions they were to be.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/path_strings.h"
#include "browser/storage_paths.h"
#include "fileio/file_system.h"
#include "recovery/local_copies.h"
#include "recovery/recovery_run_steps.h"
#include "recovery/recovery_selection.h"
#include "recovery/recovery_target.h"

namespace {

// Whether the open file `fd` holds what `stored` holds.
bool SameBytes(int fd, const MyCString& stored) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  ULONGLONG size = 0;
  FileSystem& fs = FileSystemFor(stored);
  std::unique_ptr<FileHandle> in = fs.OpenRead(stored, ReadPurpose::kPlain, &size).Take<FileHandle>();
  if (!in) return false;
  bool same = size == static_cast<ULONGLONG>(st.st_size);
  std::vector<char> mine(1 << 16), theirs(1 << 16);
  while (same) {
    DWORD got = 0;
    if (!in->Read(theirs.data(), static_cast<DWORD>(theirs.size()), &got)) {
      same = false;
      break;
    }
    size_t have = 0;
    while (have < got) {
      const ssize_t n = ::read(fd, mine.data() + have, got - have);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    same = have == got && std::equal(mine.begin(), mine.begin() + static_cast<long>(got), theirs.begin());
    if (got == 0) break;
  }
  in->Close();
  return same;
}

}  // namespace

bool RecoveryRun::DamagedCopy(const Target& t, FileId file, const FolderWriter::Existing& existing) {
  FolderWriter& writer = *copy_.Writer();
  const std::vector<std::string> folder(t.Names.begin(), t.Names.end() - 1);
  if (!record_.Unfinished() && !record_.UnfinishedBelow(writer, folder)) return false;
  // A restored copy carries its version's time; a file of another time is the user's change.
  const MinuteNumber minute = MinuteFromTime(TimeValue(static_cast<time_t>(existing.modified.tv_sec)));
  bool timed = false;
  for (VersionSlot slot : view_->File(file).Versions) {
    const CIndexVersion& v = view_->Version(slot);
    if (v.SaveTime != minute) continue;
    timed = true;
    // A ZIP entry is not unpacked to be compared, nor is a copy on a medium not at hand read:
    // the file is taken for damaged, as it may be.
    if (v.ZipPart >= 0 || v.Medium < 0 || (v.Medium > 0 && env_.Media.find(v.Medium) == env_.Media.end())) continue;
    const MyCString stored = GetVersionFilePath(*view_, slot, Record(v.Medium));
    if (stored.IsEmpty() || !FileSystemFor(stored).Characteristics().randomAccess) continue;
    const int fd = writer.OpenExisting(t.Names);
    if (fd < 0) return false;
    const bool same = SameBytes(fd, stored);
    ::close(fd);
    if (same) return false;
  }
  if (timed) ++damagedReplaced_;
  return timed;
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
        if (!DamagedCopy(t, v->File, existing)) continue;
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
