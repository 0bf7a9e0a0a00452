// The days to archive: one row per day over the considered records, the rows' first states and
// volume, the warnings' counts, the rewritten archive marks, which the database rewrite carries
// into the parts where the shared line parser reads them back, and the reset of the lists of
// archived files only inside the destination.
#include "pages/archive_days.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/numbers.h"
#include "browser/browser_state.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/version_index.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pages::ArchiveDayList;
using pages::DayMark;

// A fixed day keeps the results independent of the clock. It is also the newest day in TwoJobs, so
// the special treatment of today is exercised in row 0.
constexpr DayNumber kToday = DaysFromCivil(2026, 6, 15);

// An older part, the newest one the database folder holds.
std::string PartName() { return MakeDataBaseFileName(90).str(); }

// Appends without clearing, so a list that is to be replaced has to be emptied first.
void Fill(CStringList& list, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) list.AddTail(MyCString(l.c_str()));
}
// GetNext returns the element at p and moves p on; p turns null after the last element, which also
// ends the loop at once for an empty list.
std::vector<std::string> Strings(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION p = list.GetHeadPosition(); p;) out.push_back(list.GetNext(p).str());
  return out;
}

// Job A and job B share 2026-06-10; A has a fully archived day and today, B a partly archived one.
struct TwoJobs {
  CStringList a, b;
  ArchiveDayList days;
  TwoJobs() {
    // A line holds the date, a letter, the total volume, the volume already archived and, while
    // something still waits for archiving, a closing A. "2026-06-01 F 1000 1000" is therefore
    // finished.
    Fill(a, {"2026-06-01 F 1000 1000", "2026-06-10 I 300 0 A", "2026-06-15 I 50 0 A"});
    // The leading blanks are deliberate input: the line must still be read as 2026-06-05, and must
    // keep its text when its mark does not change.
    Fill(b, {"  2026-06-05 F 2000 500 A", "2026-06-10 I 200 0 A"});
    days.Fill({&a, &b});
  }
};

// The first state follows from the volumes: nothing archived yet gives checked, a part archived
// gives marked, all archived gives unchecked. Today is the exception, as its row follows the flag
// passed to InitialMarks. For 2026-06-10 the 300 of job A and the 200 of job B add up to 500.
TEST(ArchiveDayList, DaysSumOverJobsNewestFirstWithTheirFirstStates) {
  TwoJobs t;
  ASSERT_EQ(t.days.Days().size(), 4u);
  struct Row {
    int y, m, d;
    long long total, archived;
    bool partly, waiting;
    DayMark withToday, withoutToday;
  } rows[] = {
      {2026, 6, 15, 50, 0, false, true, DayMark::kChecked, DayMark::kUnchecked},
      {2026, 6, 10, 500, 0, false, true, DayMark::kChecked, DayMark::kChecked},  // both jobs
      {2026, 6, 5, 2000, 500, true, true, DayMark::kMarked, DayMark::kMarked},
      {2026, 6, 1, 1000, 1000, true, false, DayMark::kUnchecked, DayMark::kUnchecked},
  };
  const std::vector<DayMark> with = t.days.InitialMarks(kToday, true);
  const std::vector<DayMark> without = t.days.InitialMarks(kToday, false);
  for (size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const pages::ArchiveDay& d = t.days.Days()[r];
    EXPECT_EQ(d.day, DaysFromCivil(rows[r].y, rows[r].m, rows[r].d));
    EXPECT_EQ(t.days.RowOf(d.day), static_cast<int>(r));
    EXPECT_EQ(d.total, rows[r].total);
    EXPECT_EQ(d.archived, rows[r].archived);
    EXPECT_EQ(d.partlyArchived, rows[r].partly);
    EXPECT_EQ(d.toArchive, rows[r].waiting);
    EXPECT_EQ(with[r], rows[r].withToday);
    EXPECT_EQ(without[r], rows[r].withoutToday);
  }
  // A marked day counts its part not yet archived, a checked one whole.
  EXPECT_EQ(t.days.Volume(with), 50 + 500 + 1500);
  // Checking rows 2 and 3 counts them whole although they hold archived volume: 2000 instead of
  // 1500 for the partly archived day, and 1000 instead of nothing for the finished one.
  std::vector<DayMark> marks = with;
  marks[2] = DayMark::kChecked;
  marks[3] = DayMark::kChecked;
  EXPECT_EQ(t.days.Volume(marks), 50 + 500 + 2000 + 1000);
  // The row text depends on this display setting, so it is fixed before the ISO date is compared.
  SetGermanDateDisplay(FALSE);
  const int shared = 500;
  EXPECT_EQ(t.days.RowText(1).str(), "2026-06-10\t" + IntToStringGroupedAligned(&shared, 10).str() + " kB");
}

