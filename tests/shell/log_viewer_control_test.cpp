// The log viewer control against a viewer endpoint of the test's own (it answers, answers
// wrongly, stays silent or is gone), the start of the viewer with its arguments and the choice
// of the program, and messages 6121 and 6122.
#include "shell/log_viewer_control.h"

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/message_box.h"
#include "fileio/program_paths.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/event_loop.h"
#include "settings/registry_keys.h"
#include "shell_fixture.h"
#include "support/drive_form.h"
#include "support/recording_boxes.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the shell's window service: a timer or a window to follow is only noted, so no
// timer fires and a test can compare exactly what the control asked for.
class RecordingWindows : public ShellWindowService {
 public:
  void ArmTimer(int id, int ms) override { timers.emplace_back(id, ms); }
  void FollowViewerWindow(const MyCString& title, int ticks) override { followed.emplace_back(title.str(), ticks); }
  std::vector<std::pair<int, int>> timers;
  std::vector<std::pair<std::string, int>> followed;
};

// A viewer window of the test: it answers the reload as told and records every request.
class FakeViewer {
 public:
  enum class Mode { Answers, Wrong, Silent };
  // The handler takes the mode by value, because it runs later on the loop thread, when the
  // constructor's parameter is gone.
  FakeViewer(const std::string& title, Mode mode) {
    EXPECT_TRUE(endpoint_.Create(title, [this, mode](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      {
        // The handler writes on the loop thread while the test reads, so the list is guarded. The
        // block ends before the notify, so a woken waiter does not run into a mutex still held
        // here.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({msg, w, l});
      }
      seen_.notify_all();
      if (mode == Mode::Wrong) return 0;
      // Only a reload with the guard in its second value earns the reply; a reload without it, and
      // the show and quit requests, are recorded too but get 0.
      return (msg == kViewerReloadRequest && l == kViewerRequestGuard) ? kViewerReply : 0;
    }));
    // A silent viewer has its endpoint under the title but no thread that serves it, so its
    // handler does not run and nothing is recorded.
    if (mode != Mode::Silent) {
      loop_.AddEndpoint(endpoint_);
      thread_ = std::thread([this] { loop_.Run(); });
    }
  }
  ~FakeViewer() {
    // The thread uses the loop, the mutex and the list, so it must have ended before these members
    // go; destroying a joinable std::thread would also terminate the process. Silent mode started
    // none, hence the check.
    if (thread_.joinable()) {
      loop_.Post([this] { loop_.Quit(0); });
      thread_.join();
    }
  }
  struct Request {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  // Waits for the n-th request (2 minutes at most).
  bool WaitForRequests(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is tested under the lock before the first wait, so requests that came before the
    // call count as well.
    return seen_.wait_for(lock, std::chrono::minutes(2), [&] { return requests_.size() >= n; });
  }
  // Waits for a request of `msg` (2 minutes at most) and hands it out.
  bool WaitForMessage(UINT msg, Request* found) {
    std::unique_lock<std::mutex> lock(mutex_);
    return seen_.wait_for(lock, std::chrono::minutes(2), [&] {
      // Searches in order of arrival and compares the message alone, so other requests in between
      // do no harm. The hit is copied under the lock because the list may still grow; on a timeout
      // the caller's request stays as it was.
      for (const Request& r : requests_) {
        if (r.msg == msg) {
          *found = r;
          return true;
        }
      }
      return false;
    });
  }
  std::vector<Request> Requests() {
    // Hands out a copy, which the caller can read without the lock while the loop thread goes on
    // adding.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  void Close() { endpoint_.Close(); }

 private:
  platform::ipc::Endpoint endpoint_;
  platform::ipc::EventLoop loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<Request> requests_;
};

class LogViewerControlTest : public ShellTest {
 protected:
  LogViewerControlTest() {
    SetMessageBoxService(&boxes_);
    state_.SetWindows(&windows_);
    // Replaces the real start: program and arguments are noted and no process is made, so the stub
    // scripts below need not work.
    control_.start = [this](const MyCString& program, const std::vector<std::string>& args) {
      starts_.push_back({program.str(), args});
      // Counts the failures down: with 2, the first call leaves 1 and the second leaves 0, both
      // returning FALSE, and a third would return TRUE.
      return failStarts_ > 0 ? (--failStarts_, FALSE) : TRUE;
    };
  }
  ~LogViewerControlTest() override {
    // Both services are members of this fixture, so they are taken out before they are destroyed;
    // otherwise the message box service and the state would keep dangling pointers.
    SetMessageBoxService(nullptr);
    state_.SetWindows(nullptr);
  }
  MyCString Log(const std::string& name) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is handed out.
    std::ofstream(dir_ / name) << "line\r\n";
    return DriveForm(dir_ / name);
  }
  struct Start {
    std::string program;
    std::vector<std::string> args;
  };

