// Recover without windows: the refusals of the command, the request built from the choice, the
// settings question filled from the selection, the options kept from one restore to the next,
// and the restore of a first view's folder from an index read for it alone.
#include <gtest/gtest.h>

#include "browser/index_scanner.h"
#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "browser_ui/browser_recover_controller.h"
#include "browser_ui/scripted_lists_view.h"
#include "platform/afx/message_box_types.h"
#include "recovery/several_parts_job.h"
#include "support/drive_form.h"

using idxtest::Day;
using idxtest::Min;

namespace {

constexpr const char* kRecoverRoot = "C:\\src\\";

// The window's side, recorded; the worker's work runs at once.
struct RecordedRecoverView : BrowserRecoverView {
  std::vector<UINT> refused;
  std::vector<std::string> boxes;
  std::vector<RecoverySettingsQuestion> questions;
  RecoverySettingsQuestion answer;
  bool confirm = true;
  int selections = 0, runs = 0, forcedTimers = 0;
  long long runBytes = -1;
  void Refuse(UINT textId) override { refused.push_back(textId); }
  int Box(const MyCString& text, UINT, int) override {
    boxes.push_back(text.str());
    return IDOK;
  }
  bool AskSettings(RecoverySettingsQuestion& question) override {
    questions.push_back(question);
    question.OldestMedia = answer.OldestMedia;
    question.SelectedDayOnly = answer.SelectedDayOnly;
    question.AppendDate = answer.AppendDate;
    question.Destination = answer.Destination;
    return confirm;
  }
  std::unique_ptr<RecoveryUi> MakeRecoveryUi() override { return std::make_unique<HeadlessRecoveryUi>(); }
  void StartSelection(std::function<void()> work) override {
    ++selections;
    work();
  }
  void StartRecoveryRun(long long totalBytes, std::function<void()>) override {
    ++runs;
    runBytes = totalBytes;
  }
  void AddProgress(uint64_t) override {}
  void ArmForcedTimer() override { ++forcedTimers; }
  int commandsStarted = 0;
  bool daysPending = false;
  std::vector<std::string> properties;
  void CommandStarted() override { ++commandsStarted; }
  bool DaysChangePending() override { return daysPending; }
  void ShowFileProperties(const std::string& file) override { properties.push_back(file); }
};

class RecoverControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lists.model = &model;
    lists.index = &index;
    state.FixedToday = Day(2026, 6, 1);
    model.Filter.From = Day(2026, 1, 1);
    model.Filter.To = Day(2026, 6, 1);
  }
  // One source path with a.txt saved on 2026-03-01, shown with that date selected.
  VersionHandle AddFileAndShow() {
    VersionSlot slot;
    {
      auto ed = index.Edit();
      const DirId root = ed.FindOrCreateRoot(kRecoverRoot);
      const FileId f = ed.FindOrCreateFileNode(root, "a.txt");
      slot = idxtest::Add(ed, f, 0, Day(2026, 3, 1), Min(2026, 2, 28));
      ed.InsertVersion(f, slot);
      ed.File(f).PresenceRanges = {{Day(2026, 3, 1), kLastDay}};
      ed.Presence().RecomputeAllPresenceRanges();
    }
    const VersionHandle handle = index.Read().HandleOf(slot);
    state.ScannedFirstPart = 0;
    state.ScannedLastPart = 9998;
    model.ShowDirectory(kRecoverRoot);
    return handle;
  }

  BrowserHost host;
  BrowserState state{host};
  VersionIndex index;
  DataListsView lists;
  BrowserModel model{index, lists, state.ScannedFirstPart};
  RecordedRecoverView view;
  BrowserRecoverController recoverer{index, state, [](int) { return false; }, model, lists, host, view};
};

TEST_F(RecoverControllerTest, RefusesWithTheReasonAndSelectsNothing) {
  recoverer.Recover();  // no rows
  lists.rows = {{"a.txt", false}};
  lists.rowSelected = {false};
  recoverer.Recover();  // no date, nothing stored
  index.Edit().FindOrCreateRoot(kRecoverRoot);
  recoverer.Recover();  // no date, no versions
  lists.versions = {{Day(2026, 3, 1), false}};
  recoverer.Recover();  // no date chosen
  EXPECT_EQ(view.refused, std::vector<UINT>({2383, 1101, 3937, 2216}));
  EXPECT_EQ(view.selections, 0);
  EXPECT_EQ(recoverer.Prepared(), nullptr);
}

TEST_F(RecoverControllerTest, TheCommandWaitsForAChangeOfTheDaysShown) {
  AddFileAndShow();
  ASSERT_TRUE(lists.SelectVersionDate(Day(2026, 3, 1)));
  view.daysPending = true;
  recoverer.RecoverCommand();
  EXPECT_EQ(view.commandsStarted, 1);
  EXPECT_EQ(view.selections, 0);
  view.daysPending = false;
  recoverer.RecoverCommand();
  EXPECT_EQ(view.selections, 1);
}

