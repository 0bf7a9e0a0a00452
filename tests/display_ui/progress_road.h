#pragma once
// The road of a run's progress through the display program, shared by its forms' tests: a job
// of 2,000 small files and one large file of 400 MB that no compression shrinks, packed into
// ZIP parts (the new-job wizard's default) or copied plainly, run by the real ChronoCopy; and
// what the display program's log says it showed. The window draws what the log writes, and the
// terminal form prints the log.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_values.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace progress_road {

constexpr int kSmallFiles = 2000;
constexpr int kFiles = kSmallFiles + 1;
constexpr int kLargeMegabytes = 400;
// A run held at every 128th megabyte of its work (TALVO_HOLD_AT) is held three times while the
// large file is written, its bars a third, two thirds and nearly all of the way.
constexpr int kHoldMegabytes = 128;
constexpr int kHolds = kLargeMegabytes / kHoldMegabytes;

struct RoadJob {
  const char* name;
  bool zip;
};
inline const RoadJob kJobs[] = {{"Zip", true}, {"Plain", false}};
inline std::string JobName(const ::testing::TestParamInfo<RoadJob>& info) { return info.param.name; }
inline void PrintTo(const RoadJob& job, std::ostream* out) { *out << job.name; }

// One status line of the display's log.
struct Sample {
  std::string headline;  // text line 1
  std::string state;
  int jobPercent = -1, runPercent = -1;
  bool counted = false;  // the counters are numbers
  int processed = 0, toProcess = 0, found = 0, errors = 0;
  std::string buttons;
  std::string line;
};

inline std::vector<Sample> Samples(const std::string& log) {
  static const std::regex status(
      R"(\[([^\]]*)\] \[[^\]]*\] \[[^\]]*\] (running|ended) \| [^|]* \| job (\d+) % \| run (\d+) % \| ([^|]*) \|.* buttons: (.*)$)");
  static const std::regex counters(R"(Files: (\d+) of (\d+) processed, (\d+) found, (\d+) errors)");
  std::vector<Sample> samples;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, status)) continue;
    Sample s;
    s.headline = m[1];
    s.state = m[2];
    s.jobPercent = std::stoi(m[3]);
    s.runPercent = std::stoi(m[4]);
    s.buttons = m[6];
    s.line = line;
    const std::string files = m[5];
    std::smatch c;
    if (std::regex_search(files, c, counters)) {
      s.counted = true;
      s.processed = std::stoi(c[1]);
      s.toProcess = std::stoi(c[2]);
      s.found = std::stoi(c[3]);
      s.errors = std::stoi(c[4]);
    }
    samples.push_back(s);
  }
  return samples;
}

// Random bytes, a megabyte at a time: deflate's window is far shorter than a megabyte, so the
// repetition gains it nothing.
inline void WriteLargeFile(const std::string& path) {
  std::string block(1 << 20, '\0');
  std::mt19937_64 random(20261216);
  for (size_t i = 0; i < block.size(); i += 8) {
    const uint64_t v = random();
    for (size_t b = 0; b < 8; ++b) block[i + b] = static_cast<char>(v >> (8 * b));
  }
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (int i = 0; i < kLargeMegabytes; ++i)
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size())) << path;
  // As a file not used lately: on the disk, not in memory, so the backup reads it from there.
  ASSERT_EQ(::fdatasync(fd), 0) << path;
  ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0) << path;
  ::close(fd);
}

// The source, and the job in the test's store: its copy log in logs/ChronoarchiveCopy.Log.
inline void PrepareJob(TempDir& dir, bool zip) {
  for (int i = 0; i < kSmallFiles; ++i)
    dir.WriteFile("src/part" + std::to_string(10 + i / 100) + "/file" + std::to_string(i) + ".txt",
                  std::string(1024 + i % 7 * 512, static_cast<char>('a' + i % 26)));
  // Half-way through the run: the small files' counts come before and after it.
  WriteLargeFile(dir / "src/part20/large.bin");
  using support::SetAppValue;
  SetAppValue("Path000\\SourcePath", DriveForm(dir / "src").str() + "\\");
  SetAppValue("Path000\\DestPath", DriveForm(dir / "dest").str() + "\\");
  SetAppValue("Path000\\Flags", zip ? 0x800 : 0);
  SetAppValue("Settings\\RunRetryCount", 0);
  SetAppValue("Settings\\CopyLogFilePath", DriveForm(dir / "logs/ChronoarchiveCopy.Log").str());
}

