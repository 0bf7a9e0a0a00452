// The tray icon of the configuration program and its drive watcher: the icon's calls and mouse
// events on the tray's recording stand-in, the menu's commands at the main window, the window
// that never hides out of reach without a notification area, and drive changes of injected
// sticks reaching the windows that show drives.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "fileio/drive_queries.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/tray_icon.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"
#include "toolkit/drive_notices.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

using platform::ui::TrayCalls;
using platform::ui::TrayIcons;

constexpr UINT kTrayId = CMainDialog::kTrayId;
constexpr UINT kCallback = CMainDialog::kTrayNotifyMessage;

// A window that keeps the commands and drive changes it gets.
class RecordingWindow : public CWnd {
 public:
  std::vector<UINT> commands;
  std::vector<std::pair<DWORD, DWORD>> driveChanges;  // removed, added
  std::function<void()> onDriveChange;
  BOOL Make() { return CreateEx(0, "Recording", "Recording", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(w & 0xFFFF));
    if (message == WM_DRIVES_CHANGED) {
      driveChanges.emplace_back(static_cast<DWORD>(w), static_cast<DWORD>(l));
      if (onDriveChange) onDriveChange();
    }
    return CWnd::WindowProc(message, w, l);
  }
};

// The menu TrackPopupMenu shows next, as the user sees it: its texts (bold ones marked "*"),
// then closed with `keys`.
struct MenuSeen {
  std::vector<std::string> items;
  bool shown = false;
};
void WhenMenuShows(MenuSeen* seen, std::vector<Qt::Key> keys) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [seen, keys, poll] {
    QMenu* menu = CMenu::ActivePopup();
    if (!menu || !menu->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen->shown = true;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      seen->items.push_back((action->font().bold() ? "*" : "") + action->text().toStdString());
    }
    ui_test::SaveScreenshot(menu, "tray_menu_2262");
    for (Qt::Key key : keys) QTest::keyClick(menu, key);
  });
  poll->start();
}

class TrayTestBase : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    platform::ui::ForceTrayStandIn(true);
    platform::ui::SetStandInTrayArea(true);
    platform::ui::ClearTrayRecord();
  }
  void TearDown() override {
    platform::ui::ClearTrayRecord();
    platform::ui::ForceTrayStandIn(false);
    GuiTest::TearDown();
  }
  TempDir dir_;
};

// ---- the icon on its own

class CTrayIconTest : public TrayTestBase {};

TEST_F(CTrayIconTest, AddsChangesRemovesAndAddsAnewAfterARefusal) {
  RecordingWindow owner;
  ASSERT_TRUE(owner.Make());
  CTrayIcon tray(kTrayId);
  tray.SetNotificationWnd(&owner, kCallback);
  const std::string seventy(70, 'x');
  struct Step {
    const char* what;
    UINT icon;
    const char* tip;  // null: keeps the tip
    bool hostLostTheIcon;
    BOOL result;
    std::vector<std::string> calls;  // the calls this step made
    std::string tipShown;
  } steps[] = {
      {"add", 293, "Chronoarchive", false, TRUE, {"add 2262"}, "Chronoarchive"},
      {"change", 4902, "Chronoarchive - Loading Data", false, TRUE, {"modify 2262"}, "Chronoarchive - Loading Data"},
      {"tip of 70", 4902, seventy.c_str(), false, TRUE, {"modify 2262"}, std::string(63, 'x')},
      {"remove", 0, nullptr, false, TRUE, {"delete 2262"}, ""},
      {"remove again", 0, nullptr, false, TRUE, {}, ""},
      {"add again", 293, "Chronoarchive", false, TRUE, {"add 2262"}, "Chronoarchive"},
      // The host forgot the icon (a panel restarted): the change is refused ...
      {"refused", 4901, nullptr, true, FALSE, {}, ""},
      // ... and the next call adds it anew.
      {"after refusal", 293, nullptr, false, TRUE, {"add 2262"}, "Chronoarchive"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.hostLostTheIcon) platform::ui::ClearTrayRecord();
    const size_t before = TrayCalls().size();
    EXPECT_EQ(tray.SetIcon(step.icon, step.tip), step.result);
    const std::vector<std::string> made(TrayCalls().begin() + static_cast<long>(before), TrayCalls().end());
    EXPECT_EQ(made, step.calls);
    const auto icons = TrayIcons();
    if (step.tipShown.empty()) {
      EXPECT_TRUE(icons.empty());
      continue;
    }
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, step.tipShown);
    EXPECT_EQ(icons[0].iconId, step.icon);
    EXPECT_EQ(icons[0].callbackMessage, kCallback);
  }
}

