#pragma once
// The version index: every stored version of every file of every source path, as the browser,
// recovery, repair and statistics see them. Per source path a tree of directory nodes holding
// file records; per file its versions in version order:
//   ascending backup date, then ascending save time, then ascending medium key (a numbered
//   medium its number, the primary disk and reference versions 9999); an insertion goes behind
//   every version with an equal key.
// Directories carry the sets of primary and external backup dates below them and the union of
// the presence ranges below them (after the directory pass).
//
// One shared mutex guards the whole index. Read() gives a view that holds it shared; Edit()
// gives an editor that holds it exclusively and carries every operation that changes the index.
// Readers of database parts and control files parse without the lock and take it only to merge
// what they staged. Views and editors must not be nested on one thread.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/index_nodes.h"
#include "browser/new_file_nodes.h"
#include "browser/node_pool.h"
#include "catalog/index_records.h"

class SourcePathRecord;
class MaintenancePasses;
class MediumVersions;
class PresencePasses;

struct IndexData {
  std::vector<DirId> SourceRoots;  // one root per source path, in creation order
  NodePool<CIndexDirNode> Dirs;
  NodePool<CIndexFileNode> Files;
  NodePool<CIndexVersion> Versions;
  std::vector<uint32_t> FreeDirs, FreeFiles, FreeVersions;
  // Subdirectory lookup by parent and exact name.
  struct DirKey {
    DirId Parent;
    std::string_view Name;
    bool operator==(const DirKey&) const = default;
  };
  struct DirKeyHash {
    size_t operator()(const DirKey& k) const {
      return std::hash<std::string_view>()(k.Name) * 31 + k.Parent;
    }
  };
  std::unordered_map<DirKey, DirId, DirKeyHash> DirLookup;
  std::vector<std::unique_ptr<SourcePathIndexRecord>> DataBaseNodes;
  std::vector<SourcePathStatistics> Statistics;  // ascending by source path
  // Registered external media (not owned) and the versions the running scan put on them.
  std::unordered_map<int, ArchiveMediumRecord*> Media;
  std::unordered_map<int, std::vector<VersionHandle>> WorkingVersions;
  bool RepairMode = false;
  long long VersionsAdded = 0;
  size_t LiveVersions = 0;
};

// Read access; every accessor needs the lock the owning view or editor holds.
class IndexView {
 public:
  explicit IndexView(const IndexData& d) : d_(d) {}

  const std::vector<DirId>& Roots() const { return d_.SourceRoots; }
  const CIndexDirNode& Dir(DirId id) const { return d_.Dirs[id]; }
  const CIndexFileNode& File(FileId id) const { return d_.Files[id]; }
  const CIndexVersion& Version(VersionSlot slot) const { return d_.Versions[slot]; }
  VersionHandle HandleOf(VersionSlot slot) const { return {slot, d_.Versions[slot].Generation}; }
  // The version the handle names; null when it has been deleted since.
  const CIndexVersion* Resolve(const VersionHandle& h) const;
  SourcePathIndexRecord* DataBaseNode(uint16_t ref) const {
    return ref == 0 || ref > d_.DataBaseNodes.size() ? nullptr : d_.DataBaseNodes[ref - 1].get();
  }
  size_t DataBaseNodeCount() const { return d_.DataBaseNodes.size(); }
  const std::vector<SourcePathStatistics>& Statistics() const { return d_.Statistics; }
  const std::vector<VersionHandle>* WorkingVersions(int medium) const;
  long long VersionsAdded() const { return d_.VersionsAdded; }
  size_t VersionCount() const { return d_.LiveVersions; }
  bool RepairMode() const { return d_.RepairMode; }

  // The root whose source path is `path` (trailing backslash optional); kNoNode when none.
  DirId FindRoot(const std::string& path) const;
  // The file at `path` (source path + "\" + path below it); kNoNode when the index has none.
  FileId FindFile(const std::string& path) const;
  // A file's versions by its full path, in version order; empty when there is none.
  std::vector<CIndexVersion> VersionsOfPath(const std::string& path) const;
  // The full path of a file: its directory's Path + Name.
  std::string FullPath(FileId file) const;
  // Per file of the directory (in name order): its newest version with a backup date on or
  // before `day` among the primary versions and/or those on external media.
  struct FileOnDate {
    FileId File;
    VersionSlot Version;
  };
  std::vector<FileOnDate> VersionsOnDate(DirId dir, DayNumber day, bool primary = true, bool external = true) const;
  // A file's presence on a day / within [from, to).
  bool IsPresentOnDate(FileId file, DayNumber day) const;
  bool IsPresentInPeriod(FileId file, DayNumber from, DayNumber toExclusive) const;

 protected:
  const IndexData& d_;
};

class IndexReader : public IndexView {
 public:
  IndexReader(const IndexData& d, std::shared_mutex& m) : IndexView(d), lock_(m) {}

 private:
  std::shared_lock<std::shared_mutex> lock_;
};

// Every change of the index; holds the lock exclusively while it lives. Its methods are in
// version_index.cpp (the short ones here); the new files' order is kept by NewFileNodes, and the
// passes over the whole index are objects of their own that it hands out (presence_passes.h,
// maintenance_passes.h, medium_versions.h).
class IndexEditor : public IndexView {
 public:
  IndexEditor(IndexData& d, std::shared_mutex& m) : IndexView(d), w_(d), lock_(m), newFiles_(d) {}
  ~IndexEditor() { SortPendingFiles(); }
  IndexEditor(IndexEditor&&) = default;

