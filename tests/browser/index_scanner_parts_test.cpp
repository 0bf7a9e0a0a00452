// The internal scan reads a destination's database parts side by side and merges them newest
// first: the index and the scan messages must be those of reading the parts one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "browser/database_reader.h"
#include "browser/index_scanner.h"
#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "browser/presence_passes.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

using namespace idxtest;

namespace {

class OneJobHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return {job}; }
  bool IsCopyRunning() override { return false; }
  bool StartedAtLogon() override { return false; }
  void ClearStartedAtLogon() override {}
  void WriteToCopyLog(StringArray& lines) override {
    for (int i = 0; i < lines.GetCount(); ++i) copyLog.push_back(lines.GetAt(i).str());
    lines.RemoveAll();
  }
  SourcePathRecord* job = nullptr;
  std::vector<std::string> copyLog;
};

constexpr int kParts = 6;  // October 2002 to March 2004; the last one is today's
constexpr int kFiles = 600;

DayNumber PartStart(int p) {
  const int month = 9 + 3 * p;
  return Day(2002 + month / 12, month % 12 + 1, 1);
}

std::string Stamp(DayNumber day, int hour) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d00", hour);
  return DayText(day) + ":" + b;
}

// Part p lists about two files in three, each with one or two versions of its quarter (some of
// them references); within each folder the lines stand in name order, except in parts 1 and 4,
// where they are shuffled, and part 3 names files no other part has. Parts 2 and 5 hold a line
// that is no entry.
std::string PartText(int p) {
  std::mt19937 random(static_cast<unsigned>(p) * 7919u + 1u);
  std::string text = "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
                     "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";
  for (int dir = 0; dir < 4; ++dir) {
    std::vector<std::string> lines;
    for (int i = dir; i < kFiles; i += 4) {
      if (random() % 3 == 0) continue;
      char name[48];
      std::snprintf(name, sizeof name, "0Dir%d\\%s%04d.txt", dir, p == 3 && i % 5 == 0 ? "new" : "file", i);
      std::string line = std::string(name) + "||" + std::to_string(i + 1) + "," + std::to_string(100 + i + p);
      const DayNumber first = PartStart(p) + static_cast<int>(random() % 40);
      const int versions = 1 + static_cast<int>(random() % 2);
      for (int v = 0; v < versions; ++v) {
        const DayNumber day = first + 20 * v;
        line += std::string(random() % 5 == 0 ? "| " : "|*") + Stamp(day - 1, 8 + v) + ">" + DayText(day);
      }
      line += "?" + DayText(PartStart(p)) + "-" + DayText(first + 20 * versions);
      lines.push_back(line);
    }
    if (p == 1 || p == 4) std::shuffle(lines.begin(), lines.end(), random);
    if (dir == 2 && (p == 2 || p == 5)) lines.insert(lines.begin() + 3, "0..\\escape" + std::to_string(p) + ".txt||,1|*040101:1000>040101");
    for (const std::string& line : lines) text += line + "\r\n";
  }
  return text + "# <EOF>\r\n";
}

// The internal scan of one job whose destination folder is `dir`/dest, on a fixed day, over all
// of its parts.
struct PartsScan {
  PartsScan(TempDir& dir, DayNumber today) {
    job.SourcePath = "C:\\Data";
    job.DestPath = DriveForm(dir / "dest");
    host.job = &job;
    state.FixedToday = today;
    state.RequestedFirstPart = 0;
    state.RequestedLastPart = 9999;
    scanner.FirstScan = false;
  }
  SourcePathRecord job;
  OneJobHost host;
  BrowserState state{host};
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, state, ui};
  IndexScanner scanner{index, state, ui, writer};
};

// The parts at `paths` (oldest first) read one by one, newest first, and the passes that end a
// scan: what the scan must give.
void ReadOneByOne(const std::vector<std::string>& paths, VersionIndex& one) {
  const uint16_t node = one.Edit().AddDataBaseNode(std::make_unique<SourcePathIndexRecord>());
  StringArray messages;
  for (size_t p = paths.size(); p-- > 0;) {
    CInFile in;
    ASSERT_TRUE(in.Init(DriveForm(paths[p])));
    ReaderContext ctx;
    ctx.Node = node;
    ctx.Messages = &messages;
    LoadDataBase(one, in, ctx, MyCString(), p == paths.size() - 1);
    in.Close();
  }
  IndexEditor ed = one.Edit();
  ed.Presence().RecomputeAllPresenceRanges();
  ed.Maintenance().ComputeIncrementalDates();
}

// The first line where two dumps differ, both versions of it; empty when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "";
  const size_t newline = at == 0 ? std::string::npos : a.rfind('\n', at - 1);  // the same in both
  const size_t start = newline == std::string::npos ? 0 : newline + 1;
  const auto lineAt = [start](const std::string& s) { return start >= s.size() ? std::string("(end)") : s.substr(start, s.find('\n', start) - start); };
  return lineAt(a) + "\n  instead of\n" + lineAt(b);
}

