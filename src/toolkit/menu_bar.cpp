/*
 * Shows a menu resource as a bar of titles with a popup below the open one, and sends the picked
 * item to the owner as WM_COMMAND. Create measures the titles and makes the bar window; hovering
 * marks a title in openItem, and a click or a key builds its popup. The popup then holds the mouse
 * capture, so it also sees moves over the bar and hands them back. Delayed steps run as timers on
 * the bar window, because it outlives the popup. openItem may be set while no popup is open, and
 * much of the code tells these two states apart.
 */
#include "toolkit/menu_bar.h"

#include <algorithm>
#include <cstdio>

#include "base/text_helpers.h"
#include "base/text_width.h"
#include "base_ui/window_app.h"
#include "toolkit/my_dialog.h"

namespace {

constexpr COLORREF kBarHighlight = 0xFFEFEF;
// A COLORREF holds blue, green, red from the high byte down, so this is red 0x31, green 0x6A, blue
// 0xC5.
constexpr COLORREF kPopupHighlight = 0xC56A31;
constexpr COLORREF kHighlightText = 0xFFFFFF;
constexpr COLORREF kText = 0x000000;
constexpr COLORREF kDisabledText = 0x969696;
constexpr COLORREF kPopupBackground = 0xFFFFFF;

// Underline of the '&' letter of `text` drawn from x `left`: at least 6 pixels, centred.
void Underline(CDC& dc, const std::string& text, int left, int* from, int* to) {
  *from = *to = -1;
  // Without an '&', or with one at the very end, both ends stay -1 and the painters draw no line.
  const size_t amp = text.find('&');
  if (amp == std::string::npos || amp + 1 >= text.size()) return;
  // Measured without ampersands, as the text is drawn, or the line would sit too far right.
  const std::string before = WithoutAmpersands(text.substr(0, amp));
  // Steps over UTF-8 continuation bytes so that a letter of several bytes is measured whole: in
  // "&Öffnen" letterEnd goes from 2 to 3 and the letter is two bytes long.
  size_t letterEnd = amp + 2;
  while (letterEnd < text.size() && (static_cast<unsigned char>(text[letterEnd]) & 0xC0) == 0x80) ++letterEnd;
  const std::string letter = text.substr(amp + 1, letterEnd - amp - 1);
  *from = left + dc.GetTextExtent(before.c_str()).cx;
  *to = *from + dc.GetTextExtent(letter.c_str()).cx;
  // A letter from 10 to 12 has its middle at 11 and gets a line from 8 to 14.
  if (*to - *from < 6) {
    const int middle = (*from + *to) / 2;
    *from = middle - 3;
    *to = middle + 3;
  }
}

}  // namespace

int MenuMnemonicSlot(const std::string& text) {
  const size_t amp = text.find('&');
  if (amp == std::string::npos || amp + 1 >= text.size()) return -1;
  // HandleKey maps its key through the same GetMnemonicSlot, so a letter in a text and the key
  // pressed meet in one slot of the mnemonic tables.
  return GetMnemonicSlot(HotkeyToUpper(DecodeUtf8(text.c_str() + amp + 1)));
}

std::string WithoutAmpersands(const std::string& text) {
  std::string out = text;
  out.erase(std::remove(out.begin(), out.end(), '&'), out.end());
  return out;
}

// ---- the bar

CMyMenuBar::CMyMenuBar() : barWnd_(this) {
  // 0 is a valid item index, so -1 marks a letter that belongs to no item.
  topMnemonics_.fill(-1);
  popupMnemonics_.fill(-1);
}

CMyMenuBar::~CMyMenuBar() {
  // The popup points back to this bar, so it goes first, while the bar window still exists.
  if (popup_ && popup_->m_hWnd) popup_->DestroyWindow();
  popup_.reset();
  if (barWnd_.m_hWnd) barWnd_.DestroyWindow();
}

CFont* CMyMenuBar::Font() const {
  auto* app = dynamic_cast<CWindowApp*>(AfxGetApp());
  // Null when the application is not a CWindowApp; the painters then keep the font their device
  // context came with.
  return app ? app->FontNormal : nullptr;
}

