/*
 * Runs a horizontal slider with an optional scale and an optional box for typing the value, and
 * supplies the pictures of a tab button. Init works out the geometry once from the window's size
 * and the public settings, so these must be set before it. Mouse moves and typed text both end in
 * SetValue, which limits the value and places the thumb but tells the owner nothing. The owner
 * hears of a change from a timer that each further change restarts, so it gets one message when
 * the value has settled.
 */
#include "toolkit/slider_bar.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/text_width.h"
#include "base_ui/window_app.h"
#include "toolkit/hover_tracking.h"

namespace {
// The application's fonts (none in a program without them: the window's own font stays).
CFont* AppFont(bool small) {
  auto* app = dynamic_cast<CWindowApp*>(AfxGetApp());
  if (!app) return nullptr;
  return small ? app->FontSmall : app->FontNormal;
}
}  // namespace

// The cast cuts towards zero, so this rounds to the nearest whole number for values from zero up:
// 2.4 gives 2 and 2.5 gives 3.
int RoundSliderValue(double x) { return static_cast<int>(x + 0.5); }

// Picks the smallest step from 1, 2, 5, 10, 20, 50 and so on that keeps the ticks within a limit
// set by the bar's width. For 0 to 100 on a bar of 200 pixels the limit is 15: steps 1, 2 and 5
// would need 101, 51 and 21 ticks, so step 10 with 11 ticks is taken.
SliderTicks ComputeSliderTicks(double minimum, double maximum, int leftX, int rightX, int barWidth) {
  SliderTicks ticks;
  int most = 15;
  if (barWidth > 250) most += 10;
  if (barWidth > 500) most += 10;
  const double range = maximum - minimum;
  // An empty or reversed range gets no ticks, which also keeps the divisions below away from zero.
  if (range <= 0) return ticks;
  double base = 1.0;
  int multiplier = 1;
  int count = 0;
  for (;;) {
    count = RoundSliderValue(range / base / multiplier) + 1;
    if (count <= most) break;
    if (multiplier == 1) {
      multiplier = 2;
    } else if (multiplier == 2) {
      multiplier = 5;
    } else {
      multiplier = 1;
      base *= 10;
    }
  }
  count = std::max(count, 4);
  const double step = multiplier * base;
  // Ticks lie on multiples of the step, not on the minimum: from 12 with step 5 this gives 10, and
  // the loop below moves it up to 15.
  double tick = RoundSliderValue(minimum / step) * step;
  while (tick < minimum - 0.01) tick += step;
  // A major tick falls on every fifth step of 1 or 2 and on every second step of 5; with step 10
  // from 0 these are 0, 50 and 100.
  const double divisor = multiplier == 1 ? 5.0 : 10.0;
  int units = 0;
  for (int i = 0; i < count && tick <= maximum; ++i) {
    ticks.positions.push_back(leftX + RoundSliderValue((tick - minimum) / range * (rightX - leftX)));
    // `units` counts the major distances already passed, so `q` is what remains; the tolerances
    // absorb the rounding errors of repeated addition.
    double q = tick / base / divisor - units;
    while (q > 0.9) {
      ++units;
      q -= 1;
    }
    ticks.major.push_back(q > -0.01 && q < 0.01 ? 1 : 0);
    tick += step;
  }
  return ticks;
}

BEGIN_MESSAGE_MAP(CSliderBar, CImageButton)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(kNotifyTyped, OnTyped)
END_MESSAGE_MAP()

CSliderBar::CSliderBar() = default;

