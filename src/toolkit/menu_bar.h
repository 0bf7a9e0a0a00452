#pragma once
// CMyMenuBar: a menu bar the program draws itself inside a window, in that window's colours,
// from an ordinary menu resource. The bar window (CMyMenuWnd) paints the top-level titles and
// follows the mouse; one popup (CPopupWnd) at a time shows a title's items below the bar.
// Commands reach the owner as WM_COMMAND with the item's id, as from a standard menu; the owner
// gets WM_USER (lParam: the menu id over a title, the command id over an item, 0 when leaving)
// for its status help. The owner hands its key messages to HandleKey.
//
// Delays run on the bar window's timers: 538 opens the title under the mouse, 539 closes the
// menu, 540 sends the command of the item a mnemonic picked. Commands marked disabled (any
// number of them) are grey, cannot be highlighted and send nothing.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"

class CMyMenuBar;
class CPopupWnd;

inline constexpr UINT kOpenHoveredTimer = 538;
inline constexpr UINT kPopupCloseTimer = 539;
inline constexpr UINT kSendCommandTimer = 540;

// What the owner window lends the menu: its background and its line pens.
struct MenuBarLook {
  COLORREF background = 0xFFE7DE;
  COLORREF line = RGB(0x80, 0x80, 0x80);
  COLORREF highlightLine = RGB(0xFF, 0xFF, 0xFF);
};

class CMyMenuWnd : public CWnd {
 public:
  explicit CMyMenuWnd(CMyMenuBar* bar) : bar_(bar) {}
  // Opens the popup of `item` unless it is the open one already.
  void OpenItem(int item);
  int openItem = -1;   // the highlighted title
  int hoverItem = -1;  // the title under the mouse while a popup is open
  int Height() const { return height_; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnPaint();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  CMyMenuBar* bar_;
  int height_ = 0;
};

class CMyMenuBar : public CMenu {
 public:
  CMyMenuBar();
  ~CMyMenuBar();

  BOOL Create(UINT menuId, int x, int y, CWnd* owner, const MenuBarLook& look = {});
  void SetEnabled(BOOL enabled);
  void ShowBar(BOOL show);
  // Any number of commands; a known id takes the new value.
  void SetItemDisabled(int commandId, int value);
  int IsItemDisabled(int commandId) const;
  // The text shown for `commandId` in its popup instead of the menu's (empty: the menu's).
  void SetReplacementText(int commandId, const MyCString& text);
  MyCString ReplacementText(int commandId) const { return commandId == replacementId_ ? replacementText_ : MyCString(); }
  // TRUE when the key was used. The owner passes WM_SYSKEYDOWN keys with plainKey FALSE and
  // WM_KEYDOWN keys with plainKey TRUE; a WM_KEYDOWN not used while a popup is open: ClosePopup(TRUE).
  BOOL HandleKey(int key, BOOL plainKey);
  void OpenPopup(int item);
  void ClosePopup(BOOL resetBar);

  struct Title {
    std::string text;  // with its '&'
    int left = 0, right = 0;
    int underlineLeft = -1, underlineRight = -1;
  };
  int TitleAt(int x) const;
  const std::vector<Title>& Titles() const { return titles_; }
  CMyMenuWnd& BarWindow() { return barWnd_; }
  CPopupWnd* Popup() const { return popup_.get(); }
  CWnd* Owner() const { return owner_; }
  UINT MenuId() const { return menuId_; }
  BOOL Enabled() const { return enabled_; }
  const MenuBarLook& Look() const { return look_; }
  CFont* Font() const;
  // A message to the owner, when it is a window.
  void SendOwner(UINT message, WPARAM wParam, LPARAM lParam);
  void PostOwner(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class CMyMenuWnd;
  CWnd* owner_ = nullptr;
  UINT menuId_ = 0;
  BOOL enabled_ = TRUE, savedEnabled_ = TRUE;
  CMyMenuWnd barWnd_;
  std::unique_ptr<CPopupWnd> popup_;
  int x_ = 0, y_ = 0;
  std::vector<Title> titles_;
  std::array<int, 29> topMnemonics_;
  std::array<int, 29> popupMnemonics_;
  std::map<int, int> disabled_;
  int replacementId_ = 0;
  MyCString replacementText_;
  MenuBarLook look_;
};

class CPopupWnd : public CWnd {
 public:
  static constexpr int kItemHeight = 18;
  struct Item {
    UINT id = 0;
    std::string text;      // with its '&'
    std::string shortcut;  // the text after the TAB
  };
  CPopupWnd(CMyMenuBar* bar, std::vector<Item> items, int width, int textWidth);
  int ItemAt(CPoint point) const;
  int ItemCount() const { return static_cast<int>(items_.size()); }
  const Item& ItemAtIndex(int index) const { return items_[static_cast<size_t>(index)]; }
  BOOL ItemDisabled(int index) const;
  void Select(int index);
  int selected = -1;

 protected:
  void OnPaint();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CMyMenuBar* bar_;
  std::vector<Item> items_;
  int width_, textWidth_;
  BOOL pressed_ = FALSE;
  BOOL helpSent_ = FALSE;
};

// The mnemonic slot of a menu text's '&' letter (-1: none).
int MenuMnemonicSlot(const std::string& text);
// The text without its '&'s.
std::string WithoutAmpersands(const std::string& text);
