// The Archive Size page on the registry store of the test: the bar of the waiting volume, the
// reminder plan switched on without a record, the marker dragged with the mouse, the scheduler
// told once after quick edits (a scheduler window of the test records what arrives), a typed
// size of 0, and the plans edited through a scripted schedule editor and through the program's
// own schedule editor; what automatic runs need of the destination; the bar's bubble help.
#include <mutex>
#include <thread>

#include "archiving_page_fixture.h"
#include "archiving_ui/archive_schedule_editor.h"
#include "archiving_ui/archive_size_page.h"
#include "pages_ui/schedule_editor_dialog.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"
#include "settings/schedule_records.h"
#include "support/registry_dump.h"
#include "toolkit/bubble_help.h"

namespace pagetest {
namespace {

using SizePage = CArchiveSizePage;

// The user-mode scheduler's window as far as the page reaches it: it records each event code.
class RecordingScheduler {
 public:
  RecordingScheduler() {
    ready_ = endpoint_.Create(kSchedulerWindowTitle, [this](UINT msg, WPARAM, LPARAM l) -> LRESULT {
      if (msg < kSchedulerEventMessageBase || l != SchedulerEventCheckValue(msg - kSchedulerEventMessageBase)) return 0;
      std::lock_guard<std::mutex> g(mutex_);
      codes_.push_back(static_cast<int>(msg - kSchedulerEventMessageBase));
      return kSchedulerEventReply;
    });
    loop_.AddEndpoint(endpoint_);
    thread_ = std::thread([this] { loop_.Run(); });
  }
  ~RecordingScheduler() {
    loop_.Quit(0);
    thread_.join();
  }
  int Count(int code) {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<int>(std::count(codes_.begin(), codes_.end(), code));
  }
  bool ready_ = false;

 private:
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> codes_;
};

// The schedule editor 467 as a script: each Edit adds what `onEdit` does and answers `ok`.
class ScriptedEditor : public ArchiveScheduleEditor {
 public:
  bool ok = true;
  std::vector<int> kinds;
  std::function<void(int kind)> onEdit;
  bool Edit(CWnd*, int kind, int) override {
    kinds.push_back(kind);
    if (onEdit) onEdit(kind);
    return ok;
  }
};

class ArchiveSizePageTest : public ArchivingPageTest {
 protected:
  void SetUp() override {
    ArchivingPageTest::SetUp();
    SetArchiveScheduleEditor(&editor_);
    ArchivingServices().waitingVolumeKB = [this] { return waitingKB_; };
    JobConfig().LoadScheduleRecords();
    {
      auto view = JobConfig().Lock();
      JobConfig().ReleaseScheduleRecords(view.Schedules());
    }
    JobConfig().SaveScheduleRecords(FALSE, FALSE);
    DeleteParSetRegistryValue(0, "Settings", "DisplayArchSize", FALSE);
    DeleteParSetRegistryValue(0, "Settings", "ArchiveMediaSize", FALSE);
  }
  void TearDown() override {
    ArchivingPageTest::TearDown();
    SetArchiveScheduleEditor(nullptr);
  }
  SizePage* OpenSize() {
    Open();
    page_->SwitchToPage(32);
    ui_test::ProcessEvents();
    size_ = dynamic_cast<SizePage*>(frame_->pages[32]);
    EXPECT_NE(size_, nullptr);
    return size_;
  }
  void Click(int id) { ui_test::Click(*size_, id); }
  void Mouse(UINT message, int x, int y) {
    size_->SendMessage(message, message == WM_LBUTTONDOWN ? static_cast<WPARAM>(MK_LBUTTON) : WPARAM{0}, MAKELPARAM(x, y));
  }
  static std::vector<TargetRecord> Records(int kind) {
    std::vector<TargetRecord> out;
    for (const TargetRecord& r : JobConfig().SchedulesSnapshot())
      if (r.Target == kind) out.push_back(r);
    return out;
  }

