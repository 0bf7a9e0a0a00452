#pragma once
// The standard combo box, tree and list box with bubble help. Each tells its help window its
// help text id (WM_USER) on the first mouse move only, until the owner clears helpTextSent;
// the list box shows no bubble below its last row, and a double click on it also sends 0x408
// (WM_USER + 8, lParam = the text id) to the help window. The tree finds the item under a
// point by its label and the icon left of it, children before their parents.
#include "platform/ui/controls.h"
#include "platform/ui/list_box.h"
#include "toolkit/bubble_help.h"

inline constexpr UINT kListDoubleClick = WM_USER + 8;

class CHelpComboBox : public CComboBox, public CBubbleHelp {
 public:
  CHelpComboBox();
  BOOL helpTextSent = FALSE;
  void SetHelp(CWnd* window, int id);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT, CPoint);
  void OnRButtonDown(UINT, CPoint);
  void OnLButtonDblClk(UINT, CPoint);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()
};

class CHelpTreeCtrl : public CTreeCtrl, public CBubbleHelp {
 public:
  CHelpTreeCtrl();
  BOOL helpTextSent = FALSE;
  void SetHelp(CWnd* window, int id);
  // The item under a client point, or null.
  HTREEITEM ItemFromPoint(int x, int y) const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT, CPoint);
  void OnRButtonDown(UINT, CPoint);
  void OnLButtonDblClk(UINT, CPoint);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  HTREEITEM SearchLevel(HTREEITEM first, int x, int y) const;
};

class CHelpListBox : public CListBox, public CBubbleHelp {
 public:
  CHelpListBox();
  BOOL helpTextSent = FALSE;
  void SetHelp(CWnd* window, int id);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT, CPoint);
  void OnRButtonDown(UINT, CPoint);
  void OnLButtonDblClk(UINT, CPoint);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()
};
