// The main window's answers to other programs without windows: each request by its value, what it
// does at once and what waits until the answer is sent.
#include "shell_ui/main_window_requests.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interop/companion.h"
#include "platform/ipc/ipc.h"
#include "platform/ui/messages.h"
#include "shell/single_instance.h"
#include "shell/startup_options.h"

namespace {

// The window's side, recorded: what happened at once and what waits for the answer.
struct RecordedRequestsView : MainWindowRequestsView {
  // Entries are kept in call order, so comparing the whole vector catches a wrong order and an
  // unexpected extra call as well as a missing one.
  std::vector<std::string> done;
  // Steps are only stored here. A request that should wait but acts at once leaves its entry in
  // the list checked before the answer.
  std::vector<std::function<void()>> later;
  // Timer id to milliseconds. Arming the same id again overwrites its entry, so only the latest
  // period is seen.
  std::map<int, int> armed;
  int pageIndex = 1;
  bool browserShown = false, pageShown = true, archivingPage = false;
  void AfterReply(std::function<void()> step) override { later.push_back(std::move(step)); }
  void ArmTimer(int id, int ms) override { armed[id] = ms; }
  void ShowMainWindow() override { done.push_back("show"); }
  // The result tells the caller whether there was a page to minimize; on false nothing is recorded
  // and the caller has to fall back to something else.
  bool MinimizeShownPage() override {
    if (pageShown) done.push_back("minimize");
    return pageShown;
  }
  int ShownPageIndex() override { return pageIndex; }
  bool BrowserShown() override { return browserShown; }
  void ShowBrowser() override { done.push_back("browser"); }
  void ReloadJobPaths() override { done.push_back("job paths"); }
  void ReloadBrowserData() override { done.push_back("browser data"); }
  void RequestStoredVolume() override { done.push_back("volume"); }
  // The number is put into the entry so that two different handlings sent to the page can be told
  // apart. False means no such page exists and the handling was not delivered.
  bool TellArchivingPage(int handling) override {
    if (archivingPage) done.push_back("archiving " + std::to_string(handling));
    return archivingPage;
  }
  void ShowArchivingPage() override { done.push_back("archiving page"); }
  void Quit() override { done.push_back("quit"); }
  void Shutdown() override { done.push_back("shutdown"); }
  // Runs what waited for the answer.
  void Answered() {
    // The steps are moved out before they run, so a step that queues another cannot disturb the
    // loop; the new one waits for the next call.
    std::vector<std::function<void()>> steps;
    steps.swap(later);
    for (auto& step : steps) step();
  }
};

TEST(MainWindowRequestsTest, EachRequestIsAnsweredByItsValueAndAWrongValueChangesNothing) {
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT reply;
    std::vector<std::string> atOnce, afterReply;
    // Zero means that no timer may be armed, which lets most rows leave both fields out.
    int armedTimer = 0, armedMs = 0;
  };
  const LRESULT common = kConfigCommonReply;
  // Most requests carry their check value in lParam, and a refused row expects both lists empty
  // and no timer. For the job paths the value may be larger than its base: base + 15 is still
  // accepted and base + 16 is refused. The show-window and command messages answer 0 even when the
  // command is unknown, while an unknown message gets kConfigRefused.
  const std::vector<Case> cases = {
      {"instance of the own set", kConfigInstanceRequest, 4, 0, kConfigInstanceReply, {"show"}, {}},
      {"instance of another set", kConfigInstanceRequest, 3, 0, kConfigOtherSetReply, {}, {}},
      {"page", kConfigPageRequest, 0, kConfigRequestValue, 7, {"show"}, {}},
      {"page with /B", kConfigPageRequest, 1, kConfigRequestValue, 7, {}, {"browser"}},
      {"page, wrong value", kConfigPageRequest, 0, 7, kConfigRefused, {}, {}},
      {"job paths", kConfigReloadJobPathsRequest, 0, kConfigReloadJobPathsValue + 15, common,
       {"job paths", "browser data"}, {}},
      {"job paths, wrong value", kConfigReloadJobPathsRequest, 0, kConfigReloadJobPathsValue + 16, kConfigRefused, {}, {}},
      {"browser reload", kConfigBrowserReloadRequest, 0, kConfigRequestValue, common, {"browser data"}, {}},
      {"alive", kConfigAliveRequest2, 0, kConfigRequestValue, common, {}, {}},
      {"alive, wrong value", kConfigAliveRequest, 0, 0, kConfigRefused, {}, {}},
      {"stored volume", kConfigStoredVolumeRequest, 0, kConfigRequestValue, common, {}, {"volume"}},
      {"quit", kConfigQuitRequest, 0, kConfigRequestValue, common, {}, {"quit"}},
      {"quit, wrong value", kConfigQuitRequest, 0, 1, kConfigRefused, {}, {}},
      {"exclusions", kConfigExclusionsRequest, 0, kConfigExclusionsValue, common, {}, {},
       MainWindowRequests::kExclusionsTimer, 2000},
      {"reload", kConfigReloadRequest, 0, kConfigReloadRequestValue, common, {}, {}, MainWindowRequests::kReloadTimer, 200},
      {"reload, wrong value", kConfigReloadRequest, 0, kConfigReloadRequestValue - 1, kConfigRefused, {}, {}},
      {"minimize", platform::ipc::kShowWindowRequest, platform::ipc::SW_MINIMIZE, 0, 0, {"minimize"}, {}},
      {"show", platform::ipc::kShowWindowRequest, 1, 0, 0, {"show"}, {}},
      {"shut-down command", WM_COMMAND, MainWindowRequests::kShutdownCommand, 0, 0, {}, {"shutdown"}},
      {"another command", WM_COMMAND, 2260, 0, 0, {}, {}},
      {"unknown", 0x0400 + 40, 0, kConfigRequestValue, kConfigRefused, {}, {}},
  };
  for (const Case& c : cases) {
    StartupOptions options;
    // Matches wParam 4 of the first row; wParam 3 in the second then names a different set and
    // brings no window up.
    options.parSet = 4;
    RecordedRequestsView view;
    // Differs from the view's default of 1, so the reply 7 in the page rows can only come from
    // asking the view.
    view.pageIndex = 7;
    MainWindowRequests requests(options, view);
    EXPECT_EQ(requests.OnRequest(c.msg, c.wParam, c.lParam), c.reply) << c.name;
    EXPECT_EQ(view.done, c.atOnce) << c.name;
    // Drops the immediate entries, so the next comparison sees only what the stored steps did.
    view.done.clear();
    view.Answered();
    EXPECT_EQ(view.done, c.afterReply) << c.name;
    if (c.armedTimer != 0) {
      // The whole map is compared, so a second timer fails the case just like a wrong period.
      EXPECT_EQ(view.armed, (std::map<int, int>{{c.armedTimer, c.armedMs}})) << c.name;
    } else {
      EXPECT_TRUE(view.armed.empty()) << c.name;
    }
    // Holds for accepted and refused rows alike: none of these requests may leave an archive
    // handling behind.
    EXPECT_EQ(requests.ArchiveHandling(), 0) << c.name;
  }
}

