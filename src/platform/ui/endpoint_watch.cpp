/*
 * Ties the endpoint's descriptor to a Qt read notifier, so the event loop calls Dispatch when a
 * request arrives; Open and Replace both begin with Close, which drops any earlier endpoint.
 */
#include "platform/ui/endpoint_watch.h"

#include <unistd.h>

#include <QSocketNotifier>

namespace platform::ui {

GuiEndpoint::GuiEndpoint() = default;
GuiEndpoint::~GuiEndpoint() { Close(); }

BOOL GuiEndpoint::Open(const std::string& title, ipc::Handler handler) {
  Close();
  if (!endpoint_.Create(title, std::move(handler))) return FALSE;
  Watch();
  return TRUE;
}

BOOL GuiEndpoint::Replace(const std::string& title, ipc::Handler handler) {
  Close();
  const std::string path = ipc::EndpointPathFor(title);
  if (path.empty()) return FALSE;
  ::unlink(path.c_str());
  return Open(title, std::move(handler));
}

void GuiEndpoint::Close() {
  // The notifier goes first, so it does not watch a descriptor the endpoint has closed.
  notifier_.reset();
  endpoint_.Close();
}

void GuiEndpoint::Watch() {
  notifier_ = std::make_unique<QSocketNotifier>(endpoint_.fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { endpoint_.Dispatch(); });
}

}  // namespace platform::ui
