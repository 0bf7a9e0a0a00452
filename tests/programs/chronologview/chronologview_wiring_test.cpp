// ChronoLogView's wiring as the program builds it: every hook its libraries declare is installed.
#include <gtest/gtest.h>

#include <string>

#include "base/program_hooks.h"
#include "logview_ui/viewer_app.h"
#include "support/temp_dir.h"
#include "wiring.h"

namespace {

// The program's window, linked as the program links it (never called here): its files declare
// their hooks.
[[gnu::used]] const auto kWindow = &CViewerApp::InitInstance;

TEST(ChronoLogViewWiring, EveryDeclaredHookIsInstalled) {
  TempDir dir;
  IsolateEnvironment(dir);
  WireLogViewer();
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
}

}  // namespace
