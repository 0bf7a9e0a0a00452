/*
 * Works on the versions that lie on one archive medium: picks sample folders, looks for another
 * medium with the same content, keeps the media paths of a database node, and removes or collects
 * the versions. Sampling and comparing start from the medium's working list, whose handles may
 * have gone stale and are therefore resolved before use. RemoveMediumVersions leaves the folders'
 * external dates alone, so RebuildExternalDates has to follow once the removals are done.
 */
#include "browser/medium_versions.h"

#include <algorithm>
#include <unordered_set>

#include "base/string_item.h"

namespace {

// Identifies a stored version regardless of its medium, so that copies on two media compare equal.
// The first three fields are those of IsSameStoredVersion; File is added because versions of
// different files can agree in all three.
struct StoredKey {
  MinuteNumber SaveTime;
  DayNumber BackupDate;
  int ZipPart;
  FileId File;
  bool operator==(const StoredKey&) const = default;
};

struct StoredKeyHash {
  size_t operator()(const StoredKey& k) const {
    // The casts to 32 bits keep a negative value from filling the upper half with sign bits.
    uint64_t h = static_cast<uint32_t>(k.SaveTime);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.BackupDate);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.ZipPart);
    h = h * 0x9E3779B97F4A7C15ull ^ k.File;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

StoredKey KeyOf(const CIndexVersion& v) { return {v.SaveTime, v.BackupDate, v.ZipPart, v.File}; }

std::vector<VersionSlot> LiveWorkingVersions(const IndexView& view, int medium) {
  std::vector<VersionSlot> out;
  const std::vector<VersionHandle>* list = view.WorkingVersions(medium);
  if (!list) return out;
  out.reserve(list->size());
  for (const VersionHandle& h : *list)
    if (view.Resolve(h)) out.push_back(h.Slot);
  return out;
}

}  // namespace

void BuildMediumSamples(const IndexView& view, ArchiveMediumRecord& medium) {
  const std::vector<VersionHandle>* list = view.WorkingVersions(medium.Index);
  if (!list || list->empty()) return;
  const size_t n = list->size();
  // A few passes over every step-th version, each from a little further on, so that the
  // samples come from all over the medium rather than from its first folder.
  const size_t step = std::max<size_t>(n / 11, 1);
  // With 1100 versions the step is 100, there are 50 passes and the stride is 2: the passes start
  // at 1, 3, 5 and so on up to 99, and each looks at 11 versions.
  int passes = static_cast<int>(std::min<size_t>(step + 1, 50));
  const double stride = static_cast<double>(step) / passes > 1.0 ? static_cast<double>(step) / passes : 1.0;
  double offset = -stride / 2;
  int found = 0;
  for (; passes > 0; --passes) {
    offset += stride;
    // Few versions can give a start beyond the end: with one version the second pass would begin
    // at 1.5.
    if (offset >= static_cast<double>(n)) offset = 0;
    for (size_t i = static_cast<size_t>(offset); i < n; i += step) {
      const CIndexVersion* v = view.Resolve((*list)[i]);
      if (!v || v->BackupDate == kDay1980 || v->BackupDate == kLastDay) continue;
      const SourcePathIndexRecord* node = view.DataBaseNode(v->DataBaseNode);
      const auto* item = node ? static_cast<const CStringItem*>(node->MediaPaths.GetAt(medium.Index)) : nullptr;
      if (!item) continue;
      MyCString sample = item->GetText();
      if (!sample.IsEmpty() && sample[sample.GetLength() - 1] != '\\') sample += "\\";
      sample += FormatIsoDay(v->BackupDate);
      bool known = false;
      for (POSITION p = medium.SampleDirs.GetHeadPosition(); p && !known;) known = medium.SampleDirs.GetNext(p) == sample;
      if (known) continue;
      medium.SampleDirs.AddTail(sample);
      // Ten new samples at most; those already in SampleDirs do not count.
      if (++found == 10) return;
    }
  }
}

// Does not compare the file: call it for two versions of the same file.
bool IsSameStoredVersion(const CIndexVersion& a, const CIndexVersion& b) {
  return a.SaveTime == b.SaveTime && a.BackupDate == b.BackupDate && a.ZipPart == b.ZipPart;
}

