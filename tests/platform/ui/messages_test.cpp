// Message maps, sends and posts within the process, from the GUI thread and from workers.
#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/afx/live_objects.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/wnd.h"
#include "ui/gui_test.h"

namespace {

using ui_test::GuiTest;
using ui_test::ProcessEvents;

// Exercises message maps and the ways to deliver a message: direct sends, posts, and sends or
// calls from worker threads. Handlers run on the GUI thread, so a test that starts a worker must
// usually pump events before joining it, or both threads would wait for each other. RecordingWnd
// stores what its handlers received, and the tests compare that after the send or after
// ProcessEvents. The later tests cover how windows are found, refused and destroyed, and how the
// message loop ends.
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kNote = WM_USER + 2;

class RecordingWnd : public CWnd {
 public:
  BOOL CreateTop(LPCTSTR title = "Recorder") {
    return CreateEx(0, "Recorder", title, WS_OVERLAPPED, CRect(10, 10, 210, 110), nullptr, 0);
  }
  BOOL CreateChild(CWnd* parent, UINT id) {
    return Create("Child", "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 55, 25), parent, id);
  }
  std::vector<WPARAM> notes;
  std::thread::id askedOn;
  std::vector<std::string> commands;
  // What OnCreate returns; -1 makes the creation fail.
  int createAnswer = 0;

 protected:
  int OnCreate(LPCREATESTRUCT) { return createAnswer; }
  LRESULT OnAsk(WPARAM w, LPARAM l) {
    askedOn = std::this_thread::get_id();
    // Both parameters show in the answer: 4 and 2 give 42, 0 and -7 give -7.
    return static_cast<LRESULT>(w) * 10 + l;
  }
  LRESULT OnNote(WPARAM w, LPARAM) {
    notes.push_back(w);
    return 0;
  }
  void OnYes() { commands.push_back("yes"); }
  void OnShowAll() { commands.push_back("show all"); }
  // One map entry serves ids 3000 to 3029, so the handler is told which one it was.
  void OnToggle(UINT id) { commands.push_back("toggle " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
  ON_WM_CREATE()
  ON_MESSAGE(kAsk, OnAsk)
  ON_MESSAGE(kNote, OnNote)
  ON_BN_CLICKED(1011, OnYes)
  ON_COMMAND(4920, OnShowAll)
  ON_COMMAND_RANGE(3000, 3029, OnToggle)
END_MESSAGE_MAP()

// A control that handles its own click notice: its parent never sees it.
class SelfClickingWnd : public RecordingWnd {
 public:
  int clicks = 0;

 protected:
  void OnClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

// Naming RecordingWnd as the base passes messages without an entry here on to its map.
BEGIN_MESSAGE_MAP(SelfClickingWnd, RecordingWnd)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class MessagesTest : public GuiTest {};

TEST_F(MessagesTest, SendAnswersWithTheHandlersResult) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreateTop());
  const std::tuple<UINT, WPARAM, LPARAM, LRESULT> cases[] = {
      {kAsk, 4, 2, 42},
      {kAsk, 0, -7, -7},
      {kNote, 9, 0, 0},
      {WM_USER + 99, 1, 1, 0},  // no handler: the standard answer
  };
  for (const auto& [message, w, l, expected] : cases) {
    EXPECT_EQ(wnd.SendMessage(message, w, l), expected) << message;
  }
  // The free function finds the window by its handle: 1 * 10 + 1 is 11.
  EXPECT_EQ(::SendMessage(wnd.m_hWnd, kAsk, 1, 1), 11);
}

TEST_F(MessagesTest, CommandsReachTheirEntriesAndUnhandledOnesTheApplication) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreateTop());
  RecordingWnd button;
  ASSERT_TRUE(button.CreateChild(&parent, 1011));
  SelfClickingWnd selfish;
  ASSERT_TRUE(selfish.CreateChild(&parent, 1012));

  button.NotifyParent(BN_CLICKED);
  // The parent has no entry for 1012, and the notice is used up by the control itself, so the
  // parent's list stays without it.
  selfish.NotifyParent(BN_CLICKED);
  parent.SendMessage(WM_COMMAND, 4920, 0);
  parent.SendMessage(WM_COMMAND, 3007, 0);
  // No entry in the window's map matches, so the command goes on to the application.
  parent.SendMessage(WM_COMMAND, ID_HELP, 0);

  EXPECT_EQ(parent.commands, (std::vector<std::string>{"yes", "show all", "toggle 3007"}));
  EXPECT_EQ(selfish.clicks, 1);
  EXPECT_EQ(ui_test::TestApp().helpCalls, 1);
}

TEST_F(MessagesTest, PostsArriveInTheirOrderOnceEventsAreHandled) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreateTop());
  for (WPARAM i = 1; i <= 5; ++i) ASSERT_TRUE(wnd.PostMessage(kNote, i));
  // A post only queues; nothing may run before events are handled.
  EXPECT_TRUE(wnd.notes.empty());
  ProcessEvents();
  EXPECT_EQ(wnd.notes, (std::vector<WPARAM>{1, 2, 3, 4, 5}));
}