TEST_F(CTrayIconTest, TipsAreCutAtWholeCharacters) {
  RecordingWindow owner;
  ASSERT_TRUE(owner.Make());
  CTrayIcon tray(kTrayId);
  tray.SetNotificationWnd(&owner, kCallback);
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "\xC3\xA4";  // ä
  ASSERT_TRUE(tray.SetIcon(293, umlauts.c_str()));
  EXPECT_EQ(std::string(tray.Tip()), umlauts.substr(0, 126));
}

TEST_F(CTrayIconTest, MouseEventsAsATable) {
  RecordingWindow owner;
  ASSERT_TRUE(owner.Make());
  CTrayIcon tray(kTrayId);
  tray.SetNotificationWnd(&owner, kCallback);
  ASSERT_TRUE(tray.SetIcon(293, "Chronoarchive"));
  struct Case {
    const char* what;
    WPARAM id;
    LPARAM mouse;
    LRESULT handled;
    std::vector<UINT> commands;
    bool menu;
  } cases[] = {
      {"left press", kTrayId, WM_LBUTTONDOWN, 1, {}, false},
      {"double click", kTrayId, WM_LBUTTONDBLCLK, 1, {CMainDialog::kTrayRestoreCommand}, false},
      {"right release", kTrayId, WM_RBUTTONUP, 1, {}, true},
      {"another icon", 7, WM_RBUTTONUP, 0, {}, false},
      {"a move", kTrayId, WM_MOUSEMOVE, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner.commands.clear();
    MenuSeen seen;
    if (c.menu) WhenMenuShows(&seen, {Qt::Key_Escape});
    EXPECT_EQ(tray.OnTrayNotification(c.id, c.mouse), c.handled);
    ui_test::ProcessEvents();
    EXPECT_EQ(owner.commands, c.commands);
    EXPECT_EQ(seen.shown, c.menu);
    if (c.menu) {
      EXPECT_EQ(seen.items, (std::vector<std::string>{"*Restore &Chronoarchive", "Restore &Backup Browser", "&Start Copy",
                                                      "&Help", "&About Chronoarchive...", "Shutdown Chronoarchive"}));
    }
  }
}

// ---- the main window with its icon

class TrayOfTheMainWindow : public TrayTestBase {
 protected:
  class Boxes : public MessageBoxService {
   public:
    int shown = 0;
    int Show(CWnd*, const MyCString&, UINT, UINT, int) override {
      ++shown;
      return IDYES;
    }
  };
  void SetUp() override {
    TrayTestBase::SetUp();
    SetMessageBoxService(&boxes_);
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);
    JobConfig().SetGenFlagOption(GENFLAG_TRAY_ICON, TRUE);
    App().parSet = 0;
    App().portable = false;
  }
  void TearDown() override {
    if (frame_) frame_->DestroyPages();
    frame_.reset();
    ui_test::ProcessEvents();
    SetMessageBoxService(nullptr);
    TrayTestBase::TearDown();
  }
  // The main window as the program opens it; `before` runs on the dialog before it is made.
  void Open(bool startHidden, const std::function<void(CMainDialog&)>& before = {}) {
    frame_ = std::make_unique<PageFrame>();
    frame_->shell = &program_.shell;
    frame_->startHidden = startHidden ? TRUE : FALSE;
    frame_->hooks.trayIconOn = TrayIconReachable;
    main_ = new CMainDialog(program_, nullptr);
    main_->frame = frame_.get();
    if (before) before(*main_);
    ASSERT_TRUE(main_->Create(main_->GetTemplateId(), nullptr));
    if (!startHidden) frame_->pageWindowPlaced = TRUE;
    main_->SwitchToPage(kJobListPage);
    ui_test::ProcessEvents();
  }
  void Click(UINT mouse) {
    ASSERT_TRUE(platform::ui::SimulateTrayClick(main_->GetSafeHwnd(), kTrayId, mouse));
    ui_test::ProcessEvents();
  }
  bool Visible() { return main_->IsWindowVisible() != FALSE; }

  Boxes boxes_;
  ConfigProgram program_;
  std::unique_ptr<PageFrame> frame_;
  CMainDialog* main_ = nullptr;  // owned by the frame's page table
};

