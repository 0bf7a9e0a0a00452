#pragma once
// The Qt application of window tests: offscreen, scale 1, the layer's fonts registered, one
// CWinApp. Every window test derives its fixture from GuiTest.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/winapp.h"

namespace ui_test {

// The application object of the tests, with hooks a test may set (cleared before each test).
class TestWinApp : public CWinApp {
 public:
  TestWinApp() : CWinApp("ui_test") {}
  std::function<BOOL(MSG*)> preTranslate;
  int helpCalls = 0;
  BOOL PreTranslateMessage(MSG* msg) override { return preTranslate ? preTranslate(msg) : FALSE; }
  void OnHelp() override { ++helpCalls; }
};

// Starts the application once per test program (QT_QPA_PLATFORM=offscreen, QT_SCALE_FACTOR=1).
void EnsureGui();
TestWinApp& TestApp();
// Handles every event waiting now (posted messages, paints, deferred deletions).
void ProcessEvents();
// Tries `act` from the event loop until it returns true: how a test reaches a modal window that
// the code under test opens and waits on (`act` looks for the window and works it when there).
void WhenReady(std::function<bool()> act);

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace ui_test
