#pragma once
// The browser's help, without windows: the help line that names the element under the mouse
// (each element's text once, until another one or none is shown), and the help pages opened by
// F1, the Help button and Find File's Help, with a short guard so that one press that reaches
// both the frame and a list opens the page once.
#include "base/mycstring.h"

// What the help asks of the window.
class BrowserHelpView {
 public:
  virtual ~BrowserHelpView() = default;
  // The help line's text; nothing while the frame has no help line.
  virtual void SetHelpLine(const MyCString& text) = 0;
  // The help at `context` (50: the browser's page, 3867: Find File's, 3841: the contents).
  virtual void OpenHelp(int context) = 0;
  // Timer 27, which calls GuardEnded.
  virtual void ArmGuardTimer() = 0;
};

class BrowserHelp {
 public:
  explicit BrowserHelp(BrowserHelpView& view) : view_(view) {}

  // The help line names element `id` (0: empty); a missing text says so.
  void ShowElementHelp(int id);
  int ElementShown() const { return elementShown_; }
  // F1 and Help: the browser's page, unless it was opened a moment ago.
  void ShowHelp();
  // Find File's Help: its page.
  void ShowFindHelp();
  // Help - Index: the contents of the help, which lists every page.
  void ShowIndex();
  // Timer 27.
  void GuardEnded() { guard_ = false; }

 private:
  BrowserHelpView& view_;
  int elementShown_ = 0;
  bool guard_ = false;
};
