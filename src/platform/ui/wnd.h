#pragma once
// CWnd: a window of the system over a Qt widget. The widget turns Qt's events into the
// system's window messages (message maps, message_map.h); a CWnd is addressed by its HWND,
// a handle that stays unique for the life of the process and is looked up in a table of live
// windows, so a handle or pointer to a destroyed window is recognised without touching it.
//
// All windows live on the GUI thread. SendMessage from another thread is a blocking call
// into the GUI thread; PostMessage from any thread is queued in order and dropped when the
// window is gone by the time it is handled (window_messages.h).
//
// Input: keys arrive as WM_KEYDOWN / WM_SYSKEYDOWN (Alt held) / WM_KEYUP, then WM_CHAR per
// character, with virtual-key codes and scan codes in lParam (input.h). Mouse messages carry
// client coordinates. Every key and mouse message first passes PreTranslateMessage of the
// target window, then of each parent up to the top-level window, then of the application.
// SetCapture while a mouse button is down grabs the mouse; otherwise it only marks the
// window, which then gets one last WM_MOUSEMOVE (outside its client area) when the mouse
// leaves it: the hover pattern of the controls without holding the pointer.
#include <string>

#include "platform/afx/cstring.h"
#include "platform/afx/live_objects.h"
#include "platform/afx/object.h"
#include "platform/ui/geometry.h"
#include "platform/ui/message_map.h"
#include "platform/ui/messages.h"

class QWidget;
class CFont;
class CDC;
class CWnd;
class CScrollBar;

struct CREATESTRUCT {
  LPCTSTR lpszClass = nullptr;
  LPCTSTR lpszName = nullptr;
  DWORD style = 0;
  DWORD dwExStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  HWND hwndParent = nullptr;
  UINT id = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// The base of everything that takes messages or commands: the window classes and the application.
class CCmdTarget : public CObject {
 public:
  // Offers a command (WM_COMMAND with `code` 0) or a control notice to this object's map:
  // TRUE when an entry handled it.
  virtual BOOL OnCmdMsg(UINT id, UINT code, WPARAM wParam, LPARAM lParam);
  static const MessageMap* StaticMessageMap() { return GetThisMessageMap(); }

 protected:
  virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
  static const MessageMap* GetThisMessageMap();
  // The first entry of this object's map chain for the message; null when none.
  const MessageMapEntry* FindEntry(UINT message, MapEntryKind kind, UINT code, UINT id) const;
  friend class CWnd;
};

namespace platform::ui {
class WndHostBase;
}

// SetWindowPos flags
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};
// RedrawWindow flags
enum : UINT {
  RDW_INVALIDATE = 0x0001,
  RDW_ERASE = 0x0004,
  RDW_UPDATENOW = 0x0100,
  RDW_NOERASE = 0x0020,
};