TEST(ArchiveDayList, WarningCountsAndResetRows) {
  TwoJobs t;
  std::vector<DayMark> marks = t.days.InitialMarks(kToday, true);
  // Row 3 is the only unchecked one here and has nothing waiting, so no day is counted.
  EXPECT_EQ(t.days.UnmarkedWaitingDays(marks, kToday), 0);
  // Neither the partly archived row that is still marked nor the finished row left unchecked gives
  // up its record.
  EXPECT_TRUE(t.days.ResetRows(marks).empty());
  marks[0] = DayMark::kUnchecked;  // today: never counted
  marks[1] = DayMark::kUnchecked;
  marks[2] = DayMark::kUnchecked;  // partly archived, no longer marked
  EXPECT_EQ(t.days.UnmarkedWaitingDays(marks, kToday), 2);
  EXPECT_EQ(t.days.ResetRows(marks), std::vector<int>{2});
  marks[2] = DayMark::kChecked;  // archived whole anew: its record goes too
  EXPECT_EQ(t.days.ResetRows(marks), std::vector<int>{2});
}

// Each case gives one mark per row and the text both jobs' lines must have afterwards. Checked
// sets the archived volume to 0 and adds the A, unchecked raises it to the total and drops the A,
// and marked leaves the line alone: 2026-06-05 with 2000 and 500 becomes "2000 0 A", "2000 2000"
// or stays as it was.
TEST(ArchiveDayList, MarksAreRewrittenPerRowTable) {
  struct Case {
    const char* what;
    DayMark today, shared, partly, archived;
    bool includeToday;
    std::vector<std::string> a, b;
    bool includeAfter;
  } cases[] = {
      {"as opened: only the archived day changes nothing; the checked lines keep their text",
       DayMark::kChecked, DayMark::kChecked, DayMark::kMarked, DayMark::kUnchecked, true,
       {"2026-06-01 F 1000 1000", "2026-06-10 I 300 0 A", "2026-06-15 I 50 0 A"},
       {"  2026-06-05 F 2000 500 A", "2026-06-10 I 200 0 A"}, true},
      {"a fully archived day ticked, the partly archived day ticked whole",
       DayMark::kChecked, DayMark::kChecked, DayMark::kChecked, DayMark::kChecked, false,
       {"2026-06-01 F 1000 0 A", "2026-06-10 I 300 0 A", "2026-06-15 I 50 0 A"},
       {"2026-06-05 F 2000 0 A", "2026-06-10 I 200 0 A"}, true},
      {"unticked: archived whole; today unticked stays and switches the option off",
       DayMark::kUnchecked, DayMark::kUnchecked, DayMark::kUnchecked, DayMark::kUnchecked, true,
       {"2026-06-01 F 1000 1000", "2026-06-10 I 300 300", "2026-06-15 I 50 0 A"},
       {"2026-06-05 F 2000 2000", "2026-06-10 I 200 200"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoJobs t;
    // The marks are indexed by row, newest day first, so this order has to match the one
    // ArchiveDayList sorts the days into.
    const std::vector<DayMark> marks{c.today, c.shared, c.partly, c.archived};
    bool include = c.includeToday;
    // The option is passed by reference and carried from one job to the next. In the last case the
    // first call switches it off at job A's line for today, and job B, which has no such line,
    // must leave it off.
    t.days.MarkLines(t.a, marks, kToday, include);
    t.days.MarkLines(t.b, marks, kToday, include);
    EXPECT_EQ(Strings(t.a), c.a);
    EXPECT_EQ(Strings(t.b), c.b);
    EXPECT_EQ(include, c.includeAfter);
  }
  // A line that only differs by its leading blanks is not rewritten.
  TwoJobs t;
  bool include = true;
  EXPECT_FALSE(t.days.MarkLines(t.b, t.days.InitialMarks(kToday, true), kToday, include));
}

// A readable date is enough for a row, so three of the four lines give one and the garbage line
// gives none. With every row unchecked, only the line that has a volume is rewritten, from "7 0 A"
// to "7 7".
TEST(ArchiveDayList, ALineWithoutVolumeOrDateIsLeftAlone) {
  CStringList lines;
  Fill(lines, {"2026-06-10", "garbage line", "2026-06-11 I", "2026-06-12 I 7 0 A"});
  ArchiveDayList days;
  days.Fill({&lines});
  ASSERT_EQ(days.Days().size(), 3u);
  EXPECT_EQ(days.Days()[0].total, 7);
  bool include = false;
  days.MarkLines(lines, std::vector<DayMark>(3, DayMark::kUnchecked), kToday, include);
  EXPECT_EQ(Strings(lines), (std::vector<std::string>{"2026-06-10", "garbage line", "2026-06-11 I", "2026-06-12 I 7 7"}));
}

// Sets up three jobs, each with its own destination folder and index record, where database and
// destination are the same folder. The tests change the lines through the records and then check
// the part files on disk.
class ArchiveDaysApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // The third job left the program's lists; the index still holds its record.
    for (int j = 0; j < 3; ++j) {
      jobs_[j].JobNumber = j;
      jobs_[j].SourcePath = j == 0 ? "C:\\Data" : j == 1 ? "C:\\Mail" : "C:\\Gone";
      const std::string dest = "dest" + std::to_string(j);
      fs::create_directories(dir_ / dest);
      jobs_[j].DestPath = DriveForm(dir_ / dest);
      auto node = std::make_unique<SourcePathIndexRecord>();
      node->Job = &jobs_[j];
      node->DestPath = jobs_[j].DestPath;
      node->DataBaseDir = jobs_[j].DestPath;
      // The plain pointer has to be taken before the move on the next line, which hands the record
      // to the index and leaves node empty.
      nodes_[j] = node.get();
      index_.Edit().AddDataBaseNode(std::move(node));
    }
    // A record of a database folder without a job is not considered.
    index_.Edit().AddDataBaseNode(std::make_unique<SourcePathIndexRecord>());
  }
  // Writes the same section to the part on disk and to the record in memory. The two must agree,
  // since the day list is built from the record while the rewrite is checked in the file.
  void WritePart(int j, const std::vector<std::string>& section) {
    std::string text = "#2 Chronoarchive Database\r\n# Primary Backups:\r\n";
    for (const std::string& l : section) text += l + "\r\n";
    text += "# Files:\r\n# <EOF>\r\n";
    dir_.WriteFile("dest" + std::to_string(j) + "/" + PartName(), text);
    // Emptied first, so a second call for the same job replaces the lines instead of doubling
    // their volume.
    nodes_[j]->PrimaryBackupLines.RemoveAll();
    for (const std::string& l : section) nodes_[j]->PrimaryBackupLines.AddTail(MyCString(l.c_str()));
  }
  // The section of the part as the shared parser reads it: day and archive mark.
  std::vector<std::string> ReadBack(int j) {
    std::vector<std::string> out;
    const std::string text = TempDir::ReadFile(dir_ / ("dest" + std::to_string(j) + "/" + PartName()));
    bool in = false;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end - at);
      at = end + 2;
      // Every line starting with "#" ends the current section, and only the primary backups
      // heading opens the one wanted here. "# Files:" therefore switches reading off again.
      if (line.rfind("#", 0) == 0) {
        in = line == dbformat::kPrimaryBackupsHeading;
        continue;
      }
      dbformat::PrimaryBackupLine parsed;
      // A line the parser refuses is left out, so a badly rewritten line shows up as a missing
      // entry in the comparison.
      if (in && dbformat::ParsePrimaryBackupLine(MyCString(line.c_str()), parsed))
        out.push_back(parsed.date.Format(0).str() + (parsed.archivingPending ? " waits" : " archived") + " " +
                      std::to_string(parsed.archivedVolume));
    }
    return out;
  }

  TempDir dir_;
  // The index records point at these jobs. Declared before index_, they are destroyed after it.
  SourcePathRecord jobs_[3];
  // Borrowed pointers: index_ owns the records, and they are valid only as long as it keeps them.
  SourcePathIndexRecord* nodes_[3] = {};
  // The job list and the old jobs: the first two.
  const std::vector<SourcePathRecord*> listed_{&jobs_[0], &jobs_[1]};
  VersionIndex index_;
  BrowserHost host_;
  // Built from host_, which must stay declared above it because members are constructed in that
  // order.
  BrowserState state_{host_};
};

