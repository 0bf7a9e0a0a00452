// CXDeinstaller's wiring as the program builds it: every hook its libraries declare is installed.
#include <gtest/gtest.h>

#include <string>

#include "base/program_hooks.h"
#include "setup/uninstaller.h"
#include "setup/uninstaller_flow.h"
#include "setup_ui/switch_dialog.h"
#include "support/temp_dir.h"
#include "toolkit/program_message_box.h"
#include "wiring.h"

namespace {

// The program's parts, linked as the program links them (never called here): their files
// declare their hooks.
[[gnu::used]] const auto kDialog = &setup::SwitchDialog::OnInitDialog;
[[gnu::used]] const auto kBoxes = &InstallProgramMessageBoxes;
[[gnu::used]] const auto kScript = &UninstallScriptPath;

TEST(CXDeinstallerWiring, EveryDeclaredHookIsInstalled) {
  TempDir dir;
  IsolateEnvironment(dir);
  WireDeinstaller();
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
}

}  // namespace
