#pragma once
// Message maps: each window class lists the messages it handles in a static table, and a
// message goes to the first matching entry of the class, then of its bases. The macros below
// build the table; a handler that wants the standard handling as well calls Default().
//
//   class CMyWnd : public CWnd { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//     ON_WM_TIMER()
//     ON_MESSAGE(WM_USER + 4, OnCloseBox)
//     ON_BN_CLICKED(1011, OnYes)
//   END_MESSAGE_MAP()
//
// Notices that a control sends its parent (WM_COMMAND with a notice code) are first offered to
// the control itself (ON_CONTROL_REFLECT); only when it has no entry does the parent get them.
#include "platform/ui/geometry.h"
#include "platform/ui/messages.h"

class CCmdTarget;
class CWnd;
class CDC;

// How an entry matches: a plain message, a command or control notice by id range, or a
// notice reflected back to the control that sent it.
enum class MapEntryKind : BYTE { kMessage, kCommand, kReflect };

struct MessageMapEntry {
  UINT message;  // 0 ends the table
  MapEntryKind kind;
  UINT code;  // notice code (kCommand, kReflect)
  UINT firstId;
  UINT lastId;
  LRESULT (*invoke)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
  const MessageMap* (*base)();
  const MessageMapEntry* entries;
};

#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const MessageMap* GetThisMessageMap();      \
  const MessageMap* GetMessageMap() const override;  \
                                                     \
 public:                                             \
  static const MessageMap* StaticMessageMap() { return GetThisMessageMap(); }

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
  const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
  const MessageMap* theClass::GetThisMessageMap() {                                     \
    using ThisClass = theClass;                                                         \
    using TheBaseClass = baseClass;                                                     \
    static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                             \
  { 0, MapEntryKind::kMessage, 0, 0, 0, nullptr }                                     \
  };                                                                                  \
  static const MessageMap map = {&TheBaseClass::StaticMessageMap, entries};           \
  return &map;                                                                        \
  }

// The entry of one handler; `call` is an expression in `self` (the window), `w` and `l`.
#define TALVO_MAP_ENTRY(kind, msg, code, first, last, call)                                  \
  {msg, kind, code, static_cast<UINT>(first), static_cast<UINT>(last),                      \
   [](CCmdTarget* target, UINT, WPARAM w, LPARAM l) -> LRESULT {                            \
     [[maybe_unused]] auto* self = static_cast<ThisClass*>(target);                         \
     [[maybe_unused]] WPARAM wv = w;                                                        \
     [[maybe_unused]] LPARAM lv = l;                                                        \
     call;                                                                                  \
   }},

#define TALVO_ON(msg, call) TALVO_MAP_ENTRY(MapEntryKind::kMessage, msg, 0, 0, 0, call)

// Window messages with their usual handler signatures.
#define ON_WM_CREATE() TALVO_ON(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lv)))
#define ON_WM_DESTROY() TALVO_ON(WM_DESTROY, self->OnDestroy(); return 0)
#define ON_WM_CLOSE() TALVO_ON(WM_CLOSE, self->OnClose(); return 0)
#define ON_WM_PAINT() TALVO_ON(WM_PAINT, self->OnPaint(); return 0)
#define ON_WM_ERASEBKGND() TALVO_ON(WM_ERASEBKGND, return self->OnEraseBkgnd(reinterpret_cast<CDC*>(wv)))
#define ON_WM_TIMER() TALVO_ON(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wv)); return 0)
#define ON_WM_SIZE() \
  TALVO_ON(WM_SIZE, self->OnSize(static_cast<UINT>(wv), static_cast<short>(LOWORD(lv)), static_cast<short>(HIWORD(lv))); return 0)
#define ON_WM_MOVE() \
  TALVO_ON(WM_MOVE, self->OnMove(static_cast<short>(LOWORD(lv)), static_cast<short>(HIWORD(lv))); return 0)
#define ON_WM_SETFOCUS() TALVO_ON(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wv))); return 0)
#define ON_WM_KILLFOCUS() TALVO_ON(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wv))); return 0)
#define ON_WM_ENABLE() TALVO_ON(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wv)); return 0)
#define ON_WM_SHOWWINDOW() TALVO_ON(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wv), static_cast<UINT>(lv)); return 0)
#define ON_WM_GETMINMAXINFO() TALVO_ON(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lv)); return 0)
#define ON_WM_QUERYENDSESSION() TALVO_ON(WM_QUERYENDSESSION, return self->OnQueryEndSession())
#define ON_WM_ENDSESSION() TALVO_ON(WM_ENDSESSION, self->OnEndSession(static_cast<BOOL>(wv)); return 0)
#define ON_WM_SYSCOMMAND() TALVO_ON(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wv), lv); return 0)
#define ON_WM_CAPTURECHANGED() TALVO_ON(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lv))); return 0)
#define ON_WM_MOUSELEAVE() TALVO_ON(WM_MOUSELEAVE, self->OnMouseLeave(); return 0)

#define TALVO_ON_KEY(msg, fn) \
  TALVO_ON(msg, self->fn(static_cast<UINT>(wv), static_cast<UINT>(lv & 0xFFFF), static_cast<UINT>((lv >> 16) & 0xFFFF)); return 0)
#define ON_WM_KEYDOWN() TALVO_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() TALVO_ON_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() TALVO_ON_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() TALVO_ON_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_CHAR() TALVO_ON_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSCHAR() TALVO_ON_KEY(WM_SYSCHAR, OnSysChar)

#define TALVO_ON_MOUSE(msg, fn) TALVO_ON(msg, self->fn(static_cast<UINT>(wv), CPoint(lv)); return 0)
#define ON_WM_MOUSEMOVE() TALVO_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() TALVO_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() TALVO_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() TALVO_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() TALVO_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() TALVO_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)

// Any message with the raw handler LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg, fn) TALVO_ON(msg, return self->fn(wv, lv))

// Commands (menu, accelerator, button) and control notices: void fn().
#define ON_COMMAND(id, fn) TALVO_MAP_ENTRY(MapEntryKind::kCommand, WM_COMMAND, 0, id, id, self->fn(); return 0)
#define ON_COMMAND_RANGE(first, last, fn) \
  TALVO_MAP_ENTRY(MapEntryKind::kCommand, WM_COMMAND, 0, first, last, self->fn(static_cast<UINT>(LOWORD(wv))); return 0)
#define ON_CONTROL(code, id, fn) TALVO_MAP_ENTRY(MapEntryKind::kCommand, WM_COMMAND, code, id, id, self->fn(); return 0)
#define ON_CONTROL_RANGE(code, first, last, fn) \
  TALVO_MAP_ENTRY(MapEntryKind::kCommand, WM_COMMAND, code, first, last, self->fn(static_cast<UINT>(LOWORD(wv))); return 0)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)

// A notice the control handles itself, in the control's own map: void fn().
#define ON_CONTROL_REFLECT(code, fn) TALVO_MAP_ENTRY(MapEntryKind::kReflect, WM_COMMAND, code, 0, 0, self->fn(); return 0)
#define ON_BN_CLICKED_REFLECT(fn) ON_CONTROL_REFLECT(BN_CLICKED, fn)
