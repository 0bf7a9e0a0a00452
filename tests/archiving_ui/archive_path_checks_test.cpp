// The Archive Media page's path checks without the page: a scripted view stands for its fields,
// and the boxes are answered by the test.
#include "archiving_ui/archive_path_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archiving_ui/archive_drive_identity.h"
#include "base/message_box.h"

namespace {

using archiving::DestinationKind;

// Records the text of each box and returns the preset answer at once, so Validate runs through
// without waiting for a user. The texts pile up until a test clears them.
class AnsweredPathBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  int answer = IDOK;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return answer;
  }
};

// One object plays both views, so the drive identity and the path checks in the fixture work on
// the same kind, byLetter and shownPath.
class ScriptedPathView : public ArchivePathView, public ArchiveDriveView {
 public:
  DestinationKind kind = DestinationKind::Folder;
  bool byLetter = true;
  std::string shownPath, shownSubdirectory;
  std::vector<std::pair<int, int>> focused;

  DestinationKind Kind() const override { return kind; }
  bool ByLetter() const override { return byLetter; }
  bool OnScreen() const override { return true; }
  CWnd* BoxParent() override { return nullptr; }
  CWnd* MainWindow() override { return nullptr; }
  void ShowPath(const MyCString& path) override { shownPath = path.str(); }
  void ShowSubdirectory(const MyCString& text) override { shownSubdirectory = text.str(); }
  void ShowServers() override {}
  void FocusPath(int from, int to) override { focused.emplace_back(from, to); }
  // The drive identity's side: a fixed drive found by its letter.
  bool FolderDestination() const override { return kind == DestinationKind::Folder; }
  // Returns whatever ShowPath stored last, so a path set by SetPath is seen here only once it has
  // been shown.
  MyCString Path() const override { return shownPath.c_str(); }
  MyCString FieldText(Field) const override { return MyCString(); }
  void SetFieldText(Field, const MyCString&) override {}
  bool ByName() const override { return false; }
  void FindByLetterOnly() override {}
  void EnableByName(bool) override {}
  bool AskFollowNewLetter(const MyCString&) override { return false; }
  bool Portable() const override { return false; }
  void UpdateControls() override {}
};

class ArchivePathChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageBoxService(&boxes_); }
  // boxes_ dies with the fixture, so the service must let go of it first or it would keep a
  // dangling pointer.
  void TearDown() override { SetMessageBoxService(nullptr); }

  AnsweredPathBoxes boxes_;
  // The order of these members matters: drive_ takes a reference to view_, and paths_ takes
  // references to both, so each must be declared after what it refers to.
  ScriptedPathView view_;
  ArchiveDriveIdentity drive_{view_};
  ArchivePathChecks paths_{view_, drive_};
};

TEST_F(ArchivePathChecksTest, AnIllegalCharacterIsSelectedForTheUserOrRemovedAtHisWish) {
  const struct {
    const char* name;
    int answer;
    bool focused;
    const char* path;  // afterwards
  } cases[] = {
      {"OK: the user corrects it", IDOK, true, "D:\\Arch*ive"},
      {"Cancel: it is removed", IDCANCEL, false, "D:\\Archive"},
  };
  for (const auto& c : cases) {
    // Both rows share one fixture, so without clearing, the second row would count the box and the
    // focus call of the first.
    boxes_.texts.clear();
    view_.focused.clear();
    boxes_.answer = c.answer;
    paths_.SetPath("D:\\Arch*ive");
    // The result is false even when Cancel has removed the character: that call still fails, and
    // only a further Validate accepts the corrected path.
    EXPECT_FALSE(paths_.Validate(false, true)) << c.name;
    ASSERT_EQ(boxes_.texts.size(), 1u) << c.name;
    EXPECT_NE(boxes_.texts[0].find("Illegal character:  *"), std::string::npos) << boxes_.texts[0];
    EXPECT_EQ(paths_.Path().str(), c.path) << c.name;
    using Focus = std::vector<std::pair<int, int>>;
    // Counted from 0, the * in D:\Arch*ive is at index 7, so the selection runs from 7 up to, but
    // not including, 8.
    const Focus expected = c.focused ? Focus{{7, 8}} : Focus{};
    EXPECT_EQ(view_.focused, expected) << c.name;
    if (!c.focused) {
      EXPECT_EQ(view_.shownPath, c.path) << c.name;
    }
  }
  // Without messages the character goes at once; the path is then usable.
  boxes_.texts.clear();
  paths_.SetPath("D:\\a|b");
  EXPECT_FALSE(paths_.Validate(false, false));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(paths_.Path().str(), "D:\\ab");
  EXPECT_TRUE(paths_.Validate(false, false));
}

TEST_F(ArchivePathChecksTest, AFolderNeedsADriveTermAndAnEmptyPathIsNeverStored) {
  paths_.SetPath("Archive");
  EXPECT_FALSE(paths_.Validate(true, true));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_NE(boxes_.texts[0].find("has to be a whole folder path"), std::string::npos) << boxes_.texts[0];
  // No single character is at fault here, so the pair is -1, -1 instead of a range such as 7, 8.
  EXPECT_EQ(view_.focused, (std::vector<std::pair<int, int>>{{-1, -1}})) << "the field takes the focus to be corrected";
  view_.byLetter = false;
  paths_.SetPath("-:\\Archive");
  EXPECT_TRUE(paths_.Validate(false, true)) << "a drive found by its volume may be away";
  paths_.SetPath("");
  EXPECT_TRUE(paths_.Validate(false, true));
  // The same empty path passed one line earlier with false as the first argument; true is what
  // makes it fail.
  EXPECT_FALSE(paths_.Validate(true, true));
}

TEST_F(ArchivePathChecksTest, TheNumberingChoiceComesBackWhenThereIsADirectoryToNumberAgain) {
  view_.kind = DestinationKind::Disc;
  // paths_ lives through both passes, so the second also proves that a remembered true is replaced
  // by false.
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen);
    paths_.SetSubdirectory("Run");
    paths_.RememberNumbering(chosen);
    EXPECT_TRUE(paths_.NumberingPossible());
    EXPECT_EQ(paths_.NumberingFollows(chosen), chosen);
    paths_.SetSubdirectory("");  // nothing to number on the disc
    EXPECT_FALSE(paths_.NumberingPossible());
    EXPECT_FALSE(paths_.NumberingFollows(chosen));
    // Asking with an unticked box while numbering is impossible must not overwrite the remembered
    // choice, which is expected back below.
    EXPECT_FALSE(paths_.NumberingFollows(false));
    paths_.SetSubdirectory("Run2");
    // In the first pass the box says false and the answer is true: the remembered choice wins on
    // the first call after a subdirectory returns.
    EXPECT_EQ(paths_.NumberingFollows(false), chosen);
    EXPECT_EQ(paths_.NumberingFollows(chosen), chosen) << "once back, the box decides";
  }
}

}  // namespace