TwinSearch FindTwinMedium(IndexEditor& ed, int medium, const std::vector<int>& media) {
  TwinSearch result;
  const std::vector<VersionSlot> own = LiveWorkingVersions(ed, medium);
  if (own.empty()) return result;
  // Which other media hold a copy of each version (its file's list is short: no hash needed).
  std::vector<int> candidates;
  for (int m : media)
    if (m > 0 && m != medium) candidates.push_back(m);
  std::vector<int> holders;
  bool allCovered = true;
  for (VersionSlot slot : own) {
    const CIndexVersion& v = ed.Version(slot);
    holders.clear();
    for (VersionSlot s : ed.File(v.File).Versions) {
      const CIndexVersion& w = ed.Version(s);
      // A holder need not be in `media`: a copy on any other medium from 1 up is enough to make
      // the version not new.
      if (w.Medium >= 1 && w.Medium != medium && IsSameStoredVersion(w, v)) holders.push_back(w.Medium);
    }
    if (holders.empty()) {
      result.NewContent = true;
      return result;
    }
    if (!candidates.empty()) {
      std::erase_if(candidates, [&](int c) { return std::find(holders.begin(), holders.end(), c) == holders.end(); });
    }
    // No single medium holds everything so far, for instance with one version only on medium 1 and
    // the next only on medium 2. The loop still goes on, as a later version may turn out to be new
    // content.
    if (candidates.empty()) allCovered = false;
  }
  if (!allCovered) return result;
  // A remaining candidate is the twin when it holds nothing the new medium lacks.
  std::unordered_set<StoredKey, StoredKeyHash> ownKeys;
  ownKeys.reserve(own.size() * 2);
  for (VersionSlot slot : own) ownKeys.insert(KeyOf(ed.Version(slot)));
  for (int c : candidates) {
    std::vector<VersionSlot> theirs = LiveWorkingVersions(ed, c);
    // The candidate's working list may not have been filled yet; its versions are then gathered
    // from the whole index.
    if (theirs.empty()) {
      for (DirId root : ed.Roots()) ed.Media().CollectMediumVersions(root, c);
      theirs = LiveWorkingVersions(ed, c);
    }
    if (std::all_of(theirs.begin(), theirs.end(), [&](VersionSlot s) { return ownKeys.count(KeyOf(ed.Version(s))) > 0; })) {
      result.Twin = c;
      return result;
    }
  }
  return result;
}

void SetMediaPath(SourcePathIndexRecord& node, int k, const MyCString& relative) {
  if (k <= 0 || k >= SlotArray::kMaxSlots) return;
  if (k >= node.MediaPaths.GetCapacity()) node.MediaPaths.Grow(k + 1);
  // The node owns its items, so the old one is deleted before its slot is taken again.
  RemoveMediaPath(node, k);
  node.MediaPaths.SetAt(k, new CStringItem(CString(relative)));
}

void RemoveMediaPath(SourcePathIndexRecord& node, int k) {
  auto* item = static_cast<CStringItem*>(node.MediaPaths.GetAt(k));
  if (!item) return;
  node.MediaPaths.RemoveAt(k);
  delete item;
}

// ---- Index operations on one medium

MediumVersions::MediumVersions(IndexEditor& ed) : ed_(ed), w_(ed.w_) {}

void MediumVersions::RemoveMediumVersions(DirId dir, int medium, std::vector<SourcePathIndexRecord*>* touched) {
  std::vector<FileId> files;
  for (FileId f : w_.Dirs[dir].Files) {
    CIndexFileNode& file = w_.Files[f];
    VersionList kept;
    bool removed = false;
    for (VersionSlot v : file.Versions) {
      const CIndexVersion& version = w_.Versions[v];
      if (version.Medium != medium) {
        kept.push_back(v);
        continue;
      }
      // Looked up before the slot is released, because `version` refers to that slot.
      SourcePathIndexRecord* node = ed_.DataBaseNode(version.DataBaseNode);
      if (touched && node && std::find(touched->begin(), touched->end(), node) == touched->end()) touched->push_back(node);
      ed_.ReleaseVersionSlot(v);
      --w_.LiveVersions;
      removed = true;
    }
    file.Versions.swap(kept);
    // Only a file emptied by this call goes; one that had no versions before stays.
    if (removed && file.Versions.empty())
      ed_.FreeFile(f);
    else
      files.push_back(f);
  }
  w_.Dirs[dir].Files.swap(files);
  ed_.ForEachSubDirDroppingEmpty(dir, [&](DirId sub) { RemoveMediumVersions(sub, medium, touched); });
}

void MediumVersions::CollectMediumVersions(DirId dir, int medium) {
  for (FileId f : w_.Dirs[dir].Files)
    for (VersionSlot v : w_.Files[f].Versions)
      if (w_.Versions[v].Medium == medium) ed_.AddWorkingVersion(medium, v);
  for (DirId sub : w_.Dirs[dir].SubDirs) CollectMediumVersions(sub, medium);
}

void MediumVersions::RebuildExternalDates() {
  std::vector<DirId> todo(w_.SourceRoots.begin(), w_.SourceRoots.end());
  // The loop below clears only subfolders, so the roots are cleared here.
  for (DirId d : todo) w_.Dirs[d].ExternalDates.clear();
  while (!todo.empty()) {
    const DirId d = todo.back();
    todo.pop_back();
    for (DirId sub : w_.Dirs[d].SubDirs) {
      w_.Dirs[sub].ExternalDates.clear();
      todo.push_back(sub);
    }
  }
  // A second walk, begun only after the clearing is complete, enters the dates again from the
  // versions with a medium number above 0.
  for (DirId root : w_.SourceRoots) {
    std::vector<DirId> walk{root};
    while (!walk.empty()) {
      const DirId d = walk.back();
      walk.pop_back();
      for (FileId f : w_.Dirs[d].Files)
        for (VersionSlot v : w_.Files[f].Versions)
          if (w_.Versions[v].Medium > 0) ed_.PropagateExternalDate(d, w_.Versions[v].BackupDate);
      for (DirId sub : w_.Dirs[d].SubDirs) walk.push_back(sub);
    }
  }
}
