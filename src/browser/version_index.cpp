/*
 * Keeps the index's directories, files and versions in pools addressed by id, with free lists so
 * that ids are used again. A version is first put into a slot by NewVersion and then added to its
 * file by InsertVersion, AppendVersion or MergeVersion, which keep the list sorted and carry the
 * backup day up the directories. Releasing a slot raises its generation, by which
 * IndexView::Resolve tells an outdated handle from a valid one. Database nodes are referred to by
 * their position counted from 1.
 */
#include "browser/version_index.h"

#include <algorithm>

#include "base/char_tests.h"
#include "browser/maintenance_passes.h"
#include "browser/medium_versions.h"
#include "browser/presence_passes.h"

int CompareFileNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The comparison ignores ASCII case and treats bytes as unsigned, so that those from 0x80 up
    // sort behind the ASCII characters.
    const char x = FoldAscii(a[i]);
    const char y = FoldAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Names that differ only in case still get a fixed order: "Readme" comes after "README". The
  // result is 0 only for identical names, so a sorted list can hold both.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// ---- Nodes

DirId IndexEditor::FindOrCreateRoot(const std::string& sourcePath, SourcePathStatistics* stats) {
  // Looks from the newest root back. The match is exact, case included.
  for (auto it = w_.SourceRoots.rbegin(); it != w_.SourceRoots.rend(); ++it)
    if (w_.Dirs[*it].Name == sourcePath) return *it;
  DirId id = w_.FreeDirs.empty() ? w_.Dirs.Add() : w_.FreeDirs.back();
  if (!w_.FreeDirs.empty()) w_.FreeDirs.pop_back();
  CIndexDirNode& d = w_.Dirs[id];
  // A reused node still carries the Live = false set by FreeDir, which this reset removes.
  d = CIndexDirNode();
  d.Name = sourcePath;
  d.Path = sourcePath;
  if (d.Path.empty() || d.Path.back() != '\\') d.Path += '\\';
  w_.SourceRoots.push_back(id);
  if (stats) ++stats->DirCount;
  return id;
}

DirId IndexEditor::FindOrCreateDirNode(DirId parent, std::string_view name, SourcePathStatistics* stats) {
  CIndexDirNode& p = w_.Dirs[parent];
  // Entries arrive grouped by directory: the last one made is the likely one.
  if (!p.SubDirs.empty() && w_.Dirs[p.SubDirs.back()].Name == name) return p.SubDirs.back();
  // The lookup finds any subdirectory of the parent without a walk through SubDirs.
  auto found = w_.DirLookup.find({parent, name});
  if (found != w_.DirLookup.end()) return found->second;
  DirId id = w_.FreeDirs.empty() ? w_.Dirs.Add() : w_.FreeDirs.back();
  if (!w_.FreeDirs.empty()) w_.FreeDirs.pop_back();
  CIndexDirNode& d = w_.Dirs[id];
  d = CIndexDirNode();
  d.Parent = parent;
  d.Name.assign(name);
  // The parent is fetched again by its id, so nothing here depends on `p` staying valid after Add.
  d.Path = w_.Dirs[parent].Path;
  d.Path += name;
  if (d.Path.empty() || d.Path.back() != '\\') d.Path += '\\';
  w_.Dirs[parent].SubDirs.push_back(id);
  // Parent and name form the key, so neither may change while the entry exists; FreeDir takes it
  // out first.
  w_.DirLookup.emplace(IndexData::DirKey{parent, d.Name}, id);
  if (stats) ++stats->DirCount;
  return id;
}

SourcePathStatistics& IndexEditor::FindOrCreateStatistics(const std::string& sourcePath) {
  auto& list = w_.Statistics;
  auto it = std::lower_bound(list.begin(), list.end(), sourcePath, [](const SourcePathStatistics& s, const std::string& p) {
    return CompareFileNames(s.SourcePath, p) < 0;
  });
  // The search uses the order of CompareFileNames, but only an identical path is a hit. Inserting
  // at the found place keeps the list sorted for the next search.
  if (it != list.end() && it->SourcePath == sourcePath) return *it;
  SourcePathStatistics s;
  s.SourcePath = sourcePath;
  return *list.insert(it, s);
}

