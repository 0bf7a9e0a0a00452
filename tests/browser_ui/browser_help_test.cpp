// The browser's help without windows: the help line names each element once, and F1 pressed
// where both the frame and a list see it opens the page once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_help.h"

namespace {

struct RecordedHelpView : BrowserHelpView {
  std::vector<std::string> lines;
  std::vector<int> pages;
  int guards = 0;
  void SetHelpLine(const MyCString& text) override { lines.push_back(text.str()); }
  void OpenHelp(int context) override { pages.push_back(context); }
  void ArmGuardTimer() override { ++guards; }
};

TEST(BrowserHelpTest, TheHelpLineChangesOnlyWithTheElement) {
  RecordedHelpView view;
  BrowserHelp help(view);
  help.ShowElementHelp(2321);
  help.ShowElementHelp(2321);
  EXPECT_EQ(help.ElementShown(), 2321);
  help.ShowElementHelp(987654);  // no such text
  help.ShowElementHelp(0);
  help.ShowElementHelp(0);
  ASSERT_EQ(view.lines.size(), 3u);
  EXPECT_EQ(view.lines[0], LoadStr(2321, TRUE).str());
  EXPECT_FALSE(view.lines[0].empty());
  EXPECT_EQ(view.lines[1], "***** Help for element 987654 missing.");
  EXPECT_EQ(view.lines[2], "");
}

TEST(BrowserHelpTest, ThePageOpensOnceUntilTheGuardEnds) {
  RecordedHelpView view;
  BrowserHelp help(view);
  help.ShowElementHelp(2321);
  help.ShowHelp();
  help.ShowHelp();  // the same press seen by a list
  EXPECT_EQ(view.pages, std::vector<int>({50}));
  EXPECT_EQ(view.guards, 2);
  EXPECT_EQ(help.ElementShown(), 0);
  help.GuardEnded();
  help.ShowHelp();
  help.ShowFindHelp();
  help.ShowIndex();
  EXPECT_EQ(view.pages, std::vector<int>({50, 50, 3867, 3841}));
}

}  // namespace
