// The settings a job's run works by are read when the run starts. The job runs in this process
// with the copy program's job run; a date rule and day-change time the user stores while the
// run reaches its destination do not reach that run: its versions are filed by the values of
// its start, and the values stored before a run are the ones it uses.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/date_directories.h"
#include "job_run_fixture.h"
#include "pipeline/run_settings.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/faulty_file_system.h"

namespace fs = std::filesystem;

namespace {

// Runs `change` once, at the run's first use of the file layer (reaching its paths).
class ChangeAtFirstCall : public FaultyFileSystem {
 public:
  explicit ChangeAtFirstCall(std::function<void()> change) : change_(std::move(change)) {}
  BOOL Stat(const MyCString& path, FileStatus* status) override {
    Once();
    return FaultyFileSystem::Stat(path, status);
  }
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
            const ListOptions& options = {}) override {
    Once();
    return FaultyFileSystem::List(pattern, entries, most, options);
  }
  int MakeDirectories(const MyCString& path) override {
    Once();
    return FaultyFileSystem::MakeDirectories(path);
  }
  ReadEnd OpenRead(const MyCString& path, ReadPurpose purpose, ULONGLONG* size = nullptr) override {
    if (purpose == ReadPurpose::kPlain) Once();
    return FaultyFileSystem::OpenRead(path, purpose, size);
  }
  bool changed = false;

 private:
  void Once() {
    if (changed) return;
    changed = true;
    change_();
  }
  std::function<void()> change_;
};

// The local day `daysBack` days before today at noon.
std::time_t NoonDaysBack(int daysBack) {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mday -= daysBack;
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

std::string DayName(std::time_t t) { return std::string(MakeDateDirName(TimeValue(t)).str()); }

void StoreDateSettings(int dateRule, const char* dayChange) {
  App().WriteProfileInt("Settings", "DateRule", dateRule);
  App().WriteProfileString("Settings", "DayChangeTime", dayChange);
}

class RunSettingsTest : public JobRunTest {
 protected:
  void SetUp() override {
    JobRunTest::SetUp();
    const std::string file = dir_.WriteFile("src/old.txt", "changed three days ago");
    fileDay_ = NoonDaysBack(3);
    fs::last_write_time(file, fs::file_time_type::clock::now() -
                                  std::chrono::seconds(std::time(nullptr) - fileDay_));
  }
  // The date directories the run made in the destination.
  std::vector<std::string> DateDirectories() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.is_directory() && IsDateDirName(MyCString(e.path().filename().string().c_str())))
        names.push_back(e.path().filename().string());
    return names;
  }

  std::time_t fileDay_ = 0;
};

TEST_F(RunSettingsTest, DateSettingsStoredWhileTheRunGoesOnWaitForTheNextRun) {
  // Today's date at midnight and no dating back when the run starts; dating back with a day
  // change late in the evening once it has started. Those would file the version under the
  // changed file's day (or yesterday's copy date).
  StoreDateSettings(0, "00:00:00");
  ChangeAtFirstCall change([] { StoreDateSettings(2, "23:59:59"); });
  const std::string before = DayName(std::time(nullptr));
  Work(change);
  const std::string after = DayName(std::time(nullptr));
  ASSERT_TRUE(change.changed);
  EXPECT_EQ(state_.lastError, 0u) << LogText();
  const std::vector<std::string> dirs = DateDirectories();
  ASSERT_EQ(dirs.size(), 1u) << LogText();
  EXPECT_TRUE(dirs[0] == before || dirs[0] == after) << dirs[0] << " instead of " << before;
  EXPECT_EQ(App().GetProfileInt("Settings", "DateRule", 0), 2u) << "the user's value stays stored";
}

TEST_F(RunSettingsTest, DateSettingsStoredBeforeTheRunAreItsOwn) {
  StoreDateSettings(2, "00:00:00");
  ChangeAtFirstCall nothing([] {});
  Work(nothing);
  EXPECT_EQ(state_.lastError, 0u) << LogText();
  EXPECT_EQ(DateDirectories(), std::vector<std::string>{DayName(fileDay_)}) << LogText();
}

// A date rule never stored is the one earlier versions kept as Vortagsdatum: dating back unless
// it was 0 (the job list's loader stores it so; a run reading the store before it does the same).
TEST_F(RunSettingsTest, ADateRuleNeverStoredDatesBack) {
  App().WriteProfileString("Settings", "DayChangeTime", "00:00:00");
  ChangeAtFirstCall nothing([] {});
  Work(nothing);
  EXPECT_EQ(state_.lastError, 0u) << LogText();
  EXPECT_EQ(DateDirectories(), std::vector<std::string>{DayName(fileDay_)}) << LogText();
}