  ScriptedEditor editor_;
  long long waitingKB_ = 0;
  SizePage* size_ = nullptr;
};

TEST_F(ArchiveSizePageTest, TheBarShowsTheWaitingVolumeAgainstTheDisplaySize) {
  struct Case {
    double ratio;
    int segments;
  };
  for (const Case& c : {Case{0, 0}, Case{0.5, 24}, Case{1.0, 47}, Case{1.5, 47}, Case{-1, 0}}) {
    SCOPED_TRACE(c.ratio);
    EXPECT_EQ(ThresholdMarker::SegmentsFor(c.ratio), c.segments);
  }
  // 700 MB shown: none, half, full.
  OpenSize();
  EXPECT_EQ(size_->DisplaySize(), 700);
  for (const auto& [kb, segments, shot] : {std::tuple{0LL, 0, "empty"}, std::tuple{350LL * 1024, 24, "half"},
                                           std::tuple{700LL * 1024, 47, "full"}}) {
    SCOPED_TRACE(shot);
    waitingKB_ = kb;
    size_->ShowWaitingVolume();
    EXPECT_EQ(size_->SegmentsShown(), segments);
    ui_test::SaveScreenshot(size_->GetWidget(), std::string("archive_size_page_") + shot);
  }
}

TEST_F(ArchiveSizePageTest, RemindersWithoutARecordCreateOneAtFourFifthsAndTheMarkerSetsIt) {
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  OpenSize();
  ASSERT_TRUE(Records(8).empty());
  Click(SizePage::kReminders);
  std::vector<TargetRecord> reminders = Records(8);
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].ArchState, 560);
  EXPECT_TRUE(reminders[0].Active);
  EXPECT_EQ(size_->FieldText(SizePage::kThreshold).str(), "560");
  EXPECT_TRUE(size_->MarkerShown());
  EXPECT_EQ(size_->Marker().Position(), 300);

  // A press and release on the marker without a move changes nothing.
  const std::string before = DumpStore();
  const CPoint at = size_->Marker().Point();
  Mouse(WM_LBUTTONDOWN, at.x + 2, at.y + 5);
  Mouse(WM_LBUTTONUP, at.x + 2, at.y + 5);
  EXPECT_EQ(DumpStore(), before);
  // Dragged to the right end it shows the display size, which the release stores.
  Mouse(WM_LBUTTONDOWN, at.x + 2, at.y + 5);
  Mouse(WM_MOUSEMOVE, at.x + 2 + 40, at.y + 5);
  Mouse(WM_MOUSEMOVE, at.x + 2 + 80, at.y + 5);
  EXPECT_EQ(size_->Marker().Position(), SizePage::kMarkerRange);
  EXPECT_EQ(size_->FieldText(SizePage::kThreshold).str(), "700");
  Mouse(WM_LBUTTONUP, at.x + 2 + 80, at.y + 5);
  EXPECT_EQ(Records(8).at(0).ArchState, 700);
  ui_test::SaveScreenshot(size_->GetWidget(), "archive_size_page_marker");
  platform::ui::SetTimerClock(nullptr);
}

TEST_F(ArchiveSizePageTest, QuickEditsTellTheSchedulerOnceFiveSecondsAfterTheLast) {
  RecordingScheduler scheduler;
  ASSERT_TRUE(scheduler.ready_);
  std::uint64_t now = 0;
  platform::ui::SetTimerClock([&now] { return now; });
  OpenSize();
  Click(SizePage::kReminders);
  for (const char* typed : {"5", "50", "500"}) {
    now += 1000;
    platform::ui::RunDueTimers();
    size_->TypeField(SizePage::kThreshold, typed);
  }
  now += 4999;
  platform::ui::RunDueTimers();
  EXPECT_EQ(scheduler.Count(SC_UPDATE_ARCH_REFS), 0);
  EXPECT_EQ(Records(8).at(0).ArchState, 500);  // the threshold timer (1 s) took the last value
  now += 1;
  platform::ui::RunDueTimers();
  EXPECT_EQ(scheduler.Count(SC_UPDATE_ARCH_REFS), 1);
  now += 60000;
  platform::ui::RunDueTimers();
  EXPECT_EQ(scheduler.Count(SC_UPDATE_ARCH_REFS), 1);

  // A typed display size of 0 is ignored: the old size comes back, nothing is written.
  const std::string before = DumpStore();
  size_->TypeField(SizePage::kDisplaySize, "0");
  now += 1500;
  platform::ui::RunDueTimers();
  EXPECT_EQ(size_->FieldText(SizePage::kDisplaySize).str(), "700");
  EXPECT_EQ(DumpStore(), before);
  // A real one is taken and stored.
  size_->TypeField(SizePage::kDisplaySize, "1400");
  now += 1500;
  platform::ui::RunDueTimers();
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "DisplayArchSize", 0), 1400);
  platform::ui::SetTimerClock(nullptr);
}

TEST_F(ArchiveSizePageTest, AutomaticArchivingIsPlannedInTheScheduleEditor) {
  platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
  OpenSize();
  // No plan yet: switching on opens the editor, whose record the page then keeps on.
  editor_.onEdit = [](int kind) {
    TargetRecord* record = JobConfig().NewScheduleRecord(kind, 0);
    record->DaySelection = 6;
    record->ArchState = 100;
    JobConfig().Lock().Schedules().Add(record);
  };
  WriteParSetRegistryInt(0, "DynData", "ArchRefVolume2", 200 * 1024, FALSE);
  Click(SizePage::kAutomatic);
  ASSERT_EQ(editor_.kinds, std::vector<int>{4});
  ASSERT_EQ(Records(4).size(), 1u);
  EXPECT_TRUE(size_->Check(SizePage::kAutomatic).checked);
  // More is waiting than the plan's volume already: the user hears that no run starts now.
  EXPECT_EQ(boxes_.Count("Therefore, the archiving will not start now."), 1);
  // Numbering of the destination is switched on for runs that start by themselves.
  EXPECT_TRUE(StoredGenFlags() & archiving::kGenNumberedDestination);
  // Off switches the record off; a cancelled edit leaves the plan off.
  Click(SizePage::kAutomatic);
  EXPECT_FALSE(Records(4).at(0).Active);
  platform::ui::SetTimerClock(nullptr);
}

