// The browser's work without a window: the volume waiting for archiving counts only from its
// first computation on, and its notice reaches the program on the window thread.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "browser_ui/browser_work.h"
#include "browser_ui/recorded_work_views.h"
#include "support/temp_dir.h"

namespace {

class BrowserWorkTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir); }
  TempDir dir;
  BrowserHost host;
};

TEST_F(BrowserWorkTest, TheWaitingVolumeIsToldOnTheWindowThreadAfterItsFirstComputation) {
  auto requests = std::make_unique<RecordedRequestsView>();
  RecordedRequestsView& window = *requests;
  BrowserWork work(host, std::move(requests), std::make_unique<RecordedOperationsView>());
  EXPECT_EQ(work.ArchiveVolumeKB(), -1) << "nothing computed yet";
  std::vector<long long> told;
  work.SetArchiveVolumeNotice([&](long long kilobytes) { told.push_back(kilobytes); });
  std::thread([&] { work.ArchiveVolumeChanged(1234); }).join();
  EXPECT_GE(work.ArchiveVolumeKB(), 0) << "computed: counted at once";
  EXPECT_TRUE(told.empty()) << "the notice waits for the window thread";
  for (int code : window.posted) work.Ui().Deliver(code);
  EXPECT_EQ(told, std::vector<long long>({1234}));
  // Without anybody to tell, a new volume is still counted.
  work.SetArchiveVolumeNotice(nullptr);
  window.posted.clear();
  work.ArchiveVolumeChanged(99);
  for (int code : window.posted) work.Ui().Deliver(code);
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
