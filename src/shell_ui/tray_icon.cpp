/*
 * Keeps one notification area icon in step with a single record and turns its mouse events into
 * menu commands. SetIcon and SetNotificationWnd hand their work to the GUI thread, where Apply
 * chooses between adding, changing and removing by looking at shownIcon_. The notification window
 * has to pass the callback message on to OnTrayNotification, which loads the menu under the icon's
 * own id.
 */
#include "shell_ui/tray_icon.h"

#include <cstring>

#include "platform/ui/menu.h"
#include "platform/ui/window_messages.h"
#include "settings/job_configuration.h"

namespace {

constexpr int kTipCharacters = 63;

// Copies at most 63 characters of `tip`: whole UTF-8 sequences that fit the record.
void CopyTip(char (&out)[128], LPCTSTR tip) {
  // Both limits apply: 63 characters of three bytes would need 189 bytes, so copying stops after
  // 42 of them (126 bytes), because the next would end at 129. A sequence is never split, and the
  // last byte stays free for the terminator.
  size_t end = 0;
  for (int characters = 0; tip[end] != '\0' && characters < kTipCharacters; ++characters) {
    size_t next = end + 1;
    while ((static_cast<unsigned char>(tip[next]) & 0xC0) == 0x80) ++next;
    if (next >= sizeof out) break;
    end = next;
  }
  // The source may be the record's own text, as Tip() hands it out, so the copy has to allow
  // overlap.
  std::memmove(out, tip, end);
  out[end] = '\0';
}

}  // namespace

CTrayIcon::CTrayIcon(UINT id) {
  data_.uID = id;
  const MyCString tip = LoadStr(id);
  if (!tip.IsEmpty()) CopyTip(data_.szTip, tip);
}

CTrayIcon::~CTrayIcon() { SetIcon(0, nullptr); }

void CTrayIcon::SetNotificationWnd(CWnd* window, UINT callbackMessage) {
  platform::ui::RunOnGuiThread([&] {
    data_.hWnd = window ? window->GetSafeHwnd() : nullptr;
    data_.uCallbackMessage = callbackMessage;
  });
}

BOOL CTrayIcon::SetIcon(UINT iconId, LPCTSTR tip) {
  BOOL result = FALSE;
  // The lambda writes to a local by reference, so its result counts only when it really ran;
  // otherwise FALSE is returned.
  if (!platform::ui::RunOnGuiThread([&] { result = Apply(iconId, tip); })) return FALSE;
  return result;
}

BOOL CTrayIcon::Apply(UINT iconId, LPCTSTR tip) {
  DWORD operation = NIM_ADD;
  if (iconId != 0) {
    data_.uFlags = NIF_ICON;
    data_.iconId = iconId;
    operation = shownIcon_ ? NIM_MODIFY : NIM_ADD;
  } else {
    if (!shownIcon_) return TRUE;
    operation = NIM_DELETE;
    data_.uFlags = 0;
  }
  if (tip) CopyTip(data_.szTip, tip);
  if (data_.szTip[0]) data_.uFlags |= NIF_TIP;
  if (data_.uCallbackMessage && data_.hWnd) data_.uFlags |= NIF_MESSAGE;
  const BOOL ok = Shell_NotifyIcon(operation, &data_);
  // A refused change also resets this to 0, so the next call uses NIM_ADD instead of changing an
  // icon that may be gone.
  shownIcon_ = ok && operation != NIM_DELETE ? iconId : 0;
  return ok;
}

LRESULT CTrayIcon::OnTrayNotification(WPARAM id, LPARAM mouseMessage) {
  if (id != data_.uID) return 0;
  if (mouseMessage != WM_LBUTTONDOWN && mouseMessage != WM_LBUTTONDBLCLK && mouseMessage != WM_RBUTTONUP) return 0;
  CMenu menu;
  if (!menu.LoadMenu(data_.uID)) return 0;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return 0;
  CWnd* owner = CWnd::FromHandle(data_.hWnd);
  if (mouseMessage == WM_RBUTTONUP) {
    popup->SetDefaultItem(0, TRUE);
    // At the icon where the host tells its place (above it when it sits low on the screen),
    // else at the pointer, which has just clicked it.
    RECT icon;
    POINT at;
    UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON;
    if (platform::ui::GetTrayIconRect(data_.hWnd, data_.uID, &icon)) {
      at.x = icon.left;
      // With a screen height of 1080 and the icon's top at 1040, which is below 540, the menu's
      // lower edge is put at 1040 and it opens upwards.
      if (icon.top > GetSystemMetrics(SM_CYSCREEN) / 2) {
        at.y = icon.top;
        flags |= TPM_BOTTOMALIGN;
      } else {
        at.y = icon.bottom;
      }
    } else {
      GetCursorPos(&at);
    }
    popup->TrackPopupMenu(flags, at.x, at.y, owner);
  } else if (mouseMessage == WM_LBUTTONDBLCLK && owner) {
    owner->SendMessage(WM_COMMAND, popup->GetMenuItemID(0), 0);
  }
  // A plain left press ends here too: it counts as handled but starts nothing.
  return 1;
}

BOOL TrayIconReachable() {
  return JobConfig().GetGenFlagOption(GENFLAG_TRAY_ICON) && platform::ui::TrayAreaPresent() ? TRUE : FALSE;
}
