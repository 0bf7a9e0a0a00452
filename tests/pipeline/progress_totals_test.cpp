/*
 * Checks that RescaleProgressTotals divides both byte totals by a factor and gathers the factors
 * in scaleProduct, so that a later call with 1.0 undoes them all at once. The state lives in the
 * ProgressTotals object, so the result of a call depends on the calls before it.
 */
#include "pipeline/progress_totals.h"

#include <gtest/gtest.h>

TEST(ProgressTotals, VerifyFactorsAreUndoneByOne) {
  ProgressTotals t;
  t.bytesProcessed = 1'000'000'007;
  t.bytesToProcess = 5'000'000'011;
  RescaleProgressTotals(t, 0.32);
  // The exact quotient is 3125000021.875.
  EXPECT_EQ(t.bytesProcessed, 3'125'000'021);  // 1000000007 / 0.32, truncated
  RescaleProgressTotals(t, 0.6);
  EXPECT_DOUBLE_EQ(t.scaleProduct, 0.32 * 0.6);
  RescaleProgressTotals(t, 1.0);
  EXPECT_DOUBLE_EQ(t.scaleProduct, 1.0);
  // Back to the values before the first call, up to the truncation of each division.
  EXPECT_NEAR(static_cast<double>(t.bytesProcessed), 1'000'000'007.0, 2.0);
  EXPECT_NEAR(static_cast<double>(t.bytesToProcess), 5'000'000'011.0, 2.0);
}

TEST(ProgressTotals, OneWithoutFactorChangesNothing) {
  ProgressTotals t;
  t.bytesProcessed = 12345;
  t.bytesToProcess = 67890;
  RescaleProgressTotals(t, 1.0);
  EXPECT_EQ(t.bytesProcessed, 12345);
  EXPECT_EQ(t.bytesToProcess, 67890);
  EXPECT_DOUBLE_EQ(t.scaleProduct, 1.0);
}

TEST(ProgressTotals, FtpWeightAfterStart) {
  ProgressTotals t;
  t.bytesProcessed = 64;
  t.bytesToProcess = 6400;
  RescaleProgressTotals(t, 0.32);
  RescaleProgressTotals(t, 0.2);
  EXPECT_EQ(t.bytesProcessed, 1000);   // 64 / 0.32 = 200, / 0.2 = 1000
  EXPECT_EQ(t.bytesToProcess, 100000);
  RescaleProgressTotals(t, 1.0);
  // The gathered factor is 0.32 * 0.2 = 0.064, and 1000 * 0.064 = 64; the tolerance allows for
  // rounding and truncation.
  EXPECT_NEAR(static_cast<double>(t.bytesProcessed), 64.0, 1.0);
  EXPECT_NEAR(static_cast<double>(t.bytesToProcess), 6400.0, 1.0);
}

TEST(ProgressTotals, FactorThatIsNotPositiveIsIgnored) {
  for (double f : {0.0, -0.5}) {
    ProgressTotals t;
    t.bytesProcessed = 10;
    t.bytesToProcess = 20;
    // Dividing by zero or a negative factor would give meaningless totals, so the product must
    // stay unchanged too.
    RescaleProgressTotals(t, f);
    EXPECT_EQ(t.bytesProcessed, 10) << f;
    EXPECT_EQ(t.bytesToProcess, 20) << f;
    EXPECT_DOUBLE_EQ(t.scaleProduct, 1.0) << f;
  }
}