BOOL CMyMenuBar::Create(UINT menuId, int x, int y, CWnd* owner, const MenuBarLook& look) {
  menuId_ = menuId;
  x_ = x;
  y_ = y;
  owner_ = owner;
  look_ = look;
  if (!LoadMenu(menuId)) return FALSE;
  const int count = GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    Title title;
    // Titles start 14 pixels behind the end of the one before: a first title 30 wide spans 3 to
    // 33, and the next begins at 47.
    title.left = i == 0 ? 3 : titles_.back().right + 14;
    CString text;
    GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    title.text = static_cast<LPCTSTR>(text);
    // When two titles share a letter, the later one takes the slot.
    if (const int slot = MenuMnemonicSlot(title.text); slot >= 0) topMnemonics_[static_cast<size_t>(slot)] = i;
    // An estimate until the first paint, which replaces it with the width measured in the real
    // font.
    title.right = title.left + GetTextWidth(WithoutAmpersands(title.text).c_str());
    titles_.push_back(title);
  }
  const int last = titles_.empty() ? 0 : titles_.back().right;
  if (!barWnd_.Create(nullptr, "", WS_CHILD | WS_VISIBLE,
                      CRect(x, y, x + ScaleSize(last + 2), y + ScaleSize(15)), owner, menuId)) {
    std::fputs("*** CMyMenuWnd::Create failed\n", stderr);  // the debugger trace line
    return FALSE;
  }
  return TRUE;
}

void CMyMenuBar::SetEnabled(BOOL enabled) {
  enabled_ = enabled;
  // The popup stays open but gives the mouse back, so other windows can be used while the bar is
  // off.
  if (!enabled && popup_ && CWnd::GetCapture() == popup_.get()) ReleaseCapture();
}

void CMyMenuBar::ShowBar(BOOL show) {
  if (show) {
    enabled_ = savedEnabled_;
    barWnd_.ShowWindow(SW_SHOW);
  } else {
    // The enabled state is parked while the bar is hidden, so HandleKey ignores keys meanwhile and
    // showing the bar brings the former state back.
    savedEnabled_ = enabled_;
    enabled_ = FALSE;
    barWnd_.ShowWindow(SW_HIDE);
  }
}

void CMyMenuBar::SetItemDisabled(int commandId, int value) { disabled_[commandId] = value; }

int CMyMenuBar::IsItemDisabled(int commandId) const {
  const auto it = disabled_.find(commandId);
  // A command that was never entered counts as enabled; a nonzero value disables it.
  return it == disabled_.end() ? 0 : it->second;
}

void CMyMenuBar::SetReplacementText(int commandId, const MyCString& text) {
  // There is room for one replacement: a second call displaces the first. It is read when a popup
  // is built, so one already open keeps its text.
  replacementId_ = commandId;
  replacementText_ = text;
}

int CMyMenuBar::TitleAt(int x) const {
  for (size_t i = 0; i < titles_.size(); ++i) {
    // Both edges belong to the title, and the gap between two titles gives -1.
    if (x >= titles_[i].left && x <= titles_[i].right) return static_cast<int>(i);
  }
  return -1;
}

void CMyMenuBar::SendOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  // The owner is checked at the time of use, since timers call this well after the menu was
  // operated. Sending waits until the owner has handled the message; PostOwner does not.
  if (IsValidWindow(owner_)) owner_->SendMessage(message, wParam, lParam);
}

void CMyMenuBar::PostOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsValidWindow(owner_)) owner_->PostMessage(message, wParam, lParam);
}

