#pragma once
// CTrayIcon: the program's one icon in the desktop's notification area. SetIcon adds, changes
// and removes it (icon 0 removes it); the mouse events the host reports for it arrive at the
// notification window as its callback message and are turned here into the icon's menu: a
// right click shows the menu (its first item in bold), a double click sends the first item's
// command (restore) without a menu.
//
// Threads: SetIcon may be called from any thread (the status watcher blinks the icon); the
// icon's record is only touched on the GUI thread.
#include "platform/ui/tray_icon.h"
#include "shell/shell_state.h"

class CTrayIcon : public TrayIconService {
 public:
  // The icon's id; the same number names its tip text and its menu resource.
  explicit CTrayIcon(UINT id);
  ~CTrayIcon() override;
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // The window the icon's mouse events go to (null: none), as `callbackMessage`.
  void SetNotificationWnd(CWnd* window, UINT callbackMessage);
  // Icon 0 removes the icon (TRUE without a call when none is shown). A tip is cut to 63
  // characters; null keeps the tip. FALSE when the notification area refused the call: the
  // next icon is added anew.
  BOOL SetIcon(UINT iconId, LPCTSTR tip);
  void SetIcon(UINT iconId, const MyCString& tip) override { SetIcon(iconId, tip.IsEmpty() ? "" : static_cast<LPCTSTR>(tip)); }
  // 1 when the event was handled (left press, double click, right release of this icon), else 0.
  LRESULT OnTrayNotification(WPARAM id, LPARAM mouseMessage);

  bool Shown() const { return shownIcon_ != 0; }
  const char* Tip() const { return data_.szTip; }

 private:
  BOOL Apply(UINT iconId, LPCTSTR tip);

  NOTIFYICONDATA data_;
  UINT shownIcon_ = 0;  // 0 while no icon is shown
};

// The tray-icon option is on and the desktop has a notification area to show the icon in:
// closing the main window hides it into the tray instead of ending the program.
BOOL TrayIconReachable();