TEST_F(TrayOfTheMainWindow, DoubleClickRestoresTheHiddenWindowAndShutdownFromTheMenuEnds) {
  Open(true);
  const auto icons = TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, kTrayId);
  EXPECT_EQ(icons[0].iconId, static_cast<UINT>(kIconNormal));
  EXPECT_FALSE(Visible());
  Click(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(Visible());
  // A start in the tray made the window without a size: it comes back whole.
  CRect client;
  main_->GetClientRect(&client);
  EXPECT_EQ(client.Width(), frame_->pageWidth);
  EXPECT_EQ(client.Height(), frame_->pageHeight);
  // Closing hides the window into the tray; the program goes on.
  main_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_FALSE(Visible());
  EXPECT_FALSE(frame_->ended);
  // The menu's last item, by keys: the icon goes and the program ends.
  MenuSeen seen;
  WhenMenuShows(&seen, {Qt::Key_Up, Qt::Key_Return});
  Click(WM_RBUTTONUP);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(platform::ui::PumpUntil([this] { return frame_->ended == TRUE; }, 60000));
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_EQ(boxes_.shown, 0) << "the menu's shutdown asks nothing";
}

// Without a notification area, or when it goes, the window never stays hidden out of reach.
TEST_F(TrayOfTheMainWindow, WithoutANotificationAreaClosingEndsAndAHiddenWindowComesBack) {
  Open(false);
  main_->SendMessage(WM_CLOSE, 0, 0);
  ASSERT_FALSE(Visible());
  ASSERT_FALSE(frame_->ended);
  // The panel ends while the window is hidden into it: the window is shown again ...
  platform::ui::SetStandInTrayArea(false);
  ui_test::ProcessEvents();
  EXPECT_TRUE(Visible());
  // ... and closing it now ends the program (after the quit question).
  main_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(frame_->ended);
  EXPECT_EQ(boxes_.shown, 1);
}

// ---- drive changes

constexpr DWORD kF = 1u << 5, kG = 1u << 6;

