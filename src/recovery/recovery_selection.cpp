/*
 * Picks a stored version per wanted file and fills a RecoverySelection with the queued handles,
 * the totals and the flags. SelectRecoveryVersions runs one Selector, which finds the folder and
 * passes its files through SelectFile to DefaultRule or OldestMediaRule. These share view_, the
 * read access to the index, which LoadOlderParts drops and takes anew; references into the index
 * must not be used across that call, so file and folder lists are copied before they are walked.
 * QueueNextCopy works apart from the Selector, on a view its caller holds.
 */
#include "recovery/recovery_selection.h"

#include <algorithm>
#include <optional>
#include <set>

#include "catalog/database_names.h"

namespace {

int PartOfDay(DayNumber day) { return GetDataBasePartIndex(DateFromDay(day)); }

// The primary disks need no entry in the map: they count as having a record.
bool HasRecord(const MediaMap& media, int medium) { return medium == kMediumPrimary || media.count(medium) > 0; }

// The walk over the chosen files. The index is read under a shared lock that is let go while an
// older database part is loaded (the scan changes the index).
class Selector {
 public:
  Selector(VersionIndex& index, const RecoveryRequest& request, const MediaMap& media, const std::atomic<bool>* stop,
           const OlderPartScan& scanOlder, RecoverySelection& out)
      : index_(index), request_(request), media_(media), stop_(stop), scanOlder_(scanOlder), out_(out) {}

  void Run() {
    view_.emplace(index_.Read());
    if (request_.ForcedVersion) {
      SelectForced(*request_.ForcedVersion);
      return;
    }
    const DirId folder = FindFolder();
    if (folder == kNoNode) return;
    out_.FolderFound = true;
    // The names filter only the folder's direct files and subfolders; below a chosen subfolder
    // WalkAll takes whatever is live. An empty set lets everything through.
    const std::set<std::string> names(request_.Names.begin(), request_.Names.end());
    std::vector<FileId> files;
    std::vector<DirId> dirs;
    for (FileId f : view_->Dir(folder).Files)
      if (names.empty() || names.count(view_->File(f).Name)) files.push_back(f);
    for (DirId d : view_->Dir(folder).SubDirs)
      if (names.empty() || names.count(view_->Dir(d).Name)) dirs.push_back(d);
    for (FileId f : files) {
      if (Stopped()) return;
      SelectFile(f);
    }
    for (DirId d : dirs) WalkAll(d);
  }

 private:
  bool Stopped() const { return stop_ && stop_->load(); }

  // Neither the date nor IsAcceptedVersion is checked here. FolderFound stays false when the
  // handle does not resolve, its medium has no record or its file is not live.
  void SelectForced(const VersionHandle& handle) {
    const CIndexVersion* v = view_->Resolve(handle);
    if (!v || !HasRecord(media_, v->Medium) || !view_->File(v->File).Live) return;
    out_.FolderFound = true;
    Count(v->File, handle.Slot);
    out_.Pending.Add(v->Medium, handle);
  }

