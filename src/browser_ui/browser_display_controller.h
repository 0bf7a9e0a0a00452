#pragma once
// The days the browser shows, without windows: the display window the date fields and the
// one-day box set (a start after the end moves the other field along), applied a moment after
// the last change, with a scan that extends the index when the window reaches beyond it; the
// kinds of versions shown; and the move of an end date of yesterday to today at midnight, also
// after a suspend or a set clock. The window carries out its requests through
// BrowserDisplayView.
#include "base/date_time.h"
#include "base/day_numbers.h"
#include "browser/browser_state.h"
#include "browser_ui/browser_model.h"

// What the display window asks of the window.
class BrowserDisplayView {
 public:
  virtual ~BrowserDisplayView() = default;
  // The day a date field holds (negative: no valid date); `until`: the end date field.
  virtual DayNumber FieldDay(bool until) = 0;
  virtual void SetFieldDay(bool until, DayNumber day) = 0;
  // One-day mode shown or left: the start date field, the end field's help and the labels.
  virtual void ShowOneDay(bool on) = 0;
  // Timers 18 (apply), 28 (day change) and 30 (clock watch).
  virtual void ArmTimer(UINT id, UINT ms) = 0;
  virtual void KillTimer(UINT id) = 0;
  virtual void RefreshLists() = 0;
  // A foreground scan that extends the index to the state's requested parts; the lists follow.
  virtual void ExtendIndex() = 0;
  // The index holds the window: a background scan reads what is older, when that is stale.
  virtual void ScanOlderIfStale(DayNumber from) = 0;
};

class BrowserDisplayController {
 public:
  BrowserDisplayController(BrowserState& state, BrowserModel& model, BrowserDisplayView& view);

  // A change of the window waits to be applied (a restore waits for it).
  bool ChangePending = false;

  // Both kinds, `interval` days up to today; the index is asked for their parts.
  void Start(int interval);
  // A date field changed (`from`: the start date): the window follows after 800 ms.
  void FieldsChanged(bool from);
  // Timer 18: the lists show the window, after a scan when the index does not hold it.
  void Apply();
  // One-day mode on or off.
  void SetOneDay(bool on);
  // The primary or the external versions shown or not.
  void SetKind(bool primary, bool shown);
  // Timer 28 at the next midnight (and 30 seconds), timer 30 each minute as a watch of the
  // wall clock.
  void ArmDayChange();
  // Timer 28: an end date of yesterday becomes today (not in the last hour of a day, when the
  // timer ran early).
  void OnDayChange();
  // Timer 30: the day changed without timer 28 (a suspended machine, a set clock).
  void OnClockWatch();

 private:
  BrowserState& state_;
  BrowserModel& model_;
  BrowserDisplayView& view_;
  TimeValue due_ = MinimumTime, armedAt_ = MinimumTime;
};
