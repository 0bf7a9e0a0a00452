#pragma once
// A scheduler on its own registry files and log folder, in Europe/Berlin, with a fixed clock the
// test moves by hand, and a host that records display commands, wait and end timers.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "base/date_time.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "scheduler/scheduler.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

class RecordingHost : public SchedulerHost {
 public:
  void QueueDisplayCommand(int command) override { commands.push_back(command); }
  void StartWaitTimer(int ms) override { timers.push_back(ms); }
  void StartEndTimer(int ms) override { endTimers.push_back(ms); }
  std::vector<int> commands;
  std::vector<int> timers;
  std::vector<int> endTimers;
};

// A queued action as the tests compare it.
struct QueuedAction {
  int type, parSet, period;
  bool operator==(const QueuedAction&) const = default;
};
// The actions of `type` queued on `queue`, in queue order.
inline std::vector<QueuedAction> QueuedOf(ActionQueue& queue, int type) {
  std::vector<QueuedAction> out;
  queue.VisitQueued([&](const CAction& a) {
    if (a.Type == type) out.push_back({a.Type, a.ParSet, a.Period});
  });
  return out;
}

// One value of a schedule key: a number or a text.
struct RegValue {
  RegValue(const char* n, int v) : name(n), number(v) {}
  RegValue(const char* n, const char* t) : name(n), text(t), isText(true) {}
  std::string name;
  int number = 0;
  std::string text;
  bool isText = false;
};

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() : zone_("Europe/Berlin") {
    SetDateBounds();
    IsolateEnvironment(dir_);
    platform::RefreshVolumes();
    platform::service::SetEventSink([this](const platform::service::EventRecord& r) {
      std::lock_guard<std::mutex> lock(eventsLock);
      events.push_back(r);
    });
    logs = std::make_unique<SchedulerLogs>();
    actions = std::make_unique<ActionQueue>();
    scheduler = std::make_unique<Scheduler>(host, *logs, *actions);
  }
  ~SchedulerTest() override {
    scheduler.reset();
    actions.reset();
    logs.reset();
    platform::service::SetEventSink(nullptr);
    SetClockSource({});
    SetDateBounds();
  }

  static TimeValue Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TimeValue(y, mo, d, h, mi, s, -1);
  }
  void SetNow(const TimeValue& t) {
    now_ = t.GetTime();
    SetClockSource([this] { return now_; });
  }
  void SetNow(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { SetNow(Local(y, mo, d, h, mi, s)); }
  void Advance(int seconds) { now_ += seconds; }

  // Jobs Path000.. of a parameter set with source paths, each with the given flags.
  static void AddJobs(int parSet, const std::vector<int>& flags) {
    for (size_t i = 0; i < flags.size(); ++i) {
      const MyCString key = MakePathName(static_cast<int>(i));
      WriteParSetRegistryString(parSet, key, "SourcePath", "C:\\Data", FALSE);
      WriteParSetRegistryInt(parSet, key, "Flags", flags[i], FALSE);
    }
  }
  static void AddJobs(int parSet, int count) { AddJobs(parSet, std::vector<int>(static_cast<size_t>(count), 0)); }
  // A copy at shut-down of a parameter set with one job, due today.
  static void AddShutdownRecord(int parSet) {
    AddJobs(parSet, 1);
    WriteSchedule(parSet, 0, {{"Target", TARGET_COPY}, {"Active", 1}, {"DaySelection", 1},
                              {"TimeSelection", TIME_SHUTDOWN}, {"NextDate", "2026-06-10"}});
  }
  static void WriteSchedule(int parSet, int position, const std::vector<RegValue>& values) {
    const MyCString key = MakeScheduleName(position);
    for (const RegValue& v : values) {
      if (v.isText)
        WriteParSetRegistryString(parSet, key, v.name.c_str(), v.text.c_str(), FALSE);
      else
        WriteParSetRegistryInt(parSet, key, v.name.c_str(), v.number, FALSE);
    }
  }
  static std::string ScheduleText(int parSet, int position, const char* name) {
    return GetParSetRegistryString(parSet, MakeScheduleName(position), name, "<none>").str();
  }
  static int ScheduleInt(int parSet, int position, const char* name) {
    return GetParSetRegistryInt(parSet, MakeScheduleName(position), name, -99);
  }
  std::string LogFolder() const { return dir_ / "xdg/state"; }

  TempDir dir_;
  ScopedTimeZone zone_;
  time_t now_ = 0;
  RecordingHost host;
  std::mutex eventsLock;  // events come from the scheduler's threads
  std::vector<platform::service::EventRecord> events;
  std::unique_ptr<SchedulerLogs> logs;
  std::unique_ptr<ActionQueue> actions;
  std::unique_ptr<Scheduler> scheduler;
};
