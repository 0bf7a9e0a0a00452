#pragma once
// Value changes of the toolkit's fields (date and time fields, lists) reach the application's
// OnControlNotify, which routes them by control id to the page that shows the field. The
// application installs the route at start-up; until it does, a change is reported as a missing
// hook and goes nowhere.
#include <functional>

using ControlNotifyRoute = std::function<void(int controlId, int wParam, int lParam)>;

// Installs the application's router (empty: none).
void SetControlNotifyRoute(ControlNotifyRoute route);
// What a field calls on a change or when it gets the focus.
void OnControlNotify(int controlId, int wParam, int lParam);
