#include <gtest/gtest.h>

#include "pipeline/records.h"

namespace {

TEST(PathNodeFullPathTest, EachComponentIsFollowedByOneBackslash) {
  PathNodeRecord root(nullptr);
  root.name = "C:";
  PathNodeRecord data(&root);
  data.name = "Data";
  PathNodeRecord x(&data);
  x.name = "x";
  EXPECT_EQ(x.GetFullPath().str(), "C:\\Data\\x\\");

  root.name = "C:\\";  // no doubled backslash
  EXPECT_EQ(x.GetFullPath().str(), "C:\\Data\\x\\");
  data.name = "";  // an empty name gives a single backslash
  EXPECT_EQ(x.GetFullPath().str(), "C:\\\\x\\");
  EXPECT_EQ(root.GetFullPath().str(), "C:\\");
}

}  // namespace
