// A window's life, geometry, state and text, the application's worker threads, and the
// picture comparison rule of the window tests.
#include <QImage>
#include <QWidget>
#include <atomic>

#include "platform/ui/gdi.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wnd.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

// Checks windows through their geometry, state, text, closing, focus and messages from a worker
// thread, and finally the picture comparison on plain images. The test window records its sizes
// and close requests and can refuse to close. The fixture puts a labelled child into a visible top
// window, so the child's screen position is the top's origin plus its own. Activation, pending
// paints and posted messages arrive as events, which is why some cases process events between
// their steps.
class PlainWnd : public CWnd {
 public:
  bool keepOnClose = false;
  int closes = 0;
  std::vector<std::pair<int, int>> sizes;

 protected:
  void OnClose() {
    ++closes;
    // The base handler is what destroys the window, so leaving it out refuses the close.
    if (!keepOnClose) CWnd::OnClose();
  }
  void OnSize(UINT, int cx, int cy) { sizes.push_back({cx, cy}); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PlainWnd, CWnd)
  ON_WM_CLOSE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

class WindowTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A plain pop-up has no frame, so its client area starts at the window's own corner, (100,
    // 50); the exact coordinates below count on that.
    ASSERT_TRUE(top.CreateEx(0, "Main", "Main", WS_POPUP | WS_VISIBLE, CRect(100, 50, 400, 250), nullptr, 0));
    ASSERT_TRUE(child.Create("Ctl", "Label", WS_CHILD | WS_VISIBLE, CRect(20, 30, 120, 50), &top, 1060));
  }
  PlainWnd top;
  PlainWnd child;
};

TEST_F(WindowTest, RectanglesAndCoordinates) {
  CRect r;
  top.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(100, 50, 400, 250));
  child.GetWindowRect(&r);
  // The child lies at (20, 30) in its parent, which gives 100 + 20 = 120 and 50 + 30 = 80 on the
  // screen.
  EXPECT_EQ(r, CRect(120, 80, 220, 100));
  child.GetClientRect(&r);
  EXPECT_EQ(r, CRect(0, 0, 100, 20));
  CPoint p(5, 6);
  child.ClientToScreen(&p);
  EXPECT_EQ(p, CPoint(125, 86));
  top.ScreenToClient(&p);
  // The screen point (125, 86) less the top's origin (100, 50).
  EXPECT_EQ(p, CPoint(25, 36));

  // The last two numbers are a width and a height, unlike the right and bottom of a CRect.
  child.MoveWindow(10, 10, 50, 40);
  child.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(110, 60, 160, 100));
  EXPECT_EQ(child.sizes.back(), std::make_pair(50, 40));
  // SWP_NOMOVE makes the two zeros count for nothing: the corner stays at (110, 60) and only the
  // size changes, to 70 by 20.
  child.SetWindowPos(nullptr, 0, 0, 70, 20, SWP_NOMOVE | SWP_NOZORDER);
  child.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(110, 60, 180, 80));

  CWnd::GetDesktopWindow()->GetWindowRect(&r);
  EXPECT_EQ(r, GetDesktopRect());
  EXPECT_GT(r.Width(), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), r.Width());
}

TEST_F(WindowTest, StateAndText) {
  EXPECT_TRUE(child.IsWindowVisible());
  EXPECT_TRUE(child.ShowWindow(SW_HIDE));  // it was visible
  EXPECT_FALSE(child.IsWindowVisible());
  EXPECT_FALSE(child.EnableWindow(FALSE));  // it was enabled
  EXPECT_FALSE(child.IsWindowEnabled());
  // The result tells whether the window was disabled before, so it is true here and false in the
  // call above.
  EXPECT_TRUE(child.EnableWindow(TRUE));

  CString text;
  child.GetWindowText(text);
  EXPECT_STREQ(text, "Label");
  top.SetWindowText("Chronoarchive ParSet 2");
  EXPECT_EQ(top.GetWidget()->windowTitle().toStdString(), "Chronoarchive ParSet 2");
  EXPECT_EQ(top.GetWindowTextLength(), 22);
  char shortBuffer[6];
  // Six bytes hold five characters and the terminator; the result counts the characters alone.
  EXPECT_EQ(top.GetWindowText(shortBuffer, sizeof shortBuffer), 5);
  EXPECT_STREQ(shortBuffer, "Chron");

  CFont font;
  ASSERT_TRUE(font.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  child.SetFont(&font);
  EXPECT_EQ(child.GetFont(), &font);
  EXPECT_EQ(child.GetWidget()->font().pixelSize(), 11);
}

TEST_F(WindowTest, TheCloseBoxAsksTheWindow) {
  top.keepOnClose = true;
  top.GetWidget()->close();
  EXPECT_EQ(top.closes, 1);
  EXPECT_TRUE(IsValidWindow(&top));

  top.keepOnClose = false;
  top.GetWidget()->close();  // the standard answer destroys the window and its children
  // Both objects are members of the fixture and still exist; only their windows are gone.
  EXPECT_FALSE(IsValidWindow(&top));
  EXPECT_FALSE(IsValidWindow(&child));
  ui_test::ProcessEvents();
}

// A window that frees itself when its window is gone, as notices and pop-ups do.
class SelfFreeingWnd : public PlainWnd {
 public:
  // The flag belongs to the test and outlives the object, which cannot be asked once it is freed.
  explicit SelfFreeingWnd(bool* freed) : freed_(freed) {}
  ~SelfFreeingWnd() override { *freed_ = true; }

 protected:
  // This is the last call a window gets, so the object may go here. It must have come from new; a
  // local or a member would be freed twice.
  void PostNcDestroy() override { delete this; }

 private:
  bool* freed_;
};

TEST_F(WindowTest, AWindowThatFreesItselfInItsOwnCloseLeavesNothingBehind) {
  bool freed = false;
  auto* popup = new SelfFreeingWnd(&freed);
  ASSERT_TRUE(popup->CreateEx(0, "Popup", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 40, 40), &top, 0));
  // The running timer and the pending paint are left open on purpose, as things that could still
  // reach the freed object.
  popup->SetTimer(605, 200);
  popup->Invalidate();
  popup->GetWidget()->close();  // destroyed and freed while its own event is being handled
  EXPECT_TRUE(freed);
  ui_test::ProcessEvents();  // the pending paint and the widget's deletion find no object
}

