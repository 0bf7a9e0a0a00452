/*
 * Keeps each icon's state in g_icons under its window and id, with a QSystemTrayIcon beside it
 * when a notification area is in use. Shell_NotifyIcon does its work on the GUI thread: it changes
 * the map, passes the flagged fields to Apply and logs the calls that succeed. A click on a real
 * icon goes through SimulateTrayClick, the same way a simulated one does, and is posted to the
 * window. While a TrayAreaWatch lives, a poll looks for the area coming or going; when it comes,
 * icons without a real counterpart get one.
 */
#include "platform/ui/tray_icon.h"

#include <QSystemTrayIcon>
#include <QTimer>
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

// How often the presence of a notification area is looked at while a watch lives: Qt tells
// no one when a panel ends or starts.
constexpr int kAreaPollMs = 1000;

bool g_forceStandIn = false;
bool g_standInArea = false;
std::map<std::pair<HWND, UINT>, Icon> g_icons;
std::vector<std::string> g_calls;

void Connect(Icon& icon);

// A real icon for one the stand-in held while there was no notification area.
void MakeReal(Icon& icon) {
  if (icon.real) return;
  icon.real = std::make_unique<QSystemTrayIcon>();
  // Connect copies the window and id out of the state, so the state must be filled before this.
  // The last balloon is not shown again.
  Connect(icon);
  if (icon.state.iconId) icon.real->setIcon(LoadIconPicture(icon.state.iconId));
  icon.real->setToolTip(QString::fromStdString(icon.state.tip));
  icon.real->show();
}

// The watches of the notification area and the poll that serves them (GUI thread only).
struct AreaWatches {
  std::map<int, std::function<void(bool)>> watches;
  // Starts at 1 because a token of 0 marks a TrayAreaWatch that was never registered.
  int nextToken = 1;
  // The presence last recorded; Check acts when the current answer differs from it.
  bool present = false;
  std::unique_ptr<QTimer> poll;

  void Check() {
    const bool now = TrayAreaPresent();
    if (now == present) return;
    present = now;
    if (now && !g_forceStandIn) {
      for (auto& [key, icon] : g_icons) MakeReal(icon);
    }
    std::vector<int> tokens;
    for (const auto& [token, changed] : watches) tokens.push_back(token);
    // A watch may end or begin another while it is told.
    for (int token : tokens) {
      // Looked up again for each token: a watch ended by an earlier callback is skipped, and one
      // begun meanwhile is not told of this change.
      const auto it = watches.find(token);
      if (it == watches.end()) continue;
      // A copy, because a callback that ends its own watch erases the stored function while it is
      // still running.
      const std::function<void(bool)> changed = it->second;
      changed(now);
    }
  }
};

AreaWatches& Areas() {
  static AreaWatches areas;
  return areas;
}

void Apply(Icon& icon, const NOTIFYICONDATA& data) {
  // Fields without their flag keep their old value. The state is updated even without a real icon,
  // since MakeReal builds from it later.
  if (data.uFlags & NIF_MESSAGE) icon.state.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.state.iconId = data.iconId;
  if (data.uFlags & NIF_TIP) icon.state.tip = data.szTip;
  if (data.uFlags & NIF_INFO) icon.state.lastBalloon = data.szInfo;
  if (!icon.real) return;
  if (data.uFlags & NIF_ICON) icon.real->setIcon(LoadIconPicture(data.iconId));
  if (data.uFlags & NIF_TIP) icon.real->setToolTip(QString::fromUtf8(data.szTip));
  // An empty text shows no balloon, though the state above still records it.
  if ((data.uFlags & NIF_INFO) && data.szInfo[0]) {
    icon.real->showMessage(QString::fromUtf8(data.szInfoTitle), QString::fromUtf8(data.szInfo));
  }
}

void Connect(Icon& icon) {
  const HWND hwnd = icon.state.hwnd;
  const UINT id = icon.state.id;
  // The lambda holds the window and id by value, not the Icon, so each click finds the current
  // entry. With the icon as context, the connection ends when the icon does.
  QObject::connect(icon.real.get(), &QSystemTrayIcon::activated, icon.real.get(),
                   [hwnd, id](QSystemTrayIcon::ActivationReason reason) {
                     // Reasons other than a double click or a context request, a middle click
                     // among them, count as a left button release.
                     const UINT mouse = reason == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                        : reason == QSystemTrayIcon::Context   ? WM_RBUTTONUP
                                                                               : WM_LBUTTONUP;
                     SimulateTrayClick(hwnd, id, mouse);
                   });
}

}  // namespace

