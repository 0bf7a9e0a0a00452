// The table that routes the toolkit fields' value changes to the windows that own the fields.
#include "shell/control_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks a table that hands a notice, an id with two values, to the receivers registered for a
// range of ids, and whose Deliver returns how many of them ran. The handlers append to a vector
// that is compared with the expected calls, so a wrong receiver or value shows up as well as a
// wrong count. The handle from Register keeps a receiver active until it is released or the table
// is destroyed. The tests cover routing first, then changes during a delivery, then the handle's
// lifetime.
struct Notice {
  std::string receiver;
  int id, w, l;
  bool operator==(const Notice&) const = default;
};

TEST(ControlNotices, EachNoticeReachesTheReceiversOfItsIdWhoseConditionHolds) {
  ControlNoticeReceivers table;
  std::vector<Notice> seen;
  auto record = [&seen](const char* name) {
    return [&seen, name](int id, int w, int l) { seen.push_back({name, id, w, l}); };
  };
  // The conditions capture these two locals by reference, so each row's assignments below decide
  // the next Deliver without registering again.
  int mainPage = 10;
  bool jobWindowOpen = false;
  // Id 1035 has two owners: the job list of page 10 and the archiving page's selection (30).
  auto jobList = table.Register(1035, 1035, record("job list"), [&] { return mainPage == 10 && !jobWindowOpen; });
  auto archiving = table.Register(1035, 1035, record("archiving"), [&] { return mainPage == 30; });
  // Both ends belong to the range: 3652 and 3655 arrive, 3651 and 3656 do not.
  auto panel = table.Register(3652, 3655, record("date panel"));
  struct Case {
    int page;
    bool jobWindow;
    int id;
    std::vector<std::string> receivers;
  };
  const std::vector<Case> cases = {
      {10, false, 1035, {"job list"}},  {10, true, 1035, {}},           {30, false, 1035, {"archiving"}},
      {40, false, 1035, {}},            {10, false, 3652, {"date panel"}}, {10, false, 3655, {"date panel"}},
      {10, false, 3651, {}},            {10, false, 3656, {}},           {10, false, 1102, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " job window " << c.jobWindow << " id " << c.id);
    seen.clear();
    mainPage = c.page;
    jobWindowOpen = c.jobWindow;
    EXPECT_EQ(table.Deliver(c.id, 4, 2), static_cast<int>(c.receivers.size()));
    std::vector<Notice> expected;
    for (const std::string& r : c.receivers) expected.push_back({r, c.id, 4, 2});
    EXPECT_EQ(seen, expected);
  }
  // A window that is gone takes nothing.
  panel.Release();
  EXPECT_FALSE(panel.Active());
  // 3653 lies inside the panel's range, so the 0 comes from the release and not from the id.
  EXPECT_EQ(table.Deliver(3653, 0, 0), 0);
}

TEST(ControlNotices, ReceiversMayRegisterAndReleaseWhileANoticeRuns) {
  ControlNoticeReceivers table;
  std::vector<std::string> seen;
  ControlNoticeReceivers::Registration first, second, later;
  // The first receiver closes its own window and the second one, and opens another.
  first = table.Register(1282, 1283, [&](int, int, int) {
    seen.push_back("first");
    first.Release();
    second.Release();
    later = table.Register(1282, 1282, [&](int, int, int) { seen.push_back("later"); });
  });
  second = table.Register(1282, 1282, [&](int, int, int) { seen.push_back("second"); });
  // One call counts: the second receiver is released before its turn, and one registered during a
  // delivery waits for the next notice.
  EXPECT_EQ(table.Deliver(1282, 0, 0), 1);
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
  seen.clear();
  EXPECT_EQ(table.Deliver(1282, 0, 0), 1);
  EXPECT_EQ(seen, std::vector<std::string>{"later"});
}

TEST(ControlNotices, ARegistrationMayOutliveTheTableAndMoves) {
  ControlNoticeReceivers::Registration kept;
  {
    ControlNoticeReceivers table;
    int count = 0;
    ControlNoticeReceivers::Registration moved = table.Register(2343, 2343, [&](int, int, int) { ++count; });
    kept = std::move(moved);
    EXPECT_FALSE(moved.Active());
    EXPECT_TRUE(kept.Active());
    EXPECT_EQ(table.Deliver(2343, 0, 0), 1);
    EXPECT_EQ(count, 1);
  }
  // The table was destroyed at the end of the block, which makes the surviving handle inactive.
  EXPECT_FALSE(kept.Active());
  kept.Release();  // nothing left to release
}

}  // namespace
