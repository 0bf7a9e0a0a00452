/*
 * Lets the user edit a date or a time part by part, with digits, arrow keys or small step buttons,
 * in an edit control that shows displayText. Typing changes displayText first: CheckTyped tests
 * the selected part, and ParseText turns the text into value, after a timer or at once through
 * CompletePart. Step goes the other way, changing value and writing the text anew with UpdateText.
 * Both paths report a new value through NotifyIfChanged. CompletePart works on selectedPart, so it
 * must run before another part is selected.
 */
#include "toolkit/date_time_edit.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/numbers.h"
#include "base/text_width.h"
#include "base/waits.h"
#include "platform/ui/input.h"
#include "toolkit/control_notify.h"
#include "toolkit/hover_tracking.h"

int CDateTimeEdit::digitPauseMs = 100;

namespace {
constexpr int kTrailingBlanks = 6;

BOOL ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

int ReadNumber(const std::string& text) { return ParseIntStr(MyCString(text.c_str())); }

std::string TwoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}
}  // namespace

// Accepts years up to 30, from 90 to 99 and from 1990 to 2030; 45, 199 and 2031 are refused.
BOOL IsRefusedYear(int year) { return (year > 30 && year < 90) || (year > 99 && year < 1990) || year > 2030; }

// Fills a four-character year that was left short. "  95" becomes 1995, "   7" becomes 2007, and
// four blanks take the last two digits of currentYear, so 2024 gives "  24" and then 2024. A text
// of fewer than four characters gets no century.
std::string CompleteYearPart(const std::string& part, int currentYear) {
  std::string result = part;
  std::string digits;
  for (char c : part) {
    if (c != ' ') digits += c;
  }
  if (digits.empty() && result.size() >= 2) {
    result.replace(result.size() - 2, 2, TwoDigits(currentYear));
    digits = result.substr(result.size() - 2);
  }
  const int year = ReadNumber(digits);
  if (result.size() < 4) return result;
  if ((year >= 90 && year <= 99) || (year >= 990 && year <= 999)) {
    result.replace(0, 2, "19");
  } else if (year < 30) {
    result.replace(0, 2, "20");
    if (year < 10) result[2] = '0';
  }
  return result;
}

// ---- arrow buttons

