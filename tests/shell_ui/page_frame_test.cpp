// The main window's frame: the page table, switching, keys, dragging along the group column,
// the leave check and the program's end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "config_io/config_file.h"
#include "interop/window_messages.h"
#include "platform/ui/input.h"
#include "platform/ui/pictures.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "shell/program_end.h"
#include "shell/shell_state.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "toolkit/message_beep.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

// Answers every box with `answer` and remembers the texts.
class FrameBoxes : public MessageBoxService {
 public:
  // IDYES accepts the question at the program's end, so a test that wants a refusal has to set its
  // own answer first.
  int answer = IDYES;
  std::vector<std::string> texts;
  // The text is stored before the answer goes back, so the size of `texts` is the number of boxes
  // shown, whichever button was chosen.
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return answer;
  }
};

// A page whose leave check can refuse.
class StubbornPage : public CPlaceholderPage {
 public:
  explicit StubbornPage(int page) : CPlaceholderPage(page) {}
  // Static, because the page is created by the registered maker while the frame switches, and the
  // test holds no pointer to it. The values therefore outlive a test and SetUp has to reset them.
  static inline bool refuse = false;
  static inline int asked = 0;
  // Counts the question before deciding, so a refused attempt is counted too. When it does not
  // refuse, the base class decides as for a plain placeholder page.
  BOOL CheckLeavePage(BOOL leaving) override {
    ++asked;
    return refuse ? FALSE : CPlaceholderPage::CheckLeavePage(leaving);
  }
};

// Builds a real frame with its pages for each test. App(), the message box service, the key state
// and the page makers live outside the frame, so what a test changes there has to be put back in
// TearDown.
class PageFrameTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    platform::ui::ResetKeyState();
    StubbornPage::refuse = false;
    StubbornPage::asked = 0;
  }
  void TearDown() override {
    // The frame goes first, while the box service, the shell state and the registered maker are
    // still in place. The events after it let pending work of the destroyed windows run out before
    // those are withdrawn.
    frame_.reset();
    ui_test::ProcessEvents();
    // Makers are registered before a frame exists and so outlive it. Without this line a
    // StubbornPage could turn up as page 20 in a later test.
    RegisterPageMaker(20, nullptr);
    SetMessageBoxService(nullptr);
    platform::ui::ResetKeyState();
    App().portable = false;
    App().parSet = 0;
    GuiTest::TearDown();
  }
  // The frame with page 10 as its main window, showing `page`.
  void Open(bool portable, int page = kStartPage, int parSet = 0) {
    // The mode and the parameter set are held twice, in App() and in the frame. Both are set alike
    // and before the first page is created, so that a page sees the same mode wherever it looks.
    App().portable = portable;
    App().parSet = parSet;
    frame_ = std::make_unique<PageFrame>();
    frame_->portable = portable;
    frame_->parSet = parSet;
    frame_->shell = &shell_;
    CPageBase* main = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it; the test body would go
    // on with a frame that has no main window.
    ASSERT_TRUE(CreatePage(&main, kJobListPage, frame_.get()));
    frame_->mainWindow = main;
    // The job list page is both the main window and an ordinary entry of the page table. The
    // switch to `page` starts from it, even when `page` is another one.
    frame_->pages[kJobListPage] = main;
    main->SwitchToPage(page);
    ui_test::ProcessEvents();
  }
  // The answer changes with each switch, and a page that is not kept is destroyed when left. Ask
  // again after a key or click instead of holding the pointer.
  CPageBase* Shown() const { return frame_->currentPageWindow; }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Shown()->GetWidget(), key, modifiers);
    ui_test::ProcessEvents();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* w = Shown()->GetWidget();
    // Qt's convention: a move names no button of its own, while press and release name the one
    // that changed. `buttons` is the state after the event, so a release passes NoButton.
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
    ui_test::ProcessEvents();
  }
  // Presses beside the group column and moves down to the middle of `slot`.
  void DragTo(int slot) {
    // Read once before the press, so both points are measured from the same page. A slot is 55
    // pixels high: slot 3 is met at top + 55 * 3 + 27 = top + 192, and the press at top + 25 lies
    // in slot 0.
    const int top = Shown()->groupColumnTop;
    Mouse(QEvent::MouseButtonPress, QPoint(100, top + 25), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(100, top + 55 * slot + 27), Qt::LeftButton);
  }

  // Members are destroyed in reverse order. The frame holds a pointer to `shell_` and the box
  // service points at `boxes_`, so `frame_` has to stay below them.
  TempDir dir_;
  FrameBoxes boxes_;
  ShellState shell_;
  std::unique_ptr<PageFrame> frame_;
};

