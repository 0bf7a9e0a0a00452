/*
 * Scales two byte counts by a factor and keeps the product of the factors, so that a single later
 * call can reverse them, apart from what truncation lost.
 */
#include "pipeline/progress_totals.h"

#include <cmath>
#include <limits>

namespace {

LONGLONG Divide(LONGLONG value, double factor) {
  const double r = std::trunc(static_cast<double>(value) / factor);
  // 2^63 is exactly representable; anything at or beyond it would not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (r >= kLimit) return std::numeric_limits<LONGLONG>::max();
  if (r <= -kLimit) return std::numeric_limits<LONGLONG>::min();
  return static_cast<LONGLONG>(r);
}

}  // namespace

void RescaleProgressTotals(ProgressTotals& totals, double factor) {
  if (!std::isfinite(factor) || factor <= 0.0) return;
  if (factor == 1.0) {
    // Dividing by the reciprocal multiplies back: after factors 2 and 4 the product is 8, and a
    // count of 100 becomes 800 again. A count of 7 halved to 3 returns as 6.
    factor = 1.0 / totals.scaleProduct;
    totals.scaleProduct = 1.0;
  } else {
    totals.scaleProduct *= factor;
  }
  totals.bytesProcessed = Divide(totals.bytesProcessed, factor);
  totals.bytesToProcess = Divide(totals.bytesToProcess, factor);
}
