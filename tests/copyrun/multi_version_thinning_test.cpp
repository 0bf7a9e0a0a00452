/*
 * Checks which -DelMult lines AddMultiVersionThinning puts into the pending list. The cases start
 * from one ZIP job and change a field or two, mostly to show a condition under which no line is
 * added. The last test calls the function twice on the same list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copyrun/multi_version_thinning.h"

namespace {

// The last day due is the backup date less the days kept: 10 April minus 7 gives 2008-04-03, the
// date in the later line.
ThinningInputs ZipJob(const char* lastDeleted) {
  ThinningInputs in;
  in.zipJob = true;
  in.keepDayCount = 7;
  in.backupDate = DateValue(2008, 4, 10);
  in.destPathInKey = "E:\\Backup";
  in.destPathOfRun = "E:\\Backup";
  in.lastDeleted = lastDeleted;
  in.firstBackupDate = DateValue(2008, 1, 5);
  in.today = DateValue(2008, 4, 10);
  return in;
}

std::vector<std::string> Lines(const CStringList& list) {
  std::vector<std::string> out;
  // GetNext returns the entry and moves pos on, to null after the tail, so the loop has no step of
  // its own.
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
  return out;
}

struct ThinningCase {
  const char* name;
  ThinningInputs in;
  std::vector<std::string> lines;
};

}  // namespace

TEST(MultiVersionThinning, DaysDueForThinning) {
  ThinningInputs noZip = ZipJob("2008-03-20");
  noZip.zipJob = false;
  ThinningInputs never = ZipJob("2008-03-20");
  never.keepDayCount = 9999;
  ThinningInputs stopped = ZipJob("2008-03-20");
  stopped.stopped = true;
  ThinningInputs moved = ZipJob("2008-03-20");
  moved.destPathInKey = "F:\\Backup";
  // With 0 days kept the last day due is 2008-04-10 itself, and its line is expected although that
  // day is already recorded as deleted.
  ThinningInputs sameDay = ZipJob("2008-04-10");
  sameDay.keepDayCount = 0;
  const std::vector<ThinningCase> cases = {
      {"across a part boundary", ZipJob("2008-03-20"), {"-DelMult 2008-03-31", "-DelMult 2008-04-03"}},
      {"already handed over", ZipJob("2008-04-03"), {}},
      {"no day recorded: from the oldest backup",
       ZipJob(""),
       {"-DelMult 2008-03-31", "-DelMult 2008-04-03"}},
      {"not a ZIP job", noZip, {}},
      {"never thinned", never, {}},
      {"stopped run", stopped, {}},
      {"destination changed meanwhile", moved, {}},
      {"thinning the backup date itself again", sameDay, {"-DelMult 2008-04-10"}},
  };
  for (const ThinningCase& c : cases) {
    SCOPED_TRACE(c.name);
    CStringList pending;
    AddMultiVersionThinning(c.in, pending);
    EXPECT_EQ(Lines(pending), c.lines);
  }
}

TEST(MultiVersionThinning, SecondCallReplacesTheEqualLines) {
  CStringList pending;
  // Differs from the new line only in case and still counts as equal: it is removed and the new
  // one goes to the tail, which leaves -UpdHist first.
  pending.AddTail("-delmult 2008-04-03");
  pending.AddTail("-UpdHist");
  AddMultiVersionThinning(ZipJob("2008-03-20"), pending);
  AddMultiVersionThinning(ZipJob("2008-03-20"), pending);
  EXPECT_EQ(Lines(pending), (std::vector<std::string>{"-UpdHist", "-DelMult 2008-03-31", "-DelMult 2008-04-03"}));
}
