// The progress bar of a run alone: it follows the bytes by the files' share, never goes back,
// and stops short of the end that only a medium's end sets.
#include <gtest/gtest.h>

#include "archiving/run_progress.h"

namespace {

class ProgressUi : public archiving::HeadlessArchiveUi {
 public:
  void Progress(double fraction) override { shown.push_back(fraction); }
  std::vector<double> shown;
};

TEST(RunProgress, TheBarFollowsTheBytesByTheFilesShareAndNeverGoesBack) {
  ProgressUi ui;
  archiving::RunProgress progress(ui);
  progress.Update();  // nothing to archive: nothing moves
  EXPECT_TRUE(ui.shown.empty());
  progress.totalBytes = 1000;
  progress.filesShare = [] { return 0.5; };
  struct Step {
    long long bytes;
    double fraction;
  };
  for (const Step& s : {Step{200, 0.1}, Step{100, 0.1}, Step{1000, 0.5}, Step{4000, 0.99}}) {
    progress.bytesProcessed = s.bytes;
    progress.Update();
    EXPECT_DOUBLE_EQ(progress.fraction.load(), s.fraction) << s.bytes;
  }
  EXPECT_EQ(ui.shown, (std::vector<double>{0.1, 0.5, 0.99}));
}

}  // namespace
