#pragma once
// The notification-area icon: Shell_NotifyIcon adds, changes and removes an icon of a window.
// Clicks on it reach the window as its callback message (wParam the icon id, lParam the mouse
// message: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONUP ...).
//
// Where the desktop has no notification area (offscreen, a bare window manager) a recording
// stand-in takes the calls instead: it keeps each icon's state and the calls made, and tests
// click it through SimulateTrayClick.
#include <string>
#include <vector>

#include "platform/ui/wnd.h"

enum : DWORD { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : UINT { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_INFO = 0x10 };

struct NOTIFYICONDATA {
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  UINT iconId = 0;  // the program's icon (resources/icons/<id>.png)
  char szTip[128] = {};
  char szInfo[256] = {};
  char szInfoTitle[64] = {};
};

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data);

namespace platform::ui {

struct TrayIconState {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  UINT iconId = 0;
  std::string tip;
  std::string lastBalloon;
};

// Whether the calls go to the stand-in (no notification area, or forced for tests).
bool TrayUsesStandIn();
void ForceTrayStandIn(bool force);
// The stand-in's icons and its log of calls ("add 1", "modify 1", "delete 1").
std::vector<TrayIconState> TrayIcons();
const std::vector<std::string>& TrayCalls();
void ClearTrayRecord();
// A click on the stand-in's icon: posts the callback message to its window. FALSE when no
// such icon exists.
BOOL SimulateTrayClick(HWND hwnd, UINT id, UINT mouseMessage);

}  // namespace platform::ui