uint16_t IndexEditor::AddDataBaseNode(std::unique_ptr<SourcePathIndexRecord> node) {
  w_.DataBaseNodes.push_back(std::move(node));
  // The size after the push is the new node's reference: the first node gets 1.
  return static_cast<uint16_t>(w_.DataBaseNodes.size());
}

// Taking off only the last node leaves the references of the others unchanged.
std::unique_ptr<SourcePathIndexRecord> IndexEditor::RemoveLastDataBaseNode() {
  if (w_.DataBaseNodes.empty()) return nullptr;
  std::unique_ptr<SourcePathIndexRecord> node = std::move(w_.DataBaseNodes.back());
  w_.DataBaseNodes.pop_back();
  return node;
}

uint16_t IndexEditor::DataBaseNodeRef(const SourcePathIndexRecord* node) const {
  for (size_t i = 0; i < w_.DataBaseNodes.size(); ++i)
    if (w_.DataBaseNodes[i].get() == node) return static_cast<uint16_t>(i + 1);
  return 0;
}

void IndexEditor::ForgetJob(SourcePathRecord* job) {
  // Only the job's entry in each Jobs list goes; the nodes stay, so their references keep their
  // meaning.
  for (const std::unique_ptr<SourcePathIndexRecord>& node : w_.DataBaseNodes) {
    const int at = node ? node->Jobs.Find(job) : -1;
    if (at >= 0) node->Jobs.RemoveAt(at);
  }
}

void IndexEditor::RegisterMedium(ArchiveMediumRecord* medium) {
  // The pointer is kept, not a copy, so the medium must be unregistered before its record is
  // destroyed.
  if (medium) w_.Media[medium->Index] = medium;
}

ArchiveMediumRecord* IndexEditor::Medium(int index) const {
  auto it = w_.Media.find(index);
  return it == w_.Media.end() ? nullptr : it->second;
}

void IndexEditor::AddWorkingVersion(int medium, VersionSlot slot) {
  // A handle rather than the bare slot is stored, so an entry whose version is deleted later no
  // longer resolves, even when the slot is in use again.
  w_.WorkingVersions[medium].push_back(HandleOf(slot));
}

void IndexEditor::UnregisterMedium(int index) {
  w_.Media.erase(index);
  w_.WorkingVersions.erase(index);
}

void IndexEditor::ClearMediaWorkingVersions() {
  // Swapping with an empty vector gives the memory back, which clear() would not do. The media
  // keep their entries, now empty.
  for (auto& [medium, list] : w_.WorkingVersions) std::vector<VersionHandle>().swap(list);
}

// ---- Versions

VersionSlot IndexEditor::NewVersion(const CIndexVersion& v) {
  VersionSlot slot;
  uint16_t generation = 0;
  if (w_.FreeVersions.empty()) {
    slot = w_.Versions.Add();
  } else {
    slot = w_.FreeVersions.back();
    w_.FreeVersions.pop_back();
    // Read before the slot is overwritten and put back afterwards. A slot freed at generation 2
    // now has 3; taking the generation of `v` instead could make old handles valid again.
    generation = w_.Versions[slot].Generation;
  }
  CIndexVersion& stored = w_.Versions[slot];
  stored = v;
  stored.Generation = generation;
  return slot;
}

namespace {
// Insertion point behind every version with an equal (backup date, save time, medium key).
size_t UpperBound(const VersionList& list, const NodePool<CIndexVersion>& pool, const CIndexVersion& v) {
  auto it = std::upper_bound(list.begin(), list.end(), v, [&pool](const CIndexVersion& x, VersionSlot s) {
    const CIndexVersion& e = pool[s];
    if (x.BackupDate != e.BackupDate) return x.BackupDate < e.BackupDate;
    if (x.SaveTime != e.SaveTime) return x.SaveTime < e.SaveTime;
    return x.MediumKey() < e.MediumKey();
  });
  return static_cast<size_t>(it - list.begin());
}
}  // namespace

// To be called once for each version put into a list. LiveVersions counts listed versions, not
// slots in use, and a version with a negative Medium leaves no day in the directories.
void IndexEditor::AfterInsert(FileId file, const CIndexVersion& v) {
  ++w_.LiveVersions;
  if (v.Medium == 0)
    PropagateVersionDate(w_.Files[file].Parent, v.BackupDate);
  else if (v.Medium > 0)
    PropagateExternalDate(w_.Files[file].Parent, v.BackupDate);
}

