/*
 * Runs ComputeJobWeights on a table of job lists and checks what it returns as well as the
 * RunDuration values it writes back into the records. A row's jobs become SourcePathRecord
 * objects, whose addresses go into the list that the function weighs. The counts, total, ordinals
 * and durations are then compared with the row.
 */
#include "copyrun/job_weights.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "settings/source_path_record.h"

namespace {

struct Job {
  int active;
  int runDuration;
};

struct Case {
  const char* what;
  std::vector<Job> jobs;
  std::vector<int> weights;   // RunDuration afterwards
  // Numbering starts at 1 and skips inactive jobs, which get 0.
  std::vector<int> ordinals;
  int shown;
  // Needs 64 bits: two jobs of 2000000000 give 4000000000.
  LONGLONG total;
};

}  // namespace

TEST(JobWeights, Cases) {
  const Case cases[] = {
      {"no history", {{1, 0}, {1, 0}, {1, 0}}, {10000, 10000, 10000}, {1, 2, 3}, 3, 30000},
      {"average for the job without history", {{1, 6000}, {1, 0}}, {6000, 6000}, {1, 2}, 2, 12000},
      {"inactive job has no number", {{1, 3000}, {0, 0}, {1, 5000}}, {3000, 0, 5000}, {1, 0, 2}, 2, 8000},
      {"inactive job counts in the list size",
       {{1, 4000}, {0, 0}, {1, 0}}, {4000, 0, 4000}, {1, 0, 2}, 2, 8000},
      {"total at least 100", {{1, 50}}, {50}, {1}, 1, 100},
      {"durations above 2^31 in sum",
       {{1, 2000000000}, {1, 2000000000}}, {2000000000, 2000000000}, {1, 2}, 2, 4000000000LL},
      {"empty list", {}, {}, {}, 0, 100},
  };
  for (const auto& c : cases) {
    // Owns the records; the list holds plain pointers, so this must outlive it.
    std::vector<std::unique_ptr<SourcePathRecord>> records;
    PointerArray list;
    for (const auto& j : c.jobs) {
      records.push_back(std::make_unique<SourcePathRecord>());
      records.back()->Active = j.active;
      records.back()->RunDuration = j.runDuration;
      list.Add(records.back().get());
    }
    JobWeights w = ComputeJobWeights(list);
    EXPECT_EQ(w.shownJobCount, c.shown) << c.what;
    EXPECT_EQ(w.activeJobs, c.shown) << c.what;
    EXPECT_EQ(w.totalWeight, c.total) << c.what;
    EXPECT_EQ(w.ordinal, c.ordinals) << c.what;
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]->RunDuration, c.weights[i]) << c.what << " job " << i;
  }
}
