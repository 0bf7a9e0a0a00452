/*
 * Keeps the display window in the model's filter and brings the lists in line with it. A field
 * change writes the filter and arms the apply timer; Apply then turns the days into index parts
 * and either refreshes the lists or asks for a scan first. A second chain follows the date:
 * ArmDayChange sets two timers, and whichever notices the new day leads to OnDayChange, which arms
 * both again.
 */
#include "browser_ui/browser_display_controller.h"

#include <algorithm>

#include "browser/reader_support.h"
#include "browser_ui/browser_ids.h"

namespace {
constexpr UINT kClockWatchMs = 60 * 1000;
}  // namespace

BrowserDisplayController::BrowserDisplayController(BrowserState& state, BrowserModel& model, BrowserDisplayView& view)
    : state_(state), model_(model), view_(view) {}

void BrowserDisplayController::Start(int interval) {
  DisplayFilter& f = model_.Filter;
  f.OneDayOnly = false;
  f.ShowPrimary = true;
  f.ShowExternal = true;
  const DayNumber today = state_.Today();
  f.To = today;
  f.From = DayFromTime(DateFromDay(today).PlusDays(-interval));
  state_.RequestedFirstPart = PartOfDay(f.From);
  state_.RequestedLastPart = PartOfDay(today);
}

// In one-day mode the end field stands for both days. Otherwise the field just changed wins: a
// start of the 12th set against an end of the 10th moves the end to the 12th.
void BrowserDisplayController::FieldsChanged(bool fromChanged) {
  DisplayFilter& f = model_.Filter;
  DayNumber to = view_.FieldDay(true);
  DayNumber from = f.OneDayOnly ? to : view_.FieldDay(false);
  if (from < 0 || to < 0) return;  // a field holding no valid date changes nothing
  if (from == f.From && to == f.To) return;
  if (fromChanged) {
    if (to < from) {
      to = from;
      view_.SetFieldDay(true, to);
    }
  } else if (from > to) {
    from = to;
    view_.SetFieldDay(false, from);
  }
  f.From = from;
  f.To = to;
  ChangePending = true;
  view_.ArmTimer(kTimerApplyWindow, 800);
}

void BrowserDisplayController::Apply() {
  model_.KeepVersionSelection = true;
  state_.RequestedFirstPart = PartOfDay(model_.Filter.From);
  state_.RequestedLastPart = PartOfDay(model_.Filter.To);
  if (state_.RequestedFirstPart <= state_.RequestedLastPart &&
      (state_.RequestedFirstPart < state_.ScannedFirstPart || state_.RequestedLastPart > state_.ScannedLastPart)) {
    state_.StoredVolumeUpdateNeeded = true;
    view_.ExtendIndex();
    // ChangePending stays set on this way out, because the lists have not been refreshed for the
    // new window yet.
    return;
  }
  view_.RefreshLists();
  ChangePending = false;
  view_.ScanOlderIfStale(model_.Filter.From);
}

void BrowserDisplayController::SetOneDay(bool on) {
  model_.Filter.OneDayOnly = on;
  // The flag is already off here, so FieldsChanged reads the start field again.
  if (!on) FieldsChanged(true);
  view_.ShowOneDay(on);
  model_.Filter.From = view_.FieldDay(on);
  model_.KeepVersionSelection = true;
  view_.RefreshLists();
}

void BrowserDisplayController::SetKind(bool primary, bool shown) {
  (primary ? model_.Filter.ShowPrimary : model_.Filter.ShowExternal) = shown;
  model_.KeepVersionSelection = true;
  view_.RefreshLists();
}

void BrowserDisplayController::ArmDayChange() {
  const TimeValue now = GetCurrentDateTime();
  const DayNumber today = DayFromTime(now);
  // Midnight plus 30 seconds: armed at 23:59:00, the timer runs for 90 seconds.
  due_ = TimeFromMinute((today + 1) * 1440) + CTimeSpan(0, 0, 0, 30);
  armedAt_ = now;
  const long long seconds = std::max<long long>(1, (due_ - now).GetTotalSeconds());
  view_.ArmTimer(kTimerDayChange, static_cast<UINT>(seconds * 1000));
  view_.ArmTimer(kTimerClockWatch, kClockWatchMs);
}

void BrowserDisplayController::OnDayChange() {
  const TimeValue now = GetCurrentDateTime();
  const DayNumber today = DayFromTime(now);
  DisplayFilter& f = model_.Filter;
  if (now.GetHour() < 23 && today - f.To == 1) {
    f.To = today;
    if (f.OneDayOnly) f.From = today;
    view_.SetFieldDay(true, today);
    view_.ArmTimer(kTimerApplyWindow, 100);
  }
  // Armed again even when the window did not move, so that the next midnight is noticed too.
  ArmDayChange();
}

void BrowserDisplayController::OnClockWatch() {
  // A timer counts the machine's running time; after a suspend or a set clock the day may have
  // changed without it.
  const TimeValue now = GetCurrentDateTime();
  // A time before armedAt_ means the clock was set back, which leaves due_ too far off;
  // OnDayChange has it computed anew.
  if (now >= due_ || now < armedAt_) {
    view_.KillTimer(kTimerDayChange);
    OnDayChange();
  }
}
