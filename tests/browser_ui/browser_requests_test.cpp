// The engines' requests to the browser window without a window: what a worker thread asks is
// queued until the window delivers it, in which order and how much of it; on the window thread
// it is done at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "browser_ui/browser_requests.h"

namespace {

// The window's side, recorded; the test's own thread is the window thread.
struct RecordedRequestsView : BrowserRequestsView {
  std::thread::id windowThread = std::this_thread::get_id();
  std::vector<int> posted;
  std::vector<std::string> done;
  bool OnWindowThread() const override { return std::this_thread::get_id() == windowThread; }
  void PostDelivery(int code) override { posted.push_back(code); }
  void ShowBox(const MyCString& text, bool stop) override { done.push_back((stop ? "stop " : "info ") + text.str()); }
  void SetWaitCursor(bool on) override { done.push_back(on ? "wait" : "arrow"); }
  void EnableControls(bool on) override { done.push_back(on ? "enable" : "disable"); }
  void RefreshLists() override { done.push_back("refresh"); }
  void SetStatusText(const MyCString& text) override { done.push_back("status " + text.str()); }
  bool Shown() const override { return true; }
  void ArmTimer(int id, int ms) override { done.push_back("arm " + std::to_string(id) + " " + std::to_string(ms)); }
  void KillTimer(int id) override { done.push_back("kill " + std::to_string(id)); }
  void ClearSelection() override { done.push_back("clear"); }
  bool AskRescanKnownMedium(const ArchiveMediumRecord&) override { return false; }
  bool AskStoreDuplicateMedium(const MyCString&) override { return false; }
  MediumChoice ConfirmScannedMedium(ArchiveMediumRecord&, int, int, bool) override { return MediumChoice::Cancel; }
  std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>&) override { return {}; }
  void Beep() override {}
  void RequestStoredVolumeUpdate(bool, bool) override {}
  void ArchiveVolumeChanged(long long) override {}
};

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