TEST_F(RecoverControllerTest, FilePropertiesNeedAFolderAndAChosenFile) {
  recoverer.FileProperties();
  EXPECT_EQ(view.boxes, std::vector<std::string>({"Please select the file you are interested in."}));
  AddFileAndShow();
  recoverer.FileProperties();
  EXPECT_EQ(view.properties, std::vector<std::string>({"C:\\src\\a.txt"}));
  EXPECT_EQ(view.boxes.size(), 1u);
}

TEST_F(RecoverControllerTest, TheOptionsOfOneRestoreAreOfferedToTheNextButAForcedVersionKeepsThem) {
  const VersionHandle handle = AddFileAndShow();
  ASSERT_TRUE(lists.SelectVersionDate(Day(2026, 3, 1)));
  EXPECT_EQ(recoverer.FirstChosenFile(), "C:\\src\\a.txt");
  recoverer.Recover();
  ASSERT_EQ(view.selections, 1);
  ASSERT_NE(recoverer.Prepared(), nullptr);
  EXPECT_EQ(recoverer.Prepared()->Request.Folder, "C:\\src");
  EXPECT_EQ(recoverer.Prepared()->Request.Date, Day(2026, 3, 1));
  ASSERT_EQ(recoverer.Prepared()->Selection.SelectedFileCount, 1);

  view.answer.OldestMedia = true;
  view.answer.AppendDate = true;
  view.answer.Destination = "C:\\restored";
  recoverer.ConfirmSettings();
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_FALSE(view.questions[0].OldestMedia);
  EXPECT_FALSE(view.questions[0].Forced);
  EXPECT_EQ(view.questions[0].OriginalPath, "C:\\src");
  EXPECT_EQ(view.runs, 1);
  EXPECT_EQ(recoverer.Prepared(), nullptr);
  EXPECT_TRUE(recoverer.SavedOldestMedia);
  EXPECT_TRUE(recoverer.SavedAppendDate);

  // One version from File Properties: offered the saved options, its own answer keeps the copy
  // choices and changes only the date suffix.
  EXPECT_FALSE(recoverer.RecoverForcedVersion());  // none waits
  recoverer.RecoverVersionLater("C:\\src\\a.txt", handle);
  EXPECT_EQ(view.forcedTimers, 1);
  ASSERT_TRUE(recoverer.RecoverForcedVersion());
  EXPECT_EQ(view.selections, 2);
  view.answer.OldestMedia = false;
  view.answer.AppendDate = false;
  recoverer.ConfirmSettings();
  ASSERT_EQ(view.questions.size(), 2u);
  EXPECT_TRUE(view.questions[1].Forced);
  EXPECT_TRUE(view.questions[1].OldestMedia);
  EXPECT_TRUE(view.questions[1].AppendDate);
  EXPECT_TRUE(recoverer.SavedOldestMedia);
  EXPECT_FALSE(recoverer.SavedAppendDate);
  EXPECT_EQ(view.runs, 2);

  // Cancelled: nothing runs, nothing is kept.
  view.confirm = false;
  view.answer.AppendDate = true;
  recoverer.Recover();
  recoverer.ConfirmSettings();
  EXPECT_EQ(view.runs, 2);
  EXPECT_FALSE(recoverer.SavedAppendDate);
}

// The browser's state and its index of the job's parts, read whole as the browser's scan reads them.
struct WholeScan {
  explicit WholeScan(BrowserHost& host) : state(host), writer(index, state, ui), scanner(index, state, ui, writer) {
    state.FixedToday = several_parts::kToday;
    state.RequestedFirstPart = 0;
    state.RequestedLastPart = 9999;
    scanner.FirstScan = false;
    scanner.ScanIntern();
  }
  BrowserState state;
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer;
  IndexScanner scanner;
};