TEST_F(ArchiveDaysApplyTest, OkRewritesBothJobsDatabasesAndResetsOnlyInsideTheDestination) {
  WritePart(0, {"2026-06-05 F 2000 500 A", "2026-06-10 I 300 300"});
  WritePart(1, {"2026-06-10 I 200 200"});
  // Matters only to the call that passes true, which leaves out jobs not selected. With false both
  // listed jobs are considered; the third job and the record without a job are missing either way.
  jobs_[1].SelectedInDialog = 0;
  EXPECT_EQ(pages::ConsideredRecords(index_, listed_, false), (std::vector<SourcePathIndexRecord*>{nodes_[0], nodes_[1]}));
  EXPECT_EQ(pages::ConsideredRecords(index_, listed_, true), std::vector<SourcePathIndexRecord*>{nodes_[0]});

  const std::vector<SourcePathIndexRecord*> records = pages::ConsideredRecords(index_, listed_, false);
  ArchiveDayList days;
  std::vector<const CStringList*> lists;
  for (auto* r : records) lists.push_back(&r->PrimaryBackupLines);
  days.Fill(lists);
  std::vector<DayMark> marks = days.InitialMarks(kToday, true);
  // Row 0 is 2026-06-10, finished in both jobs and so unchecked; row 1 is 2026-06-05 with 500 of
  // 2000 archived and so marked.
  ASSERT_EQ(marks, (std::vector<DayMark>{DayMark::kUnchecked, DayMark::kMarked}));
  marks[0] = DayMark::kChecked;    // 06-10 archived anew in both jobs
  marks[1] = DayMark::kUnchecked;  // 06-05 no more: its list of archived files goes

  dir_.WriteFile("dest0/2026-06-05/ArchivedFiles.txt", "a.txt\r\n");
  // A date directory that is a link out of the destination is not followed.
  dir_.WriteFile("outside/ArchivedFiles.txt", "outside\r\n");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "dest1/2026-06-05");
  // The reset gets both records and works through the rows by day, so the link under dest1 lies on
  // a path it could reach for 2026-06-05.
  pages::ResetArchiveRecords(records, days, days.ResetRows(marks));
  EXPECT_FALSE(fs::exists(dir_ / "dest0/2026-06-05/ArchivedFiles.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "outside/ArchivedFiles.txt"));

  PrimaryBackupsUpdate rewrite(state_);
  bool includeToday = true;
  const auto changed =
      pages::ApplyArchiveDays(index_, records, days, marks, kToday, includeToday, nullptr, &rewrite);
  // The parts are read back from disk below, so the rewrite has to be finished first.
  rewrite.Wait();
  EXPECT_EQ(changed.size(), 2u);
  // No row is today, so the marks give no cause to switch the option off.
  EXPECT_TRUE(includeToday);
  // Unchecking 2026-06-05 raises its archived volume from 500 to the full 2000, while checking
  // 2026-06-10 sets 300 back to 0 and makes it wait again. The lines keep their order in the part.
  EXPECT_EQ(ReadBack(0), (std::vector<std::string>{"2026-06-05 archived 2000", "2026-06-10 waits 0"}));
  EXPECT_EQ(ReadBack(1), (std::vector<std::string>{"2026-06-10 waits 0"}));
}

TEST_F(ArchiveDaysApplyTest, NothingChangedRewritesNothing) {
  WritePart(0, {"2026-06-10 I 300 0 A"});
  WritePart(1, {"2026-06-10 I 200 200"});
  const std::string before = TempDir::ReadFile(dir_ / ("dest0/" + PartName()));
  const auto records = pages::ConsideredRecords(index_, listed_, false);
  ArchiveDayList days;
  // The rows come from job 0 alone, and only its record is passed on below, so rows and records
  // match.
  days.Fill({&nodes_[0]->PrimaryBackupLines});
  PrimaryBackupsUpdate rewrite(state_);
  bool includeToday = true;
  // The waiting day starts out checked and its line already ends in "0 A", so applying the first
  // marks yields the same text and no record is reported as changed.
  EXPECT_TRUE(pages::ApplyArchiveDays(index_, {nodes_[0]}, days, days.InitialMarks(kToday, true), kToday,
                                      includeToday, nullptr, &rewrite)
                  .empty());
  // Waiting even though nothing should have been queued makes the comparison meaningful: a rewrite
  // started by mistake would have reached the file by then.
  rewrite.Wait();
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("dest0/" + PartName())), before);
}

}  // namespace
