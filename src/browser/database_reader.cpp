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
// batch; no index access. A line is a source path, a folder's entry (the read of the folders
// alone) or a file's entry with its versions.
class EntryParser {
 public:
  EntryParser(ReaderContext& ctx, int format, StagedDataBase& out)
      : ctx_(ctx), format_(format), out_(out), scope_(ctx.Scope) {
    NewBatch();
  }

  void Parse(CInFile& file) {
    // Only a read limited to a folder passes lines over unread, and so does a read of the
    // folders alone: a line of a file of the current folder changes no folder.
    const std::function<bool(int, std::string_view)> passOver = [this](int level, std::string_view entry) {
      if (ctx_.FoldersOnly)
        return haveSource_ && static_cast<size_t>(level) == folders_.size() && entry.find('\\') == std::string_view::npos;
      return haveSource_ && scope_.PassesOver(folders_, level, entry);
    };
    const bool passesOver = !ctx_.Scope.empty() || ctx_.FoldersOnly;
    int level = 0, boundary = 0;
    for (;;) {
      if (batch_->Lines.size() >= kStagedBatchLines) {
        HandOver();
        NewBatch();
      }
      const int errorsBefore = errors_.GetCount();
      const BOOL more =
          ReadDataBaseEntry(file, line_, level, name_, boundary, &errors_, format_, passesOver ? &passOver : nullptr);
      for (int i = errorsBefore; i < errors_.GetCount(); ++i) {
        ++ctx_.SkippedLines;
        if (ctx_.Messages) ctx_.Messages->Add(errors_.GetAt(i));
      }
      if (!more) break;
      if (ctx_.Progress) ctx_.Progress->Shown += ctx_.Progress->PartStep;
      if (level < 0) {
        TakeSourceLine();
        continue;
      }
      // Lines ahead of the first source path belong to no tree.
      if (!haveSource_ || scope_.TakesNothing()) continue;
      const size_t start = EnterFolders(level);
      if (start == std::string::npos) continue;
      const bool newFolder = StageFolders();
      if (ctx_.FoldersOnly) {
        if (newFolder) TakeFolderLine();
        continue;
      }
      TakeFileLine(start, static_cast<size_t>(boundary));
      if (ctx_.Stopped()) break;
    }
    if (!batch_->Lines.empty()) HandOver();
  }

 private:
  void NewBatch() {
    batch_ = std::make_unique<StagedBatch>();
    // Room for a batch of lines with a name and a version or two each: growing these by
    // copying costs more than reading the lines, and room never written costs nothing.
    batch_->Lines.reserve(kStagedBatchLines);
    batch_->Versions.reserve(kStagedBatchLines * 2);
    batch_->Names.reserve(kStagedBatchLines * 16);
  }
  void HandOver() {
    dirsBefore_ += static_cast<uint32_t>(batch_->Dirs.size());
    ::HandOver(out_, std::move(batch_));
  }

  void TakeSourceLine() {
    if (name_.IsEmpty()) {  // reported by the line reader: the entries below belong to no root
      haveSource_ = false;
      return;
    }
    StagedLine s;
    s.Dir = StagedLine::kSourceLine;
    s.Source = static_cast<uint32_t>(batch_->Sources.size());
    source_ = name_.str();
    batch_->Sources.push_back(source_);
    batch_->Lines.push_back(s);
    chain_.clear();
    folders_.clear();
    scope_.EnterSource(source_);
    haveSource_ = true;
  }

