// The small dialogs of the main window: Select Configuration, Path Selection, the name input and
// About.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "base/text_width.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"
#include "shell_ui/about_dialog.h"
#include "shell_ui/name_input_dialog.h"
#include "shell_ui/path_selection_dialog.h"
#include "shell_ui/select_configuration_dialog.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

class AnswerBoxes : public MessageBoxService {
 public:
  // IDOK lets a dialog go on after a question; the missing drive test changes it while the dialog
  // is up.
  int answer = IDOK;
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return answer;
  }
};

// Runs the real dialogs modally against an empty job list. The two static hooks of the path and
// configuration dialogs are shared by the whole program, so the fixture saves them and puts them
// back.
class SmallDialogs : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The dialogs draw with the program's fonts, as on the desktop.
    ui_test::UseProgramFonts(true);
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    // The job list is global. Rows and chosen indexes are compared with fixed numbers, so a job
    // left over from elsewhere would shift them.
    JobConfig().DeleteJobs();
  }
  void TearDown() override {
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    // The hooks are function objects returned by reference, so assigning to the call replaces the
    // stored one. A lambda left in place would refer to locals of a finished test.
    CPathSelectionDialog::PathReachable() = savedCheck_;
    CKonfigurationsAuswahl::PathSelectionRunner() = savedRunner_;
    GuiTest::TearDown();
  }
  static void AddJob(const char* source, const char* identifier = "") {
    // The record is handed over to the job configuration, and the tests never delete it
    // themselves; DeleteJobs empties the list. An empty identifier makes the path selection show
    // the path instead of a name.
    auto* job = new SourcePathRecord;
    job->SourcePath = source;
    job->Bezeichnung = identifier;
    job->DestPath = "Z:\\backup\\";
    JobConfig().Lock().AddJob(job);
  }
  // Runs `dialog` modally; `act` runs once it is up (the dialog is the active modal window).
  template <class Dialog>
  INT_PTR Run(Dialog& dialog, std::function<void(Dialog&)> act) {
    // DoModal does not return until the dialog is closed, so the work is queued beforehand and
    // runs inside the dialog's own event loop. `act` has to close the dialog, by EndDialog or an
    // accepted OK, or the test never gets past DoModal.
    QTimer::singleShot(0, [&dialog, act] { act(dialog); });
    return dialog.DoModal();
  }

  TempDir dir_;
  AnswerBoxes boxes_;
  // Both copies are taken when the fixture is constructed, before a test can replace the hooks.
  std::function<BOOL(const MyCString&)> savedCheck_ = CPathSelectionDialog::PathReachable();
  std::function<INT_PTR(CKonfigurationsAuswahl&)> savedRunner_ = CKonfigurationsAuswahl::PathSelectionRunner();
};

// Every text of `dialog` shows whole: a one-line label is no narrower than its text, a label
// of several lines wraps into its box without scroll bars.
void ExpectTextsShowWhole(CWnd& dialog, const std::string& name) {
  // Counts the texts really measured. Without the check at the end, a dialog whose labels were not
  // found would pass.
  int seen = 0;
  for (QLineEdit* line : dialog.GetWidget()->findChildren<QLineEdit*>()) {
    // One-line labels are read-only edits. Editable fields are left out, since their text may be
    // longer than the field and scroll.
    if (!line->isReadOnly() || line->text().isEmpty() || !line->isVisible()) continue;
    ++seen;
    // The line keeps two pixels free at each side of its text.
    const int room = line->contentsRect().width() - 4;
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), room) << name << ": " << line->text().toStdString();
  }
  for (QPlainTextEdit* text : dialog.GetWidget()->findChildren<QPlainTextEdit*>()) {
    if (text->toPlainText().isEmpty() || !text->isVisible()) continue;
    ++seen;
    const std::string what = name + ": " + text->toPlainText().toStdString();
    EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << what;
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible()) << what;
    // The document margin lies inside the viewport and is not free for text, so it is taken off on
    // all four sides before comparing.
    const int margin = static_cast<int>(text->document()->documentMargin());
    const QRect room = text->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    // The height of 100000 is as good as unlimited, so wrapping depends on the width alone and the
    // result is the height the text really needs.
    const QRect needed =
        text->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text->toPlainText());
    // Word wrap does not break a single long word, so the width can still be exceeded although the
    // text is wrapped.
    EXPECT_LE(needed.width(), room.width()) << what;
    EXPECT_LE(needed.height(), room.height()) << what;
  }
  EXPECT_GT(seen, 0) << name;
}

