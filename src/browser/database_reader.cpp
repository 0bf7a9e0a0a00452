#include "browser/database_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/char_tests.h"
#include "base/string_item.h"
#include "browser/large_blocks.h"
#include "browser/presence_ranges.h"
#include "catalog/database_format.h"
#include "catalog/database_lines.h"

namespace {

bool BeginsWithHash(const MyCString& line) { return line.GetLength() > 0 && line[0] == '#'; }

// ---- Header

struct StagedHeader {
  int Format = -1;
  std::vector<std::pair<int, std::string>> MediaPaths;
  std::vector<std::string> PrimaryLines;
  std::vector<DayNumber> FullDays;
  std::vector<std::string> CopyRunLines;
};

// Reads the header lines without touching the index.
int ParseHeader(CInFile& file, ReaderContext& ctx, bool skipMedia, StagedHeader& h) {
  if (!file.SeekToBegin()) return h.Format = -1;
  MyCString line;
  file.ReadLine(line);
  if (line.GetLength() <= 3) return h.Format = -1;
  h.Format = dbformat::ParseFormatNumber(line);
  if (h.Format < 0) h.Format = 0;  // a first line without a number reads as format 0
  while (!file.m_bEOF) {  // the header key lines
    file.ReadLine(line);
    if (BeginsWithHash(line)) break;
  }
  while (!file.m_bEOF) {  // "# External Media:"
    file.ReadLine(line);
    if (BeginsWithHash(line)) break;
    if (skipMedia) continue;
    std::string text = line.str();
    if (!text.empty() && text[0] == 'M') text.erase(0, 1);
    if (text.empty() || !IsDigit(text[0])) continue;
    const size_t blank = text.find(' ');
    std::string number = text.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    rest.erase(0, rest.find_first_not_of(' '));
    const bool digits = std::all_of(number.begin(), number.end(), [](char c) { return IsDigit(c); });
    // The path is joined to the medium's root later: it must stay below it. Empty: the job's
    // date directories lie in the medium's root.
    if (!digits || number.size() > 5 || !IsSafeRelativePath(rest, true)) {
      ReportSkippedLine(ctx, line);
      continue;
    }
    h.MediaPaths.emplace_back(std::stoi(number), rest);
  }
  if (h.Format >= 2)
    while (!file.m_bEOF) {
      file.ReadLine(line);
      if (BeginsWithHash(line)) break;
    }
  while (!file.m_bEOF) {  // up to "# Primary Backups:"
    file.ReadLine(line);
    if (BeginsWithHash(line)) break;
  }
  while (!file.m_bEOF) {
    file.ReadLine(line);
    if (BeginsWithHash(line)) break;
    MyCString trimmed = line;
    trimmed.TrimLeft();
    if (trimmed.IsEmpty()) continue;
    dbformat::PrimaryBackupLine parsed;
    const DayNumber day = trimmed.GetLength() >= 10 ? ParseIsoDay(trimmed.str().c_str()) : -1;
    if (day < 0 || !dbformat::ParsePrimaryBackupLine(trimmed, parsed)) {
      ReportSkippedLine(ctx, line);
      continue;
    }
    if (parsed.full) h.FullDays.push_back(day);
    h.PrimaryLines.push_back(trimmed.str());
  }
  while (!file.m_bEOF) {  // copy runs, up to "# Files:"
    file.ReadLine(line);
    if (BeginsWithHash(line)) break;
    if (!line.IsEmpty()) h.CopyRunLines.push_back(line.str());
  }
  return h.Format;
}

void MergeHeader(IndexEditor& ed, const ReaderContext& ctx, bool replaceLists, const StagedHeader& h) {
  SourcePathIndexRecord* node = ed.DataBaseNode(ctx.Node);
  if (!node) return;
  for (const auto& [k, path] : h.MediaPaths) {
    if (k >= SlotArray::kMaxSlots || node->MediaPaths.GetAt(k)) continue;  // an earlier line wins
    if (k >= node->MediaPaths.GetCapacity()) node->MediaPaths.Grow(k + 1);
    node->MediaPaths.SetAt(k, new CStringItem(CString(path.c_str())));
  }
  if (replaceLists || node->PrimaryBackupLines.IsEmpty()) {
    node->PrimaryBackupLines.RemoveAll();
    for (const std::string& line : h.PrimaryLines) node->PrimaryBackupLines.AddTail(CString(line.c_str()));
    for (DayNumber day : h.FullDays) node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(day)));
  }
  if (!node->IsDataBaseFolder) {
    if (replaceLists) node->CopyRunLines.RemoveAll();
    if (node->CopyRunLines.IsEmpty())
      for (const std::string& line : h.CopyRunLines) node->CopyRunLines.AddTail(CString(line.c_str()));
  }
}