void CMyMenuBar::OpenPopup(int item) {
  CMenu* sub = item >= 0 ? GetSubMenu(item) : nullptr;
  // A title without a submenu, or item -1, opens nothing.
  if (!sub) return;
  std::vector<CPopupWnd::Item> items;
  int textWidth = 0, shortcutWidth = 0;
  bool shortcuts = false;
  for (int i = 0; i < sub->GetMenuItemCount(); ++i) {
    CPopupWnd::Item entry;
    entry.id = sub->GetMenuItemID(i);
    CString text;
    sub->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    entry.text = static_cast<LPCTSTR>(text);
    // Replaced before the text is taken apart, so the new text can bring its own '&' letter and
    // its own shortcut behind a tab.
    if (static_cast<int>(entry.id) == replacementId_ && !replacementText_.IsEmpty()) entry.text = replacementText_.str();
    if (const int slot = MenuMnemonicSlot(entry.text); slot >= 0) popupMnemonics_[static_cast<size_t>(slot)] = i;
    // "Copy\tCtrl+C" becomes the text "Copy" and the shortcut "Ctrl+C", which are drawn in
    // separate columns.
    if (const size_t tab = entry.text.find('\t'); tab != std::string::npos) {
      entry.shortcut = entry.text.substr(tab + 1);
      entry.text.resize(tab);
      shortcuts = true;
      shortcutWidth = std::max(shortcutWidth, GetTextWidth(entry.shortcut.c_str()));
    }
    textWidth = std::max(textWidth, GetTextWidth(WithoutAmpersands(entry.text).c_str()));
    items.push_back(entry);
  }
  const int height = 8 + CPopupWnd::kItemHeight * static_cast<int>(items.size());
  // From here on textWidth is the x of the shortcut column. A longest text of 100 gives 118 and a
  // width of 128; with shortcuts 40 wide the width becomes 176.
  textWidth += 18;
  int width = textWidth + 10;
  if (shortcuts) width += shortcutWidth + 8;
  const int left = x_ + titles_[static_cast<size_t>(item)].left - 3;
  const int top = y_ + barWnd_.Height() + 2;
  popup_ = std::make_unique<CPopupWnd>(this, std::move(items), width, textWidth);
  if (!popup_->Create(nullptr, "", WS_CHILD | WS_VISIBLE,
                      CRect(left, top, x_ + titles_[static_cast<size_t>(item)].left + width, top + height), owner_,
                      menuId_)) {
    std::fputs("*** CPopupWnd::Create failed\n", stderr);  // the debugger trace line
    popup_.reset();
    return;
  }
  // With the capture the popup also gets moves over the bar and clicks beside itself, which
  // OnMouseMove and OnLButtonDown depend on.
  popup_->SetCapture();
}

void CMyMenuBar::ClosePopup(BOOL resetBar) {
  ReleaseCapture();
  if (popup_) {
    // The window is destroyed before its object is deleted by the reset.
    if (popup_->m_hWnd) popup_->DestroyWindow();
    popup_.reset();
    // The letters of a closed popup must not match later keys.
    popupMnemonics_.fill(-1);
  }
  // OpenItem passes FALSE, because it sets the next open title itself.
  if (resetBar) {
    barWnd_.openItem = -1;
    barWnd_.Invalidate();
  }
}

