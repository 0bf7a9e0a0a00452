#include "platform/ui/tray_icon.h"

#include <QSystemTrayIcon>
#include <map>
#include <memory>

#include "platform/ui/pictures.h"
#include "platform/ui/window_messages.h"

namespace platform::ui {
namespace {

struct Icon {
  TrayIconState state;
  std::unique_ptr<QSystemTrayIcon> real;
};

bool g_forceStandIn = false;
std::map<std::pair<HWND, UINT>, Icon> g_icons;
std::vector<std::string> g_calls;

void Apply(Icon& icon, const NOTIFYICONDATA& data) {
  if (data.uFlags & NIF_MESSAGE) icon.state.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.state.iconId = data.iconId;
  if (data.uFlags & NIF_TIP) icon.state.tip = data.szTip;
  if (data.uFlags & NIF_INFO) icon.state.lastBalloon = data.szInfo;
  if (!icon.real) return;
  if (data.uFlags & NIF_ICON) icon.real->setIcon(LoadIconPicture(data.iconId));
  if (data.uFlags & NIF_TIP) icon.real->setToolTip(QString::fromUtf8(data.szTip));
  if ((data.uFlags & NIF_INFO) && data.szInfo[0]) {
    icon.real->showMessage(QString::fromUtf8(data.szInfoTitle), QString::fromUtf8(data.szInfo));
  }
}

void Connect(Icon& icon) {
  const HWND hwnd = icon.state.hwnd;
  const UINT id = icon.state.id;
  QObject::connect(icon.real.get(), &QSystemTrayIcon::activated, icon.real.get(),
                   [hwnd, id](QSystemTrayIcon::ActivationReason reason) {
                     const UINT mouse = reason == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                        : reason == QSystemTrayIcon::Context   ? WM_RBUTTONUP
                                                                               : WM_LBUTTONUP;
                     SimulateTrayClick(hwnd, id, mouse);
                   });
}

}  // namespace

bool TrayUsesStandIn() { return g_forceStandIn || !QSystemTrayIcon::isSystemTrayAvailable(); }
void ForceTrayStandIn(bool force) { g_forceStandIn = force; }

std::vector<TrayIconState> TrayIcons() {
  std::vector<TrayIconState> out;
  for (const auto& [key, icon] : g_icons) out.push_back(icon.state);
  return out;
}

const std::vector<std::string>& TrayCalls() { return g_calls; }

void ClearTrayRecord() {
  g_icons.clear();
  g_calls.clear();
}

BOOL SimulateTrayClick(HWND hwnd, UINT id, UINT mouseMessage) {
  const auto it = g_icons.find({hwnd, id});
  if (it == g_icons.end() || !it->second.state.callbackMessage) return FALSE;
  return PostWindowMessage(hwnd, it->second.state.callbackMessage, id, static_cast<LPARAM>(mouseMessage));
}

}  // namespace platform::ui

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
  using namespace platform::ui;
  if (!data || !IsWindow(data->hWnd)) return FALSE;
  BOOL ok = FALSE;
  RunOnGuiThread([&] {
    const auto key = std::make_pair(data->hWnd, data->uID);
    const auto it = g_icons.find(key);
    switch (message) {
      case NIM_ADD: {
        if (it != g_icons.end()) return;
        Icon& icon = g_icons[key];
        icon.state.hwnd = data->hWnd;
        icon.state.id = data->uID;
        if (!TrayUsesStandIn()) {
          icon.real = std::make_unique<QSystemTrayIcon>();
          Connect(icon);
        }
        Apply(icon, *data);
        if (icon.real) icon.real->show();
        g_calls.push_back("add " + std::to_string(data->uID));
        ok = TRUE;
        return;
      }
      case NIM_MODIFY:
        if (it == g_icons.end()) return;
        Apply(it->second, *data);
        g_calls.push_back("modify " + std::to_string(data->uID));
        ok = TRUE;
        return;
      case NIM_DELETE:
        if (it == g_icons.end()) return;
        g_icons.erase(it);
        g_calls.push_back("delete " + std::to_string(data->uID));
        ok = TRUE;
        return;
      default:
        return;
    }
  });
  return ok;
}