// ---- Entries

struct StagedDir {
  uint32_t Parent;  // staged directory, or kNoNode: directly below the source path
  std::string Name;
};

// A line of the part; where its name, versions and ranges start follows from the lines before
// it in its batch (they are staged in line order), so the record stays small.
struct StagedLine {
  uint64_t Size = 0;
  uint32_t Dir = kNoNode;  // kSourceLine: a source path line
  uint32_t Source = 0;     // a source path line: index into its batch's Sources
  uint32_t Checksum = 0;
  uint32_t NameLength = 0;
  uint32_t VersionCount = 0;
  uint32_t RangeCount = 0;  // presence ranges of the line (none: taken from the versions)
  bool IsSource() const { return Dir == kSourceLine; }
  static constexpr uint32_t kSourceLine = kNoNode - 1;
};

// Keeps the pages of a staged list made ahead of where it is written.
class PagesAhead {
 public:
  template <class List>
  void Check(List& list) {
    const size_t used = list.size() * sizeof(typename List::value_type);
    if (list.data() == data_ && used < ready_) return;
    data_ = list.data();
    ready_ = large_blocks::PopulateAhead(data_, used, list.capacity() * sizeof(typename List::value_type));
  }

 private:
  void* data_ = nullptr;
  size_t ready_ = 0;
};

}  // namespace

// Up to kStagedBatchLines lines of a part. The large lists are written once, line by line: they
// are blocks of their own (a batch's blocks, given back once it is merged, serve the next one).
struct StagedBatch {
  std::vector<std::string> Sources;
  std::vector<StagedDir> Dirs;  // numbered on from the directories of the batches before
  std::vector<StagedLine, LargeBlockAllocator<StagedLine>> Lines;
  std::vector<char, LargeBlockAllocator<char>> Names;
  std::vector<dbformat::VersionStamp, LargeBlockAllocator<dbformat::VersionStamp>> Versions;
  std::vector<dbformat::DayRange, LargeBlockAllocator<dbformat::DayRange>> Ranges;
};

// A part between its parse and its merge: the header, then the batches in line order as the
// parse hands them over.
struct StagedDataBase {
  StagedHeader Header;
  std::mutex Mutex;
  std::condition_variable Handed;
  std::deque<std::unique_ptr<StagedBatch>> Batches;
  bool HeaderRead = false;  // the header is there
  bool Ended = false;       // the parse has ended: no batch follows
};

namespace {

// Which entries a read limited to a folder or file takes: those at or below it. Source paths
// compare as names do, case and all.
class EntryScope {
 public:
  explicit EntryScope(const std::string& scope) : scope_(scope) {}

