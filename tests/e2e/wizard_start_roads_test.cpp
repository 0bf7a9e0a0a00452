// Every road through the wizard's start-time pages, answered as a user does, ends in records the
// other programs read: the scheduler's own loader finds exactly the one copy start of the road
// and starts a clock time at its hour; the settings and the done mark are stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scheduler/scheduler.h"
#include "settings/registry_access.h"
#include "wizard/start_time_steps.h"
#include "wizard/wizard_fixture.h"

namespace wizard_test {
namespace {

using namespace wizard;

class NoDisplayHost : public SchedulerHost {
 public:
  void QueueDisplayCommand(int) override {}
  void StartWaitTimer(int) override {}
};

// What the scheduler's own loader makes of the stored records: the copy records in force and,
// with the clock at `now`, the next clock-time start (MaximumTime: none).
struct SchedulerView {
  std::vector<int> copyKinds;
  TimeValue nextStart;
};
SchedulerView LoadedByScheduler(const TimeValue& now) {
  SetClockSource([t = now.GetTime()] { return t; });
  NoDisplayHost host;
  SchedulerLogs logs;
  ActionQueue actions;
  Scheduler scheduler(host, logs, actions);
  scheduler.LoadSchedules();
  SchedulerView view;
  for (const auto& r : scheduler.Schedules())
    if (r->Target == TARGET_COPY && r->ParSet == 0) view.copyKinds.push_back(r->TimeSelection);
  scheduler.ComputeNextStart();
  view.nextStart = scheduler.NextStart();
  SetClockSource({});
  return view;
}

class WizardStartRoadsTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    host_.pagesUpTo = 32;
    host_.runSettingsPage = true;
  }
  void Advance() {
    ASSERT_NE(host_.timerArmed, 0);
    Tick();
  }
  static int Stored(const char* section, const char* name) { return GetAppRegistryInt(section, name, -99); }
};

// One road through the start-time pages, as the user answers them.
struct Road {
  const char* name;
  bool offAtNight;
  StartChoice choice;
  int onlyOnce;       // page 27: the start kind chosen (2 every start-up, 1 the first)
  bool atShutdown;    // page 28's first answer
  int hour;           // typed on page 29
  int afterRun;       // page 30
  std::vector<int> pages;
  int timeSelection, active, storedHour, shutdownPar, dateRule;
};

