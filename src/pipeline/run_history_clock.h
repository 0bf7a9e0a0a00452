#pragma once
// The days the date rules count ages by, from the job's own history rather than the clock alone.
// A clock set ahead (by any amount, for any number of runs) would otherwise make every backup
// look old and have the age rules take backups that are days old by the calendar; the files
// written meanwhile carry the same wrong clock, so they vouch for nothing.
//
// The history is the days of the job's backups and runs in the order the runs happened. Each
// step from one to the next counts as it stands while it is no more than the job's runs were
// apart before (twice the largest gap so far, or two days more; a month while no gap is known);
// a jump beyond that counts as the largest gap only, and stays short for every later run, so a date that came of a clock
// ahead stays as young as the history makes it. A step back (the clock set right) counts from
// where the history had got to. The rules thus never take a backup that they would keep by the
// history's days; the price is that a real pause longer than the history allows delays the age
// rules by the pause.
#include <map>
#include <vector>

#include "base/day_numbers.h"

class RunHistoryClock {
 public:
  struct Point {
    DayNumber day;
    bool backup;  // a backup date (else a run's day)
  };

  // No history: every day counts as it stands.
  RunHistoryClock() = default;
  // `history` in the order of the runs; `today` the run's own day, after it.
  RunHistoryClock(const std::vector<Point>& history, DayNumber today);

  bool Known() const { return known_; }
  // The run's day as the history bears it out.
  DayNumber Today() const { return today_; }
  // The day a backup date counts as; a date the history does not hold counts as itself, never
  // later than Today().
  DayNumber DayOf(DayNumber backupDate) const;
  // The run's own day went further than the history allows.
  bool Doubted() const { return known_ && today_ < rawToday_; }
  // The last step the history did not bear out: from `jumpFrom` by `jumpDays`, counted as
  // `jumpCounted` days.
  DayNumber jumpFrom = -1;
  int jumpDays = 0;
  int jumpCounted = 0;

 private:
  bool known_ = false;
  DayNumber today_ = 0;
  DayNumber rawToday_ = 0;
  std::map<DayNumber, DayNumber> backups_;
};