  // Tries the path as a root, then descends by name from each root whose path is a prefix of it.
  // With root "C:\Data\" and path "C:\Data\a\b", start is 8 and yields "a", then 10 yields "b",
  // then 12 lies past the length 11 and ends the descent. A name without a live match moves on to
  // the next root.
  DirId FindFolder() const {
    std::string path = request_.Folder.str();
    while (!path.empty() && path.back() == '\\') path.pop_back();
    DirId dir = view_->FindRoot(path);
    if (dir != kNoNode) return dir;
    for (DirId root : view_->Roots()) {
      const std::string& rootPath = view_->Dir(root).Path;
      if (path.size() + 1 <= rootPath.size() || path.compare(0, rootPath.size(), rootPath) != 0) continue;
      dir = root;
      size_t start = rootPath.size();
      while (dir != kNoNode && start <= path.size()) {
        size_t slash = path.find('\\', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(start, slash - start);
        DirId next = kNoNode;
        for (DirId sub : view_->Dir(dir).SubDirs)
          if (view_->Dir(sub).Live && view_->Dir(sub).Name == name) next = sub;
        dir = next;
        start = slash + 1;
      }
      if (dir != kNoNode) return dir;
    }
    return kNoNode;
  }

  void WalkAll(DirId dir) {
    if (!view_->Dir(dir).Live) return;
    // A copy, because SelectFile may let view_ go while this loop is still running.
    const std::vector<FileId> files = view_->Dir(dir).Files;
    for (FileId f : files) {
      if (Stopped()) return;
      SelectFile(f);
    }
    const std::vector<DirId> subs = view_->Dir(dir).SubDirs;
    for (DirId d : subs) {
      if (Stopped()) return;
      WalkAll(d);
    }
  }

  const CIndexVersion& V(VersionSlot s) const { return view_->Version(s); }
  bool Accepted(VersionSlot s) const { return IsAcceptedVersion(V(s), request_); }

  // Newest accepted version backed up on or before D; -1 when none.
  int NewestOnOrBefore(const std::vector<VersionSlot>& list) const {
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
      if (Accepted(list[i]) && V(list[i]).BackupDate <= request_.Date) return i;
    return -1;
  }
  // Finds content that existed by D but was backed up only afterwards: saved on the 12th and
  // backed up on the 15th, it serves D = 13th.
  int NewestSavedOnOrBefore(const std::vector<VersionSlot>& list) const {
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
      if (Accepted(list[i]) && DayOfMinute(V(list[i]).SaveTime) <= request_.Date) return i;
    return -1;
  }

  // Loads older parts until the file has a version on or before D; the version list then.
  std::vector<VersionSlot> LoadOlderParts(FileId file) {
    // The start of the file's first presence range limits how far back parts are loaded.
    DayNumber earliest = kLastDay;
    for (const CDateRangeLink& r : view_->File(file).PresenceRanges) earliest = std::min(earliest, r.From);
    const int part = PartOfDay(earliest);
    std::vector<VersionSlot> list(view_->File(file).Versions.begin(), view_->File(file).Versions.end());
    while (NewestOnOrBefore(list) < 0 && !Stopped() && scanOlder_) {
      // The shared lock must be gone before the scan, which changes the index; the version list is
      // then read again, even when nothing was loaded.
      view_.reset();
      const bool loaded = scanOlder_(part);
      view_.emplace(index_.Read());
      list.assign(view_->File(file).Versions.begin(), view_->File(file).Versions.end());
      if (!loaded) break;
    }
    return list;
  }

  void SelectFile(FileId file) {
    const CIndexFileNode& node = view_->File(file);
    if (!node.Live) return;
    // These values survive when the file is present on D, so a present file that still cannot be
    // restored is listed as newer only.
    bool later = true, earlier = false;
    const bool present = CheckPresenceOnDate(node.PresenceRanges, request_.Date, later, earlier);
    if (request_.OldestMedia)
      OldestMediaRule(file, present, later, earlier);
    else
      DefaultRule(file, present, later, earlier);
  }

  // Adds the file's size as the index holds it, not a size of the chosen version. The slot must
  // belong to the current view_.
  void Count(FileId file, VersionSlot chosen) {
    ++out_.SelectedFileCount;
    out_.LastSelectedFile = file;
    out_.SelectionTotalBytes += view_->File(file).Size;
    if (V(chosen).BackupDate != request_.Date) out_.OtherDateChosen = true;
  }

  void DefaultRule(FileId file, bool present, bool later, bool earlier) {
    std::vector<VersionSlot> list(view_->File(file).Versions.begin(), view_->File(file).Versions.end());
    int cand = NewestOnOrBefore(list);
    if (cand < 0 && present) {
      list = LoadOlderParts(file);
      cand = NewestOnOrBefore(list);
    }
    if (cand < 0 && present) cand = NewestSavedOnOrBefore(list);
    if (cand < 0 && present) out_.FullBackupMissing = true;
    const DayNumber day = cand >= 0 ? V(list[cand]).BackupDate : kDay1980;
    // A version from another day serves only if the file existed on D; one backed up on D serves
    // even when the ranges miss D.
    if (cand < 0 || (day != request_.Date && !present) || (request_.SelectedDayOnly && day != request_.Date)) {
      NotRestored(file, later, earlier);
      return;
    }
    Count(file, list[cand]);
    // The chosen version's own copy first, then every other copy of the content: from the
    // lowest neighbour of the same content up to the end of the list; more than ten entries of
    // other content in a row end the walk.
    const MinuteNumber t = V(list[cand]).SaveTime;
    int ring = -1;
    // The first copy queued opens the ring and later ones join it by its number. If the chosen
    // version's medium has no record, ring stays -1 and the next usable copy opens it.
    if (Accepted(list[cand]) && HasRecord(media_, V(list[cand]).Medium))
      ring = out_.Pending.Add(V(list[cand]).Medium, view_->HandleOf(list[cand]));
    int i = cand;
    while (i > 0 && IsSameContent(V(list[i - 1]).SaveTime, t)) --i;
    // With save times 100, 200, 200, 300, 200 and cand 2, the walk starts at 1 and queues it,
    // skips 2 as already handled, counts 3 as a miss, then queues 4 and resets the count.
    int misses = 0;
    for (; i < static_cast<int>(list.size()); ++i) {
      const CIndexVersion& v = V(list[i]);
      if (!IsSameContent(v.SaveTime, t)) {
        if (++misses > 10) break;
        continue;
      }
      misses = 0;
      if (i != cand && Accepted(list[i]) && HasRecord(media_, v.Medium))
        ring = out_.Pending.Add(v.Medium, view_->HandleOf(list[i]), ring);
    }
  }

  // Loads no older parts, so view_ stays held throughout. Going from newest to oldest, best ends
  // as the oldest accepted version of D itself, while cand is the first one met before D; best
  // wins if both exist.
  void OldestMediaRule(FileId file, bool present, bool later, bool earlier) {
    const std::vector<VersionSlot> list(view_->File(file).Versions.begin(), view_->File(file).Versions.end());
    int cand = -1, best = -1;
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
      if (!Accepted(list[i])) continue;
      const DayNumber day = V(list[i]).BackupDate;
      if (day == request_.Date) best = i;
      if (day < request_.Date) {
        cand = i;
        break;
      }
    }
    if (cand < 0 && best < 0 && present) {
      for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        if (!Accepted(list[i])) continue;
        const DayNumber saved = DayOfMinute(V(list[i]).SaveTime);
        if (saved > request_.Date) continue;
        if (saved == request_.Date) best = i;
        if (saved < request_.Date) {
          cand = i;
          break;
        }
      }
    }
    if (best >= 0) cand = best;
    if (cand < 0 && present) out_.FullBackupMissing = true;
    if (cand < 0 || (request_.SelectedDayOnly && V(list[cand]).BackupDate != request_.Date)) return;
    // Moves down to the oldest accepted copy of the same content. If copies backed up on days 10
    // and 12 share a save time and D is 13, cand is the one of day 12 and choice the one of day
    // 10.
    int choice = cand;
    for (int i = cand; i > 0 && IsSameContent(V(list[i - 1]).SaveTime, V(list[choice]).SaveTime); --i)
      if (Accepted(list[i - 1])) choice = i - 1;
    if (best < 0 && !present) {
      NotRestored(file, later, earlier);
      return;
    }
    const int medium = V(list[choice]).Medium;
    if (!HasRecord(media_, medium)) {
      out_.MediaInfoInconsistent = true;
      return;
    }
    out_.Pending.Add(medium, view_->HandleOf(list[choice]));
    Count(file, list[choice]);
  }

