#include "toolkit/control_notify.h"

#include <utility>

#include "base/missing_hook.h"

namespace {
ControlNotifyRoute& Route() {
  static ControlNotifyRoute route;
  return route;
}
thread_local const CWnd* g_sender = nullptr;
}  // namespace

void SetControlNotifyRoute(ControlNotifyRoute route) { Route() = std::move(route); }

const CWnd* ControlNoticeSender() { return g_sender; }

void OnControlNotify(int controlId, int wParam, int lParam, const CWnd* sender) {
  if (!Route()) {
    ReportMissingHook("ControlNotifyRoute", "a field's change reaches no page");
    return;
  }
  // A receiver may make a field report in turn: the outer sender comes back afterwards.
  const CWnd* outer = std::exchange(g_sender, sender);
  struct Restore {
    const CWnd* outer;
    ~Restore() { g_sender = outer; }
  } restore{outer};
  Route()(controlId, wParam, lParam);
}