bool TrayUsesStandIn() { return g_forceStandIn || !QSystemTrayIcon::isSystemTrayAvailable(); }
void ForceTrayStandIn(bool force) {
  g_forceStandIn = force;
  if (!force) g_standInArea = false;
}

bool TrayAreaPresent() { return g_forceStandIn ? g_standInArea : QSystemTrayIcon::isSystemTrayAvailable(); }

void SetStandInTrayArea(bool present) {
  RunOnGuiThread([present] {
    g_standInArea = present;
    Areas().Check();
  });
}

TrayAreaWatch::TrayAreaWatch(std::function<void(bool present)> changed) {
  RunOnGuiThread([&] {
    AreaWatches& areas = Areas();
    if (areas.watches.empty()) {
      // The first watch records the present state without reporting it, so its callback hears of
      // later changes only.
      areas.present = TrayAreaPresent();
      areas.poll = std::make_unique<QTimer>();
      QObject::connect(areas.poll.get(), &QTimer::timeout, [] {
        if (!g_forceStandIn) Areas().Check();
      });
      areas.poll->start(kAreaPollMs);
    }
    token_ = areas.nextToken++;
    areas.watches[token_] = std::move(changed);
  });
}

TrayAreaWatch::~TrayAreaWatch() {
  if (!token_) return;
  RunOnGuiThread([this] {
    AreaWatches& areas = Areas();
    areas.watches.erase(token_);
    // The poll lives only as long as there are watches.
    if (areas.watches.empty()) areas.poll.reset();
  });
}

BOOL GetTrayIconRect(HWND hwnd, UINT id, RECT* rect) {
  BOOL found = FALSE;
  RunOnGuiThread([&] {
    const auto it = g_icons.find({hwnd, id});
    if (it == g_icons.end() || !it->second.real) return;
    // QRect's right and bottom are the last pixels inside, RECT's lie one past them: an icon 24
    // wide at left 100 ends at 123 here and at 124 in the answer.
    const QRect place = it->second.real->geometry();
    if (!place.isValid() || place.isEmpty()) return;
    *rect = RECT{place.left(), place.top(), place.right() + 1, place.bottom() + 1};
    found = TRUE;
  });
  return found;
}

std::vector<TrayIconState> TrayIcons() {
  std::vector<TrayIconState> out;
  for (const auto& [key, icon] : g_icons) out.push_back(icon.state);
  return out;
}

const std::vector<std::string>& TrayCalls() { return g_calls; }

void ClearTrayRecord() {
  // This destroys real icons as well as the recorded states.
  g_icons.clear();
  g_calls.clear();
}

BOOL SimulateTrayClick(HWND hwnd, UINT id, UINT mouseMessage) {
  const auto it = g_icons.find({hwnd, id});
  // The callback message is read at the time of the click, so one changed by NIM_MODIFY takes
  // effect at once. An icon that never set one has 0 and answers FALSE.
  if (it == g_icons.end() || !it->second.state.callbackMessage) return FALSE;
  return PostWindowMessage(hwnd, it->second.state.callbackMessage, id, static_cast<LPARAM>(mouseMessage));
}

}  // namespace platform::ui

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
  using namespace platform::ui;
  if (!data || !IsWindow(data->hWnd)) return FALSE;
  BOOL ok = FALSE;
  // The lambda may hold locals by reference because RunOnGuiThread waits for it. Each early return
  // inside leaves `ok` FALSE and logs nothing.
  RunOnGuiThread([&] {
    const auto key = std::make_pair(data->hWnd, data->uID);
    const auto it = g_icons.find(key);
    switch (message) {
      case NIM_ADD: {
        // A second add for the same window and id fails and leaves the existing icon as it was.
        if (it != g_icons.end()) return;
        Icon& icon = g_icons[key];
        icon.state.hwnd = data->hWnd;
        icon.state.id = data->uID;
        if (!TrayUsesStandIn()) {
          icon.real = std::make_unique<QSystemTrayIcon>();
          Connect(icon);
        }
        Apply(icon, *data);
        // Shown after Apply, so the picture and tip are in place when the icon appears.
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
