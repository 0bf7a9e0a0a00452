/*
 * Loads a control file in two steps: ControlParser reads it once from front to back into a
 * StagedControl, then Merge carries the result into the index. LoadControlFile first looks into
 * the index to decide how much of the saved-backups section to take. Staged directories name their
 * parent by its position in StagedControl::Dirs, so that list must stay in the order it was built
 * until Merge has turned the positions into index nodes. A file line that cannot be parsed is
 * reported and skipped without ending the load.
 */
#include "browser/control_file_reader.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "base/char_tests.h"
#include "base/date_texts.h"
#include "base/path_strings.h"
#include "browser/presence_ranges.h"
#include "catalog/control_file_lines.h"
#include "catalog/destination_files.h"
#include "fileio/file_queries.h"

namespace {

constexpr const char* kCopyPrefix = "CX_Copy of ";

bool StartsWithHash(const MyCString& line) { return line.GetLength() > 0 && line[0] == '#'; }

// Inserts by the first 10 characters (the date), ascending; a line already held for the date stays.
void InsertSortedByPrefix(CStringList& list, const MyCString& line) {
  // With the date written as yyyy-mm-dd, plain string order is also date order, so "2024-05-01"
  // sorts before "2024-11-30".
  const std::string key = line.str().substr(0, 10);
  POSITION pos = list.GetHeadPosition();
  while (pos) {
    POSITION here = pos;
    const std::string other = list.GetNext(pos).str().substr(0, 10);
    if (other == key) return;
    if (other > key) {
      list.InsertBefore(here, line);
      return;
    }
  }
  list.AddTail(line);
}

// The day of a file line's date text: "yyyy-mm-dd", "dd.mm.yyyy" or "dd.mm.yy"; -1 otherwise.
DayNumber ParseLineDate(std::string text) {
  // The shortest accepted form, dd.mm.yy, has 8 characters; this also keeps the accesses to
  // text[0], text[1] and text.back() in range.
  if (text.size() <= 7 || !IsDigit(text[0]) || !IsDigit(text[1]) || !IsDigit(text.back())) return -1;
  if (text.size() >= 10 && text[4] == '-') return ParseIsoDay(text.c_str());
  if (text.size() == 10 && text[2] == '.' && text[5] == '.')
    text = text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
  else {
    MyCString converted(text.c_str());
    ConvertGermanDateToIso(converted);
    text = converted.str();
  }
  // ParseIsoDay gets only a text long enough for yyyy-mm-dd; a conversion that gave less ends as
  // -1.
  return text.size() >= 10 ? ParseIsoDay(text.c_str()) : -1;
}

int TwoDigits(const std::string& s, size_t at) {
  if (at + 1 >= s.size() || !IsDigit(s[at]) || !IsDigit(s[at + 1])) return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

long long LeadingNumber(const std::string& s, size_t at) {
  while (at < s.size() && s[at] == ' ') ++at;
  long long n = 0;
  // The bound is tested before each multiplication, so n stays below about 10 * 2^50 and cannot
  // overflow, however many digits follow.
  for (; at < s.size() && IsDigit(s[at]) && n < (1LL << 50); ++at) n = n * 10 + (s[at] - '0');
  return n;
}

struct StagedFileLine {
  int Medium;
  int16_t ZipPart;
  MinuteNumber SaveTime;
  uint32_t Dir;        // staged directory, kNoNode for the root
  std::string Name;
  // False: the line only marks the file as present on the date and adds no version.
  bool MakeVersion;
};

struct StagedControl {
  std::vector<std::string> PrimaryLines;  // taken with takeAll
  std::string RepairLine;                 // the line for the repair's list; empty: none built
  std::vector<std::pair<uint32_t, std::string>> Dirs;  // parent staged directory, name
  std::vector<StagedFileLine> Lines;
  // Cleared by the first file line without an X mark; while it holds, Merge enters the date as a
  // full backup.
  bool AllStored = true;
};

class ControlParser {
 public:
  ControlParser(CInFile& file, ReaderContext& ctx, const ControlFileArgs& args, bool takeAll, StagedControl& out)
      : file_(file), ctx_(ctx), args_(args), takeAll_(takeAll), out_(out) {}

  void Run(bool repairMode) {
    if (ctx_.Progress) {
      // The line count is estimated at 85 bytes a line, so 8500 bytes give 100 steps over the
      // progress still open. The minimum of 1 keeps the division below from dividing by zero.
      ULONGLONG lines = file_.GetSize() / 85;
      if (lines < 1) lines = 1;
      ctx_.Progress->PartStep = (ctx_.Progress->Ceiling - ctx_.Progress->Shown) / static_cast<double>(lines);
    }
    file_.SeekToBegin();  // a file that cannot be rewound is read from where it stands
    MyCString line;
    while (!file_.m_bEOF) {
      file_.ReadLine(line);
      if (StartsWithHash(line)) break;
    }
    SavedBackups(repairMode);
    Files();
  }

 private:
  void SavedBackups(bool repairMode) {
    MyCString line;
    std::string built;
    const std::string& dateDir = args_.DateDirPath.str();
    // "D:\Bk\2024-05-01" gives "D:\Bk\", to which each line's own date is added to name its
    // sibling directory. Without a backslash, npos + 1 is 0 and the parent is empty.
    const std::string parent = dateDir.substr(0, dateDir.rfind('\\') + 1);
    while (!file_.m_bEOF) {
      file_.ReadLine(line);
      if (StartsWithHash(line)) break;
      line.TrimLeft();
      // Twelve characters are needed for the date and the mark copied below, and for the size to
      // be looked up from column 12.
      if (line.GetLength() < 12 || dateDir.empty()) continue;
      built.clear();
      const std::string& s = line.str();
      if (ParseIsoDay(s.c_str()) < 0) {
        ReportSkippedLine(ctx_, line);
        continue;
      }
      const std::string ownDir = parent + s.substr(0, 10);
      if (!takeAll_ && ownDir != dateDir) continue;
      long long kb = LeadingNumber(s, 12);
      // Bytes are rounded to the nearest kB: 1535 gives 1 and 1536 gives 2. Anything smaller is
      // raised to 1 on the next line.
      if (s.find(" Bytes") != std::string::npos) kb = (kb + 512) / 1024;
      if (kb < 1) kb = 1;
      built = s.substr(0, 12) + " " + std::to_string(kb);
      // The marker file in the line's own date directory decides the ending: for 2 kB, "2024-05-01
      // I 2 2" when it exists, else "2024-05-01 I 2 0 A".
      const bool archived = ExistsOnDisk(MyCString((ownDir + "\\" + kArchivedMarkerName).c_str()), FALSE);
      built += archived ? " " + std::to_string(kb) : std::string(" 0 A");
      if (takeAll_) out_.PrimaryLines.push_back(built);
    }
    if (repairMode) out_.RepairLine = built.empty() ? FormatIsoDay(args_.Date).str() + " I 0" : built;
  }

  void Files() {
    MyCString line;
    const bool mediumMode = ctx_.Medium != nullptr;
    while (!file_.m_bEOF && !ctx_.Stopped()) {
      file_.ReadLine(line);
      if (ctx_.Progress) ctx_.Progress->Shown += ctx_.Progress->PartStep;
      // Keeps the fixed columns that ParseLine reads, up to column 18, inside the line.
      if (line.GetLength() <= 22) continue;
      const std::string& s = line.str();
      int medium = kMediumOther;
      if (s[0] == 'X' || s[0] == 'x')
        medium = mediumMode ? ctx_.Medium->Index : kMediumPrimary;
      else if (s[0] == ' ')
        medium = kMediumReference;
      // Stands ahead of the filters below, so a line that is then left out still prevents the date
      // from counting as a full backup.
      if (s[0] != 'X' && s[0] != 'x') out_.AllStored = false;
      const bool onEdge = args_.Date == args_.Newest || args_.Date == args_.Oldest;
      // Without a medium, reference lines are taken only on the newest and the oldest date of the
      // window; other lines are taken on every date.
      if (mediumMode ? medium < 0 : !(onEdge || medium != kMediumReference)) continue;
      StagedFileLine f;
      if (!ParseLine(line, f)) {
        ReportSkippedLine(ctx_, line);
        continue;
      }
      f.Medium = medium;
      // A reference line becomes a version only on the newest date; on an older edge of the window
      // it records presence alone.
      f.MakeVersion = medium != kMediumReference || args_.Date == args_.Newest;
      out_.Lines.push_back(std::move(f));
    }
  }

  // Date, time, ZIP part and place in the tree of a taken line.
  bool ParseLine(const MyCString& line, StagedFileLine& f) {
    // Columns counted from 0: the mark at 0, the date from 2, the hour at 13 and the minute at 16.
    const std::string& s = line.str();
    std::string dateText = s.substr(2, 10);
    dateText.erase(0, dateText.find_first_not_of(' '));
    dateText.erase(dateText.find_last_not_of(' ') + 1);
    const DayNumber day = ParseLineDate(dateText);
    const int hour = TwoDigits(s, 13);
    const int minute = TwoDigits(s, 16);
    // A date outside the system's range is no real backup's (and its minute count would not fit).
    if (day < kDay1980 || day > kLastDay || hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    // Minutes since the day count's origin: a time of 13:45 adds 13 * 60 + 45 = 825 to the day's
    // 1440-minute multiple.
    f.SaveTime = day * 1440 + hour * 60 + minute;
    f.ZipPart = -1;
    std::string path;
    if (s[18] == ' ') {
      path = s.substr(controlfile::kTailColumn);
      if (args_.Zipped) {
        const controlfile::FileLineTail tail = controlfile::ParseFileLineTail(s);
        if (tail.damaged) return false;
        f.ZipPart = static_cast<int16_t>(tail.zipPart);
        path = tail.path;
      }
    } else {
      path = s.substr(12);
    }
    path.erase(0, path.find_first_not_of(' '));
    path.erase(path.find_last_not_of(' ') + 1);
    std::string rel;
    // An empty relative path is allowed here because BelowSource returns it for a source path that
    // is a single file.
    if (!BelowSource(path, rel) || !IsSafeRelativePath(rel, rel.empty())) return false;
    f.Dir = kNoNode;
    size_t start = 0;
    // "a\b\c.txt" stages "a", then "b" below it, and leaves "c.txt" as the name. Without a
    // backslash Dir stays kNoNode, which Merge reads as the root.
    for (size_t slash = rel.find('\\'); slash != std::string::npos; slash = rel.find('\\', start)) {
      f.Dir = StagedDir(f.Dir, rel.substr(start, slash - start));
      start = slash + 1;
    }
    f.Name = rel.substr(start);
    return true;
  }

  // The path below the source path ("" for the source path itself, a single file).
  bool BelowSource(std::string path, std::string& rel) const {
    const std::string& source = args_.SourcePath.str();
    // The closing backslash keeps "D:\Data2\x" from passing as a path below "D:\Data".
    const std::string prefix = !source.empty() && source.back() == '\\' ? source : source + "\\";
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (IsSamePath(MyCString(path.c_str()), args_.SourcePath)) {
        rel.clear();
        return true;
      }
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
        rel = path.substr(prefix.size());
        return true;
      }
      // A single file named like one of the program's own files was stored under the copy name.
      const size_t copy = path.find(kCopyPrefix);
      if (copy == std::string::npos) return false;
      // For the source "D:\a.txt", the line "D:\CX_Copy of a.txt" becomes equal to it here, and
      // the second pass then returns an empty relative path.
      path.erase(copy, std::string(kCopyPrefix).size());
      if (!IsSamePath(MyCString(path.c_str()), args_.SourcePath)) return false;
    }
    return false;
  }

  uint32_t StagedDir(uint32_t parent, const std::string& name) {
    // The names were split at backslashes and hold none, so parent number and name cannot run
    // together: "3\docs" stands for one directory only.
    std::string key = std::to_string(parent) + '\\' + name;
    auto it = dirIds_.find(key);
    if (it != dirIds_.end()) return it->second;
    // A parent's id exists before its child is added, which lets Merge resolve all directories in
    // a single forward pass.
    out_.Dirs.emplace_back(parent, name);
    const uint32_t id = static_cast<uint32_t>(out_.Dirs.size() - 1);
    dirIds_.emplace(std::move(key), id);
    return id;
  }

  CInFile& file_;
  ReaderContext& ctx_;
  const ControlFileArgs& args_;
  bool takeAll_;
  StagedControl& out_;
  std::unordered_map<std::string, uint32_t> dirIds_;
};

void Merge(IndexEditor& ed, ReaderContext& ctx, const ControlFileArgs& args, const StagedControl& in) {
  SourcePathIndexRecord* node = ed.DataBaseNode(ctx.Node);
  const std::string source = args.SourcePath.str();
  if (node && !node->SourcePaths.Find(source.c_str())) node->SourcePaths.AddTail(CString(source.c_str()));
  if (node) {
    for (const std::string& line : in.PrimaryLines) {
      node->PrimaryBackupLines.AddTail(CString(line.c_str()));
      InsertSortedByPrefix(node->RepairBackupLines, MyCString(line.c_str()));
    }
    // Comes after the primary lines, so when one of them already holds this date the call changes
    // nothing.
    if (!in.RepairLine.empty()) InsertSortedByPrefix(node->RepairBackupLines, MyCString(in.RepairLine.c_str()));
  }
  SourcePathStatistics& stats = ed.FindOrCreateStatistics(source);
  const DirId root = ed.FindOrCreateRoot(source, &stats);
  std::vector<DirId> dirs(in.Dirs.size(), kNoNode);
  for (size_t i = 0; i < in.Dirs.size(); ++i) {  // parents come before their children
    const DirId parent = in.Dirs[i].first == kNoNode ? root : dirs[in.Dirs[i].first];
    dirs[i] = ed.FindOrCreateDirNode(parent, in.Dirs[i].second, &stats);
  }
  // Capped at UINT16_MAX, since a plain cast would wrap a longer length to a small number.
  const uint16_t sourceLength = static_cast<uint16_t>(std::min<size_t>(source.size(), UINT16_MAX));
  for (const StagedFileLine& line : in.Lines) {
    const FileId f = ed.FindOrCreateFileNode(line.Dir == kNoNode ? root : dirs[line.Dir], line.Name, &stats);
    ed.File(f).SourcePathLength = sourceLength;
    if (line.MakeVersion) {
      if (line.Medium >= kMediumReference) ed.File(f).NewestSaveTime = std::max(ed.File(f).NewestSaveTime, line.SaveTime);
      CIndexVersion v;
      v.File = f;
      v.Medium = static_cast<int16_t>(line.Medium);
      v.ZipPart = line.ZipPart;
      v.SaveTime = line.SaveTime;
      v.BackupDate = args.Date;
      v.DataBaseNode = ctx.Node;
      const VersionSlot slot = ed.NewVersion(v);
      if (ed.MergeVersion(f, slot)) NoteTakenVersion(ed, ctx, stats, slot, ctx.Medium != nullptr);
    }
    RangeList& ranges = ed.File(f).PresenceRanges;
    if (!IsPresentOn(ranges, args.Date)) AddPresenceDate(ranges, args.Date);
  }
  if (node && in.AllStored) node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(args.Date)));
}

}  // namespace

// Moves the file position; LoadControlFile may still follow, as its parser rewinds first.
MyCString GetControlFileSourcePath(CInFile& file) {
  file.SeekToBegin();
  MyCString line;
  for (int i = 0; i < 3 && !file.m_bEOF; ++i) file.ReadLine(line);
  if (line.GetLength() > 0 && line[line.GetLength() - 1] == '\\') line = line.Left(line.GetLength() - 1);
  return line;
}

void LoadControlFile(VersionIndex& index, CInFile& file, ReaderContext& ctx, const ControlFileArgs& args) {
  bool takeAll = false;
  bool repairMode = false;
  {
    // The view lives only in this block: it has to be gone before index.Edit() below asks for the
    // exclusive lock.
    IndexReader view = index.Read();
    const SourcePathIndexRecord* node = view.DataBaseNode(ctx.Node);
    // Only an empty list is filled, so loading the newest control file again does not append the
    // same lines twice.
    takeAll = args.Date == args.Newest && node && node->PrimaryBackupLines.IsEmpty();
    repairMode = view.RepairMode();
  }
  StagedControl staged;
  ControlParser(file, ctx, args, takeAll, staged).Run(repairMode);
  IndexEditor ed = index.Edit();
  Merge(ed, ctx, args, staged);
}