TEST_F(MessagesTest, APostToAWindowDestroyedMeanwhileIsDropped) {
  RecordingWnd survivor;
  ASSERT_TRUE(survivor.CreateTop());
  auto* doomed = new RecordingWnd;
  ASSERT_TRUE(doomed->CreateTop());
  ASSERT_TRUE(doomed->PostMessage(kNote, 1));
  // Queued behind the doomed window's post, to show that dropping one message does not hold up the
  // next.
  ASSERT_TRUE(survivor.PostMessage(kNote, 2));
  // Copied now, because the object cannot be read after the delete.
  const HWND gone = doomed->m_hWnd;
  delete doomed;  // the queued post must not reach the freed object
  ProcessEvents();
  EXPECT_EQ(survivor.notes, (std::vector<WPARAM>{2}));
  EXPECT_FALSE(::PostMessage(gone, kNote, 3, 0));
}

TEST_F(MessagesTest, AWorkersSendRunsOnTheGuiThread) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreateTop());
  std::atomic<bool> done{false};
  LRESULT answer = 0;
  std::thread worker([&] {
    answer = wnd.SendMessage(kAsk, 4, 2);
    done = true;
  });
  // The worker's send can only be answered while this thread handles events. Joining at once would
  // block both threads; the limit of 10000 ms keeps a failure from hanging the test.
  EXPECT_TRUE(platform::ui::PumpUntil([&] { return done.load(); }, 10000));
  worker.join();
  // A plain variable is enough: join makes the worker's write visible here.
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(wnd.askedOn, std::this_thread::get_id());
}