  // A source path line: its entries are taken all (at or below the scope), none (beside it),
  // or by their folders (the scope lies below the source path).
  void EnterSource(const std::string& source) {
    parts_.clear();
    if (scope_.empty() || IsAtOrBelow(source, scope_)) {
      mode_ = kAll;
    } else if (IsAtOrBelow(scope_, source)) {
      mode_ = kByFolders;
      for (size_t start = source.size() + 1;;) {
        const size_t slash = scope_.find('\\', start);
        parts_.push_back(scope_.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
    } else {
      mode_ = kNone;
    }
  }
  bool TakesNothing() const { return mode_ == kNone; }
  // An entry line known to be passed over from its level and name alone, before its name is
  // checked: beside the scope, and changing no folder of the current directory (a file of it,
  // whatever its name), so that the lines after it read as they would otherwise.
  bool PassesOver(const std::vector<std::string>& folders, int level, std::string_view name) const {
    if (mode_ != kByFolders) return mode_ == kNone;
    if (static_cast<size_t>(level) != folders.size() || name.find('\\') != std::string_view::npos) return false;
    for (size_t i = 0; i < folders.size() && i < parts_.size(); ++i)
      if (folders[i] != parts_[i]) return true;
    return folders.size() + 1 < parts_.size();
  }
  // An entry of the current source path: its folders below it and its name.
  bool Takes(const std::vector<std::string>& folders, std::string_view name) const {
    if (mode_ != kByFolders) return mode_ == kAll;
    if (folders.size() + (name.empty() ? 0 : 1) < parts_.size()) return false;
    for (size_t i = 0; i < parts_.size(); ++i)
      if ((i < folders.size() ? std::string_view(folders[i]) : name) != parts_[i]) return false;
    return true;
  }

 private:
  static bool IsAtOrBelow(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '\\');
  }
  enum Mode { kAll, kByFolders, kNone };
  const std::string& scope_;
  Mode mode_ = kAll;
  std::vector<std::string> parts_;  // the scope's names below the source path
};

// Each hand-over wakes the merge under the lock: once it has seen the end, the staging may go.
void HandOver(StagedDataBase& part, std::unique_ptr<StagedBatch> batch) {
  std::lock_guard<std::mutex> lock(part.Mutex);
  part.Batches.push_back(std::move(batch));
  part.Handed.notify_one();
}

// The parse has ended, also when it failed: the merge waits for nothing more.
struct ParseEnd {
  StagedDataBase& Part;
  ~ParseEnd() {
    std::lock_guard<std::mutex> lock(Part.Mutex);
    Part.Ended = true;
    Part.Handed.notify_one();
  }
};

// Splits the entries into directories, files, versions and ranges, and hands them over batch by
// batch; no index access.
void ParseEntries(CInFile& file, ReaderContext& ctx, int format, StagedDataBase& out) {
  std::unique_ptr<StagedBatch> batch;
  uint32_t dirsBefore = 0;  // staged directories of the batches handed over
  const auto newBatch = [&] {
    batch = std::make_unique<StagedBatch>();
    // Room for a batch of lines with a name and a version or two each: growing these by
    // copying costs more than reading the lines, and room never written costs nothing.
    batch->Lines.reserve(kStagedBatchLines);
    batch->Versions.reserve(kStagedBatchLines * 2);
    batch->Names.reserve(kStagedBatchLines * 16);
  };
  const auto handOver = [&] {
    dirsBefore += static_cast<uint32_t>(batch->Dirs.size());
    HandOver(out, std::move(batch));
  };
  newBatch();
  PagesAhead linesAhead, namesAhead, versionsAhead;
  MyCString line, name;
  int level = 0, boundary = 0;
  StringArray errors;
  // The current directory by depth: its names, and their staged directories (kNoNode: not
  // staged yet; a directory is staged once an entry below it is taken).
  std::vector<std::string> folders;
  std::vector<uint32_t> chain;
  EntryScope scope(ctx.Scope);
  bool haveSource = false;
  std::string source;  // the current source path
  std::vector<dbformat::VersionStamp> stamps;
  std::vector<dbformat::DayRange> ranges;
  std::vector<dbformat::EntryDamage> damage;
  // Only a read limited to a folder passes lines over unread,
  // and so does a read of the folders alone: a line of a file of the current folder changes
  // no folder.
  const std::function<bool(int, std::string_view)> passOver = [&](int level, std::string_view entry) {
    if (ctx.FoldersOnly)
      return haveSource && static_cast<size_t>(level) == folders.size() && entry.find('\\') == std::string_view::npos;
    return haveSource && scope.PassesOver(folders, level, entry);
  };
  const bool passesOver = !ctx.Scope.empty() || ctx.FoldersOnly;
  for (;;) {
    if (batch->Lines.size() >= kStagedBatchLines) {
      handOver();
      newBatch();
    }
    const int errorsBefore = errors.GetCount();
    const BOOL more =
        ReadDataBaseEntry(file, line, level, name, boundary, &errors, format, passesOver ? &passOver : nullptr);
    for (int i = errorsBefore; i < errors.GetCount(); ++i) {
      ++ctx.SkippedLines;
      if (ctx.Messages) ctx.Messages->Add(errors.GetAt(i));
    }
    if (!more) break;
    if (ctx.Progress) ctx.Progress->Shown += ctx.Progress->PartStep;
    if (level < 0) {
      if (name.IsEmpty()) {  // reported by the line reader: the entries below belong to no root
        haveSource = false;
        continue;
      }
      StagedLine s;
      s.Dir = StagedLine::kSourceLine;
      s.Source = static_cast<uint32_t>(batch->Sources.size());
      source = name.str();
      batch->Sources.push_back(source);
      batch->Lines.push_back(s);
      chain.clear();
      folders.clear();
      scope.EnterSource(source);
      haveSource = true;
      continue;
    }
    if (!haveSource) continue;  // lines ahead of the first source path belong to no tree
    if (scope.TakesNothing()) continue;
    const std::string& rel = name.str();
    if (!IsSafeRelativePath(rel, rel.find('\\') == std::string::npos)) {
      ReportSkippedLine(ctx, line);
      continue;
    }
    if (static_cast<size_t>(level) < chain.size()) {
      chain.resize(static_cast<size_t>(level));
      folders.resize(static_cast<size_t>(level));
    }
    size_t start = 0;
    for (size_t slash = rel.find('\\'); slash != std::string::npos; slash = rel.find('\\', start)) {
      folders.push_back(rel.substr(start, slash - start));
      chain.push_back(kNoNode);
      start = slash + 1;
    }
    if (!ctx.FoldersOnly && !scope.Takes(folders, std::string_view(rel).substr(start))) continue;
    const bool newFolder = !chain.empty() && chain.back() == kNoNode;
    for (size_t d = 0; d < chain.size(); ++d) {
      if (chain[d] != kNoNode) continue;
      batch->Dirs.push_back({d == 0 ? kNoNode : chain[d - 1], folders[d]});
      chain[d] = dirsBefore + static_cast<uint32_t>(batch->Dirs.size() - 1);
    }
    if (ctx.FoldersOnly) {
      // A line for each folder that came in, in line order, so the folders are made in the
      // order a full read makes them.
      if (newFolder) {
        StagedLine f;
        f.Dir = chain.back();
        batch->Lines.push_back(f);
      }
      continue;
    }
    const std::string& s = line.str();
    // A damaged piece (a version, the CRC or the size) is left out alone and reported.
    damage.clear();
    const dbformat::EntryFields fields =
        dbformat::ParseEntryFields(s, static_cast<size_t>(boundary), format, &damage);
    dbformat::ParseVersionStamps(s, fields.versionStart, fields.versionEnd, stamps, &damage);
    if (!damage.empty()) ReportDamagedPieces(ctx, source + "\\" + rel, damage);
    StagedLine f;
    f.Dir = chain.empty() ? kNoNode : chain.back();
    f.NameLength = static_cast<uint32_t>(rel.size() - start);
    batch->Names.insert(batch->Names.end(), rel.begin() + static_cast<long>(start), rel.end());
    f.Size = fields.size;
    f.Checksum = fields.crc;
    f.VersionCount = static_cast<uint32_t>(stamps.size());
    batch->Versions.insert(batch->Versions.end(), stamps.begin(), stamps.end());
    if (fields.historyStart != std::string::npos) {
      dbformat::ParsePresenceDays(s, fields.historyStart, false, ranges);
      f.RangeCount = static_cast<uint32_t>(ranges.size());
      batch->Ranges.insert(batch->Ranges.end(), ranges.begin(), ranges.end());
    }
    batch->Lines.push_back(f);
    linesAhead.Check(batch->Lines);
    namesAhead.Check(batch->Names);
    versionsAhead.Check(batch->Versions);
    if (ctx.Stopped()) break;
  }
  if (!batch->Lines.empty()) handOver();
}

// The medium number of a version mark in this mode; below -2 for a mark not taken.
int MediumOf(const dbformat::VersionStamp& v, const ReaderContext& ctx) {
  if (v.state == dbformat::kVersionStored) return ctx.Medium ? ctx.Medium->Index : kMediumPrimary;
  if (v.state == dbformat::kVersionReference) return kMediumReference;
  if (v.state == dbformat::kVersionFailed) return kMediumOther;
  return ctx.Medium ? -3 : v.state;
}

class EntryMerger {
 public:
  EntryMerger(ReaderContext& ctx, DayNumber mediumDate, bool currentPart)
      : ctx_(ctx), mediumDate_(mediumDate), currentPart_(currentPart) {}

