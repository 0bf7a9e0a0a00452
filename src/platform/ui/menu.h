#pragma once
// CMenu: a menu held as the layer's own tree of items (from a menu resource or built with
// AppendMenu) and shown as a Qt popup by TrackPopupMenu. With TPM_RETURNCMD the popup answers
// the command picked (0 when none: dismissed, or a grey item); without it the command goes to
// the owner window as WM_COMMAND and the answer is TRUE when one was picked.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/wnd.h"

enum : UINT {
  MF_STRING = 0x0,
  MF_BYCOMMAND = 0x0,
  MF_ENABLED = 0x0,
  MF_UNCHECKED = 0x0,
  MF_GRAYED = 0x1,
  MF_DISABLED = 0x2,
  MF_CHECKED = 0x8,
  MF_POPUP = 0x10,
  MF_DEFAULT = 0x1000,
  MF_SEPARATOR = 0x800,
  MF_BYPOSITION = 0x400,
  TPM_LEFTALIGN = 0x0,
  TPM_RIGHTBUTTON = 0x2,
  TPM_BOTTOMALIGN = 0x20,  // y is the menu's bottom edge
  TPM_RETURNCMD = 0x100,
  TPM_NONOTIFY = 0x80,
};
constexpr UINT kMenuItemNotFound = 0xFFFFFFFF;

class QMenu;

class CMenu {
 public:
  CMenu();
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // The menu resource `id` (resources/menus/<id>.menu); FALSE (last error 1814) when missing.
  BOOL LoadMenu(UINT id);
  BOOL CreatePopupMenu();
  BOOL CreateMenu() { return CreatePopupMenu(); }
  BOOL DestroyMenu();
  // `item` is the command id, or the CMenu* of a popup with MF_POPUP (the popup is copied).
  BOOL AppendMenu(UINT flags, UINT_PTR item = 0, LPCTSTR text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR item = 0, LPCTSTR text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  // The previous state (MF_GRAYED / MF_CHECKED bits), kMenuItemNotFound when there is no such item.
  UINT EnableMenuItem(UINT item, UINT flags);
  UINT CheckMenuItem(UINT item, UINT flags);
  // The item shown in bold (the one a double click would pick); the others lose the mark.
  BOOL SetDefaultItem(UINT item, BOOL byPosition);
  UINT GetMenuState(UINT item, UINT flags) const;
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;  // 0xFFFFFFFF for a popup, 0 for a separator
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  // The popup at that position (owned by this menu), or null.
  CMenu* GetSubMenu(int position);
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT ignored = nullptr);
  // The Qt popup while TrackPopupMenu shows it (tests drive it with keys), else null.
  static QMenu* ActivePopup();

  struct Item {
    UINT id = 0;
    std::string text;  // with "\t" and the shortcut
    UINT state = 0;    // MF_GRAYED, MF_CHECKED, MF_DEFAULT, MF_SEPARATOR
    std::unique_ptr<CMenu> popup;
  };

 private:
  Item* Find(UINT item, UINT flags, CMenu** owner = nullptr);
  const Item* Find(UINT item, UINT flags) const;
  bool created_ = false;
  std::vector<Item> items_;
};