BEGIN_MESSAGE_MAP(CDateTimeArrowButton, CImageButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CDateTimeArrowButton::CDateTimeArrowButton(int direction, UINT plain, UINT hover, UINT disabled)
    : direction_(direction), plain_(plain), hover_(hover), disabled_(disabled) {}

void CDateTimeArrowButton::LoadBitmaps(BOOL hover) { LoadPictures(hover ? hover_ : plain_, plain_, 0, disabled_); }

void CDateTimeArrowButton::OnLButtonDown(UINT, CPoint) {
  if (!owner) return;
  owner->repeatDirection = direction_;
  owner->Step(direction_);
  owner->firstRepeat = TRUE;
  owner->SetTimer(kDateRepeatTimerId, 500);
  SetCapture();
}

void CDateTimeArrowButton::OnLButtonUp(UINT, CPoint) {
  if (owner) owner->KillTimer(kDateRepeatTimerId);
  ReleaseCapture();
}

void CDateTimeArrowButton::OnMouseMove(UINT flags, CPoint point) {
  if (owner) owner->KillTimer(kDateRepeatTimerId);
  CImageButton::OnMouseMove(flags, point);
}

// ---- strip

BEGIN_MESSAGE_MAP(CUpDownStrip, CSpinButtonCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CUpDownStrip::OnLButtonDown(UINT, CPoint point) {
  auto* buddy = dynamic_cast<CDateTimeEdit*>(GetBuddy());
  if (!buddy) return;
  CRect client;
  GetClientRect(&client);
  buddy->repeatDirection = point.y < client.Height() / 2 ? 1 : -1;
  buddy->Step(buddy->repeatDirection);
  buddy->firstRepeat = TRUE;
  buddy->SetTimer(kDateRepeatTimerId, 500);
  Default();
}

void CUpDownStrip::OnLButtonUp(UINT, CPoint) {
  auto* buddy = dynamic_cast<CDateTimeEdit*>(GetBuddy());
  if (buddy) buddy->KillTimer(kDateRepeatTimerId);
  Default();
  if (buddy) buddy->SelectPart(0);
}

// ---- CDateTimeEdit

BEGIN_MESSAGE_MAP(CDateTimeEdit, CEdit)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_ENABLE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CDateTimeEdit::CDateTimeEdit() : CBubbleHelp(this), creationTime(GetCurrentDateTime()), value(creationTime) {
  upButton_.owner = this;
  downButton_.owner = this;
}

void CDateTimeEdit::SetHelp(CWnd* window, int id) {
  parent = window;
  textId = id;
}

// One separator stands between parts, and the middle part is two characters wide. "31.01.2024"
// (first length 2) has the starts 0, 3, 6 and "2024-01-31" (first length 4) has 0, 5, 8.
int CDateTimeEdit::PartStart(int part) const {
  return part == 0 ? 0 : part == 1 ? firstPartLength + 1 : firstPartLength + 4;
}

int CDateTimeEdit::PartEnd(int part) const {
  return part == 0 ? firstPartLength : part == 1 ? firstPartLength + 3 : firstPartLength + 4 + lastPartLength;
}

std::string CDateTimeEdit::PartText(int part) const {
  const int start = PartStart(part);
  if (start >= static_cast<int>(displayText.size())) return {};
  return displayText.substr(start, PartEnd(part) - start);
}

// Overwrites in place: a text longer than the part would run over the separator, a shorter one
// would leave old characters behind. One reaching past the end of displayText is ignored.
void CDateTimeEdit::SetPart(int part, const std::string& text) {
  const int start = PartStart(part);
  if (start + static_cast<int>(text.size()) <= static_cast<int>(displayText.size())) {
    displayText.replace(start, text.size(), text);
  }
}

void CDateTimeEdit::ReadParts(int numbers[3]) const {
  for (int part = 0; part < 3; ++part) numbers[part] = ReadNumber(PartText(part));
}

void CDateTimeEdit::ShowText() {
  if (!m_hWnd) return;
  CWnd::SetWindowText((displayText + trailingBlanks).c_str());
  SetSel(0, 0, FALSE);  // the start of the text in view, not the blanks at its end
}

// Needs the part lengths and displayText before it measures anything, which is why a derived Init
// sets its fields first and UpdateText runs at the top.
void CDateTimeEdit::Init(CWnd* parentWindow, BOOL linkedEnable) {
  if (parentWindow) parent = parentWindow;
  linked = linkedEnable;
  UpdateText();
  lastNotified = valueAtFocus = value;
  if (arrowButtons) {
    const int f = framed ? 1 : 0;
    const int t = timeField ? 1 : 0;
    // A font wider than the scale factor foresees would cut the last digit, and a cut date is
    // a wrong date: the field grows to show its whole text.
    const int width = std::max(ScaleSize(34 + f * (2 - 12 * t)) + 40, TextExtent() + kEditInset + 14 + 3 * f);
    const int height = ScaleSize(8) + 10 + 3 * f;
    CRect rect;
    GetWindowRect(&rect);
    if (CWnd* p = GetParent()) p->ScreenToClient(&rect);
    const CRect moved(rect.left, rect.top, rect.left + width, rect.top + height);
    MoveWindow(&moved, TRUE);
    const int x = width - 14 - 3 * f;
    const int nine = std::max(9, ScaleSize(9));  // no smaller than the arrows' pictures
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    upButton_.Create(nullptr, "", style, CRect(x, 1 - f, x + 13, nine), this, textId + 10000);
    downButton_.Create(nullptr, "", style, CRect(x, nine - f, x + 13, 2 * nine + f - 1), this, textId + 20000);
    upButton_.SetHelp(parent, kIncrementHelpId);
    downButton_.SetHelp(parent, kDecrementHelpId);
    upButton_.SetText(0);
    downButton_.SetText(0);
  } else if (CWnd* p = parent) {
    // The strip is a child of the parent and not of the field, so it does not follow the field by
    // itself; EnableWindow, ShowWindow and MoveWindow have to pass each change on.
    strip_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, CRect(0, 0, 0, 0), p, kDateStripId);
    strip_.SetBuddy(this);
    CRect rect;
    GetWindowRect(&rect);
    p->ScreenToClient(&rect);
    strip_.MoveWindow(rect.right - 2, rect.top, 16, rect.Height(), TRUE);
  }
  trailingBlanks.assign(kTrailingBlanks, ' ');
  ShowText();
  SetTimer(kRepaintTimerId, 200);
}

int CDateTimeEdit::TextExtent() {
  if (!m_hWnd) return 0;
  CClientDC dc(this);
  CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
  const int width = dc.GetTextExtent(displayText.c_str(), static_cast<int>(displayText.size())).cx;
  if (old) dc.SelectObject(old);
  return width;
}

int CDateTimeEdit::TextRoom() {
  CRect rect;
  GetWindowRect(&rect);
  const int f = framed ? 1 : 0;
  return rect.Width() - kEditInset - (arrowButtons ? 14 + 3 * f : 0);
}

void CDateTimeEdit::SelectPart(int delta) {
  // Adding 3 keeps the remainder from going negative: from part 0, a delta of -1 leads to part 2.
  // A delta of 0 selects the current part again, which is needed after ShowText has cleared the
  // selection.
  selectedPart = (selectedPart + delta + 3) % 3;
  if (m_hWnd) SetSel(PartStart(selectedPart), PartEnd(selectedPart), TRUE);
}

void CDateTimeEdit::NotifyIfChanged() {
  if (value == lastNotified) return;
  OnControlNotify(textId, 0, 0, this);
  lastNotified = value;
}

BOOL CDateTimeEdit::EnableWindow(BOOL enable) {
  if (linked) {
    disabled = !enable;
    if (arrowButtons) {
      if (upButton_.GetSafeHwnd()) upButton_.EnableWindow(enable);
      if (downButton_.GetSafeHwnd()) downButton_.EnableWindow(enable);
    } else if (strip_.GetSafeHwnd()) {
      strip_.EnableWindow(enable);
    }
  }
  return CWnd::EnableWindow(enable);
}

BOOL CDateTimeEdit::ShowWindow(int command) {
  if (!arrowButtons && strip_.GetSafeHwnd()) strip_.ShowWindow(command);
  return CWnd::ShowWindow(command);
}

void CDateTimeEdit::MoveWindow(LPCRECT rect, BOOL repaint) {
  if (!arrowButtons && strip_.GetSafeHwnd()) {
    CRect strip;
    strip_.GetWindowRect(&strip);
    CWnd::MoveWindow(rect, repaint);
    strip_.MoveWindow(rect->right - 2, rect->top, strip.Width(), rect->bottom - rect->top, repaint);
  }
  CWnd::MoveWindow(rect, repaint);
}

void CDateTimeEdit::TypeDigit(char digit) {
  const int start = PartStart(selectedPart), end = PartEnd(selectedPart);
  if (end > static_cast<int>(displayText.size())) return;
  // A leading blank means the part is still being filled, so its characters move left; otherwise
  // the digit starts a new entry. Typing 1, 9, 9, 5 over the year 2024 shows "   1", "  19", "
  // 199", "1995".
  if (displayText[start] == ' ') {
    for (int i = start; i < end - 1; ++i) displayText[i] = displayText[i + 1];
  } else {
    for (int i = start; i < end - 1; ++i) displayText[i] = ' ';
  }
  displayText[end - 1] = digit;
  CheckTyped(FALSE, digit);
  SelectPart(0);
  // A first digit waits 5 seconds for its partner before the text is parsed, a second one only 200
  // ms. CheckTyped may have flipped secondDigit through RefusePart just before, so that the digit
  // kept from a refused pair counts as a first one.
  SetTimer(kParseTimerId, secondDigit ? 200 : 5000);
  secondDigit = !secondDigit;
  WaitMilliseconds(digitPauseMs);
}

BOOL CDateTimeEdit::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd != m_hWnd || msg->message != WM_KEYDOWN) return CEdit::PreTranslateMessage(msg);
  const BOOL dayFirst = IsGermanDateDisplay();
  if (displayText.empty()) {
    displayText = timeField ? "00:00:00" : dayFirst ? "01.01.1980" : "1980-01-01";
    selectedPart = 0;
  }
  UINT key = static_cast<UINT>(msg->wParam);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) key = '0' + (key - VK_NUMPAD0);
  // Tab goes on to the dialog to move the focus. Other key presses end here with TRUE, apart from
  // an Enter that completes nothing, so the edit control cannot change its text behind the back of
  // displayText.
  if (key == VK_TAB || GetKeyState(VK_TAB) < 0) return FALSE;
  const BOOL digit = key >= '0' && key <= '9';
  auto nextPart = [this] {
    if (selectedPart > 1) return;
    CompletePart();
    SelectPart(1);
  };
  switch (key) {
    case VK_BACK:
    case VK_DELETE:
      SetPart(selectedPart, std::string(PartEnd(selectedPart) - PartStart(selectedPart), ' '));
      ShowText();
      SelectPart(0);
      break;
    case VK_RETURN:
      // CompletePart tells whether it altered the text. If not, Enter is left to the dialog, for
      // its default button; if so, this press is used up here.
      if (!CompletePart()) return FALSE;
      [[fallthrough]];
    case VK_OEM_PERIOD:
      // With the day first, an unshifted period leads on in a date, and in a time Shift makes no
      // difference. In the other order a period counts only in a time and with Shift; a date uses
      // the minus key.
      if (dayFirst ? (timeField || !ShiftDown()) : (timeField && ShiftDown())) nextPart();
      break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      if (!dayFirst) nextPart();
      break;
    case VK_ESCAPE:
      value = valueAtFocus;
      UpdateText();
      SelectPart(0);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      CompletePart();
      SelectPart(key == VK_LEFT ? -1 : 1);
      break;
    case VK_UP:
    case VK_DOWN:
      Step(key == VK_UP ? 1 : -1);
      break;
    default:
      break;
  }
  if (digit) TypeDigit(static_cast<char>(key));
  return TRUE;
}

