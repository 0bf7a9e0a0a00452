#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/message_box.h"
#include "toolkit/ftp_field_helpers.h"
#include "toolkit/help_topics.h"
#include "support/tree_paths.h"

namespace {

TEST(HelpTopics, ContextGivesItsPageWithFallBacks) {
  struct Case {
    int context;
    const char* page;
  };
  const Case cases[] = {{102, "help30mo.htm"}, {668, "help30kw.htm"}, {50, "help5z1z.htm"},
                        {4566, "help0wc8.htm"}, {651, "help5t2s.htm"}, {-1, "help5t2s.htm"}};
  for (const Case& c : cases) EXPECT_STREQ(HelpPageForContext(c.context), c.page) << c.context;
  EXPECT_TRUE(GetHelpTopicPage(651).IsEmpty());
}

TEST(HelpTopics, PushAndPopWithTheRememberFlag) {
  HelpContexts h;
  h.HelpDialogId = 102;
  h.PushHelpContext(20, TRUE);
  EXPECT_EQ(h.HelpDialogId, 20);
  EXPECT_EQ(h.HelpFirstDialogId, 102);
  h.PushHelpContext(30, FALSE);
  h.PopHelpContext();
  EXPECT_EQ(h.HelpDialogId, 20);
  EXPECT_EQ(h.HelpFirstDialogId, 102);
  h.PopHelpContext();
  EXPECT_EQ(h.HelpDialogId, 102);
  EXPECT_EQ(h.HelpFirstDialogId, -1);
  h.PopHelpContext();  // empty stack: nothing changes
  EXPECT_EQ(h.HelpDialogId, 102);
}

class HelpCall : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("toolkit_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SetHelpFolder(folder.string() + "/");
    SetHelpOpener([this](const std::string& path) {
      opened.push_back(path);
      return TRUE;
    });
  }
  void TearDown() override {
    SetHelpOpener(nullptr);
    SetHelpFolder("");
    std::filesystem::remove_all(folder);
  }
  void Page(const char* name) { std::ofstream(folder / name) << "<html></html>"; }
  std::filesystem::path folder;
  std::vector<std::string> opened;
};

TEST_F(HelpCall, OpensOnlyPagesOfTheHelpFolder) {
  HelpContexts h;
  h.HelpDialogId = 102;
  EXPECT_FALSE(ShowHelp(h));  // no page at all
  Page("help5t2s.htm");
  EXPECT_TRUE(ShowHelp(h));  // 102's page missing: the default context's page
  Page("help30mo.htm");
  EXPECT_TRUE(ShowHelp(h));
  h.HelpSuppressed = TRUE;
  EXPECT_FALSE(ShowHelp(h));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], (folder / "help5t2s.htm").string());
  EXPECT_EQ(opened[1], (folder / "help30mo.htm").string());
}

// The build tree carries the help pages in the programs' help folder, as an installation does.
TEST(HelpFolderOfTheBuild, HoldsThePagesTheTopicsName) {
  const std::string folder = tree::Binary() + "/bin/help/";
  SetHelpFolder(folder);
  struct Case {
    int context;
    const char* page;
  };
  const Case cases[] = {{668, "help30kw.htm"}, {102, "help30mo.htm"}, {kDefaultHelpContext, "help5t2s.htm"},
                        {50, "help5z1z.htm"}};
  for (const Case& c : cases) EXPECT_EQ(HelpFileForContext(c.context), folder + c.page) << c.context;
  SetHelpFolder("");
}

class Answering : public MessageBoxService {
 public:
  int answer = IDYES;
  int shown = 0;
  int hideNumber = 0;
  int Show(CWnd*, const MyCString&, UINT, UINT, int hide) override {
    ++shown;
    hideNumber = hide;
    return answer;
  }
};

TEST(FtpPathBlanks, AsksAndReplacesBlanksBehindTheBracket) {
  Answering boxes;
  SetMessageBoxService(&boxes);
  struct Case {
    const char* path;
    int answer;
    bool asked;
    BOOL stop;
    const char* after;
  };
  const Case cases[] = {
      {"[my server]/dir", IDYES, false, FALSE, "[my server]/dir"},
      {"[my server]/a dir/b c", IDYES, true, TRUE, "[my server]/a_dir/b_c"},
      {"[my server]/a dir", IDNO, true, FALSE, "[my server]/a dir"},
      {"[my server]/a dir", IDCANCEL, true, TRUE, "[my server]/a dir"},
  };
  for (const Case& c : cases) {
    boxes.answer = c.answer;
    boxes.shown = 0;
    MyCString path(c.path);
    EXPECT_EQ(CheckFtpPathBlanks(nullptr, path), c.stop) << c.path;
    EXPECT_EQ(boxes.shown, c.asked ? 1 : 0) << c.path;
    EXPECT_STREQ(path, c.after);
  }
  EXPECT_EQ(boxes.hideNumber, 27);
  SetMessageBoxService(nullptr);
}

}  // namespace