// The window class of dialogs made from templates.
inline constexpr const char* kDialogClass = "#32770";

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;

  // Creation. `rect` is in the parent's client coordinates for WS_CHILD windows, else on the
  // screen. A window without WS_CHILD but with a parent stays above its parent (owned window).
  // Sends WM_CREATE (-1 from it: the window is destroyed and Create answers FALSE), then
  // WM_SIZE and WM_MOVE, and shows the window when the style has WS_VISIBLE.
  // WS_EX_NOACTIVATE windows (bubbles, notices) show without taking the focus.
  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
  // Sends WM_DESTROY, destroys the child and owned windows first, frees the widget and the
  // handle, then calls PostNcDestroy. The CWnd object itself stays.
  virtual BOOL DestroyWindow();
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Takes over the live window `hwnd` (a control a dialog made from its template): from now on
  // its messages come to this object, and the old object is left without a window.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // The live window of a handle, or null.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd) { return FromHandle(hwnd); }

  // State
  BOOL ShowWindow(int showCommand);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;

  // Geometry
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  // The window's rectangle on the screen; the desktop window gives the desktop.
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;

  // Text and font
  void SetWindowText(LPCTSTR text);
  void GetWindowText(CString& text) const;
  int GetWindowText(LPTSTR buffer, int maxCount) const;
  int GetWindowTextLength() const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const { return font_; }

  // Painting
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  // Paints what is invalid now, before returning.
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  // A device context for drawing on the client area outside WM_PAINT (release with ReleaseDC).
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  // Focus, capture, cursor
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // Whether `w` lies somewhere inside this window.
  BOOL IsChild(const CWnd* w) const;
  CWnd* SetCapture();
  static CWnd* GetCapture();
  // The next time the mouse leaves the window it gets WM_MOUSELEAVE (once per call).
  BOOL TrackMouseLeave();
  BOOL SetForegroundWindow();
  CWnd* SetActiveWindow();

  // Family
  CWnd* GetParent() const;
  CWnd* GetOwner() const { return GetParent(); }
  CWnd* GetTopLevelParent() const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return static_cast<int>(id_); }
  int SetDlgCtrlID(int id);
  DWORD GetStyle() const { return style_; }
  DWORD GetExStyle() const { return exStyle_; }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  // The first top-level window of this process with that title (and class, when given).
  static CWnd* FindWindow(LPCTSTR className, LPCTSTR windowName);
  // A stand-in for the whole screen: GetWindowRect gives the desktop rectangle.
  static CWnd* GetDesktopWindow();

  // Messages
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Sends the notice `code` to the parent as WM_COMMAND (id, code) from this control.
  void NotifyParent(UINT code);

  // Timers: `id` runs every `elapse` ms until killed; setting a running id again restarts it.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* callback = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // Message flow
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // A notice from this control to its parent, offered to the control's own reflect entries
  // first: TRUE when the control handled it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The Qt side (null while there is no window).
  QWidget* GetWidget() const;
  // The class name given to Create.
  const std::string& GetClassName() const { return className_; }

 protected:
  // Runs the standard handling of the message being handled now.
  LRESULT Default();
  // Controls keep the text their widget holds (typed by the user) as the window text.
  void StoreWindowText(const std::string& text) { text_ = text; }
  // Called when the window has been created, before WM_CREATE (controls connect their widget).
  virtual void OnHostCreated() {}
  // Called last by DestroyWindow; windows that delete themselves do it here.
  virtual void PostNcDestroy() {}
  // Builds the Qt widget of this window; controls return their own widget kinds.
  virtual platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel);

  // Standard handlers; each runs the standard handling (Default) unless overridden.
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnMove(int, int) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnEnable(BOOL) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
  BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
  void OnEndSession(BOOL) { Default(); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  void OnCaptureChanged(CWnd*) { Default(); }
  void OnMouseLeave() { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
  void OnSysKeyUp(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnSysChar(UINT, UINT, UINT) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }

 private:
  friend class platform::ui::WndHostBase;
  void DetachWindow();

  platform::ui::WndHostBase* host_ = nullptr;
  std::string className_;
  std::string text_;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  UINT id_ = 0;
  CFont* font_ = nullptr;
  bool desktop_ = false;
};

// Whether a handle belongs to a live window of this process.
BOOL IsWindow(HWND hwnd);
// Whether `wnd` is a live window object with a live window; never reads through the pointer.
// (Window objects are also registered live objects, platform/afx/live_objects.h.)
BOOL IsValidWindow(const CWnd* wnd);
// The size a text takes in the window's own font, as Qt measures it: the widest of its lines
// (split at line feeds; a carriage return is not drawn) and their height.
CSize GetTextSizeIn(const CWnd* window, const std::string& text);
// Releases the mouse capture, wherever it is.
BOOL ReleaseCapture();
// The rectangle of the desktop (the primary screen), in logical pixels.
CRect GetDesktopRect();
// A top-level window without a sizing border: the user cannot resize or maximise it; the
// program still sizes it by MoveWindow and SetWindowPos.
void KeepFromUserResizing(CWnd* window);
// The top-level window's role (WM_WINDOW_ROLE): what kind of window it is, for window managers'
// rules and for anything that must tell apart windows of the same caption.
void SetWindowRole(CWnd* window, const char* role);
// The role of every message box: a box and a progress window both show the product's name.
inline constexpr const char* kMessageBoxRole = "message-box";
int GetSystemMetrics(int index);
// The mouse position on the screen.
BOOL GetCursorPos(LPPOINT point);

// Cursors: the predefined shapes by IDC_ number.
using HCURSOR = const void*;
HCURSOR LoadStandardCursor(UINT idc);
// Sets the shape over the window that holds the mouse (or the capture); answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
