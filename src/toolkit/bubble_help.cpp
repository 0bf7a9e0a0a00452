/*
 * Decides when a control's help bubble appears, what it says and where it stands, and draws it.
 * Mouse moves start a timer on the control and record the pointer; each tick turns the last two
 * points into a step of the shared counter. Once the counter passes the threshold, ShowBubble
 * fetches the text, splits and measures it, places the rectangle and creates the pop-up. All
 * controls share one SharedState and one pop-up, so showing a bubble first hides another
 * control's. Counter steps, line splitting and placement are free functions that touch no window.
 */
#include "toolkit/bubble_help.h"

#include <algorithm>
#include <memory>

#include "base_ui/window_app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/winapp.h"

namespace {

// A bubble or timer owner together with its control's handle: the pointer is used only while
// the handle still names a live window.
struct Holder {
  CBubbleHelp* help = nullptr;
  HWND hwnd = nullptr;
  CBubbleHelp* Live() const { return help && IsWindow(hwnd) ? help : nullptr; }
  void Set(CBubbleHelp* h) {
    help = h;
    // The handle is copied now, because Live must not reach through a control that may be gone by
    // then.
    hwnd = h && h->control ? h->control->GetSafeHwnd() : nullptr;
  }
  void Clear() { Set(nullptr); }
};

struct SharedState {
  bool offForRun = false;
  bool enabled = true;
  int counter = 0;
  Holder shown;
  Holder timerOwner;
};

SharedState& State() {
  static SharedState state;
  return state;
}

// Null when the application object is not a CWindowApp; measuring and painting then both keep the
// device context's default font, so the sizes still agree.
CFont* BubbleFont() {
  auto* app = dynamic_cast<CWindowApp*>(AfxGetApp());
  return app ? app->FontNormal : nullptr;
}

// The pop-up: a frameless window above the others that never takes the focus.
class CBubbleWindow : public CWnd {
 public:
  std::vector<std::string> lines;
  COLORREF fill = 0, text = 0;
  int lineHeight = 13;