  // Lists the file only if one of its versions, accepted or not, was backed up within the
  // displayed days. A file absent in a gap between two ranges goes into both lists.
  void NotRestored(FileId file, bool later, bool earlier) {
    const VersionList& list = view_->File(file).Versions;
    bool shown = false;
    for (auto it = list.rbegin(); it != list.rend() && !shown; ++it)
      shown = V(*it).BackupDate >= request_.DisplayFrom && V(*it).BackupDate <= request_.DisplayTo;
    if (!shown) return;
    const std::string path = view_->FullPath(file);
    if (earlier) out_.OlderOnlyFiles.push_back(path);
    if (later) out_.NewerOnlyFiles.push_back(path);
  }

  VersionIndex& index_;
  const RecoveryRequest& request_;
  const MediaMap& media_;
  const std::atomic<bool>* stop_;
  const OlderPartScan& scanOlder_;
  RecoverySelection& out_;
  std::optional<IndexReader> view_;
};

}  // namespace

bool IsAcceptedVersion(const CIndexVersion& v, const RecoveryRequest& request) {
  return (v.Medium == kMediumPrimary && request.ShowPrimary) || (v.Medium > 0 && request.ShowExternal);
}

// Both ends of a range count as present. For ranges 10-20 and 30-40, day 20 is present, while day
// 25 sets both flags. They are collected in locals so that a match found late leaves the caller's
// values untouched.
bool CheckPresenceOnDate(const RangeList& ranges, DayNumber day, bool& later, bool& earlier) {
  bool startsLater = false, endsEarlier = false;
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    if (it->From <= day && day <= it->To) return true;
    startsLater |= it->From > day;
    endsEarlier |= it->To < day;
  }
  later = startsLater;
  earlier = endsEarlier;
  return false;
}

RecoverySelection SelectRecoveryVersions(VersionIndex& index, const RecoveryRequest& request, const MediaMap& media,
                                         const std::atomic<bool>* stop, const OlderPartScan& scanOlder) {
  RecoverySelection out;
  out.DateText = FormatIsoDay(request.Date);
  // The Selector lives for this statement only, so its view_ is released before the result is
  // returned.
  Selector(index, request, media, stop, scanOlder, out).Run();
  return out;
}

// Unlike DefaultRule, the first entry of other content ends the search. With save times 500, 500,
// 500, 700 on media 1, 0, 3, 4 and primary versions not accepted, the first version leads to
// medium 3, and that one to -1.
int QueueNextCopy(const IndexView& view, VersionSlot version, const RecoveryRequest& request, const MediaMap& media,
                  PendingSet& pending) {
  const CIndexVersion& v = view.Version(version);
  const VersionList& list = view.File(v.File).Versions;
  auto at = std::find(list.begin(), list.end(), version);
  if (at == list.end()) return -1;
  for (++at; at != list.end(); ++at) {
    const CIndexVersion& next = view.Version(*at);
    if (!IsSameContent(next.SaveTime, v.SaveTime)) return -1;
    if (!IsAcceptedVersion(next, request)) continue;
    if (HasRecord(media, next.Medium)) pending.Add(next.Medium, view.HandleOf(*at));
    return next.Medium;
  }
  return -1;
}
