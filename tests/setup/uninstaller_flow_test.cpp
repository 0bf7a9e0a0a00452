/*
 * Walks UninstallerFlow through its steps without a window or terminal, then starts the real
 * CXDeinstaller once to see its terminal questions. The flow gets two functions from the fixture:
 * one receives each action to start, the other supplies the profile number. The actions are only
 * recorded, so no setup, removal script or page is started by the table of cases. Each case
 * answers the steps in order and is judged by the step it ends on and by the recorded actions.
 */
#include "setup/uninstaller_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/uninstaller.h"
#include "support/drive_form.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace setup {
namespace {

using Kind = UninstallAction::Kind;

class UninstallerFlowTest : public ::testing::Test {
 protected:
  // The files hold only "x", as the names decide. A SETUP.EXE needs other programs of the system
  // with it, which the one in bad/ lacks; Chronoarchive_X_xAE.exe has a letter where the digit
  // belongs.
  void SetUp() override {
    // One medium with a setup, one with two, one whose only program has a wrong name.
    for (const char* f : {"one/SETUP.EXE", "one/CHRONOCOPY.EXE", "one/CHRONORUN.EXE", "two/a/SETUP.EXE",
                          "two/a/CHRONOCOPY.EXE", "two/a/CHRONORUN.EXE", "two/b/Chronoarchive_5_xAE.exe",
                          "bad/install.exe", "bad/Chronoarchive_X_xAE.exe", "bad/SETUP.EXE"})
      dir_.WriteFile(f, "x");
  }
  MyCString At(const std::string& relative) const { return DriveForm(dir_ / relative); }
  // Joins the actions into one text, for example "remove <script>;page <address>;", so a single
  // comparison covers kind, target and order. An empty text means nothing was started.
  std::string Recorded() const {
    std::string s;
    for (const UninstallAction& a : actions_)
      s += std::string(a.kind == Kind::kStartSetup ? "setup " : a.kind == Kind::kStartRemoval ? "remove " : "page ") +
           a.target.str() + ";";
    return s;
  }
  // The flow's first function writes to actions_ of this fixture, so the flow must not outlive it.
  // The fixed 42 comes back as p=42 in the feedback address.
  UninstallerFlow Flow() {
    return UninstallerFlow([this](const UninstallAction& a) { actions_.push_back(a); }, [] { return 42u; });
  }
  TempDir dir_;
  std::vector<UninstallAction> actions_;
};

TEST_F(UninstallerFlowTest, EachChoiceLeadsToItsNextStepAndAction) {
  struct Case {
    const char* what;
    std::function<void(UninstallerFlow&)> steps;
    UninstallStep end;
    std::string recorded;
  } cases[] = {
      {"cancel at once", [](UninstallerFlow& f) { f.Cancel(); }, UninstallStep::kDone, ""},
      {"repair: choose the medium", [](UninstallerFlow& f) { f.Choose(0); }, UninstallStep::kMedium, ""},
      {"repair from the internet",
       [](UninstallerFlow& f) {
         f.Choose(0);
         f.ChooseMedium(0, "", "");
       },
       UninstallStep::kDone, "page https://www.talvo.example/Download.html;"},
      {"repair from a medium with one setup",
       [&](UninstallerFlow& f) {
         f.Choose(0);
         // The medium is given as a root with its closing backslash, in the same form as a drive
         // such as E:\.
         f.ChooseMedium(1, At("one") + "\\", "");
       },
       UninstallStep::kDone, "setup " + At("one/SETUP.EXE").str() + ";"},
      {"repair from a medium with two: the list, then the release's own",
       [&](UninstallerFlow& f) {
         f.Choose(0);
         f.ChooseMedium(1, At("two") + "\\", "");
         EXPECT_EQ(f.Step(), UninstallStep::kSetupList);
         // Guards the index below. In a lambda ASSERT_EQ leaves only the lambda, so the checks
         // after c.steps still run and report.
         ASSERT_EQ(f.Found().size(), 2u);
         // The order in which the search lists the two setups is left open: the case takes the
         // entry that is not the one in two/a.
         f.ChooseSetup(f.Found()[0] == At("two/a/SETUP.EXE") ? 1 : 0);
       },
       UninstallStep::kDone, "setup " + At("two/b/Chronoarchive_5_xAE.exe").str() + ";"},
      {"a named program of the system: its SETUP.EXE",
       [&](UninstallerFlow& f) {
         f.Choose(0);
         // The named file is CHRONOCOPY.EXE, yet the SETUP.EXE beside it is what gets started.
         f.ChooseMedium(2, "", At("one/CHRONOCOPY.EXE"));
       },
       UninstallStep::kDone, "setup " + At("one/SETUP.EXE").str() + ";"},
      {"a folder without a setup: message 2018, then Cancel",
       [&](UninstallerFlow& f) {
         f.Choose(0);
         f.ChooseMedium(2, "", At("bad"));
         EXPECT_EQ(f.Step(), UninstallStep::kNoSetup);
         EXPECT_TRUE(f.Found().empty()) << "a name that fails the setup rule is never offered";
         f.AnswerNoSetup(false);
       },
       UninstallStep::kDone, ""},
      {"message 2018, OK: the medium again",
       [&](UninstallerFlow& f) {
         f.Choose(0);
         // A path that does not exist leads to the same message as a folder without a setup, and
         // OK goes back to the medium instead of ending.
         f.ChooseMedium(2, "", At("nothing/here.exe"));
         f.AnswerNoSetup(true);
       },
       UninstallStep::kMedium, ""},
      {"remove, but No", [](UninstallerFlow& f) {
         f.Choose(1);
         f.ConfirmRemoval(false);
       },
       UninstallStep::kDone, ""},
      {"remove, Yes, no feedback",
       [](UninstallerFlow& f) {
         f.Choose(1);
         f.ConfirmRemoval(true);
         f.AnswerFeedback(false);
       },
       UninstallStep::kDone, "remove " + UninstallScriptPath().str() + ";"},
      {"remove, Yes, Yes: the script, then the feedback page with the profile number",
       [](UninstallerFlow& f) {
         f.Choose(1);
         f.ConfirmRemoval(true);
         // The feedback question comes between the confirmation and the end; its answer decides
         // only about the page, as the removal is recorded either way.
         EXPECT_EQ(f.Step(), UninstallStep::kFeedback);
         f.AnswerFeedback(true);
       },
       UninstallStep::kDone,
       "remove " + UninstallScriptPath().str() + ";page https://www.talvo.example/deinstall/index.php?p=42;"},
      {"answers of another step change nothing",
       [](UninstallerFlow& f) {
         // The flow still stands at its first choice, where none of these three answers belongs,
         // so the step stays and nothing is recorded.
         f.AnswerFeedback(true);
         f.ChooseSetup(0);
         f.ConfirmRemoval(true);
       },
       UninstallStep::kChoice, ""},
  };
  for (const Case& c : cases) {
    // The list belongs to the fixture and is shared by the cases, while each case gets a new flow.
    actions_.clear();
    UninstallerFlow flow = Flow();
    c.steps(flow);
    EXPECT_EQ(flow.Step(), c.end) << c.what;
    EXPECT_EQ(Recorded(), c.recorded) << c.what;
  }
}

}  // namespace
}  // namespace setup

namespace {

// Without a display the program asks on the terminal, as before its window existed.
TEST(UninstallerProgramTest, WithoutADisplayItAsksOnTheTerminal) {
  TempDir dir;
  std::string out;
  // The shell takes the program path as $0, so the path needs no quoting of its own. The echo
  // supplies one empty line and then the end of input, so the program cannot hang on a question.
  // The exit code of the pipe is that of its last command, the program.
  const int code = RunTool({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "HOME=" + dir.path(),
                            "/bin/sh", "-c", "echo | \"$0\"", tree::Binary("/bin/CXDeinstaller")},
                           dir.path(), &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("What would you like to do? [r]epair / update, [u]ninstall"), std::string::npos) << out;
}

}  // namespace