TEST_F(WindowTest, FocusMovesBetweenWindows) {
  PlainWnd other;
  ASSERT_TRUE(other.Create("Ctl", "", WS_CHILD | WS_VISIBLE, CRect(20, 60, 120, 80), &top, 1061));
  top.SetForegroundWindow();
  ui_test::ProcessEvents();  // the activation arrives as an event
  child.SetFocus();
  EXPECT_EQ(CWnd::GetFocus(), &child);
  EXPECT_EQ(other.SetFocus(), &child);
  EXPECT_EQ(CWnd::GetFocus(), &other);
}

// A GUI thread that waits for a worker keeps handling events, so the worker's send to a
// window completes instead of blocking both.
UINT SendFromWorker(LPVOID param) {
  // Runs on the worker thread; the send returns only after the window's own thread has answered
  // it.
  auto* wnd = static_cast<CWnd*>(param);
  return static_cast<UINT>(wnd->SendMessage(WM_GETTEXTLENGTH));
}

TEST_F(WindowTest, WaitingForAWorkerThatSendsDoesNotDeadlock) {
  // Starting suspended leaves time to switch off automatic deletion. A thread already running
  // could end and free itself before the wait and the exit code are read; the test deletes it
  // instead.
  CWinThread* thread = AfxBeginThread(SendFromWorker, &child, 0, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  EXPECT_TRUE(thread->WaitForExit(10000));
  EXPECT_EQ(thread->ExitCode(), 5u);  // "Label"
  delete thread;
}

TEST_F(WindowTest, ShortPausesSleepAndLongOnesKeepHandlingEvents) {
  bool handled = false;
  ASSERT_TRUE(platform::ui::RunOnGuiThread([] {}));
  child.PostMessage(WM_NULL);
  PlainWnd* target = &child;
  ui_test::TestApp().preTranslate = [&](MSG* msg) {
    if (msg->hwnd == target->m_hWnd && msg->message == WM_NULL) handled = true;
    // FALSE lets the message go on to its window; the hook only watches.
    return FALSE;
  };
  // The posted message must still be waiting after 50 ms and be handled during the 250 ms pause,
  // so the limit between sleeping and handling events lies between the two.
  platform::ui::PauseMilliseconds(50);
  EXPECT_FALSE(handled);
  platform::ui::PauseMilliseconds(250);
  EXPECT_TRUE(handled);
}

TEST(PictureRule, PicturesMatchWithinTheStatedTolerance) {
  // 100 by 10 makes 1000 pixels, so 10 changed ones are exactly 1% and still match, while 11 are
  // too many.
  QImage reference(100, 10, QImage::Format_RGB32);
  reference.fill(qRgb(100, 100, 100));
  auto changed = [&](int pixels, int delta) {
    QImage picture = reference.copy();
    // Only the red channel moves, and only in the top row.
    for (int i = 0; i < pixels; ++i) picture.setPixel(i, 0, qRgb(100 + delta, 100, 100));
    return picture;
  };
  const struct {
    const char* what;
    QImage picture;
    ui_test::PictureCheck check;
  } cases[] = {
      {"same", reference, ui_test::PictureCheck::kMatches},
      {"all pixels slightly off", changed(100, ui_test::kChannelTolerance), ui_test::PictureCheck::kMatches},
      {"1% far off", changed(10, 100), ui_test::PictureCheck::kMatches},
      {"more than 1% far off", changed(11, 100), ui_test::PictureCheck::kDiffers},
      {"other size", QImage(100, 11, QImage::Format_RGB32), ui_test::PictureCheck::kDiffers},
  };
  for (const auto& c : cases) {
    std::string details;
    EXPECT_EQ(ui_test::ComparePictures(c.picture, reference, &details), c.check) << c.what << ": " << details;
  }
}

}  // namespace
