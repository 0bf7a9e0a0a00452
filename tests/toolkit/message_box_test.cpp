/*
 * Drives the message boxes the way a user or another thread would and checks the answers, the
 * layout and the settings they leave behind. Sizes and captions are computed without a window; the
 * fixture's tests then open real boxes, feed them keys, clicks or a close request, and read the
 * result from the box object. State that outlives a box (pending settings, parameter set, help id,
 * hidden dialogs, link opener, timer clock) is shared between tests, so much of the set-up order
 * serves to start from known values and put them back. Modal boxes block their caller, so those
 * tests arrange the answer before they ask.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text_width.h"
#include "interop/window_messages.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "support/temp_dir.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_box_buttons.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

// Fills the key slot of a step that sends kCloseBoxRequest; the loop below branches on the message
// first, so this value never reaches Key().
constexpr UINT kNoKey = 0;

class MessageBoxTest : public ui_test::GuiTest {
 protected:
  // The main window has to exist before the application points at it, since the boxes are opened
  // with it as parent. The help id is set by hand because, unlike the width, it survives the box
  // that used it: a test that sets 700 would otherwise pass it on to the next one.
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    ASSERT_TRUE(main_.Create(nullptr, "Main", WS_OVERLAPPED, CRect(100, 100, 700, 500), nullptr, 0));
    ui_test::TestApp().m_pMainWnd = &main_;
    InstallProgramMessageBoxes();
    SetMessageBoxHelpId(kDefaultHelpContext);
  }
  // The application lets go of the main window before it is destroyed, so it never points at a
  // dead one. The parameter set goes back to 0, which gives the plain caption; a leftover 3 would
  // change the titles in later screenshots.
  void TearDown() override {
    SetMessageBoxService(nullptr);
    ui_test::TestApp().m_pMainWnd = nullptr;
    main_.DestroyWindow();
    SetMessageBoxParSet(0);
    GuiTest::TearDown();
  }
  // A box made as the entry points make it, shown modeless so the test can drive it.
  std::unique_ptr<CMessageBoxDialog> Open(const char* text, UINT flags, int hide = 0) {
    // Taking the pending settings also resets the one-shot ones, so whatever a test set beforehand
    // applies to this box and not to the next.
    auto box = MakeMessageBox(&main_, text, flags, 0, hide, TakeNextBoxSettings());
    // A non-fatal check, because the fatal ASSERT forms return without a value and cannot be used
    // in a function that returns a pointer.
    EXPECT_TRUE(box->Create(kMessageBoxTemplate, &main_));
    box->ShowWindow(SW_SHOW);
    return box;
  }
  // Hands the key straight to the box's PreTranslateMessage, past the message queue, so its effect
  // is complete on return. TRUE means the box consumed the key.
  static BOOL Key(CWnd* box, UINT message, UINT vk) {
    MSG msg;
    msg.hwnd = box->GetSafeHwnd();
    msg.message = message;
    msg.wParam = vk;
    return box->PreTranslateMessage(&msg);
  }
  // Gives a control's rectangle in the box's client coordinates, so the expected positions do not
  // depend on where the window stands on the screen.
  static CRect Place(CWnd* box, int id) {
    CRect r;
    box->GetDlgItem(id)->GetWindowRect(&r);
    box->ScreenToClient(&r);
    return r;
  }
  TempDir dir_;
  CWnd main_;
};

TEST(BoxGeometry, WidthsFollowTheTextTheButtonsAndTheHideRow) {
  // The expected widths are in unscaled units; another text scale would shift them.
  SetTextScaleFactor(1.0);
  const MyCString wide("The quick brown fox jumps over it all.");
  const int w = GetMultiLineTextWidth(wide);
  // Checks the sample text itself: with its margin of 100 it must exceed the two-button minimum of
  // 250, or the MB_YESNO row could not show the text winning over the buttons.
  ASSERT_GT(w + 100, 250);
  ASSERT_LT(w + 100, 320);
  struct Case {
    MyCString text;
    UINT flags;
    int hide;
    int buttons, textWidth, windowHeight;
  };
  // The width is the larger of the text plus 100 and a minimum set by the buttons: 250 for two,
  // 320 for three, 410 for four. The window adds 10, so "Hi" with Yes, No and Cancel gives 320 and
  // 330. The height starts at 140 for one line and grows by 10 for the second.
  const Case cases[] = {
      {"Hi", MB_OK, 0, 1, 200, 140},                       // one button sets no minimum
      {wide, MB_OK, 0, 1, w + 100, 140},
      {"Hi", MB_OKCANCEL, 0, 2, 250, 140},
      {wide, MB_YESNO, 0, 2, w + 100, 140},
      {"Hi", MB_YESNOCANCEL, 0, 3, 320, 140},
      {"Hi", MB_YESNOCANCEL | MB_HELPBUTTON, 0, 4, 410, 140},
      {"Hi", MB_OK, 27, 1, 330, 170},                      // the hide row: 30 higher, 330 wide
      {"Hi\nthere", MB_OK, 0, 1, 200, 150},                // a second line
  };
  for (const Case& c : cases) {
    const BoxGeometry g = ComputeBoxGeometry(c.text, c.flags, (c.flags & MB_HELPBUTTON) != 0, c.hide, 400, 0);
    EXPECT_EQ(g.buttonCount, c.buttons) << c.text.str();
    EXPECT_EQ(g.textWidth, c.textWidth) << c.text.str();
    EXPECT_EQ(g.windowWidth, c.textWidth + 10) << c.text.str();
    EXPECT_EQ(g.windowHeight, c.windowHeight) << c.text.str();
  }
  // Lines are broken to the width setting and get CR LF ends.
  const BoxGeometry narrow = ComputeBoxGeometry(wide, MB_OK, FALSE, 0, 120, 0);
  EXPECT_LE(narrow.textWidth, 220);
  EXPECT_NE(narrow.text.str().find("\r\n"), std::string::npos);
  EXPECT_EQ(ComputeBoxGeometry("a\nb", MB_OK, FALSE, 0, 400, 0).text.str(), "a\r\nb");
}

TEST(BoxCaption, NamesTheParameterSetAboveZero) {
  // Zero stands for no parameter set and leaves the name alone.
  EXPECT_EQ(MessageBoxCaption(0).str(), "Chronoarchive");
  EXPECT_EQ(MessageBoxCaption(4).str(), "Chronoarchive - ParSet 4");
}

TEST_F(MessageBoxTest, KeysAndRequestsGiveTheAnswers) {
  struct Step {
    UINT message, vk;
  };
  struct Case {
    const char* name;
    UINT flags;
    std::vector<Step> keys;
    int result;  // -1: the box stays open
    // Not a control id and not counted from the left: the first answer is 2, the second 1 and a
    // third answer 3. Help takes the next free number, 3 beside two answers and 4 beside three.
    int defaultIndex;
    int helpCalls;
  };
  const Step enter{WM_KEYDOWN, VK_RETURN}, esc{WM_KEYDOWN, VK_ESCAPE}, tab{WM_KEYDOWN, VK_TAB};
  const Step left{WM_KEYDOWN, VK_LEFT}, right{WM_KEYDOWN, VK_RIGHT}, request{kCloseBoxRequest, kNoKey};
  // Escape on a lone OK box answers IDCANCEL although no Cancel button shows, while a close
  // request there answers IDOK. On Yes/No a request follows the default button: IDYES normally,
  // IDNO with MB_DEFBUTTON2. With Yes/No/Cancel it answers IDCANCEL even when No is the default.
  // Help opens the help and leaves the box standing, hence -1 with one help call.
  const Case cases[] = {
      {"ok enter", MB_OK, {enter}, IDOK, 2, 0},
      {"ok esc", MB_OK, {esc}, IDCANCEL, 2, 0},
      {"ok hidden cancel letter", MB_OK, {{WM_KEYDOWN, 'c'}}, IDCANCEL, 2, 0},
      {"ok request", MB_OK, {request}, IDOK, 2, 0},
      {"close only", MB_OK | MB_CLOSEBUTTON, {enter}, IDCANCEL, 2, 0},
      {"cancel only", MB_OK | MB_CANCELBUTTON, {{WM_SYSKEYDOWN, 'C'}}, IDCANCEL, 2, 0},
      {"okcancel right", MB_OKCANCEL, {right, enter}, IDCANCEL, 1, 0},
      {"okcancel left at the end", MB_OKCANCEL, {left, enter}, IDOK, 2, 0},
      {"okcancel defbutton2 request", MB_OKCANCEL | MB_DEFBUTTON2, {request}, IDCANCEL, 1, 0},
      {"tab wraps to help", MB_OKCANCEL | MB_HELPBUTTON, {tab, tab}, -1, 3, 0},
      {"right stops at cancel", MB_OKCANCEL | MB_HELPBUTTON, {tab, right}, -1, 1, 0},
      {"enter on help", MB_OKCANCEL | MB_HELPBUTTON, {left, enter}, -1, 3, 1},
      {"alt letter help", MB_OK | MB_HELPBUTTON, {{WM_SYSKEYDOWN, 'H'}}, -1, 2, 1},
      {"alt unknown letter", MB_OK, {{WM_SYSKEYDOWN, 'Q'}}, -1, 2, 0},
      {"yesno letters", MB_YESNO, {{WM_KEYDOWN, 'y'}}, IDYES, 2, 0},
      {"yesno alt no", MB_YESNO, {{WM_SYSKEYDOWN, 'N'}}, IDNO, 2, 0},
      {"yesno request", MB_YESNO, {request}, IDYES, 2, 0},
      {"yesno def2 enter", MB_YESNO | MB_DEFBUTTON2, {enter}, IDNO, 1, 0},
      {"yesno def2 esc", MB_YESNO | MB_DEFBUTTON2, {esc}, IDNO, 1, 0},
      {"yesno def2 request", MB_YESNO | MB_DEFBUTTON2, {request}, IDNO, 1, 0},
      {"ync alt c", MB_YESNOCANCEL, {{WM_SYSKEYDOWN, 'C'}}, IDCANCEL, 2, 0},
      {"ync plain c", MB_YESNOCANCEL, {{WM_KEYDOWN, 'C'}}, IDCANCEL, 2, 0},
      {"ync esc", MB_YESNOCANCEL, {esc}, IDCANCEL, 2, 0},
      {"ync request", MB_YESNOCANCEL | MB_DEFBUTTON2, {request}, IDCANCEL, 1, 0},
      {"ync def3 enter", MB_YESNOCANCEL | MB_DEFBUTTON3, {enter}, IDCANCEL, 3, 0},
      {"ync help tab", MB_YESNOCANCEL | MB_HELPBUTTON, {tab, tab, enter}, -1, 4, 1},
  };
  for (const Case& c : cases) {
    ui_test::TestApp().helpCalls = 0;
    auto box = Open("Question?", c.flags);
    const HWND hwnd = box->GetSafeHwnd();
    for (const Step& step : c.keys) {
      if (step.message == kCloseBoxRequest) {
        box->SendMessage(kCloseBoxRequest);
      } else {
        // The unknown letter Q is let through because it matches no button, so the box need not
        // consume it; its row checks that nothing else changes.
        EXPECT_TRUE(Key(box.get(), step.message, step.vk) || step.vk == 'Q') << c.name;
      }
    }
    // An answered box is no longer visible, but the object still holds its result, so visibility
    // decides whether there is an answer to compare.
    EXPECT_EQ(box->IsWindowVisible() ? -1 : box->Result(), c.result) << c.name;
    EXPECT_EQ(box->DefaultIndex(), c.defaultIndex) << c.name;
    EXPECT_EQ(ui_test::TestApp().helpCalls, c.helpCalls) << c.name;
    if (IsWindow(hwnd)) box->DestroyWindow();
  }
}

TEST_F(MessageBoxTest, AThirdButtonAnswersElevenInsteadOfHelp) {
  SetMessageBoxButton3('T', 300, 301, 0, 0, 0);
  // MB_HELPBUTTON is still passed; the pending settings turn that button from help into an answer
  // with the letter T.
  auto box = Open("Which one?", MB_YESNO | MB_HELPBUTTON);
  EXPECT_FALSE(box->Settings().button3IsHelp);
  EXPECT_TRUE(PeekNextBoxSettings().button3IsHelp);  // taken by the box
  Key(box.get(), WM_SYSKEYDOWN, 'T');
  EXPECT_EQ(box->Result(), kThirdAnswer);
  EXPECT_EQ(ui_test::TestApp().helpCalls, 0);
  box->DestroyWindow();
}

TEST_F(MessageBoxTest, ButtonsStandCentredInTheirOrder) {
  auto box = Open("Hi", MB_OK);
  CRect client;
  box->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 210);
  // The centring starts after a left margin of 12: (210 - 12 - 81) / 2 is 58 in whole numbers, so
  // the button runs from 70 to 151. The client width of 210 is the 200 of a short one-button text
  // plus 10.
  EXPECT_EQ(Place(box.get(), 1), CRect(12 + (210 - 12 - 81) / 2, 80, 12 + (210 - 12 - 81) / 2 + 81, 101));
  // Unused buttons stay in the dialog as hidden controls, so looking them up still finds a window.
  EXPECT_FALSE(box->GetDlgItem(10)->IsWindowVisible());
  EXPECT_FALSE(box->GetDlgItem(57670)->IsWindowVisible());
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box->GetWidget(), "toolkit_box_ok");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  box->DestroyWindow();

  box = Open("Hi", MB_OKCANCEL | MB_HELPBUTTON);
  const int help = Place(box.get(), 57670).left, ok = Place(box.get(), 1).left, cancel = Place(box.get(), 10).left;
  // A step of 97 is the button width of 81 plus a gap of 16.
  EXPECT_EQ(ok - help, 97);
  EXPECT_EQ(cancel - ok, 97);
  box->DestroyWindow();

  box = Open("Save the changes before the window closes?", MB_YESNOCANCEL | MB_HELPBUTTON | MB_ICONQUESTION);
  std::vector<int> lefts;
  // The ids are listed in their expected order from left to right, which is not their numeric
  // order.
  for (int id : {57670, 2, 1, 10}) lefts.push_back(Place(box.get(), id).left);
  EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
  const ui_test::ScreenshotResult question = ui_test::SaveScreenshot(box->GetWidget(), "toolkit_box_yes_no_cancel_help");
  EXPECT_NE(question.check, ui_test::PictureCheck::kDiffers) << question.details;
  box->DestroyWindow();
}

// Texts the width estimate falls short of: the box breaks them in its real font and grows until
// the text area shows each line whole, inside the box.
TEST_F(MessageBoxTest, LongLinesAreShownWholeInTheRealFont) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"path", "Backup error:\n\nAccess is denied.\nError 5 Creating >/home/chronoarchive-user/Documents/"
               "Projects/Quarterly Reports/2026/Backups of the accounting department/folder<"},
      {"word", "Error 2 Opening >WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW<"},
      {"non_latin", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xD0\xBD\xD0\xB5 \xD1\x81\xD0\xBE\xD0\xB7\xD0\xB4"
                    "\xD0\xB0\xD0\xBD\xD0\xB0: /home/\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E/"
                    "\xE6\x9B\xB8\xE9\xA1\x9E\xE3\x81\xAE\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2"
                    "\xE3\x83\x83\xE3\x83\x97\xE3\x81\xA8\xE5\x8F\xA4\xE3\x81\x84\xE5\x86\x99\xE7\x9C\x9F"
                    "\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x83\xBC\xE5\x85\xA8"
                    "\xE9\x83\xA8"},
      {"many_lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20 the last line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = Open(c.text, MB_OK | MB_ICONSTOP);
    auto* label = qobject_cast<QLabel*>(box->GetDlgItem(1100)->GetWidget());
    ASSERT_NE(label, nullptr);
    QString shown = label->text();
    // The box ends its lines with CR LF while the sample texts have bare LF; dropping the CR makes
    // the two comparable.
    shown.remove(QChar('\r'));
    // Nothing of the text is lost, only line breaks are added.
    QString whole = shown, original = QString::fromUtf8(c.text);
    EXPECT_EQ(whole.remove(QChar('\n')), original.remove(QChar('\n')));
    // The rectangle is far larger than any sample and no wrap flag is given, so the measured size
    // reflects just the breaks already in the text, in the label's own font.
    const QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, shown);
    // Cutting the label down to the box counts text beyond the window's edge as not shown, even if
    // the label itself is big enough.
    const QRect visible = label->geometry() & box->GetWidget()->rect();
    EXPECT_LE(needed.width(), visible.width()) << shown.toStdString();
    EXPECT_LE(needed.height(), visible.height()) << shown.toStdString();
    EXPECT_LT(label->geometry().bottom(), Place(box.get(), 1).top);
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box->GetWidget(), std::string("toolkit_box_long_") + c.name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
    box->DestroyWindow();
  }
}

TEST_F(MessageBoxTest, TheHideRowWordsItsQuestionAndWritesTheTickOnce) {
  struct Case {
    UINT flags;
    int row;
  };
  // Yes/No boxes get row 6012. For OK/Cancel the question icon decides between 6012 and 6013, but
  // a lone OK keeps 6013 even with that icon.
  const Case cases[] = {{MB_YESNO, 6012}, {MB_OKCANCEL | MB_ICONQUESTION, 6012}, {MB_OK | MB_ICONQUESTION, 6013},
                        {MB_OKCANCEL, 6013}};
  for (const Case& c : cases) {
    auto box = Open("Go on?", c.flags, 27);
    CString label;
    box->GetDlgItem(1172)->GetWindowText(label);
    EXPECT_EQ(std::string(label), LoadStr(c.row).str()) << c.flags;
    EXPECT_TRUE(box->GetDlgItem(1171)->IsWindowVisible());
    box->DestroyWindow();
  }
  // A different id from the 27 above, so the last check can tell a stored tick from boxes that
  // were closed without one.
  auto box = Open("The file was saved.", MB_OK | MB_ICONASTERISK, 33);
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box->GetWidget(), "toolkit_box_hide_switch");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  static_cast<CButton*>(box->GetDlgItem(1171))->Click();
  EXPECT_TRUE(box->Ticked());
  // The click changes the box's own state; nothing is stored until the box has been answered and
  // closed.
  EXPECT_FALSE(IsDialogHidden(33));
  Key(box.get(), WM_KEYDOWN, VK_RETURN);
  box->DestroyWindow();  // the closing step records the tick
  EXPECT_TRUE(IsDialogHidden(33));
  EXPECT_FALSE(IsDialogHidden(27));  // the unticked boxes above wrote nothing
}

TEST_F(MessageBoxTest, AModalBoxTakesTheSettingsOnceAndAnswersTheRequest) {
  SetMessageBoxParSet(3);
  SetMessageBoxWidth(250);
  SetMessageBoxHelpId(700);
  int seenWidth = 0, seenHelp = 0;
  CString caption;
  // Queued before the box is shown, because ShowMessageBox does not return until it is answered.
  // The event fires inside the box's own loop, the one time its settings and caption can be read.
  QTimer::singleShot(0, [&] {
    CMessageBoxDialog* box = ActiveMessageBox();
    ASSERT_NE(box, nullptr);
    seenWidth = box->Settings().width;
    seenHelp = AppHelpContexts().HelpDialogId;
    box->GetWindowText(caption);
    box->SendMessage(kCloseBoxRequest);
  });
  // The close request falls on the default button, here No because of MB_DEFBUTTON2.
  EXPECT_EQ(ShowMessageBox(&main_, "Really?", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(GetMessageBoxResult(), IDNO);
  EXPECT_EQ(seenWidth, 250);
  EXPECT_EQ(seenHelp, 700);
  EXPECT_EQ(std::string(caption), "Chronoarchive - ParSet 3");
  EXPECT_EQ(ActiveMessageBox(), nullptr);
  const NextBoxSettings& next = PeekNextBoxSettings();
  EXPECT_EQ(next.width, kDefaultBoxWidth);
  EXPECT_EQ(next.defaultHelpId, 700);  // stays until set again
}

TEST_F(MessageBoxTest, AWorkersBoxIsAnsweredOnTheGuiThreadWithTheWorkersSettings) {
  SetMessageBoxWidth(333);  // the GUI thread's own setting stays its own
  const int guiResult = GetMessageBoxResult();
  // Written by the worker and read on this thread, hence atomic.
  std::atomic<int> answer{0}, result{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    SetMessageBoxWidth(280);
    answer = ShowMessageBox(nullptr, "From the worker", MB_YESNO);
    result = GetMessageBoxResult();
    done = true;
  });
  // The box runs its own loop on this thread: the click comes from an event inside it.
  int boxWidth = 0, guiWidth = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CMessageBoxDialog* box = ActiveMessageBox();
    // The timer may tick before the worker has got as far as asking, so it keeps trying until a
    // box is active.
    if (!box) return;
    poll.stop();
    boxWidth = box->Settings().width;
    // Read while the worker's box is open: 280 belongs to the box and 333 must still be waiting on
    // this thread.
    guiWidth = PeekNextBoxSettings().width;
    static_cast<CButton*>(box->GetDlgItem(1))->Click();
  });
  poll.start(1);
  // This thread has to keep handling events, since the worker's box is shown and answered here.
  // Joining first would leave the worker waiting for an answer that could never come.
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return done.load(); }, 0xFFFFFFFF));
  worker.join();
  EXPECT_EQ(boxWidth, 280);
  EXPECT_EQ(guiWidth, 333);
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(result, IDYES);
  EXPECT_EQ(GetMessageBoxResult(), guiResult);  // the GUI thread asked nothing
  // No box on this thread took the 333, so it would otherwise pass to the next one opened.
  SetMessageBoxWidth(kDefaultBoxWidth);
}

TEST_F(MessageBoxTest, TheLinkBoxOpensItsPageAndStaysOpen) {
  std::vector<std::string> opened;
  // Records the address in place of opening a page.
  SetLinkOpener([&](const MyCString& address, CWnd*) { opened.push_back(address.str()); });
  int tops[2] = {};
  for (int hide : {0, 12}) {
    CLinkMessageBox box(&main_, TakeNextBoxSettings());
    box.linkMode = 2;
    box.Configure("A newer version is available.", MB_OK | MB_ICONASTERISK, 0, hide, FALSE);
    ASSERT_TRUE(box.Create(kMessageBoxTemplate, &main_));
    box.ShowWindow(SW_SHOW);
    CRect client;
    box.GetClientRect(&client);
    // Measured from the bottom edge, so the value is negative. The two passes differ by 30, the
    // height the hide row adds: the link then stands that much further from the bottom.
    tops[hide ? 1 : 0] = Place(&box, 1176).top - client.Height();
    if (!hide) {
      const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box.GetWidget(), "toolkit_box_link");
      EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
    }
    static_cast<CButton*>(box.LinkButton())->Click();
    EXPECT_TRUE(box.IsWindowVisible());
    box.DestroyWindow();
  }
  EXPECT_EQ(tops[0] - tops[1], 30);
  EXPECT_EQ(opened, std::vector<std::string>(2, std::string(kMakerSite) + "Download.html"));
  EXPECT_EQ(LinkAddress(1).str(), kMakerSite);
  // The opener holds a reference to the local vector and must be dropped before that goes away.
  SetLinkOpener(nullptr);
}

}  // namespace

namespace {

TEST_F(MessageBoxTest, AModelessBoxTakesItsFocusLaterAndGoesWhenAnswered) {
  // A clock standing at zero keeps the 300 delay from running out by itself, so the focus timer
  // fires just when the test fires it.
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  SetMessageBoxFocusDelay(300);
  SetModelessShowCommand(SW_SHOWNOACTIVATE);
  CMessageBoxDialog* box = ShowModelessMessageBox(&main_, "Working...", MB_OKCANCEL, 0);
  ASSERT_NE(box, nullptr);
  // Kept apart from the pointer because the box deletes itself when answered; afterwards the
  // handle is what can still be asked about.
  const HWND hwnd = box->GetSafeHwnd();
  EXPECT_EQ(ActiveMessageBox(), box);
  EXPECT_TRUE(box->IsWindowVisible());
  EXPECT_TRUE(platform::ui::IsTimerArmed(hwnd, 541));
  EXPECT_EQ(PeekNextBoxSettings().focusDelay, 0);
  EXPECT_EQ(PeekNextBoxSettings().showCommand, SW_SHOW);
  EXPECT_TRUE(platform::ui::FireTimer(box, 541));
  // The focus timer works once and disarms itself.
  EXPECT_FALSE(platform::ui::IsTimerArmed(hwnd, 541));
  box->SendMessage(kCloseBoxRequest);  // the box ends, its window goes and the object with it
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(ActiveMessageBox(), nullptr);
  platform::ui::SetTimerClock(nullptr);
}

}  // namespace
