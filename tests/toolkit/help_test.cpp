#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/message_box.h"
#include "toolkit/ftp_field_helpers.h"
#include "toolkit/help_topics.h"
#include "platform/process/process.h"
#include "platform/resources/templates.h"
#include "platform/ui/help_viewer.h"
#include "support/tree_paths.h"
#include "ui/gui_test.h"
#include "ui/help_pages.h"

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

// Every topic of the table has a page of its own in the build's help folder that says real
// things about its window, and the contents page leads to every one of them.
TEST(HelpFolderOfTheBuild, EveryTopicIsARealPageReachableFromTheContents) {
  const std::string folder = ui_test::BuildHelpFolder();
  const std::vector<int> contexts = HelpTopicContexts();
  EXPECT_EQ(contexts.size(), 149u);
  std::set<std::string> pages;
  for (int context : contexts) {
    const std::string page = GetHelpTopicPage(context).str();
    EXPECT_TRUE(pages.insert(page).second) << page << " serves two topics";
    EXPECT_TRUE(ui_test::IsRealHelpPage(folder, page)) << context;
  }
  const std::string contents = ui_test::HelpPageText(folder + GetHelpTopicPage(kDefaultHelpContext).str());
  for (const std::string& page : pages) {
    if (page == GetHelpTopicPage(kDefaultHelpContext).str()) continue;
    EXPECT_NE(contents.find("href=\"" + page + "\""), std::string::npos) << page << " is not in the contents";
  }
  // The folder holds no page that no topic names.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_TRUE(pages.count(entry.path().filename().string())) << entry.path();
}

// The help names the start page's commands as the page shows them beside their buttons: the
// start page's own list in the page's order, and every quoted command in a sentence that sends
// the reader to the start page.
TEST(HelpFolderOfTheBuild, NamesTheStartPagesCommandsAsThePageShowsThem) {
  const platform::resources::DialogTemplate* startPage = platform::resources::FindDialogTemplate(668);
  ASSERT_NE(startPage, nullptr);
  std::vector<std::string> shown;
  for (const platform::resources::ControlTemplate& c : startPage->controls)
    if (c.kind == platform::resources::ControlKind::kText && c.id >= 1180 && c.id <= 1185) shown.push_back(c.text);
  ASSERT_EQ(shown.size(), 6u);
  const std::string folder = ui_test::BuildHelpFolder();
  const std::string own = ui_test::HelpPageText(folder + "help30kw.htm");
  std::vector<std::string> listed;
  const std::regex item("<dt><b>([^<]*) \\([A-Z]\\)</b>");
  for (auto it = std::sregex_iterator(own.begin(), own.end(), item); it != std::sregex_iterator(); ++it)
    listed.push_back((*it)[1].str());
  EXPECT_EQ(listed, shown);
  const std::set<std::string> commands(shown.begin(), shown.end());
  int quoted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string text = ui_test::HelpPageText(entry.path().string());
    const std::string body = std::regex_replace(text.substr(text.find("<body")), std::regex("<[^>]*>"), "");
    std::istringstream sentences(std::regex_replace(body, std::regex("\\. "), ".\n"));
    for (std::string sentence; std::getline(sentences, sentence);) {
      if (sentence.find("tart page") == std::string::npos) continue;
      // A command clicked, or one named as being on the start page (a choice of another window
      // and a text the page shows are other things).
      const std::regex command("(?:click|then) \"([^\"]+)\"|\"([^\"]+)\" (?:\\(or press [A-Z]\\) )?on the [Ss]tart page|"
                               "commands[^(]*\\((\"[^)]*)\\)");
      for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), command); it != std::sregex_iterator(); ++it) {
        std::string names = (*it)[1].matched ? (*it)[1].str() : (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
        if ((*it)[3].matched) names = std::regex_replace(names, std::regex("\"(, )?"), "\n");
        std::istringstream each(names);
        for (std::string name; std::getline(each, name);) {
          if (name.empty()) continue;
          ++quoted;
          EXPECT_TRUE(commands.count(name)) << entry.path().filename() << ": \"" << name << "\" in " << sentence;
        }
      }
    }
  }
  EXPECT_GE(quoted, 7);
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

