// The copy program's registry paths: placeholders only, whatever the root, never refused.
#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

// App() is shared by the whole process, so the fixture keeps a copy and puts it back afterwards;
// otherwise these settings would carry over into other tests.
class CopyRegistryPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    saved_ = App();
    // What the copy program's start-up sets for parameter set 3; it never runs portable.
    App().parSet = 3;
    // With these settings the cases expect Chronoarchi3 for %%App%% and Talvo for %%Com%%.
    App().profileName = GetAppKeyName(3, FALSE);
    App().registryKey = "Talvo";
    App().portable = false;
  }
  void TearDown() override { App() = saved_; }

  TempDir dir_;
  AppContext saved_;
};

}  // namespace

TEST_F(CopyRegistryPaths, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Software\\Talvo\\Chronoarchive\\Settings\\GenFlags", "Software\\Talvo\\Chronoarchive\\Settings\\GenFlags"},
      {"Software\\Talvo\\%%App%%\\", "Software\\Talvo\\Chronoarchi3\\"},
      {"Software\\%%Com%%\\%%App%%\\DynData\\x", "Software\\Talvo\\Chronoarchi3\\DynData\\x"},
      {"%%App%%\\%%App%%\\%%App%%", "Chronoarchi3\\Chronoarchi3\\Chronoarchi3"},
      {"%%app%%", "%%app%%"},  // the search is case-sensitive
      {"", ""},
  };
  for (const auto& c : cases) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      // The path is expanded in place, so each root needs a fresh copy of the input.
      MyCString path = c.in;
      EXPECT_TRUE(ExpandRegistryPath(root, path)) << c.in;
      EXPECT_EQ(path, c.out) << c.in;
    }
  }
}

TEST_F(CopyRegistryPaths, ValuesAreReadAndWrittenUnderTheParameterSetKey) {
  // Written through the placeholders but read back by the literal key: if the path were stored
  // unexpanded, the read would give the default 0 and not 42.
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, "Software\\%%Com%%\\%%App%%\\DynData\\Probe", 42));
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchi3\\DynData\\Probe", 0), 42);
}
