#include "browser_ui/browser_keys.h"

#include "platform/ui/messages.h"

namespace {

constexpr int kF10 = VK_F1 + 9;

}  // namespace

bool BrowserKeys::SystemKey(int key, bool shift, bool toLists) {
  // Shift+F10 in a list is its context menu; F10 alone stays the menu bar's.
  if (toLists && shift && key == kF10 && view_.OpenListMenu()) return true;
  if (view_.MenuKey(key, false)) return true;
  if (view_.PressHotButton(key)) return true;
  if (key == VK_F1) {
    view_.ShowHelp();
    return true;
  }
  return false;
}

bool BrowserKeys::Key(int key, bool shift, bool toLists) {
  // The Menu key in a list is its context menu, not the menu bar's.
  if (toLists && (key == VK_APPS || (shift && key == kF10)) && view_.OpenListMenu()) return true;
  if (view_.MenuKey(key, true)) return true;
  view_.CloseMenu();
  switch (key) {
    case VK_TAB: view_.MovePane(shift ? -1 : 1); return true;
    case VK_F1:
      // The lists' own F1: the frame sees it first.
      view_.ShowHelp();
      return true;
    case VK_F1 + 2: view_.FindFile(); return true;
    case VK_F1 + 4: view_.Rescan(); return true;
    case VK_DELETE: return true;
    case VK_RETURN: return !toLists;
    default: break;
  }
  return !toLists && ((key >= 0x41 && key <= 0x5A) || (key >= 0x61 && key <= 0x7A));
}
