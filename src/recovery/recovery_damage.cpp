// What an unfinished restore left at a taken name: its copy of a version, whole, or bytes of no
// version under that version's time (a power cut between the naming and the sync), which the
// run replaces without asking.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "browser/storage_paths.h"
#include "fileio/file_system.h"
#include "recovery/recovery_run_steps.h"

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
    // A ZIP entry is not unpacked to be compared: the copy is taken for damaged, as it may be.
    if (v.ZipPart >= 0) continue;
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