// Answers TRUE when the menu used the key. Navigation keys come first, then VK_APPS, then letters;
// a navigation key that finds nothing to do falls through to the letter lookup.
BOOL CMyMenuBar::HandleKey(int key, BOOL plainKey) {
  if (!enabled_) return FALSE;
  const int open = barWnd_.openItem;
  const int itemCount = static_cast<int>(titles_.size());
  if (open >= 0) {
    const int s = popup_ ? popup_->selected : -1;
    // The same selection in the popup of the title next door, cut to its last item.
    const auto moveTo = [&](int item) {
      barWnd_.OpenItem(item);
      // From selection 4 into a popup of three items this selects 2; with nothing selected, -1
      // stays -1.
      if (popup_) popup_->Select(std::min(s, popup_->ItemCount() - 1));
    };
    switch (key) {
      case VK_RETURN:
        if (s >= 0 && !popup_->ItemDisabled(s)) {
          // Started before sending, since SendOwner returns only when the command is done; if the
          // handler runs a message loop of its own, the popup still closes.
          barWnd_.SetTimer(kPopupCloseTimer, 200);
          SendOwner(WM_COMMAND, popup_->ItemAtIndex(s).id, 0);
          return TRUE;
        }
        break;
      case VK_LEFT:
        if (open > 0) moveTo(open - 1);
        return TRUE;
      case VK_RIGHT:
        if (open + 1 < itemCount) moveTo(open + 1);
        return TRUE;
      case VK_UP:
        if (popup_ && s >= 0) {
          // Going up from the first item gives -1, which clears the selection.
          popup_->Select(s - 1);
          return TRUE;
        }
        break;
      case VK_DOWN:
        if (popup_ && s + 1 < popup_->ItemCount()) {
          popup_->Select(s + 1);
          return TRUE;
        }
        break;
      default: break;
    }
  }
  if (key == VK_APPS && !popup_ && open < 0 && itemCount > 0) {
    // Marks the first title without opening its popup.
    barWnd_.openItem = 0;
    barWnd_.Invalidate();
    return TRUE;
  }
  const int slot = GetMnemonicSlot(key);
  if (slot < 0) return FALSE;
  const int top = topMnemonics_[static_cast<size_t>(slot)];
  // While a popup is open its own letters win over those of the titles, and both work as plain
  // keys.
  if (popup_) {
    if (const int picked = popupMnemonics_[static_cast<size_t>(slot)]; picked >= 0) {
      // The pick shows at once; the command follows and the menu closes after short delays,
      // without holding up the window meanwhile.
      popup_->Select(picked);
      barWnd_.SetTimer(kSendCommandTimer, 400);
      // Has to be longer than the delay of the command timer, which reads the selection from the
      // popup that closing deletes.
      barWnd_.SetTimer(kPopupCloseTimer, 700);
      return TRUE;
    }
    if (top >= 0) {
      barWnd_.OpenItem(top);
      return TRUE;
    }
  }
  if (!plainKey && top >= 0) {
    // Called directly because OpenItem returns early when the title is already the open one, which
    // hovering alone brings about. No popup can be open at this point, so there is none to close
    // first.
    OpenPopup(top);
    barWnd_.openItem = top;
    barWnd_.Invalidate();
    return TRUE;
  }
  // A key that has a slot but fits no entry closes the menu and is still answered with FALSE, so
  // the caller can use it. VK_MENU leaves the menu as it is.
  if (key != VK_MENU) ClosePopup(TRUE);
  return FALSE;
}

// ---- the bar window