// Needs an existing window, since the bar's width is read from it. The value box and unit text
// take their share of that width first, and the thumb's range and the ticks are worked out from
// what is left.
void CSliderBar::Init(CWnd* owner, double initialValue) {
  owner_ = owner;
  helpWindow = owner;
  CRect rect;
  GetWindowRect(&rect);
  if (owner) owner->ScreenToClient(&rect);
  rect.bottom = rect.top + barHeight + (showScale ? 18 : 0);
  MoveWindow(&rect, TRUE);
  CRect client;
  GetClientRect(&client);
  barWidth_ = client.Width();
  if (showValueBox) {
    // A typed value may exceed the scale's maximum, so the box is sized for the larger of the two
    // bounds.
    const double widest = (upperLimit != kNoUpperLimit && upperLimit > maximum) ? upperLimit : maximum;
    valueBoxWidth_ = GetTextWidth(IntToString(RoundSliderValue(widest))) + 14;
    valueAndUnitWidth_ = valueBoxWidth_;
    if (!unitText.empty()) valueAndUnitWidth_ += GetTextWidth(MyCString(unitText.c_str())) + 2;
    barWidth_ -= gap + valueAndUnitWidth_ + 3;
  }
  // Half a thumb and one pixel stay free at either end, so the thumb is not cut off at the minimum
  // or maximum.
  leftmostX_ = thumbWidth / 2 + 1;
  rightmostX_ = barWidth_ - thumbWidth / 2 - 1;
  trackTop_ = barHeight / 4;
  trackBottom_ = trackTop_ + trackThickness;
  if (showValueBox) {
    const int x0 = barWidth_ + gap, t = valueBoxTop;
    valueBoxRect_ = CRect(x0 + 5, t, x0 + valueBoxWidth_ - 3, t + 13);
    valueBox_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | ES_RIGHT, valueBoxRect_, this, kSliderValueBoxId);
    if (CFont* font = AppFont(false)) valueBox_.SetFont(font);
    valueBox_.SetHelp(owner, textId);
    valueBox_.notifyWindow = this;
    valueBox_.digitsOnly = TRUE;
    if (!unitText.empty()) {
      const CRect unit(x0 + valueBoxWidth_, t, x0 + valueAndUnitWidth_ + 4, t + 13);
      unitLabel_.Create(nullptr, unitText.c_str(), WS_CHILD | WS_VISIBLE, unit, this, kSliderUnitLabelId);
      if (CFont* font = AppFont(false)) unitLabel_.SetFont(font);
    }
  }
  // A negative value means that none is given. Otherwise the value counts as already reported, and
  // the owner is not told what it has just passed in.
  if (initialValue >= 0) {
    SetValue(initialValue);
    lastNotified_ = value_;
    notifiedOnce_ = TRUE;
  }
  if (showScale) {
    scaleRow_ = barHeight + 5;
    ticks_ = ComputeSliderTicks(minimum, maximum, leftmostX_, rightmostX_, barWidth_);
  }
}

// The value and the thumb are limited separately. With a maximum of 100 and an upper limit of 500,
// a value of 300 is kept and shown as 300 while the thumb rests at the right end.
void CSliderBar::SetValue(double newValue, BOOL) {
  newValue = std::min(std::max(newValue, lowerLimit), upperLimit);
  value_ = newValue;
  const double v = std::min(std::max(newValue, minimum), maximum);
  const double span = maximum - minimum;
  thumbX_ = leftmostX_ + (span > 0 ? RoundSliderValue((v - minimum) / span * (rightmostX_ - leftmostX_)) : 0);
  thumbLeft_ = thumbX_ - thumbWidth / 2;
  thumbRight_ = thumbX_ + thumbWidth / 2;
  if (showValueBox && valueBox_.GetSafeHwnd()) {
    const std::string text = IntToString(RoundSliderValue(value_)).str();
    // Rewriting the same text would disturb the box for nothing, so the last text written is
    // remembered.
    if (text != shownValueText_) {
      shownValueText_ = text;
      valueBox_.SetWindowText(text.c_str());
    }
  }
  // Both the old and the new place need repainting, or the thumb would leave a copy of itself
  // behind.
  InvalidateThumb(lastDrawnX_);
  InvalidateThumb(thumbX_);
  lastDrawnX_ = thumbX_;
}

void CSliderBar::InvalidateThumb(int centre) {
  if (!m_hWnd) return;
  const CRect rect(centre - thumbWidth / 2, 0, centre + thumbWidth / 2 + 2, barHeight);
  InvalidateRect(&rect, TRUE);
}

BOOL CSliderBar::SetEnabled(BOOL enable) {
  const BOOL previous = enabled_;
  enabled_ = enable;
  if (showValueBox && valueBox_.GetSafeHwnd()) valueBox_.EnableWindow(enable);
  if (m_hWnd) Invalidate(TRUE);
  return previous;
}

