/*
 * Checks the rules for the stored shutdown plan: when it is raised, armed, taken away or dropped
 * after a new boot. The plan is one registry number, which the tests set and read directly to see
 * what each function leaves behind. The first test runs a table of single steps, each from its own
 * starting value. The second goes through successive program starts, with a marker file telling
 * whether the plan was made in the current boot.
 */
#include "interop/shutdown_plan.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/ipc/boot_marker.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/stored_values.h"
#include "support/temp_dir.h"

namespace {

constexpr int kNone = -1;  // no value stored
const MyCString kPlanPath = "Software\\Talvo\\Chronoarchive\\DynData\\CurrentShutdownPar";

int Stored() { return GetRegistryInt(HKEY_CURRENT_USER, kPlanPath, kNone); }
// kNone deletes the value, so a row can start with nothing stored. Stored returns kNone for that
// state, which keeps it apart from a stored 0.
void Store(int value) {
  if (value == kNone) {
    DeleteRegistryValue(HKEY_CURRENT_USER, kPlanPath);
  } else {
    WriteRegistryInt(HKEY_CURRENT_USER, kPlanPath, value);
  }
}

class ShutdownPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
  }
  TempDir dir_;
};

using P = ShutdownPlan;

// Raising compares by number, log-out 2, shut-down 3, restart 4, and answers the plan that stood
// before: from 2, asking for 3 answers 2 and stores 3; from 4 it answers 4 and stores nothing new.
// Arming is stricter and writes only over 0 or a missing value.
TEST_F(ShutdownPlanTest, ThePlanIsOnlyRaisedAndTakenAwayOnce) {
  const struct {
    const char* what;
    int before;
    // Every step answers an int, so plans, yes or no answers and functions without a result fit
    // one column; the last kind simply returns 0.
    std::function<int()> step;  // its answer
    int answer, after;
  } rows[] = {
      {"a log-out raises no plan", 0, [] { return PlanNumber(RaiseShutdownPlan(P::LogOff)); }, 0, 2},
      {"a shut-down stays when a log-out is asked", 3, [] { return PlanNumber(RaiseShutdownPlan(P::LogOff)); }, 3, 3},
      {"a log-out is raised to a shut-down", 2, [] { return PlanNumber(RaiseShutdownPlan(P::ShutDown)); }, 2, 3},
      {"a restart stays when a shut-down is asked", 4, [] { return PlanNumber(RaiseShutdownPlan(P::ShutDown)); }, 4, 4},
      {"asking nothing writes nothing", kNone, [] { return PlanNumber(RaiseShutdownPlan(P::None)); }, 0, kNone},
      {"an unknown plan is kept", 7, [] { return PlanNumber(RaiseShutdownPlan(P::LogOff)); }, 7, 7},
      {"a failed hand-over puts the old plan back", 3, [] { RestoreShutdownPlan(P::None); return 0; }, 0, 0},
      {"an automatic run arms a plan when none stands", 0, [] { return ArmShutdownPlan(3) ? 1 : 0; }, 1, 3},
      {"and when none is stored", kNone, [] { return ArmShutdownPlan(1) ? 1 : 0; }, 1, 1},
      {"but never over one that stands", 2, [] { return ArmShutdownPlan(3) ? 1 : 0; }, 0, 2},
      {"a run without a plan arms none", 0, [] { return ArmShutdownPlan(0) ? 1 : 0; }, 0, 0},
      {"the session command takes the plan away", 3, [] { return PlanNumber(TakeShutdownPlan()); }, 3, 0},
      {"taking no plan writes nothing", kNone, [] { return PlanNumber(TakeShutdownPlan()); }, 0, kNone},
      {"the display's log-off clears it", 2, [] { ClearShutdownPlan(); return 0; }, 0, 0},
      {"the scheduler reads its own key, set 0's",
       4, [] { return PlanNumber(ReadShutdownPlan(StoredValueKey::kRunningSet)); }, 4, 4},
      {"another set's plan is not set 0's", 3, [] { return ShutdownPlanned(2) ? 1 : 0; }, 0, 3},
  };
  for (const auto& r : rows) {
    // Writing the starting value first makes each row independent of what the one before left.
    Store(r.before);
    EXPECT_EQ(r.step(), r.answer) << r.what;
    EXPECT_EQ(Stored(), r.after) << r.what;
  }
}

TEST_F(ShutdownPlanTest, APlanOfAnEarlierBootNeverCounts) {
  const char* marker = "ShutdownPlanTest.boot";
  Store(3);
  // No marker exists yet, so the 3 counts as left from an earlier boot: it is handed back and 0 is
  // stored.
  const std::optional<ShutdownPlan> first = DropShutdownPlanOfEarlierBoot(marker);
  ASSERT_TRUE(first.has_value()) << "no marker: an earlier boot";
  EXPECT_EQ(*first, P::ShutDown);
  EXPECT_EQ(Stored(), 0);
  platform::ipc::MarkThisBoot(marker);
  // A plan armed in this boot stands at a later start.
  Store(2);
  // An empty optional means the same boot, with the plan untouched. It differs from an optional
  // holding P::None.
  EXPECT_FALSE(DropShutdownPlanOfEarlierBoot(marker).has_value());
  EXPECT_EQ(Stored(), 2);
  // The marker of another boot counts as none; a boot without a plan drops nothing.
  dir_.WriteFile("xdg/runtime/talvo/ShutdownPlanTest.boot", "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(DropShutdownPlanOfEarlierBoot(marker), std::optional<ShutdownPlan>(P::LogOff));
  Store(kNone);
  // An earlier boot without a plan still gives a filled optional, but nothing is written: the
  // value stays missing and does not become 0.
  EXPECT_EQ(DropShutdownPlanOfEarlierBoot(marker), std::optional<ShutdownPlan>(P::None));
  EXPECT_EQ(Stored(), kNone);
}

}  // namespace
