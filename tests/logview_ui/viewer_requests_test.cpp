/*
 * Checks the viewer's requests between real processes. A child finds the window by title or
 * endpoint path, sends one message and reports the answer as its exit code, which Request returns.
 * In the first two tests the viewer lives in this process, so events must be handled while the
 * child waits. In the last one the viewer program is a child too and has to end with 0 after the
 * quit request.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "platform/ui/window_messages.h"
#include "support/spawn_child.h"
#include "viewer_fixture.h"
#include "support/tree_paths.h"

namespace {

using viewer_test::ViewerTest;

const std::string kViewerProgram = tree::Binary() + "/bin/ChronoLogView";
constexpr int kTwoMinutes = 120000;

// Child: sends message args[1] with wParam args[2] and lParam args[3] to the window titled
// args[0]; exit code 1 for the viewer's reply, 0 for 0, 2 for anything else, 3 when refused.
TALVO_CHILD_MAIN(SendToViewer) {
  if (args.size() > 4 && args[4] == "nobody" && !DropToNobody()) return 4;
  // A leading slash marks the target as an endpoint path; anything else is looked up as a window
  // title.
  platform::ipc::WindowPtr window = args[0].front() == '/' ? platform::ipc::WindowAtPath(args[0])
                                                           : platform::ipc::FindWindow(args[0]);
  if (!window) return 5;
  LRESULT reply = -1;
  if (!window->Send(static_cast<UINT>(std::stoul(args[1])), std::stoull(args[2]), std::stoll(args[3]), &reply, 60000)) {
    return 3;
  }
  return reply == kViewerReply ? 1 : (reply == 0 ? 0 : 2);
}

// Child: the viewer program itself.
TALVO_CHILD_MAIN(RunViewer) {
  // execv wants a null-ended array with the program first. The casts only fit its signature, and
  // the strings stay alive until the call.
  std::vector<char*> argv{const_cast<char*>(kViewerProgram.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::execv(kViewerProgram.c_str(), argv.data());
  // Reached only if execv fails, since on success it does not return.
  return 127;
}

int Request(const std::string& title, UINT message, WPARAM w, LPARAM l, const char* as = "") {
  const pid_t pid = StartChild("SendToViewer", {title, std::to_string(message), std::to_string(w), std::to_string(l), as});
  // The viewer answers on the GUI thread: keep it running while the child waits.
  std::atomic<int> rc{-1};
  // WaitForChild blocks, so it gets a thread of its own while this one handles events. The value
  // -1 means that the child has not been collected yet, and rc is atomic because both threads use
  // it. The join comes before the last read, so the result is there even if the pumping gave up
  // first.
  std::thread waiter([&] { rc = WaitForChild(pid, kTwoMinutes); });
  platform::ui::PumpUntil([&] { return rc.load() != -1; }, kTwoMinutes);
  waiter.join();
  return rc.load();
}

const WPARAM kGuard = static_cast<WPARAM>(kViewerRequestGuard);

TEST_F(ViewerTest, AnotherProcessReloadsAndRestoresAMinimisedViewer) {
  const std::string path = dir_.WriteFile("copy.log", viewer_test::SampleLog(20));
  ASSERT_TRUE(Open(path));
  const std::string title = "copy.log - Chronoarchive File Viewer (ParSet 2)";
  frame_->ShowWindow(SW_MINIMIZE);
  ui_test::ProcessEvents();
  ASSERT_TRUE(frame_->IsIconic());
  // The temporary stream closes at the end of this statement, so the new line is in the file
  // before any request is sent.
  std::ofstream(path, std::ios::app) << "after the copy run\r\n";

  // The two refused requests come first, while the window is still minimised, and the accepted one
  // follows them.
  EXPECT_EQ(Request(title, kViewerQuitRequest, 0, kViewerRequestGuard), 0) << "quit wants the guard in wParam";
  EXPECT_EQ(Request(title, kViewerReloadRequest, 0, 12345), 0) << "a wrong value";
  EXPECT_EQ(Request(title, kViewerReloadRequest, 0, kViewerRequestGuard), 1);
  // The reload follows by its timer: the new line shows, the caret at the end, the window back.
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return Shown().endsWith("after the copy run\n"); }, kTwoMinutes));
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !frame_->IsIconic(); }, kTwoMinutes));
  long start = 0, end = 0;
  View().GetSel(start, end);
  EXPECT_EQ(start, Size());
  EXPECT_EQ(platform::ui::QuitRequestedCode(), -1) << "nothing asked the viewer to end";
}

TEST_F(ViewerTest, ARequestOfAnotherUserGetsNoAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as nobody";
  const std::string path = dir_.WriteFile("copy.log", viewer_test::SampleLog(5));
  ASSERT_TRUE(Open(path));
  const std::string endpoint = frame_->RequestEndpoint().path();
  ASSERT_FALSE(endpoint.empty());
  // Open the way to the socket, so that only the peer check stands in between.
  for (std::string p = endpoint; p.size() > dir_.path().size();) {
    // Climbs from the socket up to and including the test's own folder. Mode 0711 lets other users
    // pass through a folder without listing it. The loop ends once the path is no longer than that
    // of the test's folder.
    p = p.substr(0, p.rfind('/'));
    ::chmod(p.c_str(), 0711);
  }
  ::chmod(endpoint.c_str(), 0777);
  // The endpoint path starts with a slash, so the child goes to the socket directly and needs no
  // search by title.
  const int rc = Request(endpoint, kViewerReloadRequest, 0, kViewerRequestGuard, "nobody");
  EXPECT_EQ(rc, 3) << "1: the foreign peer was answered, 4: could not drop to nobody";
  frame_->RequestEndpoint().Dispatch();
  EXPECT_EQ(frame_->RequestEndpoint().RefusedPeers(), 1);
}

TEST_F(ViewerTest, TheProgramEndsOnTheQuitRequest) {
  const std::string path = dir_.WriteFile("copy.log", viewer_test::SampleLog(20));
  const std::string title = "copy.log - Chronoarchive File Viewer (ParSet 3)";
  const pid_t viewer = StartChild("RunViewer", {path, "1268", "/3"});
  ASSERT_GT(viewer, 0);
  // Waits for the endpoint that belongs to the title. A request sent before it exists could find
  // no window, and the child would end with 5.
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor(title), kTwoMinutes)) << "the viewer's window did not come";
  EXPECT_EQ(Request(title, kViewerReloadRequest, kGuard, 0), 1) << "reload takes the guard in wParam too";
  // The wrong guard must leave the program running, or the next request could not get its 1.
  EXPECT_EQ(Request(title, kViewerQuitRequest, kGuard + 1, 0), 0);
  EXPECT_EQ(Request(title, kViewerQuitRequest, kGuard, 0), 1);
  EXPECT_EQ(WaitForChild(viewer, kTwoMinutes), 0);
  EXPECT_EQ(platform::ipc::FindWindow(title), nullptr);
}

}  // namespace
