#include "pipeline/run_history_clock.h"

#include <algorithm>

namespace {

// Before the history shows how far apart the job's runs are, a month.
constexpr int kFirstTrustedGap = 31;

// The most a step may be and still count as it stands.
int TrustedStep(int largestGap) {
  return largestGap == 0 ? kFirstTrustedGap : std::max(2 * largestGap, largestGap + 2);
}

}  // namespace

RunHistoryClock::RunHistoryClock(const std::vector<Point>& history, DayNumber today)
    : known_(true), today_(today), rawToday_(today) {
  if (history.empty()) return;
  DayNumber raw = history.front().day;
  DayNumber counted = raw;
  int largest = 0;  // no gap seen yet
  auto step = [&](DayNumber next) {
    // A step back: the day before was ahead; this one counts from where the history had got.
    const DayNumber from = next < raw ? counted : raw;
    const int gap = next - from;
    if (gap <= 0) {
      counted = std::min(counted, next);
    } else if (gap <= TrustedStep(largest)) {
      counted += gap;
      largest = std::max(largest, gap);
    } else {
      jumpFrom = from;
      jumpDays = gap;
      jumpCounted = std::max(largest, 1);
      counted += jumpCounted;
      // Gaps beyond the usual ones come to count in a few runs, a jump never at once.
      largest = std::min(2 * jumpCounted, gap);
    }
    raw = next;
  };
  if (history.front().backup) backups_.emplace(raw, counted);
  for (size_t k = 1; k < history.size(); ++k) {
    step(history[k].day);
    if (history[k].backup) backups_.emplace(history[k].day, counted);
  }
  step(today);
  today_ = counted;
}

DayNumber RunHistoryClock::DayOf(DayNumber backupDate) const {
  if (!known_) return backupDate;
  const auto found = backups_.find(backupDate);
  if (found != backups_.end()) return found->second;
  return std::min(backupDate, today_);
}
