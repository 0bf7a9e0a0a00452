/*
 * Finds the display program's window, checks which process answers behind it and sends it
 * messages. Ensure asks Known first, which keeps a window that is still valid or searches anew
 * through FindTrusted; only when both fail does Ensure start the program and look again. Send uses
 * the window stored by Known or Ensure, so one of them has to succeed before it.
 */
#include "pages/display_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/waits.h"
#include "fileio/system_files.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/display_passwords.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"

namespace pages {

namespace {

constexpr int kSendTimeoutMs = 3000;
// The wait comes before each look, so a started program has about 1.5 seconds (3 times 500 ms) to
// show its window.
constexpr int kStartLooks = 3;
constexpr int kStartLookWaitMs = 500;

constexpr const char* kDisplayProgram = "ChronoDisplay.exe";

// The process answering at endpoint `path`: its user and its program file.
bool PeerOf(const std::string& path, uid_t* uid, pid_t* pid) {
  sockaddr_un address{};
  // The path needs room for its closing zero as well, which the copy below takes along with size()
  // + 1; a path that fills sun_path completely is therefore refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool known = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, not the program at the other end, so they do not
    // depend on what that program says of itself.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
      *uid = credentials.uid;
      *pid = credentials.pid;
      known = true;
    }
  }
  ::close(fd);
  return known;
}

}  // namespace

DisplayWindowLink::DisplayWindowLink(std::string programFolder)
    : folder_(programFolder.empty() ? platform::ProgramFolder() : std::move(programFolder)) {}

WindowObject DisplayWindowLink::FindTrusted() {
  const std::string title = GetCopyWindowTitle().str();
  WindowObject window = platform::ipc::FindWindow(title);
  if (!window) return nullptr;
  // Passwords go only to this user's display program of this installation, whatever else
  // took the title.
  uid_t uid = 0;
  pid_t pid = 0;
  if (!PeerOf(platform::ipc::EndpointPathFor(title), &uid, &pid) || uid != ::geteuid()) return nullptr;
  const std::string program = platform::ResolveProgramFile(folder_, kDisplayProgram);
  // /proc/<pid>/exe leads to the file the process really runs, so a program elsewhere that merely
  // has the same name does not match.
  if (program.empty() || !IsSameFile("/proc/" + std::to_string(pid) + "/exe", program)) return nullptr;
  return window;
}

bool DisplayWindowLink::Known() {
  if (window_ && IsValidWindow(window_)) return true;
  // A failed search also clears the old window, so that Send then reports kSendWindowNotValid.
  window_ = FindTrusted();
  return window_ != nullptr;
}

bool DisplayWindowLink::Ensure() {
  if (App().portable) return false;
  if (Known()) return true;
  if (startTried_ || !IsParSetUsed(App().parSet)) return false;
  // Set before the attempt, so a failed start is not repeated by this object: later calls only
  // look for the window and return false without another event 203. The early returns above leave
  // it unset.
  startTried_ = true;
  // The program's own folder needs only the name; for another folder the file is resolved first
  // and started by its path.
  const bool started = folder_ == platform::ProgramFolder()
                            ? StartProgram(kDisplayProgram, std::vector<std::string>()) != FALSE
                            : !platform::ResolveProgramFile(folder_, kDisplayProgram).empty() &&
                                  platform::StartDetachedProgram(platform::ResolveProgramFile(folder_, kDisplayProgram), {});
  if (started) {
    for (int i = 0; i < kStartLooks; ++i) {
      WaitMilliseconds(kStartLookWaitMs);
      if (Known()) return true;
    }
  }
  ReportEventLog(1, 203, kDisplayProgram);
  return false;
}

LRESULT DisplayWindowLink::Send(UINT msg) {
  if (!window_) return kSendWindowNotValid;
  return SendMessageWithTimeout(window_, msg, static_cast<WPARAM>(App().parSet), kPasswordRequestTag,
                                kSendTimeoutMs);
}

}  // namespace pages