BEGIN_MESSAGE_MAP(CMyMenuWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_TIMER()
END_MESSAGE_MAP()

int CMyMenuWnd::OnCreate(LPCREATESTRUCT cs) {
  // Kept for the height of the highlight and for the hit test in OnMouseMove.
  height_ = cs->cy;
  return CWnd::OnCreate(cs);
}

void CMyMenuWnd::OpenItem(int item) {
  if (item == openItem) return;
  // The old popup must go first: ClosePopup also clears popupMnemonics_, which OpenPopup then
  // fills for the new one.
  bar_->ClosePopup(FALSE);
  openItem = item;
  bar_->OpenPopup(item);
  Invalidate();
}

void CMyMenuWnd::OnPaint() {
  CPaintDC dc(this);
  CPen line(PS_SOLID, 1, bar_->Look().line);
  dc.SelectObject(&line);
  if (CFont* font = bar_->Font()) dc.SelectObject(font);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, bar_->Look().background);
  const int underlineRow = ScaleSize(12);
  for (size_t i = 0; i < bar_->titles_.size(); ++i) {
    CMyMenuBar::Title& title = bar_->titles_[i];
    const std::string plain = WithoutAmpersands(title.text);
    Underline(dc, title.text, title.left, &title.underlineLeft, &title.underlineRight);
    // Painting also corrects the hit areas: TitleAt uses this measured edge from now on, while the
    // left edges stay as Create set them.
    title.right = title.left + dc.GetTextExtent(plain.c_str()).cx;
    const bool open = static_cast<int>(i) == openItem;
    // The highlight reaches 3 pixels past the title on both sides, and OpenPopup starts the popup
    // at the same left edge.
    if (open) dc.FillSolidRect(title.left - 3, 0, title.right - title.left + 6, height_, kBarHighlight);
    dc.SetBkColor(open ? kBarHighlight : bar_->Look().background);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(title.left, 0, CString(plain.c_str()));
    if (title.underlineLeft >= 0) {
      dc.MoveTo(title.underlineLeft, underlineRow);
      dc.LineTo(title.underlineRight, underlineRow);
    }
  }
  // The measured titles may reach past the estimate the bar was made with.
  if (!bar_->titles_.empty() && bar_->titles_.back().right + 2 > client.Width()) {
    SetWindowPos(nullptr, 0, 0, bar_->titles_.back().right + 2, height_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CMyMenuWnd::OnMouseMove(UINT, CPoint point) {
  if (!bar_->enabled_) {
    Default();
    return;
  }
  // While the bar holds the capture, points from outside it arrive too, so the height has to be
  // tested as well.
  const int item = point.y >= 0 && point.y <= height_ ? bar_->TitleAt(point.x) : -1;
  if (bar_->popup_) {
    // While a popup is open the bar moves to the title the mouse reaches, after a short delay.
    if (item >= 0) {
      // The timer handler reads hoverItem when it fires, so the title reached last is the one that
      // opens.
      hoverItem = item;
      if (item != openItem) SetTimer(kOpenHoveredTimer, 5);
    }
    Default();
    return;
  }
  if (item != openItem) {
    openItem = item;
    Invalidate();
    // Posted when the marked title changes: the menu's id on reaching a title, 0 on leaving them.
    bar_->PostOwner(WM_USER, 0, item >= 0 ? static_cast<LPARAM>(bar_->menuId_) : 0);
  }
  // Keeps moves coming once the pointer has left the bar, so the mark can be taken off again.
  if (item >= 0 && GetCapture() != this) SetCapture();
  if (item < 0 && GetCapture() == this) ReleaseCapture();
  Default();
}

void CMyMenuWnd::OnLButtonDown(UINT, CPoint) {
  // Opens the title that hovering or VK_APPS has marked; the click position itself is not looked
  // at.
  if (bar_->enabled_ && openItem >= 0 && !bar_->popup_) bar_->OpenPopup(openItem);
  Default();
}

void CMyMenuWnd::OnTimer(UINT_PTR id) {
  switch (id) {
    case kOpenHoveredTimer:
      // A window timer repeats until it is killed, so each case ends its own first to run once.
      KillTimer(id);
      OpenItem(hoverItem);
      break;
    case kSendCommandTimer:
      KillTimer(id);
      // The popup may have closed or lost its selection since the timer was set; then nothing is
      // sent.
      if (CPopupWnd* popup = bar_->Popup(); popup && popup->selected >= 0) {
        bar_->SendOwner(WM_COMMAND, popup->ItemAtIndex(popup->selected).id, 0);
      }
      break;
    case kPopupCloseTimer:
      KillTimer(id);
      bar_->ClosePopup(TRUE);
      break;
    default: Default(); break;
  }
}

// ---- the popup

BEGIN_MESSAGE_MAP(CPopupWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CPopupWnd::CPopupWnd(CMyMenuBar* bar, std::vector<Item> items, int width, int textWidth)
    : bar_(bar), items_(std::move(items)), width_(width), textWidth_(textWidth) {}

BOOL CPopupWnd::ItemDisabled(int index) const {
  // The range is tested before items_ is read, so -1 for no selection counts as disabled. An id of
  // 0 is what GetMenuItemID gives for a separator.
  return index < 0 || index >= ItemCount() || items_[static_cast<size_t>(index)].id == 0 ||
         bar_->IsItemDisabled(static_cast<int>(items_[static_cast<size_t>(index)].id)) != 0;
}

void CPopupWnd::Select(int index) {
  selected = index;
  Invalidate();
}

int CPopupWnd::ItemAt(CPoint point) const {
  if (point.x < 10 || point.x > width_ - 10) return -1;
  for (int j = 0; j < ItemCount(); ++j) {
    // Neighbouring items share a pixel row, which goes to the upper one because the loop stops at
    // the first match.
    if (point.y >= kItemHeight * j + 7 && point.y <= kItemHeight * (j + 1) + 7) return j;
  }
  return -1;
}

void CPopupWnd::OnPaint() {
  CPaintDC dc(this);
  const MenuBarLook& look = bar_->Look();
  CPen line(PS_SOLID, 1, look.line), highlightLine(PS_SOLID, 1, look.highlightLine);
  CBrush white(kPopupBackground);
  dc.SelectObject(&line);
  dc.SelectObject(&white);
  if (CFont* font = bar_->Font()) dc.SelectObject(font);
  CRect client;
  GetClientRect(&client);
  dc.Rectangle(&client);
  dc.SetBkMode(TRANSPARENT);
  const int underlineRow = ScaleSize(12);
  for (int j = 0; j < ItemCount(); ++j) {
    const Item& item = items_[static_cast<size_t>(j)];
    const int y = kItemHeight * j + 7;
    const bool disabled = ItemDisabled(j);
    // A disabled item can be selected but is not drawn as such.
    const bool lit = j == selected && !disabled;
    if (lit) dc.FillSolidRect(3, kItemHeight * j + 5, width_ - 6, kItemHeight, kPopupHighlight);
    // The underline below is drawn with this pen, so it matches the text on the highlight.
    dc.SelectObject(lit ? &highlightLine : &line);
    dc.SetTextColor(lit ? kHighlightText : disabled ? kDisabledText : kText);
    dc.TextOut(10, y, CString(WithoutAmpersands(item.text).c_str()));
    if (!item.shortcut.empty()) dc.TextOut(textWidth_, y, CString(item.shortcut.c_str()));
    int from = -1, to = -1;
    Underline(dc, item.text, 10, &from, &to);
    if (from >= 0 && !disabled) {
      dc.MoveTo(from, y + underlineRow);
      dc.LineTo(to, y + underlineRow);
    }
  }
}

void CPopupWnd::OnMouseMove(UINT, CPoint point) {
  if (!bar_->Enabled()) {
    // Turning the bar off while a popup is open must not leave the mouse tied to it.
    if (GetCapture() == this) ReleaseCapture();
    Default();
    return;
  }
  CMyMenuWnd& barWnd = bar_->BarWindow();
  CPoint screen = point;
  ClientToScreen(&screen);
  CRect barRect;
  barWnd.GetWindowRect(&barRect);
  // The popup has the capture, so a move over the bar arrives here and is converted by way of
  // screen coordinates into the bar's own.
  if (barRect.PtInRect(screen)) {
    CPoint inBar = screen;
    barWnd.ScreenToClient(&inBar);
    barWnd.hoverItem = bar_->TitleAt(inBar.x);
    if (barWnd.hoverItem >= 0) {
      // Posts the 0 once for a stay on the titles, not at every move; the flag is cleared when the
      // selection changes.
      if (!helpSent_) {
        bar_->PostOwner(WM_USER, 0, 0);
        helpSent_ = TRUE;
      }
      if (barWnd.hoverItem != barWnd.openItem) barWnd.SetTimer(kOpenHoveredTimer, 5);
      // Leaves before the selection is touched, so the popup keeps its item while the pointer is
      // on a title.
      return;
    }
  }
  const int item = ItemAt(point);
  if (item != selected) {
    Select(item);
    bar_->PostOwner(WM_USER, 0, item >= 0 ? static_cast<LPARAM>(items_[static_cast<size_t>(item)].id) : 0);
    helpSent_ = FALSE;
  }
  Default();
}

void CPopupWnd::OnLButtonDown(UINT, CPoint point) {
  // Clicks outside the popup come here through the capture and close the menu. ClosePopup deletes
  // this object too, so neither a member nor Default() may be used after it.
  if (ItemAt(point) < 0) {
    bar_->ClosePopup(TRUE);  // this window is gone now
    return;
  }
  pressed_ = TRUE;
}

void CPopupWnd::OnLButtonUp(UINT, CPoint point) {
  // The popup opens on a button press in the bar and takes the capture, so the release of that
  // press lands here and must not pick an item.
  if (!pressed_) return;
  pressed_ = FALSE;
  const int item = ItemAt(point);
  if (item < 0 || ItemDisabled(item)) return;
  bar_->SendOwner(WM_COMMAND, items_[static_cast<size_t>(item)].id, 0);
  // Closing is left to the bar's timer, as ClosePopup would delete this object inside its own
  // handler.
  bar_->BarWindow().SetTimer(kPopupCloseTimer, 100);
}

void CPopupWnd::OnRButtonDown(UINT, CPoint) { bar_->ClosePopup(TRUE); }
