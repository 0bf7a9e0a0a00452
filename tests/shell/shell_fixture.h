/*
 * Gives shell tests a known starting point and short access to registry values and jobs. The
 * constructor isolates the environment, then sets the time zone and the clock, and last empties
 * the global configuration; the destructor takes these settings back. Much of what it handles is
 * global to the process, so a test that changes App() or JobConfig() relies on Reset to undo it.
 */
#pragma once
// Every shell test: its own registry files and home folder, Berlin time with a fixed clock, an
// empty job configuration, and the headless services.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/date_time.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/shell_state.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    IsolateEnvironment(dir_);
    platform::RefreshVolumes();
    // Comes before the date bounds and the clock, which are worked out in local time: 12:00 on
    // 2026-06-15 in Berlin is 10:00 UTC.
    zone_.emplace("Europe/Berlin");
    SetDateBounds();
    SetTestDateSource([] { return MyCString(); });
    SetNow(2026, 6, 15, 12, 0, 0);
    Reset();
  }
  ~ShellTest() override {
    // Runs while dir_ still exists, as members are destroyed after this body. The bounds are set
    // again once the zone is gone, so they fit the normal zone.
    Reset();
    SetClockSource({});
    SetTestDateSource({});
    zone_.reset();
    SetDateBounds();
    platform::RefreshVolumes();
  }
  // Called before and after a test, so neither leftovers from elsewhere nor those of a failed test
  // get through.
  static void Reset() {
    JobConfiguration& c = JobConfig();
    c.DeleteJobs();
    c.ReleaseScheduleRecords(c.Lock().Schedules());
    c.AllowScheduleReload();
    c.markArchivedRequested = false;
    c.markArchivedDateDirectories = nullptr;
    c.SetGenFlagOptions(0);
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
    App().title = "Chronoarchive";
    App().machineRoot = HKEY_LOCAL_MACHINE;
    App().configurationChanged = nullptr;
  }
  static void SetNow(int y, int mo, int d, int h, int mi, int s) {
    // The -1 leaves it to the time zone whether summer time applies.
    const time_t t = TimeValue(y, mo, d, h, mi, s, -1).GetTime();
    // The lambda holds a fixed value, so the clock stands still until the next SetNow.
    SetClockSource([t] { return t; });
  }

  // Values below the application key of the running parameter set.
  static MyCString AppPath(const std::string& key, const char* name) {
    // The placeholder is passed on as it stands; the registry functions fill it in.
    return MyCString("Software\\Talvo\\%%App%%\\") + key.c_str() + "\\" + name;
  }
  static void PutInt(const std::string& key, const char* name, int v) {
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath(key, name), v));
  }
  static void PutText(const std::string& key, const char* name, const std::string& v) {
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath(key, name), v.c_str()));
  }
  // The unusual default makes a missing value fail a comparison instead of passing for 0.
  static int GetInt(const std::string& key, const char* name, int def = -12345) {
    return GetRegistryInt(HKEY_CURRENT_USER, AppPath(key, name), def);
  }
  static std::string GetText(const std::string& key, const char* name) {
    return GetRegistryString(HKEY_CURRENT_USER, AppPath(key, name), "<none>").str();
  }
  static bool Has(const std::string& key, const char* name) {
    return ExistsRegistryValue(HKEY_CURRENT_USER, AppPath(key, name)) != FALSE;
  }
  // The record goes into the global configuration, which Reset empties; do not use the returned
  // pointer after that.
  static SourcePathRecord* AddJob(const char* source, const char* dest) {
    auto* job = new SourcePathRecord;
    job->SourcePath = source;
    job->DestPath = dest;
    JobConfig().Lock().AddJob(job);
    return job;
  }
  static std::vector<std::string> Items(const CStringList& list) {
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
    return out;
  }

  TempDir dir_;
  ShellState state_;

 private:
  // Optional, so that the zone can begin after the environment is isolated and end before the
  // destructor sets the bounds again.
  std::optional<ScopedTimeZone> zone_;
};