  // The part's batches are merged one after the other, each under an editor of its own.
  void Merge(IndexEditor& ed, const StagedBatch& in) {
    ed_ = &ed;
    in_ = &in;
    nextName_ = nextVersion_ = nextRange_ = 0;
    stagedDirs_.insert(stagedDirs_.end(), in.Dirs.begin(), in.Dirs.end());
    dirs_.resize(stagedDirs_.size(), kNoNode);
    // The statistics records stand in a list that another editor may have grown meanwhile.
    if (stats_) stats_ = &ed.FindOrCreateStatistics(source_);
    SourcePathIndexRecord* node = ed.DataBaseNode(ctx_.Node);
    for (const StagedLine& line : in.Lines) {
      if (line.IsSource()) {
        source_ = in.Sources[line.Source];
        stats_ = &ed.FindOrCreateStatistics(source_);
        root_ = ed.FindOrCreateRoot(source_, stats_);
        sourceLength_ = static_cast<uint16_t>(std::min<size_t>(source_.size(), UINT16_MAX));
        if (node && !node->SourcePaths.Find(source_.c_str())) node->SourcePaths.AddTail(CString(source_.c_str()));
        continue;
      }
      if (ctx_.FoldersOnly) {
        ResolveDir(line.Dir);
        continue;
      }
      MergeFile(line);
      nextName_ += line.NameLength;
      nextVersion_ += line.VersionCount;
      nextRange_ += line.RangeCount;
    }
  }