TEST_F(MessagesTest, RunOnGuiThreadWaitsForTheWork) {
  std::thread::id ranOn;
  std::atomic<bool> done{false};
  BOOL ran = FALSE;
  std::thread worker([&] {
    ran = platform::ui::RunOnGuiThread([&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  EXPECT_TRUE(platform::ui::PumpUntil([&] { return done.load(); }, 10000));
  worker.join();
  // The worker gets its answer only after the work has run, so ranOn is set by then.
  EXPECT_TRUE(ran);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MessagesTest, ATimedSendToABusyGuiThreadTimesOut) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreateTop());
  LRESULT answer = 0;
  // The GUI thread waits for the worker without handling events: it is busy.
  std::thread worker([&] { answer = SendMessageWithTimeout(&wnd, kAsk, 4, 2, 50); });
  // Joining without pumping keeps the request unanswered past its 50 ms.
  worker.join();
  EXPECT_EQ(answer, platform::ui::kSendTimedOut);
  ProcessEvents();  // the late request is still handled, nobody waits for its answer
}

TEST_F(MessagesTest, ATimedSendTellsAMissingOrVanishedWindow) {
  auto* wnd = new RecordingWnd;
  ASSERT_TRUE(wnd->CreateTop());
  EXPECT_EQ(SendMessageWithTimeout(wnd, kAsk, 4, 2, 1000), 42);  // on the GUI thread: at once

  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = SendMessageWithTimeout(wnd, kAsk, 4, 2, 10000);
    done = true;
  });
  while (platform::ui::PendingGuiCalls() == 0 && !done) std::this_thread::yield();
  // The loop above has seen the request waiting, so the window vanishes under a pending send and
  // the answer is kSendWindowGone. The loop also watches done, so it cannot spin forever if the
  // worker returns early.
  wnd->DestroyWindow();
  EXPECT_TRUE(platform::ui::PumpUntil([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_EQ(answer.load(), platform::ui::kSendWindowGone);

  // Here the window is already gone when the send starts, which has its own answer.
  EXPECT_EQ(SendMessageWithTimeout(wnd, kAsk, 4, 2, 1000), platform::ui::kSendNoWindow);
  delete wnd;
  // The pointer is stale now, so the answer must come from the address alone.
  EXPECT_EQ(SendMessageWithTimeout(wnd, kAsk, 4, 2, 1000), platform::ui::kSendNoWindow);
}

// Follows two separate lifetimes: the object is live from construction to delete, its window only
// from creation to DestroyWindow.
TEST_F(MessagesTest, ValidityComesFromTheTableOfLiveWindows) {
  auto* wnd = new RecordingWnd;
  EXPECT_FALSE(IsValidWindow(wnd));  // no window yet
  EXPECT_TRUE(platform::afx::IsLiveObject(wnd));
  ASSERT_TRUE(wnd->CreateTop());
  const HWND hwnd = wnd->m_hWnd;
  EXPECT_TRUE(IsValidWindow(wnd));
  EXPECT_TRUE(IsWindow(hwnd));
  wnd->DestroyWindow();
  EXPECT_FALSE(IsValidWindow(wnd));
  EXPECT_TRUE(platform::afx::IsLiveObject(wnd));
  EXPECT_FALSE(IsWindow(hwnd));
  delete wnd;
  // The freed pointer is only compared, never read (AddressSanitizer would say otherwise).
  EXPECT_FALSE(IsValidWindow(wnd));
  EXPECT_FALSE(platform::afx::IsLiveObject(wnd));
  EXPECT_FALSE(IsValidWindow(nullptr));
}

TEST_F(MessagesTest, WindowsAreFoundByTitleAndTheFamilyByIds) {
  RecordingWnd top;
  ASSERT_TRUE(top.CreateTop("Chronoarchive ParSet 3"));
  RecordingWnd child;
  ASSERT_TRUE(child.CreateChild(&top, 1060));
  // A null class name matches a window of any class; a given one must match together with the
  // title.
  EXPECT_EQ(CWnd::FindWindow(nullptr, "Chronoarchive ParSet 3"), &top);
  EXPECT_EQ(CWnd::FindWindow("Recorder", "Chronoarchive ParSet 3"), &top);
  EXPECT_EQ(CWnd::FindWindow("Other", "Chronoarchive ParSet 3"), nullptr);
  EXPECT_EQ(top.GetDlgItem(1060), &child);
  EXPECT_EQ(child.GetParent(), &top);
  top.DestroyWindow();  // takes its child along
  // Only the child's window is gone; the C++ object lives on, so its handle can be checked.
  EXPECT_EQ(child.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FindWindow(nullptr, "Chronoarchive ParSet 3"), nullptr);
}

TEST_F(MessagesTest, ACreateRefusedByTheWindowFails) {
  RecordingWnd wnd;
  wnd.createAnswer = -1;
  // OnCreate answers -1, which undoes the creation and leaves no handle behind.
  EXPECT_FALSE(wnd.CreateTop());
  EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST_F(MessagesTest, QuitEndsTheLoopAfterEarlierPosts) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreateTop());
  wnd.PostMessage(kNote, 1);
  PostQuitMessage(3);
  // Both the note and the quit are still queued when Run starts. It handles the note first and
  // then returns the quit code.
  EXPECT_EQ(ui_test::TestApp().Run(), 3);
  EXPECT_EQ(wnd.notes, (std::vector<WPARAM>{1}));
}

TEST_F(MessagesTest, DestroyingTheMainWindowEndsTheLoop) {
  RecordingWnd main;
  ASSERT_TRUE(main.CreateTop());
  ui_test::TestApp().m_pMainWnd = &main;
  // Destroying the main window clears the application's pointer and requests the end of the loop,
  // so Run below returns 0 instead of waiting.
  main.DestroyWindow();
  EXPECT_EQ(ui_test::TestApp().m_pMainWnd, nullptr);
  EXPECT_EQ(ui_test::TestApp().Run(), 0);
}

}  // namespace