// The start-time part alone: the closing page is not shown, the settings are stored at its step.
TEST_F(WizardStartRoadsTest, EveryRoadThroughTheStartPagesStoresItsStartSettings) {
  const Road roads[] = {
      {"no automatic runs", true, StartChoice::kNone, 0, false, 0, 0, {25, 26}, 1, 0, -1, 0, 2},
      {"runs at night, before work", false, StartChoice::kBeforeWork, 0, false, 7, 0, {25, 26, 29}, 4, 1, 7, 0, 2},
      {"runs at night, after work", false, StartChoice::kAfterWork, 0, false, 21, 2, {25, 26, 29, 30}, 4, 1, 21, 2, 0},
      {"runs at night, clock time", false, StartChoice::kClockTime, 0, false, 18, 3, {25, 26, 29, 30}, 4, 1, 18, 3, 0},
      {"before work, every start-up", true, StartChoice::kBeforeWork, 2, false, 0, 0, {25, 26, 27}, 2, 1, -1, 0, 2},
      {"before work, first start-up", true, StartChoice::kBeforeWork, 1, false, 0, 0, {25, 26, 27}, 1, 1, -1, 0, 2},
      {"after work, at shut-down", true, StartChoice::kAfterWork, 0, true, 0, 0, {25, 26, 28}, 8, 1, -1, 0, 0},
      {"after work, clock time and shut-down", true, StartChoice::kAfterWork, 0, false, 22, 0, {25, 26, 28, 29}, 4, 1,
       22, 3, 0},
      {"a clock time of 18:00", true, StartChoice::kClockTime, 0, false, 18, 2, {25, 26, 29, 30}, 4, 1, 18, 2, 0},
      {"a morning clock time dates back", true, StartChoice::kClockTime, 0, false, 9, 0, {25, 26, 29, 30}, 4, 1, 9, 0,
       2},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    JobConfig().SetGenFlagOptions(0);
    WriteAppProfileInt("Settings", "GenFlags", 0, FALSE);
    WriteAppProfileInt("Settings", "ShutdownPar", 0, FALSE);
    host_.pages.clear();
    wizard_ = std::make_unique<WizardController>(host_, 0, templateRecord_, templateSchedules_);
    WizardController& w = *wizard_;
    w.StartStartTimeSettings();
    boxes_.answers = {IDYES};
    for (int guard = 0; guard < 10 && w.State() != kFinished; ++guard) {
      switch (w.State()) {
        case 25:
          w.Times().notClockTime = r.offAtNight;
          ASSERT_TRUE(NightOffNext(w));
          break;
        case 26:
          ChooseStart(w, r.choice);
          ASSERT_TRUE(MorningNext(w));
          break;
        case 27:
          w.Times().startKind = r.onlyOnce;
          ASSERT_TRUE(OnlyOnceNext(w));
          break;
        case 28:
          ASSERT_TRUE(AtShutdownNext(w, r.atShutdown));
          break;
        case 29:
          ASSERT_TRUE(ClockTimeNext(w, ClockTimeInit(w), TimeValue(2006, 1, 1, r.hour, 0, 0, -1)));
          break;
        case 30:
          ChooseAfterRun(w, r.afterRun);
          ASSERT_TRUE(w.BaseNext());
          break;
        default:
          FAIL() << "state " << w.State();
      }
      Advance();
    }
    EXPECT_EQ(host_.pages, r.pages);
    EXPECT_EQ(w.State(), kFinished);
    // Stored as the loaders read them: one main copy record, the settings, the done mark.
    EXPECT_EQ(Stored("Schedule000", "Target"), 1);
    EXPECT_EQ(Stored("Schedule000", "TimeSelection"), r.timeSelection);
    EXPECT_EQ(Stored("Schedule000", "Active"), r.active);
    if (r.storedHour >= 0) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%02d:00:00", r.storedHour);
      EXPECT_NE(GetAppRegistryString("Schedule000", "Time", "").str().find(expected), std::string::npos)
          << GetAppRegistryString("Schedule000", "Time", "").str();
    }
    EXPECT_EQ(Stored("Settings", "ShutdownPar"), r.shutdownPar);
    EXPECT_EQ(Stored("Settings", "DateRule"), r.dateRule);
    EXPECT_TRUE(GetAppRegistryInt("Settings", "GenFlags", 0) & (1 << kStartTimesConfiguredOption));
    EXPECT_EQ(host_.stores, &r - roads + 1);
    // The scheduler sees exactly the one start of the road (its loader reads the first start-up
    // of the day as every start-up once a day), and a clock time starts today at that hour.
    const TimeValue today = GetCurrentDateTime().GetDate();
    const SchedulerView seen =
        LoadedByScheduler(TimeValue(today.GetYear(), today.GetMonth(), today.GetDay(), 6, 30, 0, -1));
    std::vector<int> expectedKinds;
    if (r.active) expectedKinds.push_back(r.timeSelection == 1 ? 2 : r.timeSelection);
    EXPECT_EQ(seen.copyKinds, expectedKinds);
    if (r.active && r.timeSelection == 4) {
      EXPECT_EQ(seen.nextStart, TimeValue(today.GetYear(), today.GetMonth(), today.GetDay(), r.storedHour, 0, 0, -1)) << seen.nextStart.Format("%Y-%m-%d %H:%M:%S").str();
    } else {
      EXPECT_EQ(seen.nextStart, MaximumTime);
    }
  }
}

}  // namespace
}  // namespace wizard_test