void IndexEditor::InsertVersion(FileId file, VersionSlot v) {
  VersionList& list = w_.Files[file].Versions;
  // The smallest heap block holds six slots: taking them at once spares the first three moves
  // of a list that grows part by part.
  if (list.capacity() == 0) list.reserve(6);
  const CIndexVersion& version = w_.Versions[v];
  list.insert(list.begin() + static_cast<long>(UpperBound(list, w_.Versions, version)), v);
  AfterInsert(file, version);
}

bool IndexEditor::AppendVersion(FileId file, VersionSlot v) {
  VersionList& list = w_.Files[file].Versions;
  const CIndexVersion& version = w_.Versions[v];
  // A reference adds nothing directly behind a primary version or another reference. Its slot is
  // released, so after FALSE the caller must not use `v` any more.
  if (version.Medium == kMediumReference && !list.empty()) {
    const int last = w_.Versions[list.back()].Medium;
    if (last == kMediumPrimary || last == kMediumReference) {
      ReleaseVersionSlot(v);
      return false;
    }
  }
  InsertVersion(file, v);
  return true;
}

bool IndexEditor::MergeVersion(FileId file, VersionSlot v) {
  VersionList& list = w_.Files[file].Versions;
  // A copy, since the slot itself may be released further down.
  const CIndexVersion version = w_.Versions[v];
  const auto drop = [this, v] {
    ReleaseVersionSlot(v);
    return false;
  };
  long ref = -1;
  bool primarySeen = false;
  long i = static_cast<long>(list.size()) - 1;
  // Runs from the newest version back to the first one older than the new day. Only versions of
  // the same or a later day can be equal, so the search for duplicates may end there.
  for (; i >= 0; --i) {
    const CIndexVersion& e = w_.Versions[list[i]];
    if (e.Medium == kMediumReference) ref = i;
    if (e.Medium == kMediumPrimary) primarySeen = true;
    if (e.BackupDate < version.BackupDate) break;
    if (e.IsEqual(version)) return drop();
  }
  // Goes on through the older versions until both a primary version and a reference have been
  // seen; `i` itself was looked at before the break.
  for (long j = i - 1; j >= 0 && !(primarySeen && ref >= 0); --j) {
    const CIndexVersion& e = w_.Versions[list[j]];
    if (e.Medium == kMediumReference) ref = j;
    if (e.Medium == kMediumPrimary) primarySeen = true;
  }
  // A reference gives way to a primary version of any date, and an incoming primary version
  // replaces a reference below. Of two references the one with the later save time stays. A
  // version on an external medium leaves the reference alone.
  if (primarySeen && version.Medium == kMediumReference) return drop();
  long remove = -1;
  if (ref >= 0) {
    if (version.Medium == kMediumReference) {
      if (version.SaveTime > w_.Versions[list[ref]].SaveTime)
        remove = ref;
      else
        return drop();
    } else if (version.Medium == kMediumPrimary) {
      remove = ref;
    }
  }
  const long p = static_cast<long>(UpperBound(list, w_.Versions, version));
  // In repair mode a new unpacked primary version takes the place of an unpacked one of the same
  // backup day, looked for backwards from the insertion point.
  if (w_.RepairMode && version.ZipPart < 0 && version.Medium == kMediumPrimary) {
    for (long j = p - 1; j >= 0 && w_.Versions[list[j]].BackupDate == version.BackupDate; --j) {
      const CIndexVersion& e = w_.Versions[list[j]];
      if (e.ZipPart < 0 && e.Medium == kMediumPrimary) {
        remove = j;
        break;
      }
    }
  }
  list.insert(list.begin() + p, v);
  AfterInsert(file, version);
  if (remove >= 0) {
    // The insertion moved everything from `p` on by one. With p = 1 and remove = 1 the old version
    // now stands at 2; without the step the new one would be deleted.
    if (p <= remove) ++remove;
    DeleteVersion(list[remove]);
  }
  return true;
}