TEST(PageTable, IndexDialogAndKeepingFollowThePageTableAndPortableMode) {
  struct Row {
    int page;
    int index, portableIndex, dialog;
    BOOL kept, keptPortable;
  };
  // An index of -1 means that the page does not exist in that mode; page 20 has index 2 normally
  // and -1 in portable mode. Unknown numbers such as 1, 23, 50 or -1 get the start page's dialog
  // 668 instead of an error. Pages 20 and 21 are kept when left, but not in portable mode.
  const Row rows[] = {
      {0, 0, 0, 668, FALSE, FALSE},   {10, 1, 1, 102, TRUE, TRUE},    {20, 2, -1, 635, TRUE, FALSE},
      {21, 3, -1, 726, TRUE, FALSE},  {22, 4, -1, 728, FALSE, FALSE}, {30, 7, 7, 633, TRUE, TRUE},
      {31, 8, 8, 730, TRUE, TRUE},    {32, 9, -1, 732, FALSE, FALSE}, {40, 10, 10, 634, FALSE, FALSE},
      {41, 11, -1, 722, FALSE, FALSE}, {42, 12, 12, 724, FALSE, FALSE}, {1, -1, -1, 668, FALSE, FALSE},
      {23, -1, -1, 668, FALSE, FALSE}, {43, -1, -1, 668, FALSE, FALSE}, {-1, -1, -1, 668, FALSE, FALSE},
      {50, -1, -1, 668, FALSE, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.page);
    EXPECT_EQ(GetPageIndex(r.page, FALSE, FALSE), r.index);
    // The second argument admits the job settings pages, the third is portable mode. None of the
    // rows is a job settings page, so passing TRUE for the second must not change their index.
    EXPECT_EQ(GetPageIndex(r.page, TRUE, TRUE), r.portableIndex);
    EXPECT_EQ(GetPageDialogId(r.page), r.dialog);
    EXPECT_EQ(KeepPageWhenLeft(r.page, FALSE), r.kept);
    EXPECT_EQ(KeepPageWhenLeft(r.page, TRUE), r.keptPortable);
  }
  // The job settings pages count only when asked for.
  const int jobDialogs[] = {629, 631, 630, 669, 632, 4898};
  // Pages 11 to 16 map to 91 to 96, in portable mode too. Their dialog numbers follow no formula,
  // hence the table: page 14 takes entry 3, which is 669.
  for (int page = 11; page <= 16; ++page) {
    EXPECT_EQ(GetPageIndex(page, FALSE, FALSE), -1);
    EXPECT_EQ(GetPageIndex(page, TRUE, FALSE), 80 + page);
    EXPECT_EQ(GetPageIndex(page, TRUE, TRUE), 80 + page);
    EXPECT_EQ(GetPageDialogId(page), jobDialogs[page - 11]);
  }
  // Parameter set 0 gives the name without a digit; other sets put their number before the
  // extension.
  EXPECT_EQ(PortableConfigFileName(0), "CXGConfig.CXC");
  EXPECT_EQ(PortableConfigFileName(3), "CXGConfig3.CXC");
}

TEST(PageTable, GroupSlotsMoveUpInPortableModeAndNeverGiveGroupTwo) {
  for (int slot = 0; slot < 6; ++slot) {
    // Slots past the last one are held at group 4, so slot 5 still gives 4: a mouse below the
    // column picks the last group.
    EXPECT_EQ(GroupAtSlot(slot, FALSE), slot < 4 ? slot : 4);
    EXPECT_NE(GroupAtSlot(slot, TRUE), 2);
  }
  // Without group 2 the groups behind it move up by one slot. GetGroupSlot has to be the inverse
  // of GroupAtSlot: slot 3 gives group 4, and group 4 gives slot 3.
  EXPECT_EQ(GroupAtSlot(2, TRUE), 3);
  EXPECT_EQ(GroupAtSlot(3, TRUE), 4);
  EXPECT_EQ(GetGroupSlot(4, TRUE), 3);
}