// The reverse of the placing in SetValue. The result may be fractional; it is rounded only for
// display and for the owner's message.
double CSliderBar::ValueAt(int x) const {
  const int span = rightmostX_ - leftmostX_;
  return span > 0 ? minimum + (maximum - minimum) * (x - leftmostX_) / span : minimum;
}

void CSliderBar::SetThumbLook(int look) {
  // OnMouseMove calls this on many moves; without the test each of them would repaint the thumb.
  if (thumbLook_ == look) return;
  thumbLook_ = look;
  InvalidateThumb(thumbX_);
}

// Setting a running timer again restarts it, so a stream of changes puts the message off until
// they pause.
void CSliderBar::ArmNotify(UINT elapse) { SetTimer(kSliderNotifyTimerId, elapse); }

void CSliderBar::OnPaint() {
  CPaintDC dc(this);
  CPen line(PS_SOLID, 1, enabled_ ? lineColor : disabledLineColor);
  CPen* old = dc.SelectObject(&line);
  dc.MoveTo(0, trackTop_);
  dc.LineTo(barWidth_, trackTop_);
  dc.LineTo(barWidth_, trackBottom_);
  dc.LineTo(0, trackBottom_);
  dc.LineTo(0, trackTop_);
  for (int y = trackTop_ + 1; y < trackBottom_; ++y) {
    // The track is shaded row by row, from a grey just above 170 at the top to lighter rows below.
    const int grey = 170 + 85 * (y - trackTop_) / std::max(1, trackThickness);
    dc.FillSolidRect(1, y, barWidth_ - 1, 1, RGB(grey, grey, grey));
  }
  const int h = barHeight;
  // Fills the thumb, a triangle pointing down, from the tip upwards: the half width is 0 in row h
  // - 2 and grows to nearly half the thumb in row 1.
  for (int r = h - 2; r >= 1; --r) {
    const int half = (thumbRight_ - thumbX_) * (h - r - 2) / std::max(1, h - 2);
    COLORREF colour;
    if (thumbLook_ == 1) {
      const int g = std::min(255, 150 + 110 * (h - r) / h);
      colour = RGB(g - 10, g, std::min(255, g + 35));
    } else {
      const int g = std::min(255, 180 + 80 * (h - r) / h);
      colour = RGB(g, g, g);
    }
    dc.FillSolidRect(thumbX_ - half, r, 2 * half + 1, 1, colour);
  }
  dc.MoveTo(thumbLeft_, 0);
  dc.LineTo(thumbRight_, 0);
  dc.LineTo(thumbX_, h - 1);
  dc.LineTo(thumbLeft_, 0);
  if (showValueBox) {
    const int x0 = barWidth_ + gap, w = valueAndUnitWidth_, t = valueBoxTop;
    CPen light(PS_SOLID, 1, RGB(0xE3, 0xE3, 0xE3)), mid(PS_SOLID, 1, RGB(0xA0, 0xA0, 0xA0)),
        dark(PS_SOLID, 1, RGB(0x69, 0x69, 0x69));
    dc.SelectObject(&light);
    dc.MoveTo(x0 + 3, t + 16);
    dc.LineTo(x0 + w + 4, t + 16);
    dc.LineTo(x0 + w + 4, t - 3);
    dc.SelectObject(&mid);
    dc.MoveTo(x0 + 2, t + 16);
    dc.LineTo(x0 + 2, t - 4);
    dc.LineTo(x0 + w + 5, t - 4);
    dc.SelectObject(&dark);
    dc.MoveTo(x0 + 3, t + 15);
    dc.LineTo(x0 + 3, t - 4);
    dc.LineTo(x0 + w + 4, t - 4);
  }
  if (showScale) {
    // The value box's frame leaves another pen selected, so the line pen has to be chosen again.
    dc.SelectObject(&line);
    dc.MoveTo(leftmostX_, scaleRow_);
    dc.LineTo(rightmostX_, scaleRow_);
    for (size_t i = 0; i < ticks_.positions.size(); ++i) {
      dc.MoveTo(ticks_.positions[i], scaleRow_ - (ticks_.major[i] ? 7 : 4));
      dc.LineTo(ticks_.positions[i], scaleRow_);
    }
    CFont* small = AppFont(true);
    CFont* oldFont = small ? dc.SelectObject(small) : nullptr;
    dc.SetTextColor(enabled_ ? lineColor : disabledLineColor);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_CENTER);
    dc.TextOut(leftmostX_, scaleRow_ + 3, CString(IntToString(RoundSliderValue(minimum)).str()));
    dc.TextOut(rightmostX_, scaleRow_ + 3, CString(IntToString(RoundSliderValue(maximum)).str()));
    if (oldFont) dc.SelectObject(oldFont);
  }
  // `line` is destroyed before `dc`, so the original pen has to be back in place by then.
  dc.SelectObject(old);
}

