#include "toolkit/control_notify.h"

#include <utility>

#include "base/missing_hook.h"

namespace {
ControlNotifyRoute& Route() {
  static ControlNotifyRoute route;
  return route;
}
}  // namespace

void SetControlNotifyRoute(ControlNotifyRoute route) { Route() = std::move(route); }

void OnControlNotify(int controlId, int wParam, int lParam) {
  if (!Route()) {
    ReportMissingHook("ControlNotifyRoute", "a field's change reaches no page");
    return;
  }
  Route()(controlId, wParam, lParam);
}