  CIndexDirNode& Dir(DirId id) { return w_.Dirs[id]; }
  CIndexFileNode& File(FileId id) { return w_.Files[id]; }
  CIndexVersion& Version(VersionSlot slot) { return w_.Versions[slot]; }
  using IndexView::Dir;
  using IndexView::File;
  using IndexView::Version;
  void SetRepairMode(bool on) { w_.RepairMode = on; }
  void CountVersionAdded() { ++w_.VersionsAdded; }

  // ---- Nodes
  // The root of the source path, made on first use.
  DirId FindOrCreateRoot(const std::string& sourcePath, SourcePathStatistics* stats = nullptr);
  DirId FindOrCreateDirNode(DirId parent, std::string_view name, SourcePathStatistics* stats = nullptr);
  // Files made out of name order wait in an unsorted tail of their directory (found by name
  // meanwhile); every directory is in name order again when the editor ends.
  FileId FindOrCreateFileNode(DirId dir, std::string_view name, SourcePathStatistics* stats = nullptr) {
    return newFiles_.FindOrCreateFileNode(dir, name, stats);
  }
  SourcePathStatistics& FindOrCreateStatistics(const std::string& sourcePath);
  // A new database node; its reference number for versions (1 + its index).
  uint16_t AddDataBaseNode(std::unique_ptr<SourcePathIndexRecord> node);
  // Takes the newest node out again (a node no version refers to); null when there is none.
  std::unique_ptr<SourcePathIndexRecord> RemoveLastDataBaseNode();
  // Drops the statistics records of every source path.
  void ClearStatistics() { w_.Statistics.clear(); }
  uint16_t DataBaseNodeRef(const SourcePathIndexRecord* node) const;
  // A job record that goes (an old destination the rewrite drops): no node names it any more.
  void ForgetJob(SourcePathRecord* job);
  // Media whose part window and working list the readers keep; not owned.
  void RegisterMedium(ArchiveMediumRecord* medium);
  ArchiveMediumRecord* Medium(int index) const;
  void AddWorkingVersion(int medium, VersionSlot slot);
  void ClearMediaWorkingVersions();
  // Forgets the medium and its working list (the record is not deleted).
  void UnregisterMedium(int index);

  // ---- Versions (the new version is built by the caller, File set)
  VersionSlot NewVersion(const CIndexVersion& v);
  // Inserts without further rules.
  void InsertVersion(FileId file, VersionSlot v);
  // Inserts, or drops (deletes) a reference version behind a primary or reference one.
  // FALSE when the version was dropped.
  bool AppendVersion(FileId file, VersionSlot v);
  // Inserts with the merge rules (duplicates, reference versions against primary ones, the
  // repair's replacement of an unpacked primary version). FALSE when dropped.
  bool MergeVersion(FileId file, VersionSlot v);
  void PropagateVersionDate(DirId dir, DayNumber day);
  void PropagateExternalDate(DirId dir, DayNumber day);
  // Deletes the version and takes it out of its file's list.
  void DeleteVersion(VersionSlot v);

  // Removes a source-path root with everything below it.
  void RemoveRoot(DirId root);

  // ---- Passes over the index, under this editor's lock
  PresencePasses Presence();
  MaintenancePasses Maintenance();
  MediumVersions Media();

  // Called after a batch of new files: puts the files of every touched directory in order.
  void SortPendingFiles() { newFiles_.SortPendingFiles(); }

 private:
  // Puts the slot on the free list; handles to it no longer resolve.
  void ReleaseVersionSlot(VersionSlot v);
  void FreeFile(FileId id);
  void FreeDir(DirId id);
  // Runs `fn` on every subdirectory, then frees those left without subdirectories and files.
  template <class Fn>
  void ForEachSubDirDroppingEmpty(DirId dir, Fn fn) {
    std::vector<DirId> kept;
    for (DirId sub : std::vector<DirId>(w_.Dirs[dir].SubDirs)) {
      fn(sub);
      const CIndexDirNode& s = w_.Dirs[sub];
      if (s.SubDirs.empty() && s.Files.empty())
        FreeDir(sub);
      else
        kept.push_back(sub);
    }
    w_.Dirs[dir].SubDirs.swap(kept);
  }
  void AfterInsert(FileId file, const CIndexVersion& v);

  // The passes free nodes and version slots as the editor does.
  friend class MaintenancePasses;
  friend class MediumVersions;
  friend class PresencePasses;

  IndexData& w_;
  std::unique_lock<std::shared_mutex> lock_;
  NewFileNodes newFiles_;
};

class VersionIndex {
 public:
  VersionIndex() = default;
  VersionIndex(const VersionIndex&) = delete;
  VersionIndex& operator=(const VersionIndex&) = delete;

  IndexReader Read() const { return IndexReader(data_, mutex_); }
  IndexEditor Edit() { return IndexEditor(data_, mutex_); }

 private:
  IndexData data_;
  mutable std::shared_mutex mutex_;
};

// Order of file names in a directory: letter case folded first, then exact bytes.
int CompareFileNames(std::string_view a, std::string_view b);
