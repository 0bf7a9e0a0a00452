// Access to the job configuration's lists from several threads: copies for readers, a view that
// holds the lock for in-place changes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "settings/job_configuration.h"

namespace {

constexpr int kJobs = 16;

SourcePathRecord* NewJob(const std::string& source) {
  auto* job = new SourcePathRecord;
  job->SourcePath = source.c_str();
  return job;
}

void AddJobs(JobConfiguration& config, int n) {
  JobConfiguration::View view = config.Lock();
  for (int i = 0; i < n; ++i) {
    SourcePathRecord* job = NewJob("gen0");
    job->JobNumber = i;
    view.AddJob(job);
  }
}

TEST(JobConfigurationAccess, CopiesAndLookupsLeaveTheListAlone) {
  JobConfiguration config;
  AddJobs(config, 3);
  {
    JobConfiguration::View view = config.Lock();
    view.Job(1)->SourcePath = "C:\\b";
  }
  std::optional<SourcePathRecord> copy = config.JobCopy(1);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->SourcePath.str(), "C:\\b");
  copy->SourcePath = "changed";
  EXPECT_EQ(config.JobCopy(1)->SourcePath.str(), "C:\\b");
  EXPECT_FALSE(config.JobCopy(3));
  EXPECT_FALSE(config.JobCopy(-1));

  auto source = [](const char* s) { return [s](const SourcePathRecord& j) { return j.SourcePath == s; }; };
  EXPECT_EQ(config.FindJob(source("C:\\b")), 1);
  EXPECT_EQ(config.FindJob(source("gen0")), 0);
  EXPECT_EQ(config.FindJob(source("none")), -1);

  config.Lock().RemoveJob(0);
  ASSERT_EQ(config.GetJobCount(), 2);
  EXPECT_EQ(config.JobsSnapshot()[0].SourcePath.str(), "C:\\b");
}

// A writer changes every job and schedule record of the lists one by one under a view, and
// now and then replaces the records; a reader taking copies meanwhile sees each list whole
// and in one state, never one part changed and the rest not.
TEST(JobConfigurationAccess, SnapshotsNeverSeeAHalfMadeChange) {
  JobConfiguration config;
  AddJobs(config, kJobs);
  {
    JobConfiguration::View view = config.Lock();
    for (int i = 0; i < kJobs; ++i) {
      TargetRecord* rule = config.NewScheduleRecord(1, 0);
      rule->Separation = 0;  // generation 0; a new rule's own default would look newer than generation 1
      view.Schedules().Add(rule);
    }
  }
  constexpr int kGenerations = 20000;
  std::atomic<bool> readerStarted{false}, writerDone{false};
  std::atomic<int> torn{0}, snapshots{0};

  std::thread reader([&] {
    int lastJobGeneration = 0, lastRuleGeneration = 0;
    while (true) {
      const bool last = writerDone.load();
      const std::vector<SourcePathRecord> jobs = config.JobsSnapshot();
      const std::vector<TargetRecord> rules = config.SchedulesSnapshot();
      readerStarted = true;
      ++snapshots;
      bool whole = jobs.size() == kJobs && rules.size() == kJobs;
      for (const SourcePathRecord& job : jobs) whole = whole && job.SourcePath == jobs.front().SourcePath;
      for (const TargetRecord& rule : rules) whole = whole && rule.Separation == rules.front().Separation;
      if (whole) {
        // Each copy is of a state at least as new as the one before.
        const int jobGeneration = std::stoi(jobs.front().SourcePath.str().substr(3));
        const int ruleGeneration = rules.front().Separation;
        whole = jobGeneration >= lastJobGeneration && ruleGeneration >= lastRuleGeneration;
        lastJobGeneration = jobGeneration;
        lastRuleGeneration = ruleGeneration;
      }
      if (!whole) ++torn;
      if (last) break;
    }
  });

  std::thread writer([&] {
    while (!readerStarted) std::this_thread::yield();
    for (int g = 1; g <= kGenerations; ++g) {
      JobConfiguration::View view = config.Lock();
      const std::string source = "gen" + std::to_string(g);
      if (g % 10 == 0) {
        for (int i = view.JobCount() - 1; i >= 0; --i) view.RemoveJob(i);
        for (int i = 0; i < kJobs; ++i) view.AddJob(NewJob(source));
      } else {
        for (int i = 0; i < view.JobCount(); ++i) view.Job(i)->SourcePath = source.c_str();
      }
      for (int i = 0; i < view.Schedules().GetCount(); ++i)
        static_cast<TargetRecord*>(view.Schedules().GetAt(i))->Separation = g;
    }
    writerDone = true;
  });
  writer.join();
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << snapshots.load() << " snapshots";
  EXPECT_EQ(config.JobCopy(0)->SourcePath.str(), "gen" + std::to_string(kGenerations));
}

// While a view lives no other thread gets the lock, and a reader that asked meanwhile gets the
// list as the view left it; the view's own thread may still call every method.
TEST(JobConfigurationAccess, AViewHoldsTheLockForItsLifetime) {
  JobConfiguration config;
  AddJobs(config, 2);
  std::vector<SourcePathRecord> seen;
  std::thread blockedReader;
  {
    JobConfiguration::View view = config.Lock();
    std::thread([&] { EXPECT_FALSE(config.TryLock()); }).join();
    blockedReader = std::thread([&] { seen = config.JobsSnapshot(); });
    EXPECT_EQ(config.GetJobCount(), 2);  // the lock is the view thread's own
    view.AddJob(NewJob("added while the view lived"));
    view.Job(0)->SourcePath = "changed while the view lived";
    std::thread([&] { EXPECT_FALSE(config.TryLock()); }).join();
  }
  blockedReader.join();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].SourcePath.str(), "changed while the view lived");
  EXPECT_EQ(seen[2].SourcePath.str(), "added while the view lived");
  std::thread([&] {
    std::optional<JobConfiguration::View> view = config.TryLock();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->JobCount(), 3);
  }).join();
}

}  // namespace
