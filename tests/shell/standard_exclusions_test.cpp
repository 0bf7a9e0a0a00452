// Standard exclusions by source path, Windows folder and profile folder, and the reload of the
// exclusion lists.
#include "shell/standard_exclusions.h"

#include <sys/stat.h>

#include "shell_fixture.h"

namespace {

constexpr const char* kPersonal = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\Personal";

TEST_F(ShellTest, StandardExclusionsBySourcePath) {
  struct Row {
    const char* source;
    bool winnt;
    const char* personal;
    size_t count;
    const char* last;
  } rows[] = {
      {"C:\\", false, "", 35, "C:\\Windows\\System32\\vhosts.exe"},
      {"C:\\", true, "", 35, "C:\\WINNT\\System32\\vhosts.exe"},
      {"c:", false, "C:\\Users\\ann\\Documents", 35, "C:\\Windows\\System32\\vhosts.exe"},
      {"C:\\Windows\\System32", false, "C:\\Users\\ann", 24, "C:\\Windows\\System32\\vhosts.exe"},
      {"E:", false, "", 16, "*\\Windows\\WER\\*"},
      {"D:\\Data", false, "D:\\Users\\ann\\Documents", 8, "*\\Thumbs.db"},
      {"d:\\users\\ann", false, "D:\\Users\\ann\\Documents", 14, "*\\Windows\\WER\\*"},
      {"Z:\\", false, "C:\\Users\\ann", 14, "Z:\\run\\*"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + (r.winnt ? " WINNT" : "") + " " + r.personal);
    const std::string winnt = dir_ / "home/WINNT";
    if (r.winnt) {
      ::mkdir(winnt.c_str(), 0700);
      ::mkdir((winnt + "/x").c_str(), 0700);
    } else {
      ::rmdir((winnt + "/x").c_str());
      ::rmdir(winnt.c_str());
    }
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kPersonal, r.personal));
    CStringList list;
    list.AddTail("*.mine");
    AddStandardExclusions(list, r.source);
    const std::vector<std::string> items = Items(list);
    ASSERT_EQ(items.size(), r.count + 1);
    EXPECT_EQ(items[0], "*.mine");
    EXPECT_EQ(items[1], "*.wbk");
    EXPECT_EQ(items.back(), r.last);
  }
}

TEST_F(ShellTest, ReloadedExclusionListsAreWhole) {
  SourcePathRecord* stored = AddJob("D:\\a", "E:\\");
  stored->JobNumber = 0;
  SourcePathRecord* unsaved = AddJob("D:\\b", "E:\\");
  unsaved->ExcludeList.AddTail("*.keep");
  for (int i = 0; i < 1200; ++i) PutText("Path000", MakeExcludeName(i).str().c_str(), "*.x" + std::to_string(i));
  PutText("Path000", "Exclude1201", "*.after-gap");
  int notices = 0;
  App().configurationChanged = [&notices] { ++notices; };
  ReloadExcludeLists(state_);
  EXPECT_EQ(stored->ExcludeList.GetCount(), 1200);
  EXPECT_EQ(Items(stored->ExcludeList).back(), "*.x1199");
  EXPECT_EQ(Items(unsaved->ExcludeList), std::vector<std::string>{"*.keep"});
  EXPECT_EQ(notices, 1);
}

}  // namespace
