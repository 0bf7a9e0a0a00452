/*
 * Runs one Qt application for a whole test program and drives its windows from test code.
 * GuiTest::SetUp creates the application on first use and resets the shared TestWinApp, whose
 * fonts and hooks would otherwise carry over from one test to the next. Clicks and waits go
 * through ProcessEvents, so their effects, deletions included, are handled before a test looks at
 * the result.
 */
#include "ui/gui_test.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/ui/fonts.h"
#include "platform/ui/input.h"
#include "platform/ui/timers.h"
#include "platform/ui/wnd.h"

namespace ui_test {
namespace {

// QApplication keeps references to these, so they must live as long as it does; locals of
// EnsureGui would dangle.
int g_argc = 1;
char g_arg0[] = "ui_test";
char* g_argv[] = {g_arg0, nullptr};

}  // namespace

void EnsureGui() {
  if (QApplication::instance()) return;
  // Qt reads both variables while the application is constructed, so they must be set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "1");
  // Lives to the end of the test program, like a program's application.
  new QApplication(g_argc, g_argv);
  // Otherwise a test closing its only window would ask the event loop to quit.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!platform::ui::RegisterEmbeddedFonts()) {
    ADD_FAILURE() << platform::ui::LastFontError();
  }
  QApplication::setFont(platform::ui::DefaultFont());
  TestApp();
}

TestWinApp& TestApp() {
  static TestWinApp* app = new TestWinApp;
  return *app;
}

void UseProgramFonts(bool on) {
  // Made once: windows of earlier tests may still hold them until deleted.
  static bool made = false;
  static CFont *normal, *small, *bold, *heading, *large, *fixed;
  TestWinApp& app = TestApp();
  // After a failure `made` stays false, so the next call with `on` tries again.
  if (on && !made) {
    if (!app.CreateFonts()) {
      ADD_FAILURE() << "the dialog fonts cannot be made: " << platform::ui::LastFontError();
      return;
    }
    normal = app.FontNormal, small = app.FontSmall, bold = app.FontBold;
    heading = app.FontHeading, large = app.FontLarge, fixed = app.FontFixed;
    made = true;
  }
  app.FontNormal = on ? normal : nullptr;
  app.FontSmall = on ? small : nullptr;
  app.FontBold = on ? bold : nullptr;
  app.FontHeading = on ? heading : nullptr;
  app.FontLarge = on ? large : nullptr;
  app.FontFixed = on ? fixed : nullptr;
}

void ProcessEvents() {
  QCoreApplication::processEvents();
  // processEvents leaves deferred deletions alone, so they are sent explicitly; the second pass
  // handles what the deletions posted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void Click(QWidget* control) {
  ASSERT_NE(control, nullptr) << "no control to click";
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, control->height() / 2));
  ProcessEvents();
}

void Click(CWnd& owner, int id) {
  CWnd* control = owner.GetDlgItem(id);
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_NE(control, nullptr) << "no control " << id;
  Click(control->GetWidget());
}

std::string TextOf(CWnd* owner, int id) {
  CWnd* control = owner->GetDlgItem(id);
  if (!control) {
    ADD_FAILURE() << "no control " << id;
    return {};
  }
  CString text;
  control->GetWindowText(text);
  return text.str();
}

bool WaitWithEvents(const std::function<bool()>& done, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // limit of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void WhenReady(std::function<bool()> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, tries, poll] {
    if (act()) return;
    // Bounded, so that a window that never comes fails the test instead of hanging it.
    if (++*tries < 2000) QTimer::singleShot(5, *poll);
    else ADD_FAILURE() << "the awaited window never came";
  };
  // The first try waits for the event loop, so the caller can go on to open the modal window; 2000
  // tries 5 ms apart give it at least about 10 seconds.
  QTimer::singleShot(0, *poll);
}

void GuiTest::SetUp() {
  EnsureGui();
  UseProgramFonts(false);
  platform::ui::ResetKeyState();
  TestApp().preTranslate = nullptr;
  TestApp().helpCalls = 0;
}

void GuiTest::TearDown() {
  platform::ui::SetTimerClock(nullptr);
  ProcessEvents();
}

bool HoldsFocus(const QWidget* w) {
  return w && w->window()->focusWidget() == w;
}

}  // namespace ui_test

// Under AddressSanitizer: fontconfig keeps its caches for the life of the process, which the
// leak check would report at exit; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
