// External media in the browser without windows: when Scan External Media starts a scan, when
// Manage External Media removes the media the user deleted, and what the scan's questions give
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_media_controller.h"
#include "browser_ui/headless_scanner.h"

namespace {

struct NoOperationsView : BrowserOperationsView {
  std::vector<int> finished;
  void ArmSupervision() override {}
  void StopSupervision() override {}
  void OpenProgress(UINT, const MyCString&, UINT, const MyCString&) override {}
  void SetProgressText(const MyCString&) override {}
  bool ProgressShown() override { return false; }
  bool SetProgress(double, bool, bool) override { return false; }
  void CloseProgress() override {}
  void Finished(int type) override { finished.push_back(type); }
};

// The window's side, recorded; the user's answers set beforehand.
struct RecordedMediaView : BrowserMediaView {
  bool choosePath = true, scanStarts = true, answered = true, yes = true;
  std::vector<std::string> pathsAsked, scans;
  std::vector<int> deletedInList;
  std::vector<std::vector<int>> deletions;
  std::vector<int> armed;
  int foregroundScans = 0;
  MyCString comment;
  MyCString LastScanPath() override { return MyCString("E:\\last"); }
  bool ChooseScanPath(MyCString& path) override {
    pathsAsked.push_back(path.str());
    return choosePath;
  }
  bool StartExternalScan(const MyCString& path) override {
    scans.push_back(path.str());
    return scanStarts;
  }
  std::vector<int> ManageMedia() override { return deletedInList; }
  void DeleteMedia(const std::vector<int>& media) override { deletions.push_back(media); }
  void ForegroundScanStarted() override { ++foregroundScans; }
  void ArmDeleteTimer(int ms) override { armed.push_back(ms); }
  bool Ask(std::function<void()> question) override {
    if (answered) question();
    return answered;
  }
  bool AskRescanKnownMedium(ArchiveMediumRecord& medium) override {
    medium.Comment = comment;
    medium.MediaID = 99;  // the dialog's copy only
    return yes;
  }
  bool AskYesNo(const MyCString&) override { return yes; }
  void PauseBeforeQuestion() override {}
};

class MediaControllerTest : public ::testing::Test, protected HeadlessScanner {
 protected:
  NoOperationsView operationsView;
  BrowserOperationsController operations{state, operationsView};
  RecordedMediaView view;
  BrowserMediaController media{state, scanner, operations, view};
};

TEST_F(MediaControllerTest, TheCommandOffersTheFolderOfTheLastScan) {
  view.choosePath = false;
  media.ScanExternal();
  EXPECT_EQ(view.pathsAsked, std::vector<std::string>({"E:\\last\\"}));
}

TEST_F(MediaControllerTest, ScanExternalMediaAsksForThePathAndSupervisesTheScan) {
  // The last path is offered as a folder.
  view.choosePath = false;
  media.ScanExternal(MyCString("D:\\media"));
  EXPECT_EQ(view.pathsAsked, std::vector<std::string>({"D:\\media\\"}));
  EXPECT_TRUE(view.scans.empty());
  EXPECT_EQ(operations.Type(), kOpNone);

  view.choosePath = true;
  media.ScanExternal(MyCString("D:\\media\\"));
  EXPECT_EQ(view.scans, std::vector<std::string>({"D:\\media\\"}));
  EXPECT_EQ(operations.Type(), kOpExternalScan);
  // The scan raises its flag itself.
  EXPECT_FALSE(state.ExternalScanRunning);

  // While an operation runs nothing is asked.
  media.ScanExternal(MyCString("E:\\"));
  EXPECT_EQ(view.pathsAsked.size(), 2u);
  operations.Finish(kOpExternalScan);
  state.ExternalScanRunning = true;
  media.ScanExternal(MyCString("E:\\"));
  EXPECT_EQ(view.pathsAsked.size(), 2u);
  state.ExternalScanRunning = false;

  // A scan that could not start ends its operation at once.
  view.scanStarts = false;
  operationsView.finished.clear();
  media.ScanExternal(MyCString("E:\\"));
  EXPECT_EQ(operationsView.finished, std::vector<int>({kOpExternalScan}));
  EXPECT_EQ(operations.Type(), kOpNone);
}

TEST_F(MediaControllerTest, DeletedMediaGoOnlyAfterACompleteScan) {
  // Nothing deleted in the list: nothing follows.
  media.Manage();
  EXPECT_TRUE(view.armed.empty());

  view.deletedInList = {3, 5};
  state.InternalScanRunning = true;  // the full scan the list started
  media.Manage();
  EXPECT_EQ(view.foregroundScans, 1);
  EXPECT_EQ(view.armed, std::vector<int>({300}));
  // The scan still runs: the removal waits.
  media.DeleteChosen();
  EXPECT_TRUE(view.deletions.empty());
  EXPECT_EQ(view.armed.size(), 2u);
  // The user stopped the scan: the media stay chosen.
  state.InternalScanRunning = false;
  state.UserStop = true;
  media.DeleteChosen();
  EXPECT_EQ(media.ChosenForDeletion(), std::vector<int>({3, 5}));
  // A complete scan: they go, once.
  state.UserStop = false;
  media.DeleteChosen();
  ASSERT_EQ(view.deletions.size(), 2u);
  EXPECT_EQ(view.deletions.back(), std::vector<int>({3, 5}));
  EXPECT_TRUE(media.ChosenForDeletion().empty());

  // Not during another operation.
  operations.Start(kOpRepair);
  media.Manage();
  EXPECT_EQ(view.armed.size(), 2u);
}

TEST_F(MediaControllerTest, TheRescanQuestionGivesBackTheUsersCommentButNotTheDialogsRecord) {
  ArchiveMediumRecord medium;
  medium.Comment = MyCString("old");
  medium.MediaID = 7;
  view.comment = MyCString("Tuesday's tape");
  EXPECT_TRUE(media.AskRescanKnownMedium(medium));
  EXPECT_EQ(medium.Comment.str(), "Tuesday's tape");
  EXPECT_EQ(medium.MediaID, 7);

  // A withdrawn question (the operation stopped) answers No and changes nothing.
  view.answered = false;
  view.comment = MyCString("never");
  EXPECT_FALSE(media.AskRescanKnownMedium(medium));
  EXPECT_EQ(medium.Comment.str(), "Tuesday's tape");
  EXPECT_FALSE(media.AskStoreDuplicateMedium(MyCString("store it anyway?")));
  view.answered = true;
  EXPECT_TRUE(media.AskStoreDuplicateMedium(MyCString("store it anyway?")));
  view.yes = false;
  EXPECT_FALSE(media.AskStoreDuplicateMedium(MyCString("store it anyway?")));
}

}  // namespace
