// A whole job run whose copies the worker threads make, with a read or a write of a copy that fails
// in the middle: the run ends, nothing half-written stays in the destination, and the destination,
// the database part and the control file agree on what was copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "job_run_fixture.h"
#include "platform/files/files.h"
#include "support/faulty_file_system.h"
#include "support/stored_versions.h"
#include "support/test_bytes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunFiles = 60;
constexpr DWORD kRunWriteFault = 29;  // ERROR_WRITE_FAULT
constexpr DWORD kRunReadFault = 30;   // ERROR_READ_FAULT

using WorkerRunFault = FaultCase<int>;

// The names of the files the control file lists as copied ("X" lines after "# ===== Files:").
std::set<std::string> ControlFileCopies(const std::string& control) {
  std::set<std::string> names;
  const size_t files = control.find("# ===== Files:");
  if (files == std::string::npos) return names;
  for (size_t at = files, end; (end = control.find("\r\n", at)) != std::string::npos; at = end + 2) {
    if (control.compare(at, 2, "X ") != 0) continue;
    const size_t slash = control.rfind('\\', end);
    names.insert(control.substr(slash + 1, end - slash - 1));
  }
  return names;
}

class JobRunWorkerFaultsTest : public JobRunTest, public ::testing::WithParamInterface<WorkerRunFault> {
 protected:
  void SetUp() override {
    JobRunTest::SetUp();
    for (int i = 0; i < kRunFiles; ++i) {
      const std::string name = "f" + std::to_string(1000 + i) + ".bin";
      source_[name] = RandomBytes(static_cast<size_t>(150000 + i), static_cast<unsigned>(i));
      dir_.WriteFile("src/d" + std::to_string(i % 3) + "/" + name, source_[name]);
    }
    App().WriteProfileString("Settings", "DayChangeTime", "00:00:00");
  }

  std::map<std::string, std::string> source_;  // name -> content
};

TEST_P(JobRunWorkerFaultsTest, NothingHalfIsLeftAndDestinationDatabaseAndControlFileAgree) {
  const WorkerRunFault& c = GetParam();
  FaultyFileSystem faulty;
  c.Arm(faulty);
  Work(faulty);
  EXPECT_GE(faulty.Count(c.op), c.nth) << "the fault was reached";

  std::map<std::string, std::string> copies;  // name -> content, below the date directory
  std::string part, control;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest")) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(platform::IsTemporaryName(name)) << e.path();
    if (!e.is_regular_file()) continue;
    if (name.rfind("ChronarkData-", 0) == 0) part = TempDir::ReadFile(e.path().string());
    else if (name == "Chronoarchive.txt") control = TempDir::ReadFile(e.path().string());
    else copies[name] = TempDir::ReadFile(e.path().string());
  }
  ASSERT_FALSE(part.empty()) << LogText();
  for (const auto& [name, content] : copies) {
    ASSERT_TRUE(source_.count(name)) << name;
    EXPECT_EQ(content, source_[name]) << name << " is not whole";
  }
  EXPECT_GE(copies.size(), source_.size() - 1) << LogText();
  const auto versions = StoredVersions(part);
  std::set<std::string> stored, copied;
  for (const auto& [name, dates] : versions)
    if (!dates.empty()) stored.insert(name);
  for (const auto& [name, content] : copies) copied.insert(name);
  EXPECT_EQ(stored, copied) << part;
  EXPECT_EQ(ControlFileCopies(control), copied) << control;
}

INSTANTIATE_TEST_SUITE_P(Faults, JobRunWorkerFaultsTest,
                         ::testing::Values(WorkerRunFault{"Read", 0, FaultyFileSystem::kRead, 7, kRunReadFault},
                                           WorkerRunFault{"Write", 0, FaultyFileSystem::kWrite, 7, kRunWriteFault}),
                         WorkerRunFault::NameOf);

}  // namespace
