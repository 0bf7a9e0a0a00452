#pragma once
// Bubble help: when the mouse rests on a toolkit control, a small rounded pop-up shows the short
// half of the control's help text ("short|long" rows) just below it, and the control tells its
// help window the text id (WM_USER, lParam = id on entry, 0 on leaving) so the window can show
// the long half in its help line.
//
// CBubbleHelp is the second base of every toolkit control. The control hands it its mouse moves
// (OnMouseMove, client coordinates, after setting mouseInside) and its timer 605 (OnTimer), and
// implements SetTimer/KillTimer on its own window. One delay counter (0..10) is shared by all
// controls: a steady mouse adds 2 per 200 ms tick and the bubble shows above 8, so after one
// bubble the neighbours' bubbles come at once. At most one bubble is shown and one timer runs.
//
// The pop-up is a frameless window that never takes the focus. The shared state remembers the
// shown bubble and the timer owner with their control's handle, so nothing is ever called
// through a control that is gone; a control's destructor withdraws it from the shared state.
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "platform/ui/wnd.h"

inline constexpr UINT_PTR kBubbleTimerId = 605;
inline constexpr UINT kBubbleTickMs = 200;
inline constexpr int kBubbleShowAbove = 8;
inline constexpr int kBubbleCounterMax = 10;

class CBubbleHelp {
 public:
  explicit CBubbleHelp(CWnd* control);
  virtual ~CBubbleHelp();
  CBubbleHelp(const CBubbleHelp&) = delete;
  CBubbleHelp& operator=(const CBubbleHelp&) = delete;

  // The control's own window timer (no call-back).
  virtual UINT_PTR SetTimer(UINT_PTR id, UINT elapse) = 0;
  virtual BOOL KillTimer(UINT_PTR id) = 0;

  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer();
  void ShowBubble(BOOL show);
  void SetAlternateColor(COLORREF colour);

  int textId = 0;
  int overrideTextId = 0;
  int gapBelow = 5;     // negative: no gap rule
  int rightMargin = -1;  // negative: no margin rule
  CWnd* helpWindow = nullptr;
  CWnd* control;
  BOOL mouseInside = FALSE;
  MyCString directText;
  int moveToleranceX = 30, moveToleranceY = 30;
  BOOL useAlternateColor = FALSE;
  int minimumCounter = 0;
  COLORREF backgroundColor = RGB(251, 241, 235);
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF alternateColor = RGB(251, 241, 235);

  BOOL IsShown() const { return shown_; }
  BOOL IsTracking() const { return tracking_; }
  // The lines of the bubble now (empty when none is shown).
  const std::vector<std::string>& ShownLines() const { return lines_; }
  // The bubble's rectangle on the screen while shown.
  CRect BubbleRect() const { return rect_; }
  // Sends the help window WM_USER with the text id (entering) or 0 (leaving) when it lives.
  void NotifyHelpWindow(BOOL entering);
  // What a press on the control does: HideBubbleHelp.
  static void OnButtonPressed();

 private:
  friend void HideBubbleHelp();
  friend class BubbleState;
  BOOL TakeText(std::string* text) const;
  void StopTimer();
  void Hide();

  BOOL shown_ = FALSE;
  BOOL tracking_ = FALSE;
  CPoint lastPoint_{-1, -1};
  CPoint currentPoint_{-1, -1};
  int counterAtLastTick_ = 0;
  std::vector<std::string> lines_;
  CRect rect_;
};

// Program-wide switches and the shared counter.
// Previous state; switching off hides any bubble. Does nothing once switched off for the run.
BOOL EnableBubbleHelp(BOOL on);
// Switches bubble help off for the rest of the run (start-up, by setting).
void SwitchOffBubbleHelpForRun();
// Hides the shown bubble and stops a pending one; the counter drops to 0.
void HideBubbleHelp();
int BubbleDelayCounter();
void SetBubbleDelayCounter(int value);
// Tests: back to the start state (enabled, counter 0, nothing shown).
void ResetBubbleHelpState();

// The pure rules, for the tests and the drawing.
// The counter after a tracking tick: +2 when the mouse stayed within 3 pixels on both axes,
// else -1; clamped to 0..10.
int NextBubbleCounter(int counter, CPoint last, CPoint current);
// The short text's lines: at most three, the third carrying the rest joined by blanks.
std::vector<std::string> BubbleLines(const std::string& text);
// The short half of a help row: the text before the first '|'; FALSE when there is no '|' or it
// stands first.
BOOL ShortHelpText(const std::string& row, std::string* shortText);
struct BubblePlacement {
  CPoint cursor;      // screen point the bubble hangs from (19 pixels above its top)
  CSize size;
  CRect control;      // the control's window rectangle
  int gapBelow = 5;
  int rightMargin = -1;
  bool hasHelpWindow = false;
  CRect helpWindow;
  CRect desktop;
};
// Top-left corner of the bubble on the screen.
CPoint PlaceBubble(const BubblePlacement& in);
