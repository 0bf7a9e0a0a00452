// libINSTC.so: the installer's call-back library. The installer loads it and calls InstCallback
// with a reason code; reason 1 hands over the installer's own question function.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "setup/installer_callback.h"
#include "wiring.h"

namespace {

// The installer's call-back: (code, text, type, 0, 0, 0) → the button chosen.
using InstallerFunction = int (*)(int code, const char* text, int type, int, int, int);

// "<prefix>/share/chronoarchive/install.conf" for a library in "<prefix>/lib/chronoarchive".
std::string RecordFile() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&RecordFile), &info) || !info.dli_fname) return std::string();
  std::string library(info.dli_fname);
  return library.substr(0, library.rfind('/')) + "/../../share/chronoarchive/install.conf";
}

InstallerCallback& Library() {
  static InstallerCallback library;
  return library;
}

}  // namespace

// `fourth`, for reason 13: bit 0 set when the installation being put in place runs the
// scheduler as a service.
extern "C" __attribute__((visibility("default"))) int InstCallback(int reason, int, void* third, int fourth) {
  WireInstallerLibrary();
  InstallerCallback& library = Library();
  InstallationRecord record = ReadInstallationRecord(RecordFile());
  record.newSchedulerIsService = (fourth & 1) != 0;
  library.SetRecord(record);
  InstallerAsk ask;
  if (reason == 1 && third != nullptr) {
    auto function = reinterpret_cast<InstallerFunction>(third);
    ask = [function](int code, const MyCString& text, int type) { return function(code, text, type, 0, 0, 0); };
  }
  return library.Call(reason, ask);
}

// How many steps failed since the library was loaded (the driver's exit status).
// The installation is in place: the configuration program's next start finishes it. 0 done,
// 1 when the user's store could not be written.
extern "C" __attribute__((visibility("default"))) int InstMarkInstalled() { return MarkJustInstalled() ? 0 : 1; }

extern "C" __attribute__((visibility("default"))) int InstFailedSteps() { return Library().FailedSteps(); }
