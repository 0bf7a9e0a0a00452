#pragma once
// The notification-area icon: Shell_NotifyIcon adds, changes and removes an icon of a window.
// Clicks on it reach the window as its callback message (wParam the icon id, lParam the mouse
// message: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONUP ...).
//
// Where the desktop has no notification area (offscreen, a bare window manager) a recording
// stand-in takes the calls instead: it keeps each icon's state and the calls made, and tests
// click it through SimulateTrayClick.
#include <functional>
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

// Whether the desktop has a notification area now: a host of StatusNotifierItem over D-Bus or
// of the X11 tray protocol. While the stand-in is forced, what SetStandInTrayArea said.
bool TrayAreaPresent();
// Tests: the forced stand-in acts as a notification area (true) or as none; a change reaches
// the watches as a real one would.
void SetStandInTrayArea(bool present);

// Calls `changed` on the GUI thread each time the notification area comes or goes (a panel
// started or ended) for as long as the watch lives. Icons added while there was none are
// shown once one comes.
class TrayAreaWatch {
 public:
  TrayAreaWatch() = default;
  explicit TrayAreaWatch(std::function<void(bool present)> changed);
  ~TrayAreaWatch();
  TrayAreaWatch(const TrayAreaWatch&) = delete;
  TrayAreaWatch& operator=(const TrayAreaWatch&) = delete;

 private:
  int token_ = 0;
};

// The icon's place on the screen where the host tells it; FALSE when it does not (the stand-in,
// a host over D-Bus).
BOOL GetTrayIconRect(HWND hwnd, UINT id, RECT* rect);

}  // namespace platform::ui