// The frame's Backup-Browser button is as big as its picture, so its title is not cut.
TEST_F(PageFrameTest, TheBackupBrowserButtonShowsItsWholePicture) {
  Open(false);
  BackupBrowserButton& button = Shown()->BrowserButton();
  CRect r;
  button.GetClientRect(&r);
  const QImage picture = platform::ui::LoadBitmapImage(button.Pictures().plain);
  // A null image has the size 0 x 0, so a button without an area would match a picture that failed
  // to load.
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(QSize(r.Width(), r.Height()), picture.size());
}

// The pages are laid out once at fixed places: the user cannot resize the window (as a window
// without a sizing border), while the program still sizes it.
TEST_F(PageFrameTest, TheUserCannotResizeAPageButTheProgramCan) {
  Open(false);
  for (int page : {kStartPage, kJobListPage}) {
    Shown()->SwitchToPage(page);
    ui_test::ProcessEvents();
    QWidget* w = Shown()->GetWidget();
    // Resizing the Qt widget directly stands for the user's drag. The frame has to bring the size
    // back by the time the events have run.
    w->resize(frame_->pageWidth + 300, frame_->pageHeight + 200);  // a drag at the window's corner
    ui_test::ProcessEvents();
    EXPECT_EQ(w->size(), QSize(frame_->pageWidth, frame_->pageHeight)) << page;
  }
  CRect r;
  Shown()->GetWindowRect(&r);
  // SetWindowPos is the program's own way and has to get through. SWP_NOMOVE makes the two zeros
  // for the position meaningless, so the size alone changes.
  Shown()->SetWindowPos(nullptr, 0, 0, r.Width() + 40, r.Height() + 20, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Shown()->GetWidget()->size(), QSize(frame_->pageWidth + 40, frame_->pageHeight + 20));
}

TEST_F(PageFrameTest, ArrowsWalkTheGroupsAndWrapAndTabStaysOnThePage) {
  Open(false);
  // Every page has the size of the main window (a page of no size is never shown on a desktop).
  CRect client;
  Shown()->GetClientRect(&client);
  EXPECT_EQ(client.Width(), frame_->pageWidth);
  EXPECT_EQ(client.Height(), frame_->pageHeight);
  ui_test::SaveScreenshot(Shown()->GetWidget(), "shell_placeholder_page");
  // The walk starts on page 0, so the first Down reaches 10. The fifth goes from the last group,
  // 4, round to 0.
  const std::vector<int> forward = {10, 20, 30, 40, 0};
  for (int page : forward) {
    Key(Qt::Key_Down);
    EXPECT_EQ(frame_->currentPage, page);
    // Tab and Shift+Tab walk the page's controls, never to another page.
    Key(Qt::Key_Tab);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(frame_->currentPage, page);
  }
  Key(Qt::Key_Up);  // 0 wraps back to 4
  EXPECT_EQ(frame_->currentPage, 40);
  Key(Qt::Key_Up);
  EXPECT_EQ(frame_->currentPage, 30);
  Key(Qt::Key_Down);
  EXPECT_EQ(frame_->currentPage, 40);
  // Left and Right stay inside the group: a page without tabs passes them on.
  Key(Qt::Key_Right);
  Key(Qt::Key_Left);
  EXPECT_EQ(frame_->currentPage, 40);
  // Pages not kept are destroyed when left; kept ones stay hidden.
  Key(Qt::Key_Up);
  EXPECT_EQ(frame_->currentPage, 30);
  // Page 40 is not kept, so its table entry is null again after the switch to 30, and coming back
  // would create it anew.
  EXPECT_EQ(frame_->pages[40], nullptr);
  Key(Qt::Key_Up);
  EXPECT_NE(frame_->pages[30], nullptr);
  EXPECT_FALSE(frame_->pages[30]->IsWindowVisible());
  // Page 30 is kept: it stays in the table, hidden, and the frame remembers it as the page last
  // hidden.
  EXPECT_EQ(frame_->hiddenPage, frame_->pages[30]);
}

