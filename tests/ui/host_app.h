#pragma once
// The application object of a desktop test that shows the program's windows in its own process.
#include "base_ui/window_app.h"

namespace ui_test {

class HostApp : public CWindowApp {
 public:
  HostApp() : CWindowApp("Chronoarchive") {}
  // Help would start the desktop's browser on the test's display.
  void OnHelp() override {}
};

}  // namespace ui_test