// Clears a part that failed its check, but keeps a digit given in c: hour 2 then 7 makes 27, is
// refused and leaves " 7". The nested check passes a blank, so it can only clear the part and the
// two methods do not call each other endlessly.
void CDateTimeEdit::RefusePart(BOOL force, char c) {
  std::string replaced(PartEnd(selectedPart) - PartStart(selectedPart), ' ');
  if (c != ' ') {
    replaced.back() = c;  // the last digit starts a new entry
    secondDigit = !secondDigit;
  }
  SetPart(selectedPart, replaced);
  if (c != ' ') CheckTyped(force, ' ');
}

// " 7" becomes "07" and an empty part becomes "01", in a time as well as in a date. A part without
// a leading blank stays as it is.
void CDateTimeEdit::CompleteTwoDigitPart(int part) {
  std::string text = PartText(part);
  if (text.size() != 2 || text[0] != ' ') return;
  text[0] = '0';
  if (text[1] == ' ') text[1] = '1';
  SetPart(part, text);
}

void CDateTimeEdit::OnLButtonDown(UINT, CPoint) {
  HideBubbleHelp();
  Default();
  SetTimer(kCaretPartTimerId, 10);
}

void CDateTimeEdit::OnLButtonUp(UINT, CPoint) {
  Default();
  SetTimer(kCaretPartTimerId, 100);
}