TEST_F(SmallDialogs, EveryTextOfTheSmallDialogsShowsWhole) {
  // With jobs present the path selection has rows and the configuration dialog has its job choices
  // enabled; one job shows its path, the other its name.
  AddJob("Z:\\data\\");
  AddJob("Z:\\more\\", "Mail");
  for (BOOL portable : {FALSE, TRUE}) {
    CAboutDialog about("Chronoarchive", portable);
    Run<CAboutDialog>(about, [portable](CAboutDialog& d) {
      ExpectTextsShowWhole(d, portable ? "About, portable" : "About");
      d.EndDialog(IDOK);
    });
  }
  CKonfigurationsAuswahl choice(nullptr);
  Run<CKonfigurationsAuswahl>(choice, [](CKonfigurationsAuswahl& d) {
    ExpectTextsShowWhole(d, "Select Configuration");
    d.EndDialog(IDCANCEL);
  });
  int chosen = -1;
  CPathSelectionDialog paths(nullptr, &chosen);
  Run<CPathSelectionDialog>(paths, [](CPathSelectionDialog& d) {
    ExpectTextsShowWhole(d, "Path Selection");
    d.EndDialog(IDCANCEL);
  });
  CNameInputDialog name(nullptr);
  Run<CNameInputDialog>(name, [](CNameInputDialog& d) {
    ExpectTextsShowWhole(d, "Name input");
    d.EndDialog(IDCANCEL);
  });
}

TEST_F(SmallDialogs, SelectConfigurationWaitsForAChoiceAndOffersJobsOnlyWhenThereAreAny) {
  CKonfigurationsAuswahl dialog(nullptr);
  const INT_PTR answer = Run<CKonfigurationsAuswahl>(dialog, [](CKonfigurationsAuswahl& d) {
    ui_test::SaveScreenshot(d.GetWidget(), "shell_select_configuration_no_jobs");
    auto* ok = dynamic_cast<CImageButton*>(d.GetDlgItem(IDOK));
    EXPECT_FALSE(ok->IsEnabledByRecord());
    // Choices 3 to 6 are the ones that need a job, so without jobs they are disabled.
    for (int i = 3; i < 7; ++i) EXPECT_FALSE(d.Choice(i).IsEnabledByRecord()) << i;
    // A job choice's letter does nothing; "m" picks the run settings.
    QTest::keyClick(d.GetWidget(), Qt::Key_E);
    // 0 means that nothing is chosen yet, and OK stays disabled as long as that is so.
    EXPECT_EQ(d.CheckedRadio(), 0);
    EXPECT_FALSE(ok->IsEnabledByRecord());
    QTest::keyClick(d.GetWidget(), Qt::Key_M);
    EXPECT_EQ(d.CheckedRadio(), CKonfigurationsAuswahl::kRunSettingsChoice);
    EXPECT_TRUE(ok->IsEnabledByRecord());
    ok->Click();
  });
  EXPECT_EQ(answer, IDOK);
  // The choice has to be readable after the window is gone, because the caller asks for it once
  // DoModal has returned.
  EXPECT_EQ(dialog.CheckedRadio(), CKonfigurationsAuswahl::kRunSettingsChoice);
}