// The display's log of a whole run: during the run the counts and both bars move (the bars in
// several steps while the large file's bytes are written) and never go back; at the end and
// after it, the counts are the copy log's, both bars full, no Pause or Stop, and line 1 says
// how many files were saved.
inline void ExpectMovingProgressAndTrueTotals(const std::string& log, const std::string& copyLog) {
  const std::vector<Sample> samples = Samples(log);
  ASSERT_FALSE(samples.empty()) << log;
  const Sample* last = nullptr;
  int midRun = 0, jobMid = 0, runMid = 0;
  std::set<int> jobSteps, runSteps;
  size_t ended = samples.size();
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (s.state != "running") {
      ended = i;
      break;
    }
    EXPECT_EQ(s.buttons, "Pause, Stop") << s.line;
    if (last) {
      EXPECT_GE(s.jobPercent, last->jobPercent) << s.line;
      EXPECT_GE(s.runPercent, last->runPercent) << s.line;
    }
    if (!s.counted) {
      EXPECT_TRUE(last == nullptr || !last->counted) << "the counters went away: " << s.line;
    } else if (last && last->counted) {
      EXPECT_GE(s.processed, last->processed) << s.line;
      EXPECT_GE(s.toProcess, last->toProcess) << s.line;
      EXPECT_GE(s.found, last->found) << s.line;
      EXPECT_GE(s.errors, last->errors) << s.line;
    }
    if (s.counted && s.processed > 0 && s.processed < s.toProcess) ++midRun;
    // The large file is nearly all of the job's bytes: these steps are its bytes.
    if (s.jobPercent > 2 && s.jobPercent < 95) {
      jobSteps.insert(s.jobPercent);
      ++jobMid;
    }
    if (s.runPercent > 2 && s.runPercent < 95) {
      runSteps.insert(s.runPercent);
      ++runMid;
    }
    last = &s;
  }
  // The display samples the run once per tick. A bar seen part-way in several samples must have
  // moved between them (a stalled bar stands for many samples); a large file copied between two
  // samples shows no steps, right or wrong.
  if (ended >= 4) {
    EXPECT_GE(midRun, 1) << "no count while the files were being stored:\n" << log;
  }
  if (jobMid >= 3) {
    EXPECT_GE(jobSteps.size(), 2u) << "the job's bar stood still on the large file:\n" << log;
  }
  if (runMid >= 3) {
    EXPECT_GE(runSteps.size(), 2u) << "the run's bar stood still on the large file:\n" << log;
  }
  if (jobMid < 3 || runMid < 3)
    std::cout << "the large file was copied within " << jobMid << " samples of the display: its steps are not judged\n";

  ASSERT_LT(ended, samples.size()) << "the display never saw the run end:\n" << log;
  std::smatch totals;
  ASSERT_TRUE(std::regex_search(copyLog, totals, std::regex(R"((\d+) Files copied)"))) << copyLog;
  EXPECT_EQ(std::stoi(totals[1]), kFiles) << copyLog;
  // The display totals what it saw of the run: the copy program clears a job's counters at its
  // end. A run over before the display's first sample of them (a display kept waiting on a busy
  // machine) ends with "The backup has ended." and no counts; the display may also have read
  // counts in a tick between two of these samples. Counts shown are the true totals either way.
  const bool countsSeen = std::any_of(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(ended),
                                      [](const Sample& s) { return s.counted; });
  if (!countsSeen) std::cout << "the display saw no counts before the run ended\n";
  for (size_t i = ended; i < samples.size(); ++i) {
    const Sample& end = samples[i];
    EXPECT_EQ(end.state, "ended") << end.line;
    EXPECT_EQ(end.headline, std::to_string(kFiles) + " files have been saved.") << end.line;
    if (end.counted) {
      EXPECT_EQ(end.processed, std::stoi(totals[1])) << end.line;
      EXPECT_EQ(end.toProcess, kFiles) << end.line;
      EXPECT_EQ(end.found, kFiles) << end.line;
      EXPECT_EQ(end.errors, 0) << end.line;
    } else {
      EXPECT_FALSE(countsSeen) << "the counts seen during the run are gone at its end: " << end.line;
    }
    EXPECT_EQ(end.jobPercent, 100) << end.line;
    EXPECT_EQ(end.runPercent, 100) << end.line;
    EXPECT_EQ(end.buttons, "-") << end.line;
  }
}

}  // namespace progress_road