void CDateTimeEdit::OnRButtonDown(UINT, CPoint) {
  HideBubbleHelp();
  Default();
}

void CDateTimeEdit::OnMouseMove(UINT flags, CPoint point) {
  CPoint screen = point;
  ClientToScreen(&screen);
  CRect rect;
  GetWindowRect(&rect);
  mouseInside = rect.PtInRect(screen);
  CBubbleHelp::OnMouseMove(flags, point);
  if (!disabled) {
    if (!sizeKnown_) {
      CRect client;
      GetClientRect(&client);
      clientSize_ = CSize(client.Width(), client.Height());
      sizeKnown_ = TRUE;
    }
    const BOOL within = point.x >= 0 && point.y >= 0 && point.x < clientSize_.cx && point.y < clientSize_.cy;
    if (within && textId != 0 && IsValidWindow(parent)) parent->SendMessage(WM_USER, 0, textId);
  }
  Default();
}

void CDateTimeEdit::OnSetFocus(CWnd*) {
  if (disabled) return;
  OnControlNotify(textId, 0, 0, this);
  Default();
  SelectPart(0);
  valueAtFocus = value;
}

void CDateTimeEdit::OnKillFocus(CWnd*) {
  Default();
  // Leaving the field settles a half-typed part at once, without waiting for the parse timer.
  CompletePart();
}