TEST_F(PageFrameTest, PortableDownFromTheJobsLandsOnTheStartPageAndHiddenPagesFallBack) {
  Open(true, kJobListPage);
  EXPECT_FALSE(Shown()->GroupButtonOf(2).IsWindowVisible());
  // Down asks for group 2 and falls back to the start page; it does not skip ahead to group 3. Up
  // from the start page still wraps to group 4.
  Key(Qt::Key_Down);  // group 2 does not exist
  EXPECT_EQ(frame_->currentPage, kStartPage);
  Key(Qt::Key_Up);
  EXPECT_EQ(frame_->currentPage, 40);
  Key(Qt::Key_Up);
  EXPECT_EQ(frame_->currentPage, 30);
  // Page 32 does not exist in portable mode: the group's first page, its index reset.
  frame_->groupLastIndex[3] = 2;
  Shown()->SwitchToPage(32);
  EXPECT_EQ(frame_->currentPage, 30);
  EXPECT_EQ(frame_->groupLastIndex[3], 0);
  Shown()->SwitchToPage(41);
  EXPECT_EQ(frame_->currentPage, 40);
  ui_test::SaveScreenshot(Shown()->GetWidget(), "shell_placeholder_page_portable");
}

TEST_F(PageFrameTest, EscBeepsAndTheBusyLockSwallowsKeysAndClicks) {
  Open(false);
  int beeps = MessageBeepCount();
  Key(Qt::Key_Escape);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_FALSE(frame_->ended);
  EXPECT_EQ(frame_->currentPage, kStartPage);
  // The lock has to catch both ways of switching, the key and the click on a group button. At
  // least one beep is expected for each of them, hence "+ 2" with GE.
  frame_->busyLock = true;
  beeps = MessageBeepCount();
  Key(Qt::Key_Down);
  EXPECT_EQ(frame_->currentPage, kStartPage);
  QTest::mouseClick(Shown()->GroupButtonOf(3).GetWidget(), Qt::LeftButton);
  ui_test::ProcessEvents();
  EXPECT_EQ(frame_->currentPage, kStartPage);
  EXPECT_GE(MessageBeepCount(), beeps + 2);
  frame_->busyLock = false;
  // The same click as before, now without the lock: it proves that the lock was the reason and not
  // a click that missed the button.
  QTest::mouseClick(Shown()->GroupButtonOf(3).GetWidget(), Qt::LeftButton);
  ui_test::ProcessEvents();
  EXPECT_EQ(frame_->currentPage, 30);
}

TEST_F(PageFrameTest, DraggingAlongTheColumnPicksTheGroupUnderTheMouse) {
  Open(false);
  DragTo(3);
  EXPECT_EQ(frame_->currentPage, 30);
  EXPECT_TRUE(Shown()->Dragging());  // the drag goes on on the new page
  // The move goes to the page that the drag itself has just brought up, without a new press. It
  // therefore works only if the drag state was handed over to that page.
  Mouse(QEvent::MouseMove, QPoint(100, Shown()->groupColumnTop + 55 * 2 + 27), Qt::LeftButton);
  // Dragging to a group opens the page last used in it, not always its first: an index of 1 would
  // give page 21.
  EXPECT_EQ(frame_->currentPage, 20 + frame_->groupLastIndex[2]);
  Mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::NoButton);
  EXPECT_FALSE(Shown()->Dragging());
}

TEST_F(PageFrameTest, PortableDragNeverPicksGroupTwo) {
  Open(true);
  // Slot 2 is visited once coming from above and once from below, since in portable mode it
  // belongs to group 3. The division gives the group: 30 / 10 = 3, and 20 to 29 would give 2.
  for (int slot : {1, 2, 3, 2, 0}) {
    DragTo(slot);
    EXPECT_NE(frame_->currentPage / 10, 2) << slot;
    Mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::NoButton);
  }
  DragTo(2);
  EXPECT_EQ(frame_->currentPage, 30);
}

