// The rules of a medium without state: the folder and comment of a further medium, the order of
// the days and the jobs' directory names on the medium.
#include <gtest/gtest.h>

#include "archiving/medium_rules.h"

namespace {

TEST(MediumRules, FurtherMediaAreNumberedOnFromTheFirst) {
  struct Case {
    const char* path;
    const char* next;
  };
  // A folder without a number counts as the first medium, so the next is 02. An existing number
  // goes up by one and keeps two digits, 09 to 10, and a closing backslash stays. A bare drive or
  // server gets a Media02 folder.
  for (const Case& c : {Case{"", "Media-02"}, Case{"Z:\\Arch\\", "Z:\\Arch02\\"}, Case{"Z:\\Arch05", "Z:\\Arch06"},
                        Case{"Z:\\Arch09\\", "Z:\\Arch10\\"}, Case{"Z:", "Z:\\Media02"},
                        Case{"\\\\server", "\\\\server\\Media02"}})
    EXPECT_EQ(archiving::MakeNextMediumDirName(c.path), c.next) << c.path;
  struct Comment {
    const char* comment;
    const char* destination;
    const char* next;
  };
  // A number already in the comment is replaced, not added to. The hyphen is put in only when the
  // comment doesn't end in a space.
  for (const Comment& c : {Comment{"Box", "Z:\\Arch02\\", "Box-02"}, Comment{"Box-01", "Z:\\Arch02\\", "Box-02"},
                           Comment{"Box ", "Z:\\Arch\\", "Box 02"}})
    EXPECT_EQ(archiving::NextMediumComment(c.comment, c.destination), c.next) << c.comment << " " << c.destination;
}

TEST(MediumRules, DaysSortByTheirDateAndJobsGetDistinctDirectories) {
  // Comparing whole strings would put A first; only the date at the end may decide.
  EXPECT_TRUE(archiving::CompareDayPaths("B*Z:\\b\\2008-11-10", "A*Z:\\a\\2008-11-12"));
  EXPECT_FALSE(archiving::CompareDayPaths("A*Z:\\a\\2008-11-12", "B*Z:\\b\\2008-11-10"));
  // Equal dates must give false, as a sort's strict ordering requires.
  EXPECT_FALSE(archiving::CompareDayPaths("A*Z:\\a\\2008-11-12", "B*Z:\\b\\2008-11-12"));
  // Each call adds its result here, so the second Projects finds the name taken and gets 01.
  std::vector<MyCString> used;
  EXPECT_EQ(archiving::ArchiveDirName("Z:\\dest\\Projects\\", used), "Projects");
  EXPECT_EQ(archiving::ArchiveDirName("Z:\\other\\Projects", used), "Projects01");
  EXPECT_EQ(archiving::ArchiveDirName("E:\\", used), "E");
  EXPECT_EQ(used.size(), 3u);
}

}  // namespace