// A disabled slider swallows the mouse message and forwards it to the owner in the owner's
// coordinates. TRUE tells the handler to stop, also when there is no owner to receive it.
BOOL CSliderBar::PassToOwner(UINT message, UINT flags, CPoint point) {
  if (enabled_) return FALSE;
  if (IsValidWindow(owner_)) {
    ClientToScreen(&point);
    owner_->ScreenToClient(&point);
    owner_->SendMessage(message, flags, MAKELPARAM(point.x, point.y));
  }
  return TRUE;
}

void CSliderBar::OnLButtonDown(UINT flags, CPoint point) {
  if (PassToOwner(WM_LBUTTONDOWN, flags, point)) return;
  const int bandBottom = showScale ? scaleRow_ + 2 : trackBottom_ + 2;
  if (point.x <= barWidth_) {
    if (point.y >= 0 && point.y <= barHeight && point.x >= thumbLeft_ && point.x <= thumbRight_) {
      // The thumb's centre and the pointer's position are both kept, so that the thumb does not
      // jump to the pointer when the drag begins.
      dragStartValue_ = value_;
      dragStartThumbX_ = thumbX_;
      dragStartX_ = point.x;
      dragging_ = TRUE;
      hoverSuppressed_ = FALSE;
      SetCapture();
      ArmNotify(1000);
    } else if (point.y >= trackTop_ - 2 && point.y <= bandBottom) {
      // A click on the track moves the thumb there at once. The mouse is captured but dragging_
      // stays as it is, so later moves do not pull the thumb along.
      dragStartValue_ = value_;
      const int x = std::clamp(static_cast<int>(point.x), leftmostX_, rightmostX_);
      SetValue(ValueAt(x));
      hoverSuppressed_ = FALSE;
      SetCapture();
      ArmNotify(NotifyDelay());
    }
  }
  if (IsValidWindow(owner_)) owner_->SendMessage(WM_USER, 0, textId);
}

void CSliderBar::OnMouseMove(UINT flags, CPoint point) {
  if (PassToOwner(WM_MOUSEMOVE, flags, point)) return;
  const int bandBottom = showScale ? scaleRow_ + 2 : trackBottom_ + 2;
  if (dragging_) {
    // Moving more than 20 pixels above or below the bar abandons the drag and restores the value
    // it began with; the timer then reports that value if the owner last heard another.
    if (point.y < -20 || point.y > barHeight + 20) {
      SetValue(dragStartValue_);
      SetThumbLook(0);
      dragging_ = FALSE;
      ReleaseCapture();
      SetCursor(LoadStandardCursor(IDC_ARROW));
      ArmNotify(fastNotification ? 10 : 300);
    } else {
      // A thumb centred at 50 and grabbed at 53 has its centre at 70 when the pointer reaches 73.
      const int x = std::clamp(static_cast<int>(point.x) + dragStartThumbX_ - dragStartX_, leftmostX_, rightmostX_);
      SetValue(ValueAt(x));
      SetCursor(LoadStandardCursor(IDC_SIZEWE));
      ArmNotify(NotifyDelay());
    }
  } else if (point.x >= thumbLeft_ && point.x <= thumbRight_ && point.y >= 2 && point.y <= barHeight - 2 &&
             point.x <= barWidth_ && !hoverSuppressed_) {
    SetThumbLook(1);
    SetCursor(LoadStandardCursor(IDC_SIZEWE));
    thumbCursorShown_ = TRUE;
  } else if (point.y >= trackTop_ - 2 && point.y <= bandBottom && point.x <= barWidth_) {
    SetThumbLook(0);
    SetCursor(LoadStandardCursor(IDC_UPARROW));
    scaleCursorShown_ = TRUE;
  } else if (thumbCursorShown_ || scaleCursorShown_) {
    SetThumbLook(0);
    SetCursor(LoadStandardCursor(IDC_ARROW));
    thumbCursorShown_ = scaleCursorShown_ = FALSE;
    hoverSuppressed_ = FALSE;
  } else {
    hoverSuppressed_ = FALSE;
  }
  if (point.x < thumbLeft_ || point.x > thumbRight_) hoverSuppressed_ = FALSE;
  // The value box needs the mouse for itself, so a held capture is given up here; the value
  // reached so far stays.
  if (showValueBox && valueBoxRect_.PtInRect(point) && GetCapture() == this) {
    ReleaseCapture();
    dragging_ = FALSE;
    Default();
    return;
  }
  if (!dragging_) TrackBubbleHover(this, this, flags, point);
}