 private:
  DirId ResolveDir(uint32_t staged) {
    if (staged == kNoNode) return root_;
    if (dirs_[staged] == kNoNode) {
      const StagedDir& d = stagedDirs_[staged];
      dirs_[staged] = ed_->FindOrCreateDirNode(ResolveDir(d.Parent), d.Name, stats_);
    }
    return dirs_[staged];
  }

  bool Accept(FileId f, int medium, const dbformat::VersionStamp& v) const {
    if (ctx_.Medium) return medium > 0 && v.backupDay == mediumDate_;
    if (medium < -1) return false;
    if (medium == kMediumReference)
      for (VersionSlot s : ed_->File(f).Versions)
        if (ed_->Version(s).Medium == kMediumReference && ed_->Version(s).BackupDate > v.backupDay) return false;
    return true;
  }

  void MergeFile(const StagedLine& line) {
    const DirId dir = ResolveDir(line.Dir);
    const FileId f = ed_->FindOrCreateFileNode(dir, std::string_view(in_->Names.data() + nextName_, line.NameLength), stats_);
    ed_->File(f).SourcePathLength = sourceLength_;
    bool taken = false;
    for (uint32_t i = 0; i < line.VersionCount; ++i) {
      const dbformat::VersionStamp& stamp = in_->Versions[nextVersion_ + i];
      const int medium = MediumOf(stamp, ctx_);
      if (!Accept(f, medium, stamp)) continue;
      CIndexFileNode& file = ed_->File(f);
      if (!taken) {
        MinuteNumber latest = -1;
        for (VersionSlot s : file.Versions) latest = std::max(latest, ed_->Version(s).SaveTime);
        if (file.Versions.empty() || stamp.fileMinute > latest) {
          if (line.Size != 0) file.Size = line.Size;
          if (line.Checksum != 0) file.Checksum = line.Checksum;
        }
      }
      taken = true;
      file.NewestSaveTime = std::max(file.NewestSaveTime, stamp.fileMinute);
      CIndexVersion v;
      v.File = f;
      v.Medium = static_cast<int16_t>(medium);
      v.ZipPart = stamp.zipPart;
      v.SaveTime = stamp.fileMinute;
      v.BackupDate = stamp.backupDay;
      v.DataBaseNode = ctx_.Node;
      const VersionSlot slot = ed_->NewVersion(v);
      bool kept = true;
      if (currentPart_)
        ed_->InsertVersion(f, slot);
      else
        kept = ed_->AppendVersion(f, slot);
      if (kept) NoteTakenVersion(*ed_, ctx_, *stats_, slot, true);
    }
    CIndexFileNode& file = ed_->File(f);
    if (line.RangeCount > 0) {
      for (uint32_t i = 0; i < line.RangeCount; ++i) {
        const dbformat::DayRange& r = in_->Ranges[nextRange_ + i];
        MergePresenceRange(file.PresenceRanges, r.first, r.last);
      }
    } else if (taken) {
      for (auto it = file.Versions.rbegin(); it != file.Versions.rend(); ++it)
        AddPresenceDate(file.PresenceRanges, ed_->Version(*it).BackupDate);
    }
  }

