// The engines' requests to the browser window without a window: what a worker thread asks is
// queued until the window delivers it, in which order and how much of it; on the window thread
// it is done at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "browser_ui/browser_requests.h"
#include "browser_ui/recorded_work_views.h"

namespace {

TEST(BrowserRequestsTest, AWorkersRequestsWaitForTheWindowAndKeepTheirOrder) {
  RecordedRequestsView view;
  BrowserRequests requests(view);
  std::thread worker([&] {
    requests.ShowMessage(MyCString("first"), BrowserUi::kInformation);
    requests.EnableControls(false);
    requests.ShowMessage(MyCString("second"), BrowserUi::kStop);
    requests.ArmTimer(13, 500);
    requests.KillTimer(13);
    requests.EnableControls(true);
    requests.SetWaitCursor(true);  // a worker has no cursor of its own
    requests.RunOnWindow([&] { view.done.push_back("call 1"); });
    requests.RunOnWindow([&] { view.done.push_back("call 2"); });
  });
  worker.join();
  EXPECT_TRUE(view.done.empty());
  // Each delivery takes everything of its kind: both boxes in one, one after the other; the
  // timers in turn; the controls never disabled, as the last enabling is what each delivery sees.
  for (int code : view.posted) requests.Deliver(code);
  EXPECT_EQ(view.done, std::vector<std::string>({"info first", "stop second", "enable", "arm 13 500", "kill 13",
                                                  "enable", "call 1", "call 2"}));
}

TEST(BrowserRequestsTest, OnTheWindowThreadRequestsAreDoneAtOnce) {
  RecordedRequestsView view;
  BrowserRequests requests(view);
  requests.ShowMessage(MyCString("now"), BrowserUi::kStop);
  requests.EnableControls(false);
  requests.KillTimer(29);
  requests.SetWaitCursor(true);
  requests.ClearCurrentSelection();
  EXPECT_TRUE(view.posted.empty());
  EXPECT_EQ(view.done, std::vector<std::string>({"stop now", "disable", "kill 29", "wait", "clear"}));
}

}  // namespace