// A clock that moves only when the watcher waits; a held wait blocks until released.
class HeldClock {
 public:
  DriveWatcher::Clock Make() {
    return DriveWatcher::Clock{[this] {
                                 std::lock_guard<std::mutex> g(lock_);
                                 return now_;
                               },
                               [this](int ms) {
                                 std::unique_lock<std::mutex> g(lock_);
                                 if (hold_) {
                                   held_ = true;
                                   changed_.notify_all();
                                   changed_.wait(g, [this] { return !hold_ || stopping_; });
                                   held_ = false;
                                 }
                                 now_ += ms;
                                 return stopping_ ? FALSE : TRUE;
                               }};
  }
  void Hold() {
    std::lock_guard<std::mutex> g(lock_);
    hold_ = true;
  }
  void AwaitHeld() {
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    hold_ = false;
    changed_.notify_all();
  }
  void Stop() {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  long long now_ = 0;
  bool hold_ = false, held_ = false, stopping_ = false;
};

class DriveChangesOfTheMainWindow : public TrayOfTheMainWindow {
 protected:
  void SetUp() override {
    TrayOfTheMainWindow::SetUp();
    for (const char* f : {"home", "s1", "s2", "s3", "s4"}) std::filesystem::create_directories(dir_ / f);
    source_ = std::make_shared<StickSource>(dir_ / "home");
    // D: and E: are there before the program starts, so the next stick becomes F:.
    Mounts({"s1", "s2"});
    platform::SetVolumeSource(source_);
    ResetDriveCaches();
  }
  void TearDown() override {
    clock_.Stop();
    TrayOfTheMainWindow::TearDown();
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  void OpenWatching() {
    Open(false, [this](CMainDialog& dialog) { dialog.driveWatcher.SetClock(clock_.Make()); });
    // Armed and in its wait (the first wait only arms the watch).
    ASSERT_TRUE(platform::ui::PumpUntil([this] { return source_->waits.load() >= 2; }, 60000));
  }
  void Mounts(std::vector<const char*> sticks) {
    std::vector<platform::MountEntry> mounts;
    for (const char* s : sticks) mounts.push_back(Stick(dir_ / s, std::string("UUID-") + s));
    source_->Set(mounts);
  }
  // Waits for `passes` passes of the watcher and the delivery of what they posted.
  void AwaitPasses(int passes, RecordingWindow& probe, size_t messages) {
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return main_->driveWatcher.Passes() >= passes; }, 60000));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return probe.driveChanges.size() >= messages; }, 60000));
    ui_test::ProcessEvents();
  }

  std::shared_ptr<StickSource> source_;
  HeldClock clock_;
};

TEST_F(DriveChangesOfTheMainWindow, EachLiveReceiverGetsOneMessagePerChangeWithItsMasks) {
  RecordingWindow first, second;
  ASSERT_TRUE(first.Make());
  ASSERT_TRUE(second.Make());
  DriveChangeRegistration a = RegisterDriveChangeReceiver(&first);
  DriveChangeRegistration b = RegisterDriveChangeReceiver(&second);
  // A window destroyed just before the change: its registration outlives it.
  auto gone = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(gone->Make());
  DriveChangeRegistration c = RegisterDriveChangeReceiver(gone.get());
  gone->DestroyWindow();
  gone.reset();
  OpenWatching();

  Mounts({"s1", "s2", "s3"});  // F: appears
  AwaitPasses(1, first, 1);
  Mounts({"s1", "s2"});  // F: goes
  AwaitPasses(2, first, 2);
  const std::vector<std::pair<DWORD, DWORD>> expected = {{0, kF}, {kF, 0}};
  EXPECT_EQ(first.driveChanges, expected);
  EXPECT_EQ(second.driveChanges, expected);

  // A burst within one pass's spacing: one message with what the pass finds.
  clock_.Hold();
  Mounts({"s1", "s2", "s3"});
  clock_.AwaitHeld();
  Mounts({"s1", "s2", "s3", "s4"});
  // The first receiver lets the second go while the message is delivered: it gets nothing more.
  first.onDriveChange = [&b] { b.Release(); };
  clock_.Release();
  AwaitPasses(3, first, 3);
  EXPECT_EQ(first.driveChanges.back(), std::make_pair(DWORD{0}, kF | kG));
  EXPECT_EQ(second.driveChanges.size(), 2u);
  // The burst's second wake finds the same drives: no message.
  AwaitPasses(4, first, 3);
  EXPECT_EQ(first.driveChanges.size(), 3u);
}

TEST_F(DriveChangesOfTheMainWindow, PortableModeWatchesNoDrives) {
  program_.options.portableMode = TRUE;
  Open(false, [this](CMainDialog& dialog) { dialog.driveWatcher.SetClock(clock_.Make()); });
  EXPECT_FALSE(main_->driveWatcher.IsStarted());
}

}  // namespace
