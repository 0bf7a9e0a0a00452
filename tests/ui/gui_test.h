#pragma once
// The Qt application of window tests: offscreen, scale 1, the layer's fonts registered, one
// CWinApp. Every window test derives its fixture from GuiTest.
#include <gtest/gtest.h>

#include <functional>
#include <string>

class QWidget;
class CWnd;

#include "base_ui/window_app.h"

namespace ui_test {

// The application object of the tests, with hooks a test may set (cleared before each test).
// Without its dialog fonts (the default), windows draw with the layer's default font; a test
// that looks at how texts fit takes the programs' fonts with UseProgramFonts.
class TestWinApp : public CWindowApp {
 public:
  TestWinApp() : CWindowApp("ui_test") {}
  std::function<BOOL(MSG*)> preTranslate;
  int helpCalls = 0;
  BOOL PreTranslateMessage(MSG* msg) override { return preTranslate ? preTranslate(msg) : FALSE; }
  void OnHelp() override { ++helpCalls; }
};

// Starts the application once per test program (QT_QPA_PLATFORM=offscreen, QT_SCALE_FACTOR=1).
void EnsureGui();
TestWinApp& TestApp();
// The application's dialog fonts as a program makes them at its start (on), or none (off, as
// every test begins). Windows made afterwards take them.
void UseProgramFonts(bool on);
// Handles every event waiting now (posted messages, paints, deferred deletions).
void ProcessEvents();
// Handles events until `done` (timers, replies and paints of the windows under test go on).
bool WaitWithEvents(const std::function<bool()>& done, int limitMs = 120000);
// Tries `act` from the event loop until it returns true: how a test reaches a modal window that
// the code under test opens and waits on (`act` looks for the window and works it when there).
void WhenReady(std::function<bool()> act);
// Whether `w` is the focus widget of its window. QWidget::hasFocus also needs the window to be
// the active one, which the offscreen platform grants late (or never) on a loaded machine.
bool HoldsFocus(const QWidget* w);

// Clicks with the left button as a person does: near the left edge, half way down, where a check
// box or a radio button has its mark (a click in the middle of a wide one misses its text), then
// handles what the click set off. A disabled or hidden control takes no click, as on screen.
void Click(QWidget* control);
// The control `id` of the dialog or page `owner`.
void Click(CWnd& owner, int id);
// The text the control `id` of the dialog or page `owner` shows.
std::string TextOf(CWnd* owner, int id);

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace ui_test