 protected:
  void OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CBrush brush(fill);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CFont* font = BubbleFont();
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    dc.RoundRect(0, 0, r.Width(), r.Height(), 8, 8);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    const int n = static_cast<int>(lines.size());
    for (int k = 0; k < n; ++k) {
      dc.TextOut(8, lineHeight / 4 + k * lineHeight + (n > 1 ? 1 : 0), CString(lines[k].c_str()));
    }
    if (oldFont) dc.SelectObject(oldFont);
    // The brush is destroyed before the device context, and GDI cannot delete a brush that is
    // still selected, so the old one goes back first.
    dc.SelectObject(oldBrush);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBubbleWindow, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

std::unique_ptr<CBubbleWindow>& Popup() {
  static std::unique_ptr<CBubbleWindow> popup;
  return popup;
}

void RemovePopup() {
  if (auto& popup = Popup()) {
    popup->DestroyWindow();
    popup.reset();
  }
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// ---- Pure rules ----

int NextBubbleCounter(int counter, CPoint last, CPoint current) {
  // The bounds are strict: a shift of 2 pixels on an axis is steady, a shift of 3 is not. A steady
  // tick at 9 gives 11, clamped to 10.
  const bool steady = last.x - 3 < current.x && current.x < last.x + 3 && last.y - 3 < current.y &&
                      current.y < last.y + 3;
  return std::clamp(counter + (steady ? 2 : -1), 0, kBubbleCounterMax);
}

// "a\nb\nc \nd" gives "a", "b" and "c d": after two lines the remainder is joined into the third.
// Empty text still gives one empty line, so the result is never empty.
std::vector<std::string> BubbleLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (lines.size() == 2 || nl == std::string::npos) {
      std::string rest = text.substr(start);
      if (lines.size() == 2) {
        // From the third break on, each break and the blanks before it become one blank.
        std::string joined;
        for (char c : rest) {
          if (c == '\n') {
            joined = TrimRight(joined) + ' ';
          } else if (c != '\r') {
            joined += c;
          }
        }
        rest = joined;
      }
      lines.push_back(rest);
      return lines;
    }
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = nl + 1;
  }
}

BOOL ShortHelpText(const std::string& row, std::string* shortText) {
  const size_t bar = row.find('|');
  if (bar == std::string::npos || bar == 0) return FALSE;
  *shortText = row.substr(0, bar);
  return TRUE;
}

// The rules run in order and later ones win: cursor, control, help window, desktop. With the
// cursor at y 200, a control bottom of 210 and a gap of 5, top is the larger of 219 and 215.
CPoint PlaceBubble(const BubblePlacement& in) {
  const int width = in.size.cx, height = in.size.cy;
  int left = in.cursor.x, top = in.cursor.y + 19;
  if (in.gapBelow >= 0) top = std::max(top, static_cast<int>(in.control.bottom) + in.gapBelow);
  if (in.rightMargin >= 0 && left + width > in.control.right - in.rightMargin) {
    left = in.control.right - in.rightMargin - width;
  }
  if (in.hasHelpWindow) {
    const CRect& h = in.helpWindow;
    if (left > h.right - 5 - width) left = h.right - 5 - width;
    if (top + height > h.bottom) {
      // Flips the bubble upwards when it would pass the help window's bottom. Without a gap rule,
      // a top of 219 and a height of 20 give 164, so the bubble ends 16 pixels above the cursor;
      // otherwise it ends 3 pixels above the control.
      top = in.gapBelow < 0 ? top - (height + 35) : in.control.top - height - 3;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
  }
  const CRect& d = in.desktop;
  if (left > d.right - width) left = d.right - width;
  if (top > d.bottom - height) top = d.bottom - height;
  // The clamp to 0 comes last, so a bubble larger than the desktop keeps its top left corner
  // visible.
  return CPoint(std::max(left, 0), std::max(top, 0));
}

// ---- Program-wide state ----

BOOL EnableBubbleHelp(BOOL on) {
  SharedState& s = State();
  const BOOL previous = s.enabled ? TRUE : FALSE;
  if (s.offForRun) return previous;
  if (!on) HideBubbleHelp();
  s.enabled = on != FALSE;
  return previous;
}

void SwitchOffBubbleHelpForRun() {
  // Must come before the flag is set: once offForRun is true, HideBubbleHelp returns at once and a
  // shown bubble would stay.
  EnableBubbleHelp(FALSE);
  State().offForRun = true;
}

void HideBubbleHelp() {
  SharedState& s = State();
  if (s.offForRun) return;
  if (CBubbleHelp* shown = s.shown.Live()) {
    shown->StopTimer();
    // Tracking ends here, so the next move inside the control records a new starting point and
    // begins the wait again from counter 0.
    shown->tracking_ = FALSE;
    shown->directText.Empty();
    shown->ShowBubble(FALSE);
    s.counter = 0;
  }
  if (CBubbleHelp* owner = s.timerOwner.Live()) {
    owner->KillTimer(kBubbleTimerId);
    s.counter = 0;
  }
  // Whatever is left belongs to windows that are gone.
  RemovePopup();
  s.shown.Clear();
  s.timerOwner.Clear();
}

int BubbleDelayCounter() { return State().counter; }
void SetBubbleDelayCounter(int value) { State().counter = value; }

void ResetBubbleHelpState() {
  HideBubbleHelp();
  State() = SharedState();
}

void CBubbleHelp::OnButtonPressed() { HideBubbleHelp(); }

// ---- One control's bubble ----

CBubbleHelp::CBubbleHelp(CWnd* control) : control(control) {}

CBubbleHelp::~CBubbleHelp() {
  SharedState& s = State();
  // Compares the bare pointer instead of using Live, since the window may already be destroyed.
  // The timer cannot be killed here: KillTimer is pure virtual and the derived part is gone.
  if (s.shown.help == this) {
    RemovePopup();
    s.shown.Clear();
  }
  if (s.timerOwner.help == this) s.timerOwner.Clear();
}

void CBubbleHelp::SetAlternateColor(COLORREF colour) {
  if (State().offForRun) return;
  alternateColor = colour;
}

void CBubbleHelp::NotifyHelpWindow(BOOL entering) {
  // Sends textId even when overrideTextId supplies the bubble's text.
  if (IsValidWindow(helpWindow)) helpWindow->SendMessage(WM_USER, 0, entering ? textId : 0);
}

void CBubbleHelp::StopTimer() {
  // The control's own timer is killed even if it is not the recorded owner; OnTimer relies on this
  // after ShowBubble has cleared the owner.
  KillTimer(kBubbleTimerId);
  if (State().timerOwner.help == this) State().timerOwner.Clear();
}

void CBubbleHelp::OnMouseMove(UINT, CPoint point) {
  SharedState& s = State();
  if (s.offForRun || !s.enabled) return;
  if (mouseInside) {
    if (!tracking_) {
      CBubbleHelp* owner = s.timerOwner.Live();
      if (owner && owner != this) owner->KillTimer(kBubbleTimerId);
      lastPoint_ = point;
      tracking_ = TRUE;
    }
    SetTimer(kBubbleTimerId, kBubbleTickMs);
    s.timerOwner.Set(this);
    // lastPoint_ is refreshed on each tick, so the tolerance measures movement since the last
    // tick, not since the bubble appeared.
    if (s.shown.help == this && (std::abs(point.x - lastPoint_.x) >= moveToleranceX ||
                                 std::abs(point.y - lastPoint_.y) >= moveToleranceY)) {
      ShowBubble(FALSE);
      // From 5, two steady ticks (7, then 9) bring the bubble back, where a start from 0 needs
      // five.
      if (s.counter > 5) s.counter = 5;
    }
  } else {
    if (s.timerOwner.help == this) StopTimer();
    tracking_ = FALSE;
    ShowBubble(FALSE);
  }
  currentPoint_ = point;
}

void CBubbleHelp::OnTimer() {
  SharedState& s = State();
  if (s.offForRun) {
    KillTimer(kBubbleTimerId);
    return;
  }
  if (tracking_) {
    // After a neighbour's bubble the counter may still be 10; even an unsteady tick then gives 9,
    // which is above 8, so the bubble shows on the first tick.
    s.counter = NextBubbleCounter(s.counter, lastPoint_, currentPoint_);
    if (s.counter > kBubbleShowAbove) {
      ShowBubble(TRUE);
      StopTimer();
    } else if (s.counter == 0) {
      ShowBubble(FALSE);
    }
  } else {
    ShowBubble(FALSE);
    // An unchanged counter means nobody else has moved it since this control's last tick, so it
    // may decay by one; otherwise this control stops its timer and leaves the counter to the
    // others.
    if (s.counter == counterAtLastTick_) {
      --s.counter;
      if (s.counter <= minimumCounter) StopTimer();
    } else {
      StopTimer();
    }
    s.counter = std::max(s.counter, minimumCounter);
  }
  lastPoint_ = currentPoint_;
  counterAtLastTick_ = s.counter;
}

BOOL CBubbleHelp::TakeText(std::string* text) const {
  // Direct text wins over the ids and is used whole, without a split at '|'. If it holds only
  // blanks there is no bubble, and the ids are not tried.
  if (directText.IsEmpty()) {
    const int id = overrideTextId ? overrideTextId : textId;
    if (!id) return FALSE;
    MyCString row;
    row.LoadString(static_cast<UINT>(id));
    return ShortHelpText(static_cast<LPCTSTR>(row), text);
  }
  std::string direct = static_cast<LPCTSTR>(directText);
  direct.erase(0, direct.find_first_not_of(' ') == std::string::npos ? direct.size() : direct.find_first_not_of(' '));
  *text = direct;
  return !direct.empty();
}

void CBubbleHelp::Hide() {
  if (State().shown.help == this) {
    RemovePopup();
    State().shown.Clear();
  }
  lines_.clear();
}

void CBubbleHelp::ShowBubble(BOOL show) {
  SharedState& s = State();
  if (s.offForRun || show == shown_) return;
  if (!show) {
    Hide();
    shown_ = FALSE;
    return;
  }
  // Goes through the other control's ShowBubble so that its shown_ is reset too; otherwise its
  // next request to show would be ignored as already done.
  if (CBubbleHelp* other = s.shown.Live(); other && other != this) other->ShowBubble(FALSE);
  if (!s.enabled || !IsValidWindow(control)) return;
  std::string text;
  if (!TakeText(&text)) return;
  lines_ = BubbleLines(text);

  CDC measure;
  measure.CreateCompatibleDC(nullptr);
  if (CFont* font = BubbleFont()) measure.SelectObject(font);
  TEXTMETRIC metrics;
  measure.GetTextMetrics(&metrics);
  const int lineHeight = std::max<int>(metrics.tmHeight, 1);
  int widest = 0;
  for (const std::string& line : lines_) {
    widest = std::max<int>(widest, measure.GetTextExtent(CString(TrimRight(line).c_str())).cx);
  }
  const int n = static_cast<int>(lines_.size());
  BubblePlacement place;
  // The 16 pixels are the 8 pixel text inset on both sides. Three lines of height 13 with a widest
  // text of 100 give 116 by 48.
  place.size = CSize(widest + 16, lineHeight * n + 7 + (n > 1 ? 2 : 0));
  place.cursor = currentPoint_;
  control->ClientToScreen(&place.cursor);
  control->GetWindowRect(&place.control);
  place.gapBelow = gapBelow;
  place.rightMargin = rightMargin;
  if (IsValidWindow(helpWindow)) {
    place.hasHelpWindow = true;
    helpWindow->GetWindowRect(&place.helpWindow);
  }
  place.desktop = GetDesktopRect();
  const CPoint topLeft = PlaceBubble(place);
  rect_ = CRect(topLeft, place.size);

  auto& popup = Popup();
  popup = std::make_unique<CBubbleWindow>();
  popup->lines = lines_;
  popup->fill = useAlternateColor ? alternateColor : backgroundColor;
  popup->text = textColor;
  popup->lineHeight = lineHeight;
  popup->CreateEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "TalvoBubble", "", WS_POPUP | WS_VISIBLE,
                  rect_, nullptr, 0);
  s.shown.Set(this);
  s.timerOwner.Clear();
  shown_ = TRUE;
}