void CDateTimeEdit::OnEnable(BOOL enable) {
  Default();
  if (arrowButtons) {
    if (upButton_.GetSafeHwnd()) upButton_.EnableWindow(enable);
    if (downButton_.GetSafeHwnd()) downButton_.EnableWindow(enable);
  } else if (strip_.GetSafeHwnd()) {
    strip_.EnableWindow(enable);
  }
}

void CDateTimeEdit::OnTimer(UINT_PTR id) {
  switch (id) {
    case kCaretPartTimerId: {
      KillTimer(id);
      CompletePart();
      int start = 0, end = 0;
      GetSel(start, end);
      selectedPart = std::clamp((start - firstPartLength + 2) / 3, 0, 2);
      SelectPart(0);
      break;
    }
    case kParseTimerId:
      KillTimer(id);
      ParseText();
      break;
    case kDateRepeatTimerId:
      Step(repeatDirection);
      if (firstRepeat) {
        // The click has stepped once already. Setting the same timer id again replaces the first
        // wait of 500 ms, so a held button steps every 40 ms from here on.
        SetTimer(kDateRepeatTimerId, 40);
        firstRepeat = FALSE;
      }
      break;
    case kRepaintTimerId:
      KillTimer(id);
      Invalidate(TRUE);
      break;
    case kBubbleTimerId:
      CBubbleHelp::OnTimer();
      break;
    default:
      Default();
  }
}

// ---- CDateEdit

CDateEdit::CDateEdit() {
  dateField = TRUE;
  DownButton().dateField = TRUE;
}

// The month is in the middle in both orders, and a first part of two characters means that the day
// leads. Part 0 of "2024-01-31" is therefore kYear and part 2 kDay.
CDateEdit::Meaning CDateEdit::PartMeaning(int part) const {
  if (part == 1) return kMonth;
  const BOOL dayFirst = firstPartLength == 2;
  return (part == 0) == (dayFirst != FALSE) ? kDay : kYear;
}

int CDateEdit::PartOf(Meaning meaning) const {
  for (int part = 0; part < 3; ++part) {
    if (PartMeaning(part) == meaning) return part;
  }
  return 0;
}

void CDateEdit::Init(CWnd* parentWindow, BOOL linkedEnable) {
  const BOOL dayFirst = IsGermanDateDisplay();
  firstPartLength = dayFirst ? 2 : 4;
  lastPartLength = dayFirst ? 4 : 2;
  SetToMidnight(value);
  CDateTimeEdit::Init(parentWindow, linkedEnable);
}

void CDateEdit::ApplyDateOrder() {
  const BOOL dayFirst = IsGermanDateDisplay();
  firstPartLength = dayFirst ? 2 : 4;
  lastPartLength = dayFirst ? 4 : 2;
  UpdateText();
}

void CDateEdit::UpdateText() {
  displayText = value.Format(firstPartLength == 2 ? "%d.%m.%Y" : "%Y-%m-%d").str();
  ShowText();
}

void CDateEdit::ParseText() {
  // CompletePart calls this directly, so a pending timer must go or the same text would be parsed
  // again. displayText is only read here, so a half-typed part stays on view.
  KillTimer(kParseTimerId);
  secondDigit = FALSE;
  int n[3];
  ReadParts(n);
  value = MakeDateOrNow(n[PartOf(kYear)], n[PartOf(kMonth)], n[PartOf(kDay)]);
  NotifyIfChanged();
}

void CDateEdit::CheckTyped(BOOL force, char c) {
  const std::string part = PartText(selectedPart);
  // While digits are typed, a part with a leading blank is unfinished and not judged yet; force
  // judges it too.
  if (part.empty() || (!force && part[0] == ' ')) return;
  int n[3];
  ReadParts(n);
  const int year = n[PartOf(kYear)], month = n[PartOf(kMonth)], day = n[PartOf(kDay)];
  BOOL invalid = FALSE;
  switch (PartMeaning(selectedPart)) {
    case kYear:
      invalid = IsRefusedYear(year);
      break;
    case kMonth:
      invalid = month < 1 || month > 12;
      break;
    case kDay:
      // The range test alone would pass 31 April, so the date is also built from the three parts
      // and its day compared.
      invalid = day < 1 || day > 31 || MakeDateOrNow(year, month, day).GetDay() != day;
      break;
  }
  if (invalid) RefusePart(force, c);
  ShowText();
}

