#pragma once
// Value changes of the toolkit's fields (date and time fields, lists) reach the application's
// OnControlNotify, which routes them by control id to the page that shows the field. The
// application installs the route at start-up; until it does, a change is reported as a missing
// hook and goes nowhere.
//
// Every list reports its check changes with the same id (1035), so a window that takes them asks
// which field the notice comes from: while a notice is delivered, ControlNoticeSender names the
// field that sent it.
#include <functional>

class CWnd;

using ControlNotifyRoute = std::function<void(int controlId, int wParam, int lParam)>;

// Installs the application's router (empty: none).
void SetControlNotifyRoute(ControlNotifyRoute route);
// What a field calls on a change or when it gets the focus, naming itself.
void OnControlNotify(int controlId, int wParam, int lParam, const CWnd* sender = nullptr);
// The field whose notice is being delivered on this thread; null outside a delivery and for a
// notice sent without one.
const CWnd* ControlNoticeSender();
