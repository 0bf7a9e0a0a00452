// The archive job choice without a dialog: a scripted list stands for the dialog's check list.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "pages_ui/archive_selection_choices.h"
#include "settings/source_path_record.h"

namespace {

using pages::ArchiveJobsChoice;

// Setting a tick here changes the row and nothing else. As in the dialog, the choice learns of it
// only when the test calls CheckChanged or AllSet afterwards.
class ScriptedSelectionList : public pages::SelectionListView {
 public:
  struct Row {
    std::string text;
    bool checked = false, marked = false;
  };
  std::vector<Row> rows;
  std::vector<std::pair<std::string, int>> asked;  // text, hide key
  // Used up from the front, one per question; once empty, the answer is the one a headless run
  // gives for the same flags.
  std::deque<int> answers;
  // Stays at -1 until ShowVolume is called, so a missing call cannot pass for a volume of 0.
  long long volume = -1;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  void AddRow(const MyCString& text, bool checked) override { rows.push_back({text.str(), checked, false}); }
  // at() throws on a row number outside the list, which fails the test instead of reading beyond
  // the rows.
  bool Checked(int number) const override { return rows.at(static_cast<size_t>(number)).checked; }
  void SetChecked(int number, bool checked) override { rows.at(static_cast<size_t>(number)).checked = checked; }
  bool Marked(int number) const override { return rows.at(static_cast<size_t>(number)).marked; }
  void SetMarked(int number, bool marked) override { rows.at(static_cast<size_t>(number)).marked = marked; }
  void ShowVolume(long long kb) override { volume = kb; }
  int Ask(const MyCString& text, UINT flags, UINT, int hideKey) override {
    // Recorded before an answer is looked up, so questions without a scripted answer are counted
    // too.
    asked.emplace_back(text.str(), hideKey);
    if (answers.empty()) return HeadlessMessageBoxAnswer(flags);
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

class ChoiceJobsHost : public pages::JobSelectionHost {
 public:
  // Held by pointer so that a record keeps its address while the vector grows; withoutBackups and
  // the references returned by Add depend on that.
  std::vector<std::unique_ptr<SourcePathRecord>> jobs;
  std::vector<const SourcePathRecord*> withoutBackups;
  int saves = 0, volumeRequests = 0;

  std::vector<SourcePathRecord*> Jobs() override {
    std::vector<SourcePathRecord*> out;
    for (const auto& j : jobs) out.push_back(j.get());
    return out;
  }
  bool BackupsPresent(const SourcePathRecord& j) override {
    // Jobs are told apart by address, as two of them may have the same source and destination.
    for (const SourcePathRecord* w : withoutBackups)
      if (w == &j) return false;
    return true;
  }
  long long ArchiveVolumeKB() override { return 77; }
  void RequestStoredVolumeUpdate(bool, bool) override { ++volumeRequests; }
  BOOL SaveJobParameters() override {
    ++saves;
    return TRUE;
  }
  SourcePathRecord& Add(const char* source, const char* dest, int selected) {
    auto job = std::make_unique<SourcePathRecord>();
    // Taken before the push, so the number equals the job's index in the vector.
    job->JobNumber = static_cast<int>(jobs.size());
    job->SourcePath = source;
    job->DestPath = dest;
    job->SelectedInDialog = selected;
    jobs.push_back(std::move(job));
    return *jobs.back();
  }
  int Selected(size_t n) const { return jobs[n]->SelectedInDialog; }
};

TEST(ArchiveJobsChoiceTest, ATickSpreadsToTheDestinationOnceExplainedAndCancelGivesEveryJobItsChoiceBack) {
  ChoiceJobsHost host;
  host.Add("C:\\Data", "D:\\Shared", 1);
  host.Add("C:\\Data", "D:\\Shared", 1);  // the same row
  host.Add("C:\\Mail", "D:\\Shared", 1);  // the same destination
  host.Add("C:\\Pics", "D:\\Other", 0);
  host.Add("C:\\Empty", "D:\\None", 1);
  host.withoutBackups.push_back(host.jobs[4].get());
  ScriptedSelectionList list;
  ArchiveJobsChoice choice(host, list);
  choice.Fill(false);
  // Five jobs give three rows: the first two share one, Mail and Pics have their own, and the job
  // without backups gets none.
  ASSERT_EQ(list.rows.size(), 3u) << "one row per row text of the jobs that hold backups";
  EXPECT_TRUE(list.rows[0].checked);
  EXPECT_TRUE(list.rows[1].checked);
  EXPECT_FALSE(list.rows[2].checked);
  EXPECT_EQ(list.volume, 77);
  // Selected and SelectedInDialog are separate: this job's Selected is 0, while its stored dialog
  // choice stays 1, as checked after Select All.
  EXPECT_EQ(host.jobs[4]->Selected, 0) << "a job without backups takes no part";

  list.rows[0].checked = false;  // the user unticks C:\Data
  choice.CheckChanged();
  // Job 1 follows because it shares the row, job 2 because its backups go to the same destination.
  for (size_t n : {0u, 1u, 2u}) EXPECT_EQ(host.Selected(n), 0) << n;
  EXPECT_FALSE(list.rows[1].checked) << "the row of the same destination follows";
  ASSERT_EQ(list.asked.size(), 1u);
  EXPECT_EQ(list.asked[0].first, LoadStr(ArchiveJobsChoice::kSpreadOneText).str());
  EXPECT_EQ(list.asked[0].second, ArchiveJobsChoice::kSpreadHide);
  list.rows[0].checked = true;
  choice.CheckChanged();
  EXPECT_EQ(list.asked.size(), 1u) << "explained once per dialog";
  EXPECT_EQ(host.Selected(2), 1);

  for (auto& row : list.rows) row.checked = true;  // Select All
  choice.AllSet({0, 1, 2}, true);
  EXPECT_EQ(list.asked.size(), 1u) << "Select All is silent";
  EXPECT_EQ(host.Selected(3), 1);
  EXPECT_EQ(host.Selected(4), 1) << "untouched: it holds no backups";
  // Untick, tick and Select All make three requests; Fill makes none.
  EXPECT_EQ(host.volumeRequests, 3) << "each change asks the one computation";

  choice.Cancel();
  // Pics had been switched on by Select All and returns to its 0 from the start, Data to its 1;
  // going back asks for the volume a fourth time.
  EXPECT_EQ(host.Selected(3), 0);
  EXPECT_EQ(host.Selected(0), 1);
  EXPECT_EQ(host.volumeRequests, 4);
}

// Ok() returns whether the dialog may close, and the jobs are saved exactly when it does. With a
// job chosen there is no question; with none, IDOK closes and saves, and IDCANCEL does neither.
TEST(ArchiveJobsChoiceTest, OkWithNoJobChosenAsksAndOnlyItsOkSaves) {
  const struct {
    const char* name;
    int selected;
    std::deque<int> answers;
    bool closes;
    size_t asked;
  } cases[] = {
      {"a job chosen", 1, {}, true, 0},
      {"none, the user goes on", 0, {IDOK}, true, 1},
      {"none, the user goes back", 0, {IDCANCEL}, false, 1},
  };
  for (const auto& c : cases) {
    ChoiceJobsHost host;
    host.Add("C:\\Data", "D:\\A", c.selected);
    ScriptedSelectionList list;
    list.answers = c.answers;
    ArchiveJobsChoice choice(host, list);
    choice.Fill(false);
    EXPECT_EQ(choice.Ok(), c.closes) << c.name;
    EXPECT_EQ(list.asked.size(), c.asked) << c.name;
    EXPECT_EQ(host.saves, c.closes ? 1 : 0) << c.name;
  }
}

}  // namespace
