#pragma once
// The copy run's settings of the Performance page (Settings of the parameter set): start delay,
// processor share, the ZIP update level, low priority and the close time of copy messages, with
// three options of GenFlags.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

namespace pages {

inline constexpr int kSmallestCloseTimeText = 2529;
// The hours field takes at most this many hours (a year), so the seconds fit 32 bits.
inline constexpr int kMaxCloseHours = 8760;

// GenFlags options of the page (bit n = option n, after the inverted bits are turned round).
inline constexpr int kOptionShutdownErrorsNextStart = 22;
inline constexpr int kOptionMinimizeCopyDisplay = 24;
inline constexpr int kOptionAutoCloseFinishMessage = 25;

// Hours and minutes of a close time in seconds (seconds below a minute are dropped).
struct CloseTime {
  int hours = 0;
  int minutes = 0;
};
CloseTime CloseTimeFromSeconds(int seconds);
// The seconds of hours and minutes, computed in 64 bits; -1 when they do not fit 32 bits.
long long CloseTimeSeconds(int hours, int minutes);

// The three ZIP thresholds the page shows for a slider level x: local disk x*x/100, local
// network x+0.5, Internet servers sqrt(x*100), each cut to a whole number.
struct ZipThresholds {
  int localDisk = 0;
  int network = 0;
  int internet = 0;
};
ZipThresholds ZipThresholdsFor(double level);

// The stored values, a missing one as the program settings' table gives it.
struct CopyRunSettings {
  int runStartDelay = 0;
  int performanceRatio = 0;
  int zipUpdateLevel = 0;
  int priorityLow = 0;
  int dialogAutoCloseTime = 0;
};
CopyRunSettings ReadCopyRunSettings();

}  // namespace pages