// While a first view's folders stand alone, Recover of the shown folder or of the subfolders
// chosen in it comes as of the newest backup from an index read for it alone: the versions and
// the files left out are those the whole index gives, for a destination of several parts with a
// deleted and a renamed file; the browser's index stays as it was. Once the folders are no longer
// alone, Recover goes by the browser's index as before.
TEST(RecoverBeforeVersionsTest, TheFolderAloneIsReadAndChoosesWhatTheWholeIndexDoes) {
  using namespace several_parts;
  TempDir dir;
  IsolateEnvironment(dir);
  WriteParts(dir);
  OneJobHost host;
  host.job.SourcePath = "C:\\Data";
  host.job.DestPath = DriveForm(dir / "dest");
  // The browser's index, as whole as it gets: what the folder's own read must match.
  WholeScan scan{host};
  BrowserState& state = scan.state;
  VersionIndex& index = scan.index;
  const std::string whole = idxtest::Dump(index.Read());
  state.VersionsPending = true;
  DataListsView lists;
  BrowserModel model{index, lists, state.ScannedFirstPart};
  lists.model = &model;
  lists.index = &index;
  model.VersionsPending = &state.VersionsPending;
  model.Filter.From = Day(2002, 10, 1);
  model.Filter.To = kToday;
  RecordedRecoverView view;
  view.confirm = false;
  BrowserRecoverController recoverer{index, state,
                                     [](int) {
                                       ADD_FAILURE() << "an older part was asked for";
                                       return false;
                                     },
                                     model, lists, host, view};
  const struct {
    const char* folder;
    std::vector<std::string> chosen;  // subfolder rows chosen; none: the whole folder
    int selected;                     // files the whole index selects there
  } cases[] = {
      {"C:\\Data\\", {}, 7},
      {"C:\\Data\\", {"Docs"}, 4},
      {"C:\\Data\\", {"Docs", "docs"}, 5},
      {"C:\\Data\\Docs\\", {}, 4},
      {"C:\\Data\\Docs\\Sub\\", {"Inner"}, 1},
      {"C:\\Mail\\", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.chosen.size()));
    model.ShowDirectory(c.folder);
    // The list shows the subfolders alone.
    for (const FileRow& row : lists.rows) EXPECT_TRUE(row.Directory) << row.Name;
    for (size_t i = 0; i < lists.rows.size(); ++i)
      lists.rowSelected[i] = std::find(c.chosen.begin(), c.chosen.end(), lists.rows[i].Name) != c.chosen.end();
    recoverer.Recover();
    const PreparedRecovery* prepared = recoverer.Prepared();
    ASSERT_NE(prepared, nullptr);
    ASSERT_NE(prepared->Own, nullptr);
    EXPECT_EQ(prepared->Request.Date, kToday);
    EXPECT_EQ(prepared->Request.Names, c.chosen);
    // Nothing beside what is restored was read.
    EXPECT_LT(prepared->Own->Index().Read().VersionCount(), index.Read().VersionCount());
    const RecoverySelection expected = SelectRecoveryVersions(index, prepared->Request, {}, nullptr, {});
    EXPECT_EQ(expected.SelectedFileCount, c.selected);
    EXPECT_EQ(SelectionText(prepared->Own->Index(), prepared->Selection), SelectionText(index, expected));
    recoverer.ConfirmSettings();
    ASSERT_FALSE(view.questions.empty());
    EXPECT_EQ(view.questions.back().OriginalPath, MyCString(c.folder).Left(static_cast<int>(strlen(c.folder)) - 1));
  }
  EXPECT_EQ(view.questions.size(), std::size(cases));
  EXPECT_EQ(view.refused, std::vector<UINT>());
  EXPECT_EQ(idxtest::Dump(index.Read()), whole);
  EXPECT_TRUE(state.VersionsPending);

  // The whole index is there: the browser's own index serves, as for any restore.
  state.VersionsPending = false;
  model.ShowDirectory("C:\\Data\\Docs\\");
  ASSERT_TRUE(lists.SelectVersionDate(Day(2003, 2, 11)));
  recoverer.Recover();
  ASSERT_NE(recoverer.Prepared(), nullptr);
  EXPECT_EQ(recoverer.Prepared()->Own, nullptr);
  EXPECT_EQ(recoverer.Prepared()->Request.Date, Day(2003, 2, 11));
}

// A second job of that source path keeps its database on a server, which only the browser's
// scan fetches: the folder's own read would lack what that job stored, so the restore waits for
// the browser's scan to end and goes by the browser's index.
TEST(RecoverBeforeVersionsTest, AFolderAlsoStoredOnAServerGoesByTheBrowsersIndexOnceItsScanEnded) {
  using namespace several_parts;
  TempDir dir;
  IsolateEnvironment(dir);
  WriteParts(dir);
  struct WithServerJob : OneJobHost {
    std::vector<SourcePathRecord*> Jobs() override {
      if (!withServer) return OneJobHost::Jobs();
      return {&job, &server};
    }
    bool withServer = false;
    SourcePathRecord server;
  } host;
  host.job.SourcePath = "C:\\Data";
  host.job.DestPath = DriveForm(dir / "dest");
  host.server.SourcePath = "C:\\Data";
  host.server.DestPath = "FTP01:\\far\\";
  WholeScan scan{host};
  BrowserState& state = scan.state;
  VersionIndex& index = scan.index;
  host.withServer = true;
  // The folders stand alone; the scan has ended by the time the restore asks.
  state.VersionsPending = true;
  DataListsView lists;
  BrowserModel model{index, lists, state.ScannedFirstPart};
  lists.model = &model;
  lists.index = &index;
  model.VersionsPending = &state.VersionsPending;
  RecordedRecoverView view;
  BrowserRecoverController recoverer{index, state, [](int) { return false; }, model, lists, host, view};
  model.ShowDirectory("C:\\Data\\Docs\\");
  recoverer.Recover();
  const PreparedRecovery* prepared = recoverer.Prepared();
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(prepared->Own, nullptr);
  EXPECT_TRUE(prepared->BesideScan);
  EXPECT_EQ(prepared->Selection.SelectedFileCount, 4);
  EXPECT_EQ(SelectionText(index, prepared->Selection),
            SelectionText(index, SelectRecoveryVersions(index, prepared->Request, {}, nullptr, {})));

  // A job of another source path on a server does not keep the restore waiting.
  host.server.SourcePath = "C:\\Elsewhere";
  recoverer.Recover();
  ASSERT_NE(recoverer.Prepared(), nullptr);
  EXPECT_NE(recoverer.Prepared()->Own, nullptr);
}

}  // namespace
