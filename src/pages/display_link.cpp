#include "pages/display_link.h"

#include "base/waits.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "pages/display_password_messages.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"

namespace pages {

namespace {

constexpr int kSendTimeoutMs = 3000;
constexpr int kStartLooks = 3;
constexpr int kStartLookWaitMs = 500;

}  // namespace

WindowObject DisplayWindowLink::FindTrusted() {
  return platform::ipc::FindWindow(GetCopyWindowTitle().str());
}

bool DisplayWindowLink::Known() {
  if (window_ && IsValidWindow(window_)) return true;
  window_ = FindTrusted();
  return window_ != nullptr;
}

bool DisplayWindowLink::Ensure() {
  if (App().portable) return false;
  if (Known()) return true;
  if (startTried_ || !IsParSetUsed(App().parSet)) return false;
  startTried_ = true;
  if (StartProgram("ChronoDisplay.exe", std::vector<std::string>())) {
    for (int i = 0; i < kStartLooks; ++i) {
      WaitMilliseconds(kStartLookWaitMs);
      if (Known()) return true;
    }
  }
  ReportEventLog(1, 203, "ChronoDisplay.exe");
  return false;
}

LRESULT DisplayWindowLink::Send(UINT msg) {
  if (!window_) return kSendWindowNotValid;
  return SendMessageWithTimeout(window_, msg, static_cast<WPARAM>(App().parSet), kPasswordRequestTag,
                                kSendTimeoutMs);
}

}  // namespace pages