void IndexEditor::DeleteVersion(VersionSlot v) {
  CIndexVersion& version = w_.Versions[v];
  if (version.File == kNoNode) return;  // already deleted: the slot is on the free list
  {
    VersionList& list = w_.Files[version.File].Versions;
    auto it = std::find(list.begin(), list.end(), v);
    // The count goes down only if the version was in the list, as it went up only on insertion.
    // The days noted in the directories are not taken back here.
    if (it != list.end()) {
      list.erase(it);
      --w_.LiveVersions;
    }
  }
  ReleaseVersionSlot(v);
}

// Leaves the file's list and LiveVersions alone; callers with a listed version have to see to
// both.
void IndexEditor::ReleaseVersionSlot(VersionSlot v) {
  CIndexVersion& version = w_.Versions[v];
  version.File = kNoNode;
  ++version.Generation;
  w_.FreeVersions.push_back(v);
}

namespace {
// Inserts into an ascending set; FALSE when the day was there.
bool InsertDay(std::vector<DayNumber>& set, DayNumber day) {
  // Shortcut for days arriving in ascending order: a new latest day is appended without a search.
  if (!set.empty() && set.back() < day) {
    set.push_back(day);
    return true;
  }
  auto it = std::lower_bound(set.begin(), set.end(), day);
  if (it != set.end() && *it == day) return false;
  set.insert(it, day);
  return true;
}
}  // namespace

void IndexEditor::PropagateVersionDate(DirId dir, DayNumber day) {
  // A day already present in a directory is present in all its parents too, so the walk can stop
  // there. Code that removes days must keep this true, or later insertions would end too early.
  for (DirId d = dir; d != kNoNode; d = w_.Dirs[d].Parent)
    if (!InsertDay(w_.Dirs[d].PrimaryDates, day)) break;
}

void IndexEditor::PropagateExternalDate(DirId dir, DayNumber day) {
  for (DirId d = dir; d != kNoNode; d = w_.Dirs[d].Parent)
    if (!InsertDay(w_.Dirs[d].ExternalDates, day)) break;
}

void IndexEditor::FreeFile(FileId id) {
  CIndexFileNode& f = w_.Files[id];
  for (VersionSlot v : f.Versions) {
    ReleaseVersionSlot(v);
    --w_.LiveVersions;
  }
  // Only after the loop, as the reset empties the version list. The id stays in the parent's
  // Files, which FreeDir clears along with the directory.
  f = CIndexFileNode();
  f.Live = false;
  w_.FreeFiles.push_back(id);
}

void IndexEditor::FreeDir(DirId id) {
  CIndexDirNode& d = w_.Dirs[id];
  // Subdirectories and files go first, while the lists naming them still exist. The id is not
  // taken out of the parent's SubDirs; for a root, RemoveRoot clears the entry in SourceRoots.
  for (DirId sub : d.SubDirs) FreeDir(sub);
  for (FileId f : d.Files) FreeFile(f);
  if (d.Parent != kNoNode) w_.DirLookup.erase({d.Parent, d.Name});
  d = CIndexDirNode();
  d.Live = false;
  w_.FreeDirs.push_back(id);
}

void IndexEditor::RemoveRoot(DirId root) {
  FreeDir(root);
  std::erase(w_.SourceRoots, root);
}

PresencePasses IndexEditor::Presence() { return PresencePasses(*this); }

MaintenancePasses IndexEditor::Maintenance() { return MaintenancePasses(*this); }

MediumVersions IndexEditor::Media() { return MediumVersions(*this); }

// ---- Views

const CIndexVersion* IndexView::Resolve(const VersionHandle& h) const {
  // The range is tested first because a handle may be older than the pool's present contents. A
  // matching generation alone is not enough: File is kNoNode while the slot lies on the free list.
  if (h.Slot >= d_.Versions.size()) return nullptr;
  const CIndexVersion& v = d_.Versions[h.Slot];
  return v.Generation == h.Generation && v.File != kNoNode ? &v : nullptr;
}

const std::vector<VersionHandle>* IndexView::WorkingVersions(int medium) const {
  auto it = d_.WorkingVersions.find(medium);
  // Null means the medium has no entry; after ClearMediaWorkingVersions an existing entry gives an
  // empty list instead.
  return it == d_.WorkingVersions.end() ? nullptr : &it->second;
}
