// CXDeinstaller: repair or remove the system. Removal runs the installed uninstall script;
// repair finds one of the system's setup programs on a mounted medium or at a given path and
// starts it. It deletes nothing itself. Its dialogs come with the window layer; until then it
// asks on the terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/numbers.h"
#include "base/waits.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "setup/uninstaller.h"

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

}  // namespace

int main() {
  UseLocalTimeZoneFile();
  const std::string choice = Prompt("What would you like to do? [r]epair / update, [u]ninstall, anything else: cancel: ");
  if (choice == "u") return Uninstall();
  if (choice == "r") return Repair();
  return 0;
}