TEST_F(SmallDialogs, CancelledJobChoiceKeepsTheDialogAndItsChoice) {
  AddJob("Z:\\data\\");
  AddJob("Z:\\more\\", "Mail");
  // One entry for each OnOK below. The runner does not check the index, so a further OnOK would
  // need a further entry.
  std::vector<INT_PTR> answers = {IDCANCEL, IDOK};
  int asked = 0;
  // Takes the place of the nested path selection, so no second modal dialog opens. As the real one
  // would, it sets the job only when it answers IDOK.
  CKonfigurationsAuswahl::PathSelectionRunner() = [&](CKonfigurationsAuswahl& owner) {
    const INT_PTR a = answers[static_cast<size_t>(asked++)];
    if (a == IDOK) owner.chosenJob = 1;
    return a;
  };
  CKonfigurationsAuswahl dialog(nullptr);
  const INT_PTR answer = Run<CKonfigurationsAuswahl>(dialog, [&](CKonfigurationsAuswahl& d) {
    ui_test::SaveScreenshot(d.GetWidget(), "shell_select_configuration");
    EXPECT_TRUE(d.Choice(4).IsEnabledByRecord());
    QTest::keyClick(d.GetWidget(), Qt::Key_B);
    d.OnOK();  // the job choice is cancelled in Path Selection
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(d.IsWindowVisible());
    // Cancelling the path selection returns to this dialog with the radio button as it was, so the
    // second OnOK goes the same way without a new choice.
    EXPECT_EQ(d.CheckedRadio(), CKonfigurationsAuswahl::kJobOptionsChoice);
    d.OnOK();
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dialog.chosenJob, 1);
  // The job options choice leads to page 13, one of the job settings pages.
  EXPECT_EQ(CKonfigurationsAuswahl::JobPageOf(dialog.CheckedRadio()), 13);
}

TEST_F(SmallDialogs, PathSelectionListsTheJobsAndPicksOne) {
  AddJob("Z:\\a very long source folder name\\", "");
  AddJob("Z:\\short\\", "Mail");
  // -5 is no list index, so a value the dialog did not write can be told from a chosen row.
  int chosen = -5;
  CPathSelectionDialog dialog(nullptr, &chosen);
  const INT_PTR answer = Run<CPathSelectionDialog>(dialog, [](CPathSelectionDialog& d) {
    ui_test::SaveScreenshot(d.GetWidget(), "shell_path_selection");
    CString row;
    ASSERT_EQ(d.List().GetCount(), 2);
    d.List().GetText(0, row);
    EXPECT_EQ(std::string(row), "/a very long source folder name") << "the path as a Linux path";
    // A job with an identifier is shown by it, in quotes, instead of by its path.
    d.List().GetText(1, row);
    EXPECT_EQ(std::string(row), "\"Mail\"");
    // The scroll range follows the widest row, here the path in row 0, plus 5 pixels.
    EXPECT_EQ(d.List().GetHorizontalExtent(), GetTextWidth("/a very long source folder name") + 5);
    // The first row is selected from the start, so OK has a job to take even if the user selects
    // none.
    EXPECT_EQ(d.List().GetCurSel(), 0);
    d.List().SetCurSel(1);
    d.OnOK();
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(chosen, 1);
}

TEST_F(SmallDialogs, PathSelectionWithoutJobsHasNoOk) {
  int chosen = -5;
  CPathSelectionDialog dialog(nullptr, &chosen);
  const INT_PTR answer = Run<CPathSelectionDialog>(dialog, [](CPathSelectionDialog& d) {
    EXPECT_EQ(d.List().GetCount(), 0);
    EXPECT_FALSE(dynamic_cast<CImageButton*>(d.GetDlgItem(IDOK))->IsEnabledByRecord());
    d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(answer, IDCANCEL);
  // Cancel must not write to the caller's variable.
  EXPECT_EQ(chosen, -5);
}

TEST_F(SmallDialogs, PathSelectionJobOnAMissingDriveIsNamedAndMayBeKept) {
  AddJob("Q:\\gone\\");
  // Declares all paths unreachable, so the result does not depend on the drives of the machine
  // that runs the test.
  CPathSelectionDialog::PathReachable() = [](const MyCString&) { return FALSE; };
  int chosen = -5;
  boxes_.answer = IDCANCEL;
  CPathSelectionDialog dialog(nullptr, &chosen);
  const INT_PTR answer = Run<CPathSelectionDialog>(dialog, [this](CPathSelectionDialog& d) {
    d.OnOK();
    // The box names the path with its drive letter, as stored in the job. Answered with Cancel, it
    // leaves the dialog open and nothing is chosen.
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_NE(boxes_.texts[0].find("Q:\\gone\\"), std::string::npos);
    EXPECT_TRUE(d.IsWindowVisible());
    // The same job again, now confirmed: an unreachable path is a question and not a bar, so index
    // 0 is accepted.
    boxes_.answer = IDOK;
    d.OnOK();
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(chosen, 0);
}

TEST(PathSelectionPlaces, LayoutAndOpeningPlaceFollowTheirRules) {
  const CRect prompt(53, 20, 421, 51), list(45, 59, 419, 186);
  struct Row {
    int w, h;
    CRect ok, cancel;
  };
  // e = (w - 282) / 3
  const Row rows[] = {{453, 251, {117, 218, 198, 238}, {255, 218, 336, 238}},
                      {600, 400, {166, 367, 247, 387}, {353, 367, 434, 387}},
                      {330, 170, {76, 137, 157, 157}, {173, 137, 254, 157}}};
  for (const Row& r : rows) {
    const PathSelectionPlaces p = CPathSelectionDialog::Layout(r.w, r.h, prompt, list);
    EXPECT_EQ(p.ok, r.ok) << r.w;
    EXPECT_EQ(p.cancel, r.cancel) << r.w;
    // Prompt and list keep their upper left corner and follow the window with their far edges: for
    // 453 x 251 the prompt ends at 443 and the list at 433 and 200.
    EXPECT_EQ(p.prompt, CRect(53, 20, r.w - 10, 51));
    EXPECT_EQ(p.list, CRect(45, 59, r.w - 20, r.h - 51));
    EXPECT_EQ(r.h - p.ok.top, 33);
  }
  // The new bottom edge aims at 768 - 40 = 728, and the shift is 728 minus the old bottom, at most
  // 250. A bottom of 758 gives -30, 251 would give 477 and is cut to 250, and 551 gives 177.
  const CRect desktop(0, 0, 1024, 768);
  // 10 pixels above the bottom: 30 up; far above it: at most 250 down; always 20 to the right.
  EXPECT_EQ(CPathSelectionDialog::OpeningPlace(CRect(100, 500, 553, 758), desktop), CRect(120, 470, 573, 728));
  EXPECT_EQ(CPathSelectionDialog::OpeningPlace(CRect(100, 0, 553, 251), desktop), CRect(120, 250, 573, 501));
  EXPECT_EQ(CPathSelectionDialog::OpeningPlace(CRect(100, 300, 553, 551), desktop), CRect(120, 477, 573, 728));
}

TEST(NameInputPlace, ShiftPlacesTheDialogByTheParentAndKeepsItOnTheScreen) {
  // The parent's width feeds dx and its bottom edge, 610, feeds dy; the dialog's size of 326 x 124
  // stays as it is.
  const CRect parent(100, 100, 801, 610);  // 701 wide
  const CRect dialog(300, 300, 626, 424);
  // dx = (int)(701 * 0.73) - 216 = 295; dy = 610 - 160 - 300 = 150.
  EXPECT_EQ(CNameInputDialog::ShiftedPlace(parent, dialog, -160, 768), CRect(595, 450, 921, 574));
  // Below desktop bottom - 30: moved up by the excess.
  EXPECT_EQ(CNameInputDialog::ShiftedPlace(parent, dialog, 100, 768), CRect(595, 614, 921, 738));
}

TEST_F(SmallDialogs, NameInputRefusesEmptyAndControlCharactersAndKeepsThePrompt) {
  CNameInputDialog dialog(nullptr);
  // Preset so that the check after the refusals can show that a rejected entry does not overwrite
  // the caller's text.
  dialog.text = "Old name";
  const INT_PTR answer = Run<CNameInputDialog>(dialog, [this](CNameInputDialog& d) {
    ui_test::SaveScreenshot(d.GetWidget(), "shell_name_input");
    CString prompt;
    d.GetDlgItem(CNameInputDialog::kPromptId)->GetWindowText(prompt);
    EXPECT_EQ(std::string(prompt), LoadStr(2556).str());  // the file name prompt
    // Blanks alone count as empty and bring the same message; the tab sits inside a name and
    // brings the other one. A refused OnOK leaves the dialog open, so all three can be tried in
    // one run.
    for (const char* bad : {"", "   ", "tab\there"}) {
      d.GetDlgItem(CNameInputDialog::kEditId)->SetWindowText(bad);
      d.OnOK();
      EXPECT_TRUE(d.IsWindowVisible()) << bad;
    }
    ASSERT_EQ(boxes_.texts.size(), 3u);
    EXPECT_EQ(boxes_.texts[0], "Please enter a name.");
    EXPECT_EQ(boxes_.texts[1], "Please enter a name.");
    EXPECT_NE(boxes_.texts[2].find("control characters"), std::string::npos);
    EXPECT_EQ(std::string(d.text), "Old name");  // nothing taken
    d.GetDlgItem(CNameInputDialog::kEditId)->SetWindowText("New name");
    d.OnOK();
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(std::string(dialog.text), "New name");
}

TEST_F(SmallDialogs, AboutShowsThePortableNameAndMovesTheNoticeDown) {
  for (BOOL portable : {FALSE, TRUE}) {
    CAboutDialog dialog("Chronoarchive", portable);
    Run<CAboutDialog>(dialog, [portable](CAboutDialog& d) {
      ui_test::SaveScreenshot(d.GetWidget(), portable ? "shell_about_portable" : "shell_about");
      CString line;
      d.GetDlgItem(1061)->GetWindowText(line);
      EXPECT_EQ(std::string(line), portable ? "Chronoarchive Portable" : "Copyright (C) 2008 Talvo");
      d.GetDlgItem(1062)->GetWindowText(line);
      EXPECT_EQ(std::string(line), portable ? "Copyright (C) 2008 Talvo" : "");
      d.GetDlgItem(1060)->GetWindowText(line);
      EXPECT_EQ(std::string(line), "Version  5.0");
      d.GetDlgItem(1063)->GetWindowText(line);
      EXPECT_EQ(std::string(line), "File Version 5.0.1.0");
      d.EndDialog(IDOK);
    });
  }
}

}  // namespace