// The help call as the programs make it (no opener set by a test): the desktop's opener shows the
// page; without one, or when it fails, the program's own help window does; never nothing.
class DesktopHelp : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("toolkit_desktop_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "help");
    SetHelpFolder((folder / "help").string() + "/");
    std::ofstream(folder / "help" / "help30mo.htm")
        << "<html><head><title>Backup jobs</title></head><body><a href=\"help5t2s.htm\">Contents</a></body></html>";
    std::ofstream(folder / "help" / "help5t2s.htm") << "<html><head><title>Contents</title></head><body>All topics</body></html>";
    if (QWidget* w = platform::ui::HelpViewerWindow()) w->hide();
  }
  void TearDown() override {
    if (QWidget* w = platform::ui::HelpViewerWindow()) w->hide();
    platform::SetUrlOpener("xdg-open");
    SetHelpFolder("");
    std::filesystem::remove_all(folder);
    GuiTest::TearDown();
  }
  std::string Script(const char* name, const std::string& body) {
    const std::string path = (folder / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  static QWidget* Viewer() {
    QWidget* w = platform::ui::HelpViewerWindow();
    return w && w->isVisible() ? w : nullptr;
  }
  std::filesystem::path folder;
};

TEST_F(DesktopHelp, TheProgramsOwnWindowShowsThePageWhereTheDesktopCannot) {
  struct Case {
    const char* what;
    std::string opener;
  };
  const Case cases[] = {{"no opener installed", (folder / "no-such-opener").string()},
                        {"the opener finds no program for web pages", Script("no-handler", "exit 3")}};
  for (const Case& c : cases) {
    platform::SetUrlOpener(c.opener);
    HelpContexts h;
    h.HelpDialogId = 102;
    EXPECT_TRUE(ShowHelp(h)) << c.what;
    ASSERT_TRUE(QTest::qWaitFor([] { return Viewer() != nullptr; }, 30000)) << c.what;
    EXPECT_EQ(Viewer()->windowTitle().toStdString(), "Backup jobs") << c.what;
    auto* pages = Viewer()->findChild<QTextBrowser*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->toPlainText().contains("Contents")) << c.what;
    // A link of the page opens its page in the same window.
    emit pages->anchorClicked(QUrl("help5t2s.htm"));
    EXPECT_TRUE(pages->toPlainText().contains("All topics")) << c.what;
    EXPECT_EQ(Viewer()->windowTitle().toStdString(), "Contents") << c.what;
    Viewer()->hide();
  }
}

TEST_F(DesktopHelp, TheDesktopsOpenerGetsThePageFileWhenItWorks) {
  const std::string record = (folder / "opened").string();
  platform::SetUrlOpener(Script("opener", "printf '%s' \"$1\" > " + record + ".part && mv " + record + ".part " + record));
  HelpContexts h;
  h.HelpDialogId = 102;
  EXPECT_TRUE(ShowHelp(h));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 30000));
  std::ifstream in(record);
  const std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::filesystem::path(opened), std::filesystem::weakly_canonical(folder / "help" / "help30mo.htm"));
  // The opener ended well: the program's window stays closed.
  EXPECT_EQ(Viewer(), nullptr);
}

// Help asked for while a modal dialog holds the program opens over that dialog and belongs to it:
// Qt passes clicks and keys to a window only inside the modal one, so it can be used and closed
// before the dialog ends. Asked for again with no dialog, it is a window of its own.
TEST_F(DesktopHelp, HelpFromAModalDialogOpensOverItAndTakesInput) {
  platform::SetUrlOpener((folder / "no-such-opener").string());
  QWidget dialog;
  dialog.setWindowTitle("Modal");
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setGeometry(400, 300, 300, 200);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }, 30000));
  HelpContexts h;
  h.HelpDialogId = 102;
  for (int opening = 0; opening < 2; ++opening) {
    EXPECT_TRUE(ShowHelp(h));
    ASSERT_TRUE(QTest::qWaitFor([] { return Viewer() != nullptr; }, 30000));
    EXPECT_EQ(Viewer()->parentWidget(), &dialog) << "opening " << opening;
    EXPECT_TRUE(Viewer()->isWindow());
    // Over the dialog (as near to its centre as the screen lets the larger window be).
    EXPECT_TRUE(Viewer()->frameGeometry().contains(dialog.frameGeometry().center()));
  }
  Viewer()->hide();
  dialog.hide();
  EXPECT_TRUE(ShowHelp(h));
  ASSERT_TRUE(QTest::qWaitFor([] { return Viewer() != nullptr; }, 30000));
  EXPECT_EQ(Viewer()->parentWidget(), nullptr);
}

}  // namespace