  RecordingBoxes boxes_;
  RecordingWindows windows_;
  LogViewerControl control_{state_};
  std::vector<Start> starts_;
  int failStarts_ = 0;
};

TEST_F(LogViewerControlTest, ReloadAsksTheViewerAndKeepsItOnlyWhenItAnswers) {
  struct Case {
    const char* name;
    FakeViewer::Mode mode;
    bool gone;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"answers", FakeViewer::Mode::Answers, false, true},
      {"wrong answer", FakeViewer::Mode::Wrong, false, false},
      {"silent", FakeViewer::Mode::Silent, false, false},
      {"gone", FakeViewer::Mode::Answers, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a title of its own, so a request cannot reach the viewer of another case.
    const std::string title = std::string("ChronoCopy.log - Chronoarchive File Viewer ") + c.name;
    FakeViewer viewer(title, c.mode);
    if (c.gone) viewer.Close();
    EXPECT_EQ(control_.RefreshLogViewer(kCopyLogSlot, title.c_str()), c.answered);
    EXPECT_EQ(control_.SlotTitle(kCopyLogSlot).str(), c.answered ? title : "");
    // In the two cases left out no handler can have run for the reload, and waiting would only use
    // up the two minutes.
    if (!c.gone && c.mode != FakeViewer::Mode::Silent) {
      ASSERT_TRUE(viewer.WaitForRequests(1));
      // The reload is the first request; in the answering case a request to show the window
      // follows it, so the total is not compared.
      const FakeViewer::Request r = viewer.Requests().at(0);
      EXPECT_EQ(r.msg, kViewerReloadRequest);
      EXPECT_EQ(r.w, 0u);
      EXPECT_EQ(r.l, kViewerRequestGuard);
    }
    // The slot outlives the case, so it is emptied here; otherwise the title of the answering
    // viewer would still be in it when the next case expects none.
    control_.CloseLogViewer(kCopyLogSlot);
  }
  EXPECT_FALSE(control_.RefreshLogViewer(kRecoveryLogSlot, ""));  // no title, no viewer
}

TEST_F(LogViewerControlTest, CloseAsksTheViewerToQuitWithTheGuardInTheFirstValue) {
  const std::string title = "ChronoRecovery.log - Chronoarchive File Viewer";
  FakeViewer viewer(title, FakeViewer::Mode::Answers);
  // The close takes no title, only the slot, so the slot must first be filled by a reload that was
  // answered.
  ASSERT_TRUE(control_.RefreshLogViewer(kRecoveryLogSlot, title.c_str()));
  control_.CloseLogViewer(kRecoveryLogSlot);
  EXPECT_EQ(control_.SlotTitle(kRecoveryLogSlot), "");
  // The reload that found the viewer also brought it to the front.
  FakeViewer::Request shown{};
  ASSERT_TRUE(viewer.WaitForMessage(platform::ipc::kShowWindowRequest, &shown));
  EXPECT_EQ(shown.w, static_cast<WPARAM>(platform::ipc::SW_SHOWNORMAL));
  FakeViewer::Request quit{};
  ASSERT_TRUE(viewer.WaitForMessage(kViewerQuitRequest, &quit));
  EXPECT_EQ(quit.w, static_cast<WPARAM>(kViewerRequestGuard));
  EXPECT_EQ(quit.l, 0);
}

// The viewers belong to the program, not to the window that started them: the end of the main
// window closes the one the browser brought up.
TEST_F(LogViewerControlTest, EveryControlOfTheProgramClosesTheViewersAnotherOneStarted) {
  const std::string title = "ChronoRecovery.log - Chronoarchive File Viewer";
  FakeViewer viewer(title, FakeViewer::Mode::Answers);
  // The control that finds the viewer is a temporary and is gone after this statement, so the
  // title can reach control_ only through what the two share.
  ASSERT_TRUE(LogViewerControl(state_).RefreshLogViewer(kRecoveryLogSlot, title.c_str()));
  EXPECT_EQ(control_.SlotTitle(kRecoveryLogSlot).str(), title);
  control_.CloseLogViewers();
  EXPECT_EQ(LogViewerControl(state_).SlotTitle(kRecoveryLogSlot), "");
  FakeViewer::Request quit{};
  ASSERT_TRUE(viewer.WaitForMessage(kViewerQuitRequest, &quit));
  EXPECT_EQ(quit.w, static_cast<WPARAM>(kViewerRequestGuard));
}

TEST_F(LogViewerControlTest, TheBundledViewerGetsTopicAndParameterSetAndIsFollowed) {
  for (int parSet : {0, 3}) {
    SCOPED_TRACE(parSet);
    App().parSet = parSet;
    App().profileName = GetAppKeyName(parSet, FALSE);
    // Both records are emptied for each set, so the counts below belong to one start. The timers
    // are not, which is why only the last one is compared.
    starts_.clear();
    windows_.followed.clear();
    const MyCString log = Log("copy.log");
    control_.StartLogViewer(kCopyLogSlot, log, kLogHelpTopic, MyCString());
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].program, LogViewerControl::BundledViewer().str());
    std::vector<std::string> args{log.str(), "1268"};
    // Set 0 adds no argument: its list ends after "1268", while set 3 gets "/3" as a third one.
    if (parSet != 0) args.push_back("/3");
    EXPECT_EQ(starts_[0].args, args);
    // An empty ViewerPath is set to the bundled viewer.
    EXPECT_EQ(GetParSetRegistryString(parSet, "Settings", "ViewerPath", "").str(), LogViewerControl::BundledViewer().str());
    const std::string title = GetViewerWindowTitle(log, parSet).str();
    EXPECT_EQ(control_.SlotTitle(kCopyLogSlot).str(), title);
    EXPECT_EQ(windows_.followed, (std::vector<std::pair<std::string, int>>{{title, 10}}));
    EXPECT_EQ(windows_.timers.back(), std::make_pair(150, 500));
  }
}