// Settles the selected part. A year of "  45" is refused and blanked by the forced check, then
// filled from the current year; a month of " 3" passes and becomes "03".
BOOL CDateEdit::CompletePart() {
  const std::string before = displayText;
  CheckTyped(TRUE, ' ');
  const std::string part = PartText(selectedPart);
  if (!part.empty() && part[0] == ' ') {
    if (PartMeaning(selectedPart) == kYear) {
      SetPart(selectedPart, CompleteYearPart(part, GetCurrentDateTime().GetYear()));
    } else {
      CompleteTwoDigitPart(selectedPart);
    }
  }
  ShowText();
  ParseText();
  return displayText != before;
}

void CDateEdit::Step(int delta) {
  CompletePart();
  int year = value.GetYear(), month = value.GetMonth(), day = value.GetDay();
  TimeValue result = value;
  const Meaning meaning = PartMeaning(selectedPart);
  if (meaning == kDay) {
    AddDays(result, delta);
  } else {
    if (meaning == kYear) {
      year += delta;
    } else {
      month += delta;
      if (month > 12) month = 1, ++year;
      if (month < 1) month = 12, --year;
    }
    result = MakeDateOrNow(year, month, day);
    // 31 January plus a month is the last day of February.
    for (int guard = 0; guard < 4 && result.GetMonth() != month && result.GetYear() == year; ++guard) {
      result = TimeValue(result.GetTime() - 86400);
    }
  }
  // Going back by 86400 seconds across a change of the clocks can end at 23:00 of the day before;
  // one hour more reaches midnight of the day meant.
  if (result.GetHour() > 22) result = TimeValue(result.GetTime() + 3600);
  // Only the limit in the direction of the step is tested, so a value already outside the range
  // can be stepped back in. A step over the limit leaves value unchanged.
  if (delta > 0 && result > TimeValue(2030, 12, 31, 23, 59, 59, -1)) return;
  if (delta < 0 && result < TimeValue(1990, 1, 1, 0, 0, 0, -1)) return;
  SetDatePart(value, result);
  // The notification goes out before the text is rewritten: a handler has to read value, as
  // displayText still holds the old date.
  NotifyIfChanged();
  UpdateText();
  SelectPart(0);
}

// ---- CTimeEdit

CTimeEdit::CTimeEdit() { dateField = FALSE; }

void CTimeEdit::Init(CWnd* parentWindow, BOOL linkedEnable) {
  timeField = TRUE;
  CDateTimeEdit::Init(parentWindow, linkedEnable);
}

void CTimeEdit::UpdateText() {
  displayText = value.Format("%H:%M:%S").str();
  ShowText();
}

void CTimeEdit::ParseText() {
  KillTimer(kParseTimerId);
  secondDigit = FALSE;
  int n[3];
  ReadParts(n);
  value = TimeValue(creationTime.GetYear(), creationTime.GetMonth(), creationTime.GetDay(), n[0], n[1], n[2], -1);
  NotifyIfChanged();
}

void CTimeEdit::CheckTyped(BOOL force, char c) {
  if (displayText.empty()) return;
  const std::string part = PartText(selectedPart);
  if (part.empty() || (!force && part[0] == ' ')) return;
  const int n = ReadNumber(part);
  const BOOL invalid = selectedPart == 0 ? n > 23 : n > 59;
  if (invalid) RefusePart(force, c);
  ShowText();
}

BOOL CTimeEdit::CompletePart() {
  if (displayText.empty()) return FALSE;
  const std::string before = displayText;
  CheckTyped(TRUE, ' ');
  CompleteTwoDigitPart(selectedPart);
  ShowText();
  ParseText();
  return displayText != before;
}

void CTimeEdit::Step(int delta) {
  CompletePart();
  static constexpr int kSeconds[3] = {3600, 60, 1};
  // The factors stand for hour, minute and second, in the order of the parts. 23:30:00 plus an
  // hour runs into the next day and shows 00:30:00; the ParseText of the next step puts the time
  // back on the day of creationTime.
  value = TimeValue(value.GetTime() + static_cast<time_t>(delta) * kSeconds[selectedPart]);
  NotifyIfChanged();
  UpdateText();
  SelectPart(0);
}