  // The current directory for an entry at `level`, with the folders of its relative name; the
  // start of its own name, npos when the entry is left out.
  size_t EnterFolders(int level) {
    const std::string& rel = name_.str();
    if (!IsSafeRelativePath(rel, rel.find('\\') == std::string::npos)) {
      ReportSkippedLine(ctx_, line_);
      return std::string::npos;
    }
    if (static_cast<size_t>(level) < chain_.size()) {
      chain_.resize(static_cast<size_t>(level));
      folders_.resize(static_cast<size_t>(level));
    }
    size_t start = 0;
    for (size_t slash = rel.find('\\'); slash != std::string::npos; slash = rel.find('\\', start)) {
      folders_.push_back(rel.substr(start, slash - start));
      chain_.push_back(kNoNode);
      start = slash + 1;
    }
    if (!ctx_.FoldersOnly && !scope_.Takes(folders_, std::string_view(rel).substr(start))) return std::string::npos;
    return start;
  }

  // Stages the current directory's folders not staged yet; TRUE when the innermost one is new.
  bool StageFolders() {
    const bool newFolder = !chain_.empty() && chain_.back() == kNoNode;
    for (size_t d = 0; d < chain_.size(); ++d) {
      if (chain_[d] != kNoNode) continue;
      batch_->Dirs.push_back({d == 0 ? kNoNode : chain_[d - 1], folders_[d]});
      chain_[d] = dirsBefore_ + static_cast<uint32_t>(batch_->Dirs.size() - 1);
    }
    return newFolder;
  }

  // A line for each folder that came in, in line order, so the folders are made in the order a
  // full read makes them.
  void TakeFolderLine() {
    StagedLine f;
    f.Dir = chain_.back();
    batch_->Lines.push_back(f);
  }

  void TakeFileLine(size_t start, size_t boundary) {
    const std::string& rel = name_.str();
    const std::string& s = line_.str();
    // A damaged piece (a version, the CRC or the size) is left out alone and reported.
    damage_.clear();
    const dbformat::EntryFields fields = dbformat::ParseEntryFields(s, boundary, format_, &damage_);
    dbformat::ParseVersionStamps(s, fields.versionStart, fields.versionEnd, stamps_, &damage_);
    if (!damage_.empty()) ReportDamagedPieces(ctx_, source_ + "\\" + rel, damage_);
    StagedLine f;
    f.Dir = chain_.empty() ? kNoNode : chain_.back();
    f.NameLength = static_cast<uint32_t>(rel.size() - start);
    batch_->Names.insert(batch_->Names.end(), rel.begin() + static_cast<long>(start), rel.end());
    f.Size = fields.size;
    f.Checksum = fields.crc;
    f.VersionCount = static_cast<uint32_t>(stamps_.size());
    batch_->Versions.insert(batch_->Versions.end(), stamps_.begin(), stamps_.end());
    if (fields.historyStart != std::string::npos) {
      dbformat::ParsePresenceDays(s, fields.historyStart, false, ranges_);
      f.RangeCount = static_cast<uint32_t>(ranges_.size());
      batch_->Ranges.insert(batch_->Ranges.end(), ranges_.begin(), ranges_.end());
    }
    batch_->Lines.push_back(f);
    linesAhead_.Check(batch_->Lines);
    namesAhead_.Check(batch_->Names);
    versionsAhead_.Check(batch_->Versions);
  }

  ReaderContext& ctx_;
  const int format_;
  StagedDataBase& out_;
  std::unique_ptr<StagedBatch> batch_;
  uint32_t dirsBefore_ = 0;  // staged directories of the batches handed over
  PagesAhead linesAhead_, namesAhead_, versionsAhead_;
  MyCString line_, name_;
  StringArray errors_;
  // The current directory by depth: its names, and their staged directories (kNoNode: not
  // staged yet; a directory is staged once an entry below it is taken).
  std::vector<std::string> folders_;
  std::vector<uint32_t> chain_;
  EntryScope scope_;
  bool haveSource_ = false;
  std::string source_;  // the current source path
  std::vector<dbformat::VersionStamp> stamps_;
  std::vector<dbformat::DayRange> ranges_;
  std::vector<dbformat::EntryDamage> damage_;
};

void ParseEntries(CInFile& file, ReaderContext& ctx, int format, StagedDataBase& out) {
  EntryParser(ctx, format, out).Parse(file);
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