TEST_F(LogViewerControlTest, ViewerPathMustNameAnExecutableFileOfTheUsersOwnSettings) {
  const std::string editor = dir_ / "editor";
  std::ofstream(editor) << "#!/bin/sh\n";
  ::chmod(editor.c_str(), 0755);
  const std::string text = dir_ / "notes.txt";
  // A newly created file has no execute permission, and unlike the editor this one is not given
  // it.
  std::ofstream(text) << "not a program";
  fs::create_directories(dir_ / "folder");
  // The link leads to the very program the first case accepts, so its refusal is due to the link
  // alone.
  fs::create_symlink(editor, dir_ / "editor-link");
  struct Case {
    const char* name;
    MyCString configured;
    bool used;
  };
  const std::vector<Case> cases = {
      {"another executable program", DriveForm(editor), true},
      {"a file that is not executable", DriveForm(text), false},
      {"a folder", DriveForm(dir_ / "folder"), false},
      {"a link", DriveForm(dir_ / "editor-link"), false},
      {"missing", DriveForm(dir_ / "missing"), false},
  };
  const MyCString log = Log("recovery.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    starts_.clear();
    WriteParSetRegistryString(0, "Settings", "ViewerPath", c.configured, FALSE);
    control_.StartLogViewer(kRecoveryLogSlot, log, kLogHelpTopic, MyCString());
    ASSERT_EQ(starts_.size(), 1u);
    // This case comes first, while the slot is still empty; the later ones fall back to the
    // bundled viewer, whose start puts a title into the slot.
    if (c.used) {
      EXPECT_EQ(starts_[0].program, c.configured.str());
      EXPECT_EQ(starts_[0].args, std::vector<std::string>{log.str()});  // the file only
      EXPECT_EQ(control_.SlotTitle(kRecoveryLogSlot), "");             // so it is started again next time
    } else {
      EXPECT_EQ(starts_[0].program, LogViewerControl::BundledViewer().str());
      EXPECT_EQ(starts_[0].args, (std::vector<std::string>{log.str(), "1268"}));
    }
  }
  // The machine-wide root is never asked.
  WriteParSetRegistryString(0, "Settings", "ViewerPath", "", FALSE);
  // The value names the program that was accepted from the user's settings, so getting the bundled
  // viewer shows that the place, not the file, decides.
  WriteRegistryString(HKEY_LOCAL_MACHINE, GetParSetKeyPath(0) + "Settings\\ViewerPath", DriveForm(editor));
  EXPECT_EQ(control_.ViewerProgram(), LogViewerControl::BundledViewer());
}

TEST_F(LogViewerControlTest, MessagesForAMissingLogAndAViewerThatDoesNotStart) {
  // The file is never created, so the message must come before any start is tried.
  control_.StartLogViewer(kCopyLogSlot, DriveForm(dir_ / "none.log"), kLogHelpTopic, MyCString());
  EXPECT_TRUE(starts_.empty());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Currently, there exists no log file named:\n>" + DriveForm(dir_ / "none.log").str() + "<");

  const std::string editor = dir_ / "editor";
  std::ofstream(editor) << "#!/bin/sh\n";
  ::chmod(editor.c_str(), 0755);
  WriteParSetRegistryString(0, "Settings", "ViewerPath", DriveForm(editor), FALSE);
  failStarts_ = 2;  // the configured program, then the bundled one
  control_.StartLogViewer(kCopyLogSlot, Log("copy.log"), kLogHelpTopic, MyCString());
  ASSERT_EQ(starts_.size(), 2u);
  EXPECT_EQ(starts_[1].program, LogViewerControl::BundledViewer().str());
  // The boxes are not cleared in between: the first is still the one about the missing log, so the
  // new one has index 1.
  ASSERT_EQ(boxes_.texts.size(), 2u);
  // The text names the configured program, although the bundled viewer was the last one tried.
  EXPECT_EQ(boxes_.texts[1],
            "Start of the application >" + DriveForm(editor).str() + "< is not possible.\n\nPlease re-install Chronoarchive!");
  // The mask leaves only the icon bits, so the buttons of the box are not tested.
  EXPECT_EQ(boxes_.types[1] & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
  // After two failed starts no window is to be expected, so no title may stay in the slot.
  EXPECT_EQ(control_.SlotTitle(kCopyLogSlot), "");
}

}  // namespace
