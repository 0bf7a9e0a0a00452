// CXDeinstaller: repair or remove the system. Removal runs the installed uninstall script;
// repair finds one of the system's setup programs on a mounted medium or at a given path and
// starts it. It deletes nothing itself. With a display it asks in its switch dialog, without
// one on the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/waits.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "platform/ui/winapp.h"
#include "setup/uninstaller.h"
#include "setup/uninstaller_flow.h"
#include "setup_ui/switch_dialog.h"
#include "toolkit/program_message_box.h"
#include "wiring.h"

namespace {

std::string Prompt(const char* question) {
  std::printf("%s", question);
  std::fflush(stdout);
  char line[1024] = {0};
  if (!std::fgets(line, sizeof line, stdin)) return std::string();
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

int Uninstall() {
  const bool feedback = Prompt("Give Info to Talvo about why you uninstall? [y/N] ") == "y";
  const MyCString script = UninstallScriptPath();
  if (!StartProcess(script, std::vector<std::string>())) {
    std::fprintf(stderr, "The uninstall program >%s< could not be started (error %u).\n", script.str().c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  if (feedback) {
    WaitMilliseconds(1000);
    OpenUrlInBrowser("https://www.talvo.example/deinstall/index.php?p=" + UIntToString(UsageProfile(ReadUsageFacts())),
                     nullptr);
  }
  return 0;
}

int Repair() {
  for (;;) {
    const std::string where = Prompt("Path of the setup program, or a medium's folder (empty: cancel): ");
    if (where.empty()) return 0;
    MyCString path(("Z:" + where).c_str());
    for (char& c : path.str())
      if (c == '/') c = '\\';
    std::vector<MyCString> found;
    if (IsSetupFile(path)) {
      found.push_back(path);
    } else {
      SearchSetupFiles(path.Right(1) == "\\" ? path : path + "\\", found, 1);
    }
    if (found.empty()) {
      std::printf("On the specified position, no Chronoarchive installation program could be found.\n");
      continue;
    }
    const MyCString chosen = found.front();
    if (!StartProcess(chosen, std::vector<std::string>())) {
      std::fprintf(stderr, "The setup program >%s< could not be started (error %u).\n", chosen.str().c_str(),
                   static_cast<unsigned>(GetLastError()));
      return 1;
    }
    return 0;
  }
}

bool DisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

// The windowed program: the switch dialog goes through the steps, then the program ends.
class CUninstallerApp : public CWinApp {
 public:
  CUninstallerApp() : CWinApp("CXDeinstaller") {}
  BOOL InitInstance() override {
    InstallProgramMessageBoxes();
    setup::UninstallerFlow flow(
        [](const setup::UninstallAction& a) {
          if (a.kind == setup::UninstallAction::Kind::kOpenPage) {
            if (a.target.Find("deinstall/") >= 0) WaitMilliseconds(1000);  // after the removal has started
            OpenUrlInBrowser(a.target, nullptr);
          } else {
            StartProcess(a.target, std::vector<std::string>());
          }
        },
        [] { return UsageProfile(ReadUsageFacts()); });
    setup::SwitchDialog dialog(flow, setup::SetupMediumDrives());
    dialog.DoModal();
    return FALSE;  // every path ends the program
  }
};

}  // namespace

int main(int argc, char** argv) {
  WireDeinstaller();
  if (DisplayPresent()) {
    CUninstallerApp app;
    return app.Main(argc, argv);
  }
  const std::string choice = Prompt("What would you like to do? [r]epair / update, [u]ninstall, anything else: cancel: ");
  if (choice == "u") return Uninstall();
  if (choice == "r") return Repair();
  return 0;
}