TEST_F(RunSettingsTest, ADateRuleNeverStoredAfterVortagsdatumZeroIsTheCopyDate) {
  App().WriteProfileString("Settings", "DayChangeTime", "00:00:00");
  App().WriteProfileInt("Settings", "Vortagsdatum", 0);
  ChangeAtFirstCall nothing([] {});
  const std::string before = DayName(std::time(nullptr));
  Work(nothing);
  const std::string after = DayName(std::time(nullptr));
  EXPECT_EQ(state_.lastError, 0u) << LogText();
  const std::vector<std::string> dirs = DateDirectories();
  ASSERT_EQ(dirs.size(), 1u) << LogText();
  EXPECT_TRUE(dirs[0] == before || dirs[0] == after) << dirs[0] << " instead of " << before;
}

// The job's last copy dates come from its key at the job's first attempt in the program run;
// later attempts work from what the earlier ones left, whatever the key says meanwhile.
TEST_F(RunSettingsTest, TheJobsCopyDatesAreReadOnceAndLaterAttemptsKeepTheirOwn) {
  EXPECT_EQ(state_.lastCopyDate, MinimumTime);
  EXPECT_EQ(state_.lastCopyDoneDate, MinimumTime);
  StoreDateSettings(0, "00:00:00");
  App().WriteProfileString(MakePathName(0), "LastCopyDate", "2001-02-03 04:05:06");
  App().WriteProfileString(MakePathName(0), "LastCopyDoneDate", "2001-02-02");
  // The first attempt finds no source and stops: it read the dates all the same.
  const MyCString source = job_.SourcePath;
  job_.SourcePath = DriveForm(dir_ / "missing") + "\\";
  ChangeAtFirstCall nothing([] {});
  Work(nothing);
  EXPECT_NE(state_.lastError, 0u) << LogText();
  EXPECT_EQ(state_.lastCopyDate.Format("%Y-%m-%d %H:%M:%S").str(), "2001-02-03 04:05:06");
  EXPECT_EQ(state_.lastCopyDoneDate.Format("%Y-%m-%d").str(), "2001-02-02");

  // The next attempt copies the file: its dates are the job's now, in the key and in the state.
  job_.SourcePath = source;
  state_.lastError = 0;
  App().WriteProfileString(MakePathName(0), "LastCopyDoneDate", "2001-01-01");
  Work(nothing);
  ASSERT_EQ(state_.lastError, 0u) << LogText();
  const std::string done = state_.lastCopyDoneDate.Format("%Y-%m-%d").str();
  EXPECT_EQ(DateDirectories(), std::vector<std::string>{done}) << LogText();
  EXPECT_EQ(std::string(App().GetProfileString(MakePathName(0), "LastCopyDoneDate", "").str()).substr(0, 10), done);

  // One more attempt copies nothing new: the date of the last completed copy stays the earlier
  // attempt's, not what the key was set to since.
  App().WriteProfileString(MakePathName(0), "LastCopyDoneDate", "2001-01-01");
  Work(nothing);
  ASSERT_EQ(state_.lastError, 0u) << LogText();
  EXPECT_EQ(state_.lastCopyDoneDate.Format("%Y-%m-%d").str(), done);
  EXPECT_EQ(DateDirectories(), std::vector<std::string>{done}) << LogText();
}

// A run without a job key reads no job values; the parameter set's values with their defaults.
TEST(RunSettingsRead, DefaultsAndStoredValues) {
  TempDir dir;
  IsolateEnvironment(dir);
  const RunSettings defaults = RunSettings::Read(-1);
  EXPECT_EQ(defaults.retryCount, 3);
  EXPECT_EQ(defaults.dayChangeSeconds, 3 * 3600);
  EXPECT_EQ(defaults.dateRule, 2);  // never stored, nor Vortagsdatum: dating back, as the job list stores it
  EXPECT_EQ(defaults.zipUpdateLevel, 50);
  App().WriteProfileInt("Settings", "RunRetryCount", 0);
  App().WriteProfileString("Settings", "DayChangeTime", "01:30");
  App().WriteProfileInt(MakePathName(4), "LocalDataStorage", 2);
  App().WriteProfileInt(MakePathName(4), "CXtxtSeekErrors", 5);
  const RunSettings stored = RunSettings::Read(4);
  EXPECT_EQ(stored.retryCount, 0);
  EXPECT_EQ(stored.dayChangeSeconds, 5400);
  EXPECT_EQ(stored.localDataStorage, 2);
  EXPECT_EQ(stored.seekErrors, 5);
  EXPECT_EQ(RunSettings::Read(-1).localDataStorage, 0);
}

}  // namespace
