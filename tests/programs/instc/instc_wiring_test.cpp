// libINSTC's wiring as the library builds it: every hook its libraries declare is installed.
#include <gtest/gtest.h>

#include <string>

#include "base/program_hooks.h"
#include "setup/installer_callback.h"
#include "support/temp_dir.h"
#include "wiring.h"

namespace {

// The installer's call, linked as the library links it (never called here): its files declare
// their hooks.
[[gnu::used]] const auto kCall = &InstallerCallback::Call;
[[gnu::used]] const auto kMark = &MarkJustInstalled;

TEST(InstcWiring, EveryDeclaredHookIsInstalled) {
  TempDir dir;
  IsolateEnvironment(dir);
  WireInstallerLibrary();
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
}

}  // namespace
