#pragma once
// Date and time fields. The field always shows three parts in a fixed layout (31.12.2005,
// 2005-12-31 or 23:59:00); the user picks a part with the mouse, Left/Right or the separator
// key, types digits into it (they fill it from the right, and a digit that makes the part
// invalid starts a new entry) or steps it with Up/Down or the two arrow buttons inside the
// field (at once, after 500 ms, then every 40 ms while held). Esc returns to the value the field
// had when it got the focus. Every change of the value is reported through OnControlNotify
// with the field's text id (control_notify.h).
//
// A date field follows the program's date order (IsGermanDateDisplay: day first) and keeps its
// dates within 1990-01-01 .. 2030-12-31 when stepped; a time field wraps into the next day.
// Timers of the field: 1 (take the part under the caret), 2 (parse a half-typed part: 5 s after
// a first digit, 0.2 s after a second), 601 (arrow repeat), 602 (one repaint after set-up).
#include <string>

#include "base/date_time.h"
#include "platform/ui/controls.h"
#include "toolkit/bubble_help.h"
#include "toolkit/image_button.h"

class CDateTimeEdit;

inline constexpr UINT kDateStripId = 58;
inline constexpr int kIncrementHelpId = 3856;
inline constexpr int kDecrementHelpId = 3857;
inline constexpr UINT_PTR kCaretPartTimerId = 1;
inline constexpr UINT_PTR kParseTimerId = 2;
inline constexpr UINT_PTR kDateRepeatTimerId = 601;
inline constexpr UINT_PTR kRepaintTimerId = 602;

// The arrow buttons inside the field: a press steps the owner's selected part and holds the
// repeat; any mouse move over the button ends the repetition.
class CDateTimeArrowButton : public CImageButton {
 public:
  CDateTimeArrowButton(int direction, UINT plain, UINT hover, UINT disabled);
  CDateTimeEdit* owner = nullptr;
  BOOL dateField = FALSE;
  void LoadBitmaps(BOOL hover) override;

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  // The second of two quick clicks: a step of its own, as every click.
  void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int direction_;
  UINT plain_, hover_, disabled_;
};

class CDateTimeUpButton : public CDateTimeArrowButton {
 public:
  CDateTimeUpButton() : CDateTimeArrowButton(1, 415, 416, 417) {}
};

class CDateTimeDownButton : public CDateTimeArrowButton {
 public:
  CDateTimeDownButton() : CDateTimeArrowButton(-1, 418, 419, 420) {}
};

// The up/down strip a field may have beside it instead of the arrow buttons.
class CUpDownStrip : public CSpinButtonCtrl {
 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
  void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

class CDateTimeEdit : public CEdit, public CBubbleHelp {
 public:
  CDateTimeEdit();

  // Set-up: parent, linked enabling, the text, the arrow buttons or the strip.
  virtual void Init(CWnd* parent, BOOL linked);
  virtual void UpdateText() = 0;
  virtual void ParseText() = 0;
  virtual void Step(int delta) = 0;
  virtual void CheckTyped(BOOL force, char c) = 0;
  virtual BOOL CompletePart() = 0;

  void SetHelp(CWnd* window, int id);
  void SelectPart(int delta);
  void NotifyIfChanged();
  void ResetPartIndex() { selectedPart = 0; }
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL ShowWindow(int command);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL PreTranslateMessage(MSG* msg) override;

  // Part p's characters in the display text: [PartStart, PartEnd).
  int PartStart(int part) const;
  int PartEnd(int part) const;
  std::string PartText(int part) const;
  const std::string& DisplayText() const { return displayText; }
  // The display text's width in the field's font, and the room the field gives it (inside the
  // edit's frame and margins, left of the arrow buttons).
  int TextExtent();
  int TextRoom();
  // An edit's frame and text margins on both sides together.
  static constexpr int kEditInset = 8;
  CDateTimeUpButton& UpButton() { return upButton_; }
  CDateTimeDownButton& DownButton() { return downButton_; }
  CUpDownStrip& Strip() { return strip_; }

  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

  // The pause after each typed digit (ms); tests set 0.
  static int digitPauseMs;

  CWnd* parent = nullptr;
  std::string displayText;
  TimeValue lastNotified;
  TimeValue valueAtFocus;
  TimeValue creationTime;
  int selectedPart = 0;
  int firstPartLength = 2;
  int lastPartLength = 2;
  BOOL timeField = FALSE;
  BOOL linked = FALSE;
  BOOL dateField = FALSE;
  BOOL disabled = FALSE;
  std::string trailingBlanks;
  BOOL secondDigit = FALSE;
  BOOL arrowButtons = TRUE;
  BOOL framed = TRUE;
  TimeValue value;
  int repeatDirection = 1;
  BOOL firstRepeat = FALSE;

 protected:
  // Shows the display text with the trailing blanks.
  void ShowText();
  void SetPart(int part, const std::string& text);
  // The three parts as numbers.
  void ReadParts(int numbers[3]) const;
  // Completes the selected part by the rules for day, month and time parts.
  void CompleteTwoDigitPart(int part);
  // The selected part was judged invalid: blanks, or a blank and `c` as a new entry.
  void RefusePart(BOOL force, char c);
  void TypeDigit(char digit);

  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* newFocus);
  void OnEnable(BOOL enable);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL sizeKnown_ = FALSE;
  CSize clientSize_;
  CUpDownStrip strip_;
  CDateTimeUpButton upButton_;
  CDateTimeDownButton downButton_;
};

class CDateEdit : public CDateTimeEdit {
 public:
  CDateEdit();
  void Init(CWnd* parent, BOOL linked) override;
  void UpdateText() override;
  void ParseText() override;
  void Step(int delta) override;
  void CheckTyped(BOOL force, char c) override;
  BOOL CompletePart() override;
  // Takes the program's date order again (after the setting changed).
  void ApplyDateOrder();

 private:
  enum Meaning { kDay, kMonth, kYear };
  Meaning PartMeaning(int part) const;
  int PartOf(Meaning meaning) const;
};

class CTimeEdit : public CDateTimeEdit {
 public:
  CTimeEdit();
  void Init(CWnd* parent, BOOL linked) override;
  void UpdateText() override;
  void ParseText() override;
  void Step(int delta) override;
  void CheckTyped(BOOL force, char c) override;
  BOOL CompletePart() override;
};

// The pure rules, shared by the fields and their tests.
// Whether a typed year (as read, 1..4 digits) is refused: 30 < y < 90, 99 < y < 1990, y > 2030.
BOOL IsRefusedYear(int year);
// The year part's completion: "" -> the current year's last two digits; 90..99 and 990..999
// get "19" in front, below 30 "20" (below 10 "200"); other values stay.
std::string CompleteYearPart(const std::string& part, int currentYear);
