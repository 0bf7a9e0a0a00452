#pragma once
// A window that other programs address by its title, answered on the GUI thread: the endpoint
// of the title (platform/ipc) is watched by the Qt event loop, and each request reaches the
// handler there, between the window's own messages.
#include <memory>
#include <string>

#include "platform/ipc/ipc.h"

class QSocketNotifier;

namespace platform::ui {

class GuiEndpoint {
 public:
  GuiEndpoint();
  ~GuiEndpoint();
  GuiEndpoint(const GuiEndpoint&) = delete;
  GuiEndpoint& operator=(const GuiEndpoint&) = delete;

  // Opens the endpoint of `title` (ipc::Endpoint::Create: FALSE with ERROR_ALREADY_EXISTS
  // when a live endpoint has it) and answers its requests with `handler` on the GUI thread.
  BOOL Open(const std::string& title, ipc::Handler handler);
  // Takes the title's name over from an endpoint that holds it but is no instance of ours to
  // talk to (it does not answer, or answers for another user): the old file is removed first.
  BOOL Replace(const std::string& title, ipc::Handler handler);
  void Close();
  bool IsOpen() const { return endpoint_.IsOpen(); }
  const std::string& path() const { return endpoint_.path(); }

 private:
  void Watch();
  ipc::Endpoint endpoint_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform::ui