TEST(MainWindowRequestsTest, ThePageAnswerCountsTheBrowserAndAMissingPageIsShownInstead) {
  StartupOptions options;
  RecordedRequestsView view;
  MainWindowRequests requests(options, view);
  view.pageIndex = 16;
  view.browserShown = true;
  // The flag is added to the page index in one number, so the caller learns both from a single
  // reply.
  EXPECT_EQ(requests.OnRequest(kConfigPageRequest, 0, kConfigRequestValue), 16 + kBrowserOpenFlag);
  // A minimize without a page shown brings the window up.
  view.done.clear();
  view.pageShown = false;
  requests.OnRequest(platform::ipc::kShowWindowRequest, platform::ipc::SW_MINIMIZE, 0);
  EXPECT_EQ(view.done, (std::vector<std::string>{"show"}));
}

TEST(MainWindowRequestsTest, AnArchiveHandlingGoesToTheArchivingPageOrOpensIt) {
  // The replies and the stored handling must be the same with and without the page; only what the
  // view is asked to do differs.
  for (bool pageExists : {true, false}) {
    StartupOptions options;
    options.archiveHandling = 0;
    RecordedRequestsView view;
    view.archivingPage = pageExists;
    MainWindowRequests requests(options, view);
    EXPECT_EQ(requests.OnRequest(kConfigArchiveHandlingRequest, 0, kConfigArchiveMessageRequest), kConfigCommonReply);
    // The handling is written to the caller's options object, not just held inside the requests
    // object.
    EXPECT_EQ(options.archiveHandling, kArchHandlingMessage);
    // One above the run value is refused, and the handling accepted before it must survive.
    EXPECT_EQ(requests.OnRequest(kConfigArchiveHandlingRequest, 0, kConfigArchiveRunRequest + 1), kConfigRefused);
    EXPECT_EQ(requests.ArchiveHandling(), kArchHandlingMessage);
    EXPECT_EQ(requests.OnRequest(kConfigArchiveHandlingRequest, 0, kConfigArchiveRunRequest), kConfigCommonReply);
    EXPECT_EQ(requests.ArchiveHandling(), kArchHandlingRun);
    // The list is read only after the waiting steps ran, so the test does not depend on whether
    // the page is told at once or later.
    view.Answered();
    if (pageExists) {
      EXPECT_EQ(view.done, (std::vector<std::string>{"archiving 2", "archiving 3"}));
    } else {
      // Two entries for three requests: each accepted one opens the page, and the refused one in
      // between adds nothing.
      EXPECT_EQ(view.done, (std::vector<std::string>{"archiving page", "archiving page"}));
    }
  }
}

}  // namespace