void CSliderBar::OnLButtonUp(UINT flags, CPoint point) {
  if (PassToOwner(WM_LBUTTONUP, flags, point)) return;
  // The capture is tested too because a click on the track takes it without starting a drag.
  if (dragging_ || GetCapture() == this) {
    dragging_ = FALSE;
    ReleaseCapture();
  }
  if (point.y < 0 || point.y > barHeight || point.x < thumbLeft_ || point.x > thumbRight_) SetThumbLook(0);
  // Keeps the next move over the thumb from highlighting it; OnMouseMove lifts this at the latest
  // when the pointer is left or right of the thumb.
  hoverSuppressed_ = TRUE;
}

LRESULT CSliderBar::OnTyped(WPARAM, LPARAM) {
  // Each kNotifyTyped message restarts the second, so half-typed numbers are not taken over.
  SetTimer(kSliderTypedTimerId, 1000);
  return 0;
}

void CSliderBar::OnTimer(UINT_PTR id) {
  if (id == kSliderTypedTimerId) {
    KillTimer(id);
    CString text;
    valueBox_.GetWindowText(text);
    UINT typed = 0;
    if (ParseUnsignedExact(MyCString(text.str()), typed)) {
      SetValue(typed);
      SetTimer(kSliderNotifyTimerId, 100);
    } else {
      // The value has not changed, so SetValue would find the remembered text equal and leave the
      // wrong input standing; the box is therefore written directly.
      shownValueText_ = IntToString(RoundSliderValue(value_)).str();
      valueBox_.SetWindowText(shownValueText_.c_str());
    }
  } else if (id == kSliderNotifyTimerId) {
    KillTimer(id);
    // A value that was changed and then brought back causes no message. Without an initial value
    // the first one is sent in any case.
    if (notifiedOnce_ && value_ == lastNotified_) return;
    if (IsValidWindow(owner_)) owner_->SendMessage(kSliderChanged, textId, RoundSliderValue(value_));
    lastNotified_ = value_;
    notifiedOnce_ = TRUE;
  } else {
    CImageButton::OnTimer(id);
  }
}

// ---- TabButton

BOOL TabButton::Create(CWnd* parent, int x, int width, UINT upId, UINT hoverId, UINT disabledId, UINT controlId) {
  // The picture ids are stored before the window is made, so LoadBitmaps can already use them
  // during creation.
  up_ = upId;
  hover_ = hoverId;
  disabled_ = disabledId;
  bitmapsGiven_ = TRUE;
  return CWnd::Create(nullptr, "TabButton", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(x, 10, x + width, 52), parent,
                      controlId);
}

void TabButton::LoadBitmaps(BOOL hover) {
  if (!bitmapsGiven_) return;
  // Hovering replaces the first and third pictures, while the second stays the plain one.
  LoadPictures(hover ? hover_ : up_, up_, hover ? hover_ : up_, disabled_);
}