TEST_F(PageFrameTest, ARefusingPageStaysOnSwitchDragKeyAndQuit) {
  // The maker has to be registered before Open, because Open's switch already creates page 20.
  RegisterPageMaker(20, [] { return new StubbornPage(20); });
  Open(false, 20);
  ASSERT_EQ(frame_->currentPage, 20);
  StubbornPage::refuse = true;
  Key(Qt::Key_Down);
  QTest::mouseClick(Shown()->GroupButtonOf(3).GetWidget(), Qt::LeftButton);
  DragTo(4);
  EXPECT_EQ(frame_->currentPage, 20);
  EXPECT_TRUE(Shown()->IsWindowVisible());
  // QuitProgram reports FALSE when the page refuses, and `ended` stays unset. The leave check
  // comes first even with both arguments TRUE, which otherwise end the program without the
  // question.
  EXPECT_FALSE(Shown()->QuitProgram(TRUE, TRUE));
  EXPECT_FALSE(frame_->ended);
  // Key, click, drag and quit have to ask at least once each; a drag may ask more often as the
  // mouse moves.
  EXPECT_GE(StubbornPage::asked, 4);
  StubbornPage::refuse = false;
  Key(Qt::Key_Down);
  EXPECT_EQ(frame_->currentPage, 30);
}

TEST_F(PageFrameTest, SwitchingToThePageShownDoesNotAskItToLeave) {
  RegisterPageMaker(20, [] { return new StubbornPage(20); });
  Open(false, 20);
  // Whatever Open asked on its way to page 20 does not count here, just the switch that follows.
  StubbornPage::asked = 0;
  Shown()->SwitchToPage(20);
  EXPECT_EQ(StubbornPage::asked, 0);
}

TEST_F(PageFrameTest, QuitHidesEndsAsksOrRefusesAsTheStateSays) {
  struct Case {
    const char* name;
    bool tray, browserShown, ctrl, messageOff, busy;
    int answer;
    bool ended, hidden, asked;
  };
  // The answer is chosen to expose a box that should not come. With the tray icon it is IDYES, so
  // a question would end the program; with Ctrl or message 17 off it is IDNO, so a question would
  // keep it running. Ctrl outweighs the tray icon: the program ends instead of hiding.
  const Case cases[] = {
      {"plain, Yes", false, false, false, false, false, IDYES, true, false, true},
      {"plain, No", false, false, false, false, false, IDNO, false, false, true},
      {"tray icon", true, false, false, false, false, IDYES, false, true, false},
      {"browser shown", false, true, false, false, false, IDYES, false, true, false},
      {"tray icon, Ctrl held", true, false, true, false, false, IDNO, true, false, false},
      {"message 17 off", false, false, false, true, false, IDNO, true, false, false},
      {"busy lock", false, false, false, false, true, IDYES, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case must not inherit stored settings, above all the switched off message, which would
    // spare a later case its question.
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo");
    Open(false);
    if (c.messageOff) SetDialogHidden(CPageBase::kQuitHideNumber);
    frame_->hooks.trayIconOn = [&c] { return c.tray ? TRUE : FALSE; };
    frame_->browserShown = c.browserShown;
    frame_->busyLock = c.busy;
    if (c.ctrl) platform::ui::NoteKey(VK_CONTROL, true);
    boxes_.answer = c.answer;
    boxes_.texts.clear();
    Shown()->QuitProgram(FALSE, FALSE);
    platform::ui::ResetKeyState();
    EXPECT_EQ(frame_->ended == TRUE, c.ended);
    EXPECT_EQ(!frame_->mainVisible, c.hidden);
    EXPECT_EQ(boxes_.texts.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes_.texts[0], "Quit Chronoarchive?");
    }
    // Open builds the new frame before the assignment destroys the old one. Dropping it here keeps
    // two frames from existing at once.
    frame_.reset();
    ui_test::ProcessEvents();
  }
}

