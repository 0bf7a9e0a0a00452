// The registry media list: dense keys on every write, leftovers removed, a gap ends the list.
#include <gtest/gtest.h>

#include "browser/media_list.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

// Each test starts from an isolated environment, so the registry keys it reads were written by the
// test itself.
class MediaListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
  }
  // The index is both the map key and the record's own Index, and it doubles as the day in
  // November 2008, so it must be a valid day. Index 2 carries MinimumTime instead, the case of a
  // medium without a time.
  void Put(BrowserState& state, int index, const char* comment, bool stored = true) {
    auto m = std::make_unique<ArchiveMediumRecord>();
    m->Index = index;
    m->Comment = comment;
    m->DatPath = "E:\\";
    m->MediaID = 100 + index;
    m->StoredInDataBase = stored;
    m->Time = index == 2 ? MinimumTime : TimeValue(2008, 11, index, 9, 30, 0, -1);
    state.Media[index] = std::move(m);
  }
  TempDir dir_;
  BrowserHost host_;
};

TEST_F(MediaListTest, RoundTripRenumbersDenselyAndDropsLeftovers) {
  {
    BrowserState state(host_);
    // Indexes 2, 4, 6, 8 and 10 go to the keys M000 to M004, so M004 holds 10.
    for (int i = 1; i <= 5; ++i) Put(state, i * 2, ("Box " + std::to_string(i)).c_str());
    WriteMediaListToRegistry(state);
    EXPECT_EQ(GetAppRegistryInt("Media\\M004", "Index", -1), 10);
    state.Media.erase(4);
    state.Media.erase(8);
    // With 4 and 8 erased and 6 not stored, just 2 and 10 are written, to M000 and M001. The old
    // M002 to M004 have to go.
    Put(state, 6, "not stored", false);
    WriteMediaListToRegistry(state);
  }
  EXPECT_EQ(GetAppRegistryInt("Media\\M001", "Index", -1), 10);
  EXPECT_EQ(GetAppRegistryInt("Media\\M002", "Index", -1), -1);
  EXPECT_EQ(GetAppRegistryInt("Media\\M003", "Index", -1), -1);
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "Time", ""), MyCString("0000-00-00 00:00:00"));
  BrowserState back(host_);
  LoadMediaListFromRegistry(back);
  ASSERT_EQ(back.Media.size(), 2u);
  const ArchiveMediumRecord& m = *back.Media.at(10);
  EXPECT_EQ(m.Comment, MyCString("Box 5"));
  EXPECT_EQ(m.DatPath, MyCString("E:\\"));
  EXPECT_EQ(m.MediaID, 110);
  EXPECT_EQ(m.Time, TimeValue(2008, 11, 10, 9, 30, 0, -1));
  EXPECT_EQ(back.Media.at(2)->Time, MinimumTime);
}

TEST_F(MediaListTest, GapEndsTheList) {
  // M001 is missing, so loading stops before index 3 in M002.
  WriteAppProfileInt("Media\\M000", "Index", 1, FALSE);
  WriteAppProfileInt("Media\\M002", "Index", 3, FALSE);
  BrowserState state(host_);
  LoadMediaListFromRegistry(state);
  EXPECT_EQ(state.Media.size(), 1u);
  EXPECT_NE(state.FindMedium(1), nullptr);
}

}  // namespace
