#pragma once
// The edit-based controls of the toolkit:
//   CHelpEdit    an edit with bubble help, an optional black frame, a read-only mode (only
//                navigation and Ctrl+C) and a digits-only mode that tells a notify window
//                (WM_USER + 14) of every character it lets through (the slider's value box);
//   CLabelEdit   an edit used as a label: no focus, no clicks, no keys, the arrow cursor;
//   CCheckLabel  the text of a picture check box or radio button: hovering lights the box up,
//                a click that is released on the label clicks the box;
//   CNumberEdit  a whole number between a minimum and a maximum with a spin strip (CNumberSpin,
//                control 59) and the Up/Down keys stepping it; holding the strip repeats the
//                step at once, after 500 ms and then every 40 ms (timer 601).
#include "platform/ui/controls.h"
#include "toolkit/bubble_help.h"

class CImageButton;

inline constexpr UINT kNotifyTyped = WM_USER + 14;  // 0x40E: a character passed the filters
inline constexpr UINT kFrameControlId = 0xFFFF;
inline constexpr UINT kNumberSpinId = 59;
inline constexpr UINT_PTR kRepeatTimerId = 601;
inline constexpr UINT kRepeatFirstMs = 500;
inline constexpr UINT kRepeatNextMs = 40;

// A black frame drawn by a static control of its own.
class CBlackFrame : public CStatic {
 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CHelpEdit : public CEdit, public CBubbleHelp {
 public:
  CHelpEdit();

  CWnd* notifyWindow = nullptr;
  BOOL digitsOnly = FALSE;
  BOOL readOnly = FALSE;

  void SetHelp(CWnd* window, int id);
  void CreateFrame(CWnd* parent, int margin, int extra, BOOL taller);
  CRect GetFrameRect() const;
  BOOL FrameCreated() const { return frameCreated_; }
  void SetWindowText(LPCTSTR text);
  BOOL ShowWindow(int command);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  void Invalidate(BOOL erase = TRUE);
  BOOL PreTranslateMessage(MSG* msg) override;

  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  CBlackFrame frame_;
  BOOL frameCreated_ = FALSE;
  int frameMargin_ = 0;
  int frameExtra_ = 0;
};

class CLabelEdit : public CEdit {
 public:
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnSetFocus(CWnd*) {}
  void OnLButtonDown(UINT, CPoint) {}
  void OnRButtonDown(UINT, CPoint) {}
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

class CCheckLabel : public CLabelEdit, public CBubbleHelp {
 public:
  CCheckLabel();

  void SetCheckBox(CImageButton* box);
  void SetHelp(CWnd* window, int id);
  CImageButton* Box() const { return box_; }
  BOOL Pressed() const { return pressed_; }

  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  CImageButton* box_ = nullptr;
  BOOL pressed_ = FALSE;
};

class CNumberEdit;

class CNumberSpin : public CSpinButtonCtrl {
 public:
  BOOL up = FALSE;
  BOOL firstRepeat = FALSE;

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  CNumberEdit* Buddy() const;
};

class CNumberEdit : public CEdit, public CBubbleHelp {
 public:
  CNumberEdit();

  int step = 1;

  void CreateSpin(CWnd* parent, BOOL linked);
  void SetMin(int n);
  void SetMax(int n);
  int Min() const { return minimum_; }
  int Max() const { return maximum_; }
  // FALSE for an empty field; else the value is pulled into the range.
  BOOL CheckRange();
  int GetValue() const;
  void SetValue(int n);
  void Step(BOOL up);
  void ShowSpin(BOOL show);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL ShowWindow(int command);
  BOOL EnableWindow(BOOL enable = TRUE);
  CNumberSpin& Spin() { return spin_; }
  BOOL Disabled() const { return disabled_; }

  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSetFocus(CWnd* old);
  void OnEnable(BOOL enable);
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL linked_ = FALSE;
  BOOL disabled_ = FALSE;
  BOOL spinShown_ = TRUE;
  CNumberSpin spin_;
  int minimum_ = 0;
  int maximum_ = 0x7FFFFFFF;
};

// The offset of the window's client area inside its window rectangle.
CPoint GetBorderOffset(CWnd* window);