TEST(IndexScannerPartsTest, PartsReadSideBySideGiveTheIndexAndMessagesOfReadingThemOneByOne) {
  TempDir dir;
  IsolateEnvironment(dir);
  std::vector<std::string> paths;
  for (int p = 0; p < kParts; ++p) paths.push_back(dir.WriteFile("dest/" + MakeDataBaseFileName(p).str(), PartText(p)));

  PartsScan scan(dir, Day(2004, 3, 15));
  ASSERT_EQ(PartOfDay(scan.state.Today()), kParts - 1);
  scan.scanner.ScanIntern();
  EXPECT_EQ(scan.state.ScannedFirstPart, 0);
  EXPECT_EQ(scan.state.ScannedLastPart, kParts - 1);
  VersionIndex& index = scan.index;

  VersionIndex one;
  ReadOneByOne(paths, one);
  if (HasFatalFailure()) return;
  const std::string expected = Dump(one.Read());
  EXPECT_EQ(FirstDifference(Dump(index.Read()), expected), "");
  EXPECT_EQ(index.Read().VersionCount(), one.Read().VersionCount());
  EXPECT_GT(index.Read().VersionCount(), static_cast<size_t>(kFiles * kParts / 2));
  // A file of the part shuffled last keeps its versions of every part, in version order.
  const FileId f = index.Read().FindFile("C:\\Data\\Dir1\\file0001.txt");
  ASSERT_NE(f, kNoNode);
  const std::vector<CIndexVersion> versions = index.Read().VersionsOfPath("C:\\Data\\Dir1\\file0001.txt");
  EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end(),
                             [](const CIndexVersion& a, const CIndexVersion& b) { return a.BackupDate < b.BackupDate; }));
  EXPECT_EQ(index.Read().Dir(index.Read().Roots()[0]).IncrementalDates, one.Read().Dir(one.Read().Roots()[0]).IncrementalDates);

  // The lines that are no entries, reported in the order the parts were read: today's first.
  std::vector<std::string> reported;
  for (const std::string& line : scan.host.copyLog)
    if (line.find("escape") != std::string::npos) reported.push_back(line);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NE(reported[0].find("escape5.txt"), std::string::npos) << reported[0];
  EXPECT_NE(reported[1].find("escape2.txt"), std::string::npos) << reported[1];
}

// Parts of more lines than a batch: the index takes a part's batches while the part is still
// parsed, and the next parts are parsed meanwhile.
TEST(IndexScannerPartsTest, PartsLongerThanABatchGiveTheIndexAndMessagesOfReadingThemOneByOne) {
  TempDir dir;
  IsolateEnvironment(dir);
  constexpr int kLongParts = 3;  // the last one is today's
  const size_t files = 2 * kStagedBatchLines + 100;
  std::vector<std::string> paths;
  for (int p = 0; p < kLongParts; ++p) {
    std::string text = "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
                       "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";
    const DayNumber day = PartStart(p) + 3;
    for (size_t i = 0; i < files; ++i) {
      // Every part misses other files and holds a few lines that are no entries.
      if ((i + static_cast<size_t>(p)) % 7 == 0) continue;
      if (i % kStagedBatchLines == 0) text += "0..\\edge" + std::to_string(p) + "-" + std::to_string(i) + ".txt||,1|*040101:1000>040101\r\n";
      char line[64];
      std::snprintf(line, sizeof line, "0D%02zu\\f%06zu.txt||%zu,%d", i / 5000, i, i + 1, p + 1);
      text += line;
      text += "|*" + Stamp(day, 8) + ">" + DayText(day);
      if (i % 3 == 0) text += "| " + Stamp(day + 9, 9) + ">" + DayText(day + 9);
      text += "\r\n";
    }
    paths.push_back(dir.WriteFile("dest/" + MakeDataBaseFileName(p).str(), text + "# <EOF>\r\n"));
  }

  PartsScan scan(dir, PartStart(kLongParts - 1) + 20);
  ASSERT_EQ(PartOfDay(scan.state.Today()), kLongParts - 1);
  scan.scanner.ScanIntern();
  const VersionIndex& index = scan.index;

  VersionIndex one;
  ReadOneByOne(paths, one);
  if (HasFatalFailure()) return;
  EXPECT_EQ(FirstDifference(Dump(index.Read()), Dump(one.Read())), "");
  EXPECT_EQ(index.Read().VersionCount(), one.Read().VersionCount());
  EXPECT_EQ(index.Read().Statistics().at(0).FileCount, static_cast<int>(files));
  // Each part's lines that are no entries, in the order the parts were read.
  std::vector<std::string> reported;
  for (const std::string& line : scan.host.copyLog)
    if (line.find("edge") != std::string::npos) reported.push_back(line.substr(line.find("edge")));
  std::vector<std::string> expected;
  for (int p = kLongParts - 1; p >= 0; --p)
    for (size_t i = 0; i < files; i += kStagedBatchLines)
      if ((i + static_cast<size_t>(p)) % 7 != 0) expected.push_back("edge" + std::to_string(p) + "-" + std::to_string(i) + ".txt");
  ASSERT_EQ(reported.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(reported[k].substr(0, expected[k].size()), expected[k]);
}

}  // namespace