TEST_F(PageFrameTest, PendingAutomaticSaveWritesItsPathOrNothingWhenNoneIsSet) {
  Open(false);
  // No path is stored yet, so there is nowhere to write. The pending mark still has to go and the
  // program still has to end.
  shell_.autoSavePending = true;
  Shown()->QuitProgram(TRUE, TRUE);
  EXPECT_FALSE(shell_.autoSavePending);
  EXPECT_TRUE(frame_->ended);
  const std::string file = dir_ / "auto.CXC";
  App().WriteProfileString("Settings", "RegistryAutoSavePath", DriveForm(file));
  Open(false);
  shell_.autoSavePending = true;
  Shown()->QuitProgram(TRUE, TRUE);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The settings file may be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(TempDir::ReadFile(file).find("Chronoarchive Registry Configuration"), std::string::npos);
}

TEST_F(PageFrameTest, PortableSetThreeWritesItsFileBesideTheProgramAndRemovesItsKeysAtTheEnd) {
  mkdir((dir_ / "run").c_str(), 0700);
  // The forced run path decides where the portable file goes, and it has to be stored before the
  // frame opens and quits.
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath", DriveForm(dir_ / "run"));
  Open(true, kStartPage, 3);
  WriteParSetRegistryInt(3, "Settings", "RunRetryCount", 7, FALSE);
  const MyCString key = "Software\\Talvo\\" + GetAppKeyName(3, FALSE);
  // Makes sure the key exists before the end; otherwise its absence after ExitInstance would prove
  // nothing.
  ASSERT_TRUE(ExistsRegistryKey(HKEY_CURRENT_USER, key));
  Shown()->QuitProgram(TRUE, TRUE);
  EXPECT_TRUE(frame_->ended);
  const std::string file = dir_ / "run/CXGConfig3.CXC";
  ASSERT_NE(TempDir::ReadFile(file).find("RunRetryCount=7"), std::string::npos);
  // Removal takes two steps: QuitProgram writes the file and sets this mark, and ExitInstance then
  // deletes the keys. Until that call the registry still holds the settings.
  EXPECT_TRUE(shell_.removeRegistryAtEnd);
  ExitInstance(shell_, 0);
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, key));
}

TEST_F(PageFrameTest, AFailedPortableSaveIsReportedAndKeepsTheKeys) {
  // The run folder lies below a file: nothing can be written there.
  dir_.WriteFile("blocker", "a file, not a folder");
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath",
                      DriveForm(dir_ / "blocker/run"));
  Open(true, kStartPage, 3);
  WriteParSetRegistryInt(3, "Settings", "RunRetryCount", 7, FALSE);
  Shown()->QuitProgram(TRUE, TRUE);
  EXPECT_TRUE(frame_->ended);
  // One box in all, and it names the file that could not be written. The failure is reported but
  // does not stop the program's end.
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_NE(boxes_.texts[0].find("CXGConfig3.CXC"), std::string::npos);
  // The registry now holds the only copy of the settings, so the mark has to stay off and
  // ExitInstance has to leave the keys alone.
  EXPECT_FALSE(shell_.removeRegistryAtEnd);
  ExitInstance(shell_, 0);
  EXPECT_TRUE(ExistsRegistryKey(HKEY_CURRENT_USER, "Software\\Talvo\\" + GetAppKeyName(3, FALSE)));
}

TEST_F(PageFrameTest, HelpLineShowsTheLongTextOrSaysItIsMissing) {
  Open(false);
  Shown()->ShowElementHelp(1165);
  CString text;
  Shown()->HelpLine().GetWindowText(text);
  EXPECT_EQ(std::string(text), "Starts the Wizard to enter a new Backup Job");
  Shown()->ShowElementHelp(987654);
  Shown()->HelpLine().GetWindowText(text);
  EXPECT_EQ(std::string(text), "***** Help for element 987654 missing.");
  // Element 0 stands for no element: it empties the line instead of reporting a missing text.
  Shown()->ShowElementHelp(0);
  Shown()->HelpLine().GetWindowText(text);
  EXPECT_TRUE(std::string(text).empty());
}

}  // namespace
