#pragma once
// CSliderBar: a horizontal slider for a number that draws itself: a shaded track, a triangular
// thumb, an optional scale with ticks and the end numbers, and an optional value box (digits
// only) with a unit text right of the track. The owner hears of a change (0x427, wParam = help
// text id, lParam = the rounded value) only after the user has stopped for a moment: timer 604
// runs 1000 ms after a move (10 ms with fast notification, 300 ms after a cancelled drag),
// timer 603 takes a typed value 1000 ms after the last key. A drag that strays more than 20
// pixels above or below the bar restores the value from before it. A disabled slider draws
// grey and passes its mouse messages on to the owner.
//
// TabButton: the picture button of a page group's tab row.
#include <string>
#include <vector>

#include "toolkit/edit_controls.h"
#include "toolkit/image_button.h"

inline constexpr UINT kSliderChanged = WM_USER + 39;  // 0x427
inline constexpr UINT kSliderValueBoxId = 1266;
inline constexpr UINT kSliderUnitLabelId = 1267;
inline constexpr UINT_PTR kSliderTypedTimerId = 603;
inline constexpr UINT_PTR kSliderNotifyTimerId = 604;
inline constexpr double kNoUpperLimit = 999999999.0;

// The ticks of a scale: x of each tick and whether it is a major one.
struct SliderTicks {
  std::vector<int> positions;
  std::vector<int> major;
};
// The scale of minimum..maximum between the thumb centres leftX..rightX on a bar barWidth wide.
SliderTicks ComputeSliderTicks(double minimum, double maximum, int leftX, int rightX, int barWidth);
// Truncates x + 0.5 towards zero.
int RoundSliderValue(double x);

class CSliderBar : public CImageButton {
 public:
  CSliderBar();

  // Settings, changed between construction and Init.
  COLORREF lineColor = RGB(0, 0, 0);
  COLORREF disabledLineColor = RGB(0x8C, 0x8C, 0x8C);
  int barHeight = 18;
  double minimum = 0.0, maximum = 100.0;
  double lowerLimit = 0.0, upperLimit = kNoUpperLimit;
  BOOL showValueBox = TRUE;
  int trackThickness = 6;
  int thumbWidth = 15;
  int gap = 7;
  int valueBoxTop = 4;
  std::string unitText;
  BOOL fastNotification = FALSE;
  BOOL showScale = TRUE;

  void Init(CWnd* owner, double initialValue);
  void SetValue(double newValue, BOOL remember = FALSE);
  BOOL SetEnabled(BOOL enable);
  void LoadBitmaps(BOOL) override {}
  void DrawItem(LPDRAWITEMSTRUCT) override {}

  double Value() const { return value_; }
  int ThumbX() const { return thumbX_; }
  int BarWidth() const { return barWidth_; }
  int LeftmostX() const { return leftmostX_; }
  int RightmostX() const { return rightmostX_; }
  int ScaleRow() const { return scaleRow_; }
  int TrackTop() const { return trackTop_; }
  BOOL Dragging() const { return dragging_; }
  const SliderTicks& Ticks() const { return ticks_; }
  CHelpEdit& ValueBox() { return valueBox_; }
  CRect ValueBoxRect() const { return valueBoxRect_; }

 protected:
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  LRESULT OnTyped(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // A disabled slider hands the mouse message to its owner in the owner's coordinates.
  BOOL PassToOwner(UINT message, UINT flags, CPoint point);
  double ValueAt(int x) const;
  void InvalidateThumb(int centre);
  void SetThumbLook(int look);
  void ArmNotify(UINT elapse);
  UINT NotifyDelay() const { return fastNotification ? 10 : 1000; }

  CWnd* owner_ = nullptr;
  BOOL thumbCursorShown_ = FALSE;
  BOOL scaleCursorShown_ = FALSE;
  BOOL hoverSuppressed_ = FALSE;
  BOOL dragging_ = FALSE;
  int thumbLook_ = 0;
  int trackTop_ = 0, trackBottom_ = 0;
  int dragStartX_ = 0, dragStartThumbX_ = 0;
  double dragStartValue_ = 0;
  int thumbX_ = -9999, thumbLeft_ = 0, thumbRight_ = 0;
  int barWidth_ = 0;
  int leftmostX_ = 0, rightmostX_ = 0;
  int lastDrawnX_ = -9999;
  BOOL enabled_ = TRUE;
  CHelpEdit valueBox_;
  int valueBoxWidth_ = 0, valueAndUnitWidth_ = 0;
  CRect valueBoxRect_;
  std::string shownValueText_;
  CLabelEdit unitLabel_;
  SliderTicks ticks_;
  double value_ = -1.0;
  double lastNotified_ = 0;
  BOOL notifiedOnce_ = FALSE;
  int scaleRow_ = 0;
};

class TabButton : public CImageButton {
 public:
  using CImageButton::Create;
  BOOL Create(CWnd* parent, int x, int width, UINT upId, UINT hoverId, UINT disabledId, UINT controlId);
  void LoadBitmaps(BOOL hover) override;

 private:
  BOOL bitmapsGiven_ = FALSE;
  UINT up_ = 0, hover_ = 0, disabled_ = 0;
};
