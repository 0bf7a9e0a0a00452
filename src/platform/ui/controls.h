#pragma once
// The standard controls over Qt widgets: buttons (push, check, radio, group frame, owner-drawn,
// bitmap), static texts and pictures, edits, up-down controls, combo boxes and trees. Each is
// a CWnd whose widget reports to it: clicks and changes reach the parent as WM_COMMAND notices
// (BN_CLICKED, EN_CHANGE, CBN_SELCHANGE) or WM_NOTIFY (trees), only for what the user did,
// except EN_CHANGE, which a programmatic text change also sends, and CBN_DROPDOWN, sent before
// a combo box's list opens however it is opened (ShowDropDown too).
//
// Owner-drawn controls (BS_OWNERDRAW) paint through their own DrawItem with a context on the
// control; the parent is not asked.
#include <string>
#include <vector>

#include "platform/resources/control_styles.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

// Owner-draw states and the structure DrawItem gets.
enum : UINT {
  ODT_BUTTON = 4,
  ODT_LISTBOX = 2,
  ODA_DRAWENTIRE = 0x1,
  ODA_SELECT = 0x2,
  ODA_FOCUS = 0x4,
  ODS_SELECTED = 0x1,
  ODS_GRAYED = 0x2,
  ODS_DISABLED = 0x4,
  ODS_CHECKED = 0x8,
  ODS_FOCUS = 0x10,
};
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  CDC* hDC = nullptr;  // the context to draw with
  RECT rcItem;
  std::uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
enum : UINT { WM_NOTIFY = 0x004E, SB_THUMBPOSITION = 4, SB_ENDSCROLL = 8 };

// The head of every WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

class CButton : public CWnd {
 public:
  // Check boxes and radios: BST_CHECKED or BST_UNCHECKED.
  int GetCheck() const;
  void SetCheck(int check);
  // Push buttons: the pressed look while the mouse holds it.
  UINT GetState() const;
  // The button kind (BS_TYPEMASK bits of the style).
  UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
  // Clicks the button as the user would (BN_CLICKED to the parent, auto boxes toggle).
  void Click();
  // Whether Return pressed on it clicks it: a push button (also one its owner draws) does; a
  // check box or radio button leaves Return to the dialog's default button.
  virtual bool TakesReturn() const;
  // Owner-drawn buttons paint here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnHostCreated() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  friend struct ButtonAccess;
};

// An owner-drawn button of up to four pictures: normal, pressed, focused and disabled.
class CBitmapButton : public CButton {
 public:
  CBitmapButton();
  // Bitmap ids (0: none; the normal picture stands in for a missing one).
  BOOL LoadBitmaps(UINT normal, UINT selected = 0, UINT focus = 0, UINT disabled = 0);
  // The button takes the size of its normal picture.
  void SizeToContent();
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  CBitmap m_bitmap, m_bitmapSel, m_bitmapFocus, m_bitmapDisabled;
};

class CStatic : public CWnd {
 public:
  // SS_BITMAP pictures: shows the bitmap (not owned) and takes its size; answers the previous.
  CBitmap* SetBitmap(CBitmap* bitmap);
  CBitmap* GetBitmap() const { return bitmap_; }

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnHostCreated() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CBitmap* bitmap_ = nullptr;
  CBitmap ownBitmap_;  // a template's picture
};

class CEdit : public CWnd {
 public:
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  // Selection by character positions; end -1 selects to the end.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  DWORD GetSel() const;
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
  void LimitText(int max = 0);
  void SetLimitText(UINT max) { LimitText(static_cast<int>(max)); }
  void Copy();
  void Cut();
  void Paste();
  void Clear();
  int LineFromChar(int index = -1) const;
  int GetLineCount() const;

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnHostCreated() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// An up-down control: arrows that step a position within a range, shown in its buddy.
class CSpinButtonCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void SetRange32(int lower, int upper);
  void GetRange32(int& lower, int& upper) const;
  int SetPos(int pos) { return SetPos32(pos); }
  int SetPos32(int pos);
  int GetPos() const;
  int GetPos32() const { return GetPos(); }
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const;
  // One step up (+1) or down (-1) as a click on the arrow does.
  void Step(int delta);

 protected:
  void OnHostCreated() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowInBuddy();
  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
  HWND buddy_ = nullptr;
};

enum : int { CB_ERR = -1, CB_ERRSPACE = -2, LB_ERR = -1, LB_ERRSPACE = -2 };

class CComboBox : public CWnd {
 public:
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  int SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const;
  int FindStringExact(int startAfter, LPCTSTR text) const;
  int SelectString(int startAfter, LPCTSTR text);
  void ShowDropDown(BOOL show = TRUE);

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnHostCreated() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Tree items are handles that stay valid until the item is deleted.
struct TreeItemTag;
using HTREEITEM = TreeItemTag*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));
enum : UINT {
  TVE_COLLAPSE = 0x1,
  TVE_EXPAND = 0x2,
  TVE_TOGGLE = 0x3,
  TVGN_ROOT = 0x0,
  TVGN_NEXT = 0x1,
  TVGN_PREVIOUS = 0x2,
  TVGN_PARENT = 0x3,
  TVGN_CHILD = 0x4,
  TVGN_CARET = 0x9,
  TVHT_ONITEM = 0x46,
  TVN_SELCHANGED = static_cast<UINT>(-402),
  TVN_ITEMEXPANDING = static_cast<UINT>(-405),
  TVN_ITEMEXPANDED = static_cast<UINT>(-406),
  NM_CLICK = static_cast<UINT>(-2),
  NM_DBLCLK = static_cast<UINT>(-3),
};
struct NMTREEVIEW {
  NMHDR hdr;
  HTREEITEM itemOld = nullptr;
  HTREEITEM itemNew = nullptr;
};

class CTreeCtrl : public CWnd {
 public:
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  std::uintptr_t GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, std::uintptr_t data);
  HTREEITEM GetRootItem() const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL ItemHasChildren(HTREEITEM item) const;
  UINT GetCount() const;
  BOOL GetCheck(HTREEITEM item) const;
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
  // The item at a client point (null when none); `flags` gets TVHT_ONITEM on an item.
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  // The item's picture: a bitmap id whose pure green (0,255,0) is transparent; 0 for none.
  BOOL SetItemImage(HTREEITEM item, UINT bitmapId);
  UINT GetItemImage(HTREEITEM item) const;
  // The drop highlight: one item drawn as the target (null clears it).
  BOOL SelectDropTarget(HTREEITEM item);
  HTREEITEM GetDropHilightItem() const { return dropTarget_; }
  BOOL EnsureVisible(HTREEITEM item);
  // Whether the item shows its children now.
  BOOL IsExpanded(HTREEITEM item) const;

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnHostCreated() override;

 private:
  HTREEITEM dropTarget_ = nullptr;
};

// Group frames are buttons of the kind BS_GROUPBOX; the picture of a bitmap id as a CBitmap.
namespace platform::ui {
// The control object a dialog makes for a template's entry of class `className` (toolkit
// classes register theirs; an unknown class gets a plain CWnd).
using ControlFactory = CWnd* (*)();
void RegisterControlClass(const std::string& className, ControlFactory factory);
CWnd* MakeControlOfClass(const std::string& className);
}  // namespace platform::ui
