#pragma once
// The two byte counts of a job's run that the remaining-time estimate works on, and the rescaling
// by which a phase that weighs its bytes differently (the verify) changes them and undoes it.
#include "platform/errors/wintypes.h"

struct ProgressTotals {
  LONGLONG bytesProcessed = 0;
  LONGLONG bytesToProcess = 0;
  // Product of every factor applied since the last undo; 1.0 when none is applied.
  double scaleProduct = 1.0;
};

// Divides both counts by `factor` (truncated) and remembers it; a factor of exactly 1.0 undoes
// every factor applied since the last undo. A factor that is not a positive finite number
// changes nothing.
void RescaleProgressTotals(ProgressTotals& totals, double factor);
