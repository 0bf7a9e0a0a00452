// The expectation of the sequence test alone, without the programs: a few of the users' days
// whose outcome is known, so that a fault of the model shows without a disk or a run.
#include "sequences/sequence_expectation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sequences {
namespace {

// A run of a job on `day` as the world reports it: the disk ready unless `disk` says otherwise
// ("gone", "read-only", "full", or "moved": a folder the run copied into moved away during it),
// the dates the run copied to holding a copy.
RunJudged RunOn(Expectation& job, int day, RunEnd end, const std::string& disk = "ready", bool copied = true,
              bool othersReady = true) {
  RunSeen seen;
  seen.end = end;
  seen.code = end == RunEnd::kGood ? 0 : end == RunEnd::kKilled ? 137 : 1;
  seen.day = day;
  seen.mounted = disk != "gone";
  seen.readOnly = disk == "read-only";
  seen.full = disk == "full";
  seen.folderMoved = disk == "moved";
  seen.ready = seen.mounted && !seen.readOnly;
  seen.othersReady = othersReady;
  seen.holdsCopy = [copied](int) { return copied; };
  seen.dateFolderThere = [](int) { return true; };
  return job.Run(seen);
}

std::string Listed(const Expectation& job) {
  std::string days;
  for (const int day : job.Listed()) days += (days.empty() ? "" : " ") + std::to_string(day);
  return days;
}

struct Row {
  const char* name;
  std::function<void(Expectation&)> steps;
  const char* listed;  // the dates promised afterwards
  int asOf;            // a date whose promise is checked
  const char* path;
  Versions versions;   // what a restore as of it may give of the file
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows{
      {"a killed run, then a good run the next day",
       [](Expectation& job) {
         job.Write("a.txt", "one");
         RunOn(job, 0, RunEnd::kGood);
         job.Write("a.txt", "two");
         RunOn(job, 0, RunEnd::kKilled);
         RunOn(job, 1, RunEnd::kGood);
       },
       "0 1", 0, "a.txt", {"one", "two"}},
      {"a killed run's new file, before a good run repaired it",
       [](Expectation& job) {
         job.Write("a.txt", "one");
         RunOn(job, 0, RunEnd::kGood);
         job.Write("b.txt", "new");
         RunOn(job, 1, RunEnd::kKilled);
       },
       "0", 0, "b.txt", {std::nullopt}},
      {"a run failed on a full disk stores nothing",
       [](Expectation& job) {
         job.Write("a.txt", "one");
         RunOn(job, 0, RunEnd::kGood);
         job.Write("a.txt", "two");
         EXPECT_TRUE(RunOn(job, 1, RunEnd::kFailed, "full", false).stoppedByFullDisk);
       },
       "0", 1, "a.txt", {"one"}},
      {"a run that failed only for another job's write-protected disk did this job's work",
       [](Expectation& job) {
         job.Write("a.txt", "one");
         EXPECT_EQ(RunOn(job, 0, RunEnd::kFailed, "ready", true, false).end, RunEnd::kGood);
       },
       "0", 0, "a.txt", {"one"}},
      {"a run whose date folder was moved away during it failed: each file the version before or the new",
       [](Expectation& job) {
         job.Write("a.txt", "one");
         RunOn(job, 0, RunEnd::kGood);
         job.Write("a.txt", "two");
         EXPECT_EQ(RunOn(job, 1, RunEnd::kFailed, "moved").broken, "");
         RunOn(job, 2, RunEnd::kGood);
       },
       "0 1 2", 1, "a.txt", {"one", "two"}},
      {"a run dated before the newest backup stores under that date",
       [](Expectation& job) {
         job.Write("a.txt", "one");
         RunOn(job, 3, RunEnd::kGood);
         job.ClockMoved(-2);
         job.Write("a.txt", "two");
         EXPECT_EQ(RunOn(job, 1, RunEnd::kGood).stored, 3);
       },
       "3", 3, "a.txt", {"two"}},
      {"a first run with the clock set back before the first day",
       [](Expectation& job) {
         job.ClockMoved(-2);
         job.Write("a.txt", "one");
         EXPECT_EQ(RunOn(job, -2, RunEnd::kGood).stored, -2);
       },
       "-2", -2, "a.txt", {"one"}},
      {"keep the newest two beside two runs failed on a full disk",
       [](Expectation& job) {
         job.SetRules("count", 2);
         job.Write("keep.txt", "k");
         job.Write("gone.txt", "g");
         RunOn(job, 0, RunEnd::kGood);
         job.Delete("gone.txt");
         RunOn(job, 1, RunEnd::kFailed, "full", false);
         RunOn(job, 2, RunEnd::kFailed, "full", false);
       },
       "0", 0, "gone.txt", {"g"}},
      {"keep the newest two after three good runs",
       [](Expectation& job) {
         job.SetRules("count", 2);
         for (int day = 0; day < 3; ++day) {
           job.Write("a.txt", std::to_string(day));
           RunOn(job, day, RunEnd::kGood);
         }
       },
       "1 2", 1, "a.txt", {"1"}},
      {"older than six days, with the clock forty days ahead for two runs, then set right",
       [](Expectation& job) {
         job.Write("x.txt", "x0");
         job.SetRules("age", 6);
         RunOn(job, 0, RunEnd::kGood);
         job.Write("x.txt", "x1");
         job.ClockMoved(1);
         RunOn(job, 1, RunEnd::kGood);
         job.ClockMoved(40);
         job.Write("x.txt", "x41");
         RunOn(job, 41, RunEnd::kGood);
         job.ClockMoved(1);
         RunOn(job, 42, RunEnd::kGood);
         job.ClockMoved(-41);
         RunOn(job, 1, RunEnd::kGood);
       },
       "0 1 41 42", 0, "x.txt", {"x0"}},
      {"older than six days, as the days pass",
       [](Expectation& job) {
         job.SetRules("age", 6);
         for (int day = 0; day <= 9; day += 3) {
           job.Write("a.txt", std::to_string(day));
           if (day) job.ClockMoved(3);
           RunOn(job, day, RunEnd::kGood);
         }
       },
       "6 9", 6, "a.txt", {"6"}},
  };
  return rows;
}

TEST(SequenceExpectation, PromisesWhatTheUsersDaysLeave) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Expectation job;
    row.steps(job);
    EXPECT_EQ(Listed(job), row.listed);
    const auto& asOf = job.AsOf(row.asOf);
    const auto file = asOf.find(row.path);
    EXPECT_EQ(file == asOf.end() ? Versions{std::nullopt} : file->second, row.versions);
  }
}

TEST(SequenceExpectation, ARunOnADiskThatCannotTakeItMayNotEndWell) {
  Expectation job;
  job.Write("a.txt", "one");
  EXPECT_TRUE(RunOn(job, 0, RunEnd::kGood).broken.empty());
  job.Write("a.txt", "two");
  EXPECT_NE(RunOn(job, 1, RunEnd::kGood, "read-only").broken, "");
  // With nothing new it may: the list already says all.
  Expectation same;
  same.Write("a.txt", "one");
  RunOn(same, 0, RunEnd::kGood);
  EXPECT_EQ(RunOn(same, 0, RunEnd::kGood, "read-only").broken, "");
  // A ready disk that is not full leaves a failed run no excuse.
  EXPECT_NE(RunOn(job, 1, RunEnd::kFailed).broken, "");
  EXPECT_EQ(RunOn(job, 1, RunEnd::kFailed, "full", false).broken, "");
  // Nor has a run whose folder went away an excuse to end well.
  EXPECT_NE(RunOn(job, 2, RunEnd::kGood, "moved").broken, "");
}

}  // namespace
}  // namespace sequences