  IndexEditor* ed_ = nullptr;
  ReaderContext& ctx_;
  const StagedBatch* in_ = nullptr;
  DayNumber mediumDate_;
  bool currentPart_;
  std::vector<StagedDir> stagedDirs_;  // of the batches so far
  std::vector<DirId> dirs_;            // their nodes, once made
  std::string source_;
  SourcePathStatistics* stats_ = nullptr;
  DirId root_ = kNoNode;
  uint16_t sourceLength_ = 0;
  // Where the current line's name, versions and ranges start in its batch.
  size_t nextName_ = 0, nextVersion_ = 0, nextRange_ = 0;
};

}  // namespace

MyCString GetDataBaseSourcePath(CInFile& file) {
  if (!file.SeekToBegin()) return MyCString();
  MyCString line;
  file.ReadLine(line);
  if (!dbformat::HasHeaderText(line)) return MyCString();
  while (!file.m_bEOF) {
    file.ReadLine(line);
    if (BeginsWithHash(line)) break;
    MyCString key, value;
    if (!dbformat::ParseHeaderLine(line, key, value) || key != "Source Path") continue;
    if (value.GetLength() > 0 && value[value.GetLength() - 1] == '\\') value = value.Left(value.GetLength() - 1);
    return value;
  }
  return MyCString();
}

int LoadDataBaseHeader(VersionIndex& index, CInFile& file, ReaderContext& ctx, bool skipMedia, bool replaceLists) {
  StagedHeader header;
  if (ParseHeader(file, ctx, skipMedia, header) < 0) return -1;
  IndexEditor ed = index.Edit();
  MergeHeader(ed, ctx, replaceLists, header);
  return header.Format;
}

void StagedDataBaseDeleter::operator()(StagedDataBase* part) const { delete part; }

StagedDataBasePtr MakeStagedDataBase() { return StagedDataBasePtr(new StagedDataBase); }

bool ParseDataBase(CInFile& file, ReaderContext& ctx, StagedDataBase& part) {
  const ParseEnd end{part};
  if (ctx.Progress) {
    ULONGLONG lines = file.GetSize() / 80;
    if (lines < 1) lines = 1;
    ctx.Progress->PartStep = (ctx.Progress->Ceiling - ctx.Progress->Shown) / static_cast<double>(lines);
  }
  if (ParseHeader(file, ctx, ctx.Medium != nullptr, part.Header) < 0) {
    if (ctx.Progress) ctx.Progress->Shown += ctx.Progress->PartStep;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(part.Mutex);
    part.HeaderRead = true;
    part.Handed.notify_one();
  }
  ParseEntries(file, ctx, part.Header.Format, part);
  return true;
}

bool MergeDataBase(VersionIndex& index, StagedDataBase& part, ReaderContext& ctx, const MyCString& date,
                   bool currentPart) {
  {
    std::unique_lock<std::mutex> lock(part.Mutex);
    part.Handed.wait(lock, [&part] { return part.HeaderRead || part.Ended; });
    if (!part.HeaderRead) return false;
  }
  if (!ctx.FoldersOnly) {
    IndexEditor ed = index.Edit();
    MergeHeader(ed, ctx, currentPart, part.Header);
  }
  const DayNumber mediumDate = ctx.Medium && date.GetLength() >= 10 ? ParseIsoDay(date.str().c_str()) : -1;
  EntryMerger merger(ctx, mediumDate, currentPart);
  for (;;) {
    std::unique_ptr<StagedBatch> batch;
    {
      std::unique_lock<std::mutex> lock(part.Mutex);
      part.Handed.wait(lock, [&part] { return !part.Batches.empty() || part.Ended; });
      if (part.Batches.empty()) break;
      batch = std::move(part.Batches.front());
      part.Batches.pop_front();
    }
    IndexEditor ed = index.Edit();
    merger.Merge(ed, *batch);
  }
  return true;
}

void LoadDataBase(VersionIndex& index, CInFile& file, ReaderContext& ctx, const MyCString& date, bool currentPart) {
  StagedDataBasePtr part = MakeStagedDataBase();
  if (ParseDataBase(file, ctx, *part)) MergeDataBase(index, *part, ctx, date, currentPart);
}