TEST_F(ArchiveSizePageTest, AutomaticRunsGetADestinationOfTheirOwnEachTime) {
  // Switched on, automatic archiving numbers the destination anew for each run (and says so),
  // except on a disc written in one session; a multi session disc without a subdirectory gets
  // the first numbered one.
  struct Case {
    const char* name;
    unsigned genFlags;
    int mediaPars;
    const char* externBefore;
    bool told;
    const char* externAfter;
  };
  const unsigned disc = archiving::kGenDiskDestination, numbered = archiving::kGenNumberedDestination;
  const int multi = archiving::kMediaMultiSession;
  const Case cases[] = {
      {"a folder", 0, 0, "E:\\", true, "E:\\"},
      {"a folder numbered already", numbered, 0, "E:\\", false, "E:\\"},
      {"a disc in one session", disc, 0, "E:\\", false, "E:\\"},
      {"a multi session disc without a subdirectory", disc, multi, "E:\\", true, "E:\\ArchivingRun000"},
      {"a multi session disc with a subdirectory", disc, multi, "E:\\Disc", true, "E:\\Disc"},
      {"a multi session disc numbered already", disc | numbered, multi, "E:\\", false, "E:\\ArchivingRun000"},
  };
  editor_.onEdit = [](int kind) { JobConfig().Lock().Schedules().Add(JobConfig().NewScheduleRecord(kind, 0)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobConfig().LoadScheduleRecords();
    {
      auto view = JobConfig().Lock();
      JobConfig().ReleaseScheduleRecords(view.Schedules());
    }
    JobConfig().SaveScheduleRecords(FALSE, FALSE);
    SetGenFlags(c.genFlags);
    WriteParSetRegistryInt(0, "Settings", "ArchiveMediaPars", c.mediaPars, FALSE);
    WriteParSetRegistryString(0, "Settings", "ExternMediaPath", c.externBefore, FALSE);
    boxes_.texts.clear();
    OpenSize();
    Click(SizePage::kAutomatic);
    ASSERT_TRUE(size_->Check(SizePage::kAutomatic).checked);
    EXPECT_EQ(boxes_.Count("has been enabled on the page >Archiving Destination<"), c.told ? 1 : 0);
    EXPECT_EQ((StoredGenFlags() & numbered) != 0, c.told || (c.genFlags & numbered) != 0);
    EXPECT_EQ(GetParSetRegistryString(0, "Settings", "ExternMediaPath", "").str(), c.externAfter);
    frame_->DestroyPages();
    frame_.reset();
  }
  for (const char* name : {"ArchiveMediaPars", "ExternMediaPath"}) DeleteParSetRegistryValue(0, "Settings", name, FALSE);
}

TEST_F(ArchiveSizePageTest, TheBarAndTheMarkerExplainThemselvesUnderTheMouse) {
  ResetBubbleHelpState();
  // Detailed reminder plans are made in the editor: one is there after it.
  editor_.onEdit = [](int kind) { JobConfig().Lock().Schedules().Add(JobConfig().NewScheduleRecord(kind, 0)); };
  OpenSize();
  Click(SizePage::kReminders);
  ASSERT_TRUE(size_->MarkerShown());
  const CPoint marker = size_->Marker().Point();
  struct Case {
    const char* name;
    CPoint point;
    bool detailed;
    int element;
    const char* bubble;  // first line of the bubble
  };
  const Case cases[] = {
      {"the bar", CPoint(300, 148), false, SizePage::kBarHelp, "Shows how many backups currently"},
      {"the marker", CPoint(marker.x + 1, marker.y + 2), false, SizePage::kMarkerHelp, "Drag the marker to set the data volume"},
      {"beside the bar", CPoint(300, 200), false, 0, nullptr},
      {"the marker with detailed plans", CPoint(marker.x + 1, marker.y + 6), true, SizePage::kBarHelp,
       "Shows how many backups currently"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (size_->Check(SizePage::kDetailed).checked != (c.detailed ? TRUE : FALSE)) Click(SizePage::kDetailed);
    HideBubbleHelp();
    Mouse(WM_MOUSEMOVE, c.point.x, c.point.y);
    EXPECT_EQ(size_->HelpElement(), c.element);
    if (!c.bubble) {
      EXPECT_FALSE(size_->IsShown());
      continue;
    }
    // Its long text is in the help line at once; the bubble comes once the mouse rests.
    EXPECT_EQ(size_->ShownHelpId(), c.element);
    for (int tick = 0; tick < 20 && !size_->IsShown(); ++tick) {
      Mouse(WM_MOUSEMOVE, c.point.x, c.point.y);
      platform::ui::FireTimer(size_, kBubbleTimerId);
    }
    ASSERT_TRUE(size_->IsShown());
    ASSERT_FALSE(size_->ShownLines().empty());
    EXPECT_EQ(size_->ShownLines()[0].find(c.bubble), 0u) << size_->ShownLines()[0];
  }
  HideBubbleHelp();
}

TEST_F(ArchiveSizePageTest, APressOnTheMarkersPictureGrabsTheMarker) {
  // The marker is a picture on the page: a press on it reaches the page, which starts the drag.
  OpenSize();
  Click(SizePage::kReminders);
  const int start = size_->Marker().Position();
  CWnd* marker = size_->GetDlgItem(SizePage::kMarkerId);
  ASSERT_NE(marker, nullptr);
  QTest::mousePress(marker->GetWidget(), Qt::LeftButton, {}, QPoint(1, 5));
  const CPoint at = size_->Marker().Point();
  Mouse(WM_MOUSEMOVE, at.x + 1 + 40, at.y + 5);
  Mouse(WM_LBUTTONUP, at.x + 1 + 40, at.y + 5);
  EXPECT_EQ(size_->Marker().Position(), start + 40);
  EXPECT_EQ(size_->FieldText(SizePage::kThreshold).str(), std::to_string(static_cast<int>(700.0 * (start + 40) / 375)));
}

TEST_F(ArchiveSizePageTest, PlansAreMadeInTheProgramsScheduleEditor) {
  ScheduleEditorForArchiving editor;
  SetArchiveScheduleEditor(&editor);
  RecordingScheduler scheduler;
  ASSERT_TRUE(scheduler.ready_);
  std::uint64_t now = 0;
  platform::ui::SetTimerClock([&now] { return now; });
  OpenSize();
  struct Case {
    const char* name;
    std::vector<int> switches;  // the last one opens the editor: no plan of the kind yet
    int kind;
    int plan;
    size_t planned;  // the editor's lines with the one made there
  };
  // The editor's first line is the simple reminder record, which the detailed plan takes over,
  // or, for automatic runs, the record it starts with when there is none; New adds the second.
  for (const Case& c : {Case{"reminders", {SizePage::kReminders, SizePage::kDetailed}, 8, SizePage::kPlanReminders, 2},
                        Case{"automatic", {SizePage::kAutomatic}, 4, SizePage::kPlanAutomatic, 2}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    // The switch opens the editor: New adds a record, OK hands it to the page, which stores it.
    ui_test::WhenReady([&lines] {
      pages::CScheduleEditorDialog* d = pages::CScheduleEditorDialog::Shown();
      if (!d) return false;
      d->OnNew();
      lines = d->Lines();
      d->SendMessage(WM_COMMAND, IDOK, 0);
      return true;
    });
    for (int id : c.switches) Click(id);
    ASSERT_EQ(lines.size(), c.planned) << ::testing::PrintToString(lines);
    EXPECT_TRUE(size_->Check(c.switches.back()).checked);
    JobConfig().AllowScheduleReload();
    JobConfig().LoadScheduleRecords();
    size_t active = 0;
    for (const TargetRecord& r : Records(c.kind)) active += r.Active ? 1 : 0;
    EXPECT_EQ(active, c.planned) << "stored";

    // Its Plan button is on now: a click opens the editor again; Cancel stores nothing.
    CWnd* plan = size_->GetDlgItem(c.plan);
    ASSERT_TRUE(plan->IsWindowEnabled());
    const std::string stored = DumpStore();
    bool opened = false;
    ui_test::WhenReady([&opened] {
      pages::CScheduleEditorDialog* d = pages::CScheduleEditorDialog::Shown();
      if (!d) return false;
      opened = true;
      d->OnNew();
      d->SendMessage(WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    QTest::mouseClick(plan->GetWidget(), Qt::LeftButton);
    ui_test::ProcessEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(DumpStore(), stored);
  }
  // The scheduler is woken for the new plans and, 5 s after the last change, told once to update
  // its archive references.
  now += 10000;
  platform::ui::RunDueTimers();
  EXPECT_GE(scheduler.Count(SC_WAKEUP), 1);
  EXPECT_EQ(scheduler.Count(SC_UPDATE_ARCH_REFS), 1);
  platform::ui::SetTimerClock(nullptr);
}

}  // namespace
}  // namespace pagetest
