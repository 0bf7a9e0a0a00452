// Standard exclusions by source path, and the reload of the exclusion lists.
#include "shell/standard_exclusions.h"

#include "base/text_helpers.h"
#include "shell_fixture.h"

namespace {

// New jobs get what a Linux desktop keeps for itself, and on the drive of the Linux root its
// virtual file systems; no Windows system file is proposed.
TEST_F(ShellTest, StandardExclusionsBySourcePath) {
  struct Row {
    const char* source;
    size_t count;
    const char* last;
  } rows[] = {
      {"C:\\", 10, "*\\SingletonLock"},
      {"c:", 10, "*\\SingletonLock"},
      {"D:\\Data", 10, "*\\SingletonLock"},
      {"Z:\\", 14, "Z:\\run\\*"},
      {"z:", 14, "z:\\run\\*"},
      {"Z:\\home", 10, "*\\SingletonLock"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    CStringList list;
    list.AddTail("*.mine");
    AddStandardExclusions(list, r.source);
    const std::vector<std::string> items = Items(list);
    ASSERT_EQ(items.size(), r.count + 1);
    EXPECT_EQ(items[0], "*.mine");
    EXPECT_EQ(items[1], "*\\.cache\\*");
    EXPECT_EQ(items.back(), r.last);
    for (const std::string& item : items)
      for (const char* windows : {"ntuser", "desktop.ini", "Windows Defender", "Thumbs.db", "Pagefile"})
        EXPECT_EQ(item.find(windows), std::string::npos) << item;
  }
}

// The patterns as a job's scan reads them: a pattern ending in "\*" leaves out a folder with all
// it holds, any other one a file by its full name.
TEST_F(ShellTest, StandardExclusionsLeaveOutTheDesktopsOwnFilesAndKeepOrdinaryOnes) {
  CStringList list;
  AddStandardExclusions(list, "C:\\");
  std::vector<std::string> folders, files;
  for (const std::string& p : Items(list)) {
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, "\\*") == 0) folders.push_back(p.substr(0, p.size() - 2));
    else files.push_back(p);
  }
  auto excluded = [&](const std::string& path) {
    for (size_t cut = path.find('\\', 3); cut != std::string::npos; cut = path.find('\\', cut + 1))
      for (const std::string& f : folders)
        if (MatchWildcard(f.c_str(), path.substr(0, cut).c_str())) return true;
    for (const std::string& f : files)
      if (MatchWildcard(f.c_str(), path.c_str())) return true;
    return false;
  };
  for (const char* left : {"C:\\.cache\\fontconfig\\x.cache-8", "C:\\.cache\\thumbnails\\large\\a.png",
                           "C:\\.thumbnails\\normal\\b.png", "C:\\.local\\share\\Trash\\files\\old.odt",
                           "C:\\Media\\.Trash-1000\\files\\x", "C:\\Docs\\draft.tmp", "C:\\Docs\\letter.txt~",
                           "C:\\Docs\\.letter.txt.swp", "C:\\Docs\\.~lock.report.odt#",
                           "C:\\.mozilla\\firefox\\ab.default\\.parentlock",
                           "C:\\.config\\chromium\\SingletonLock"})
    EXPECT_TRUE(excluded(left)) << left;
  for (const char* kept : {"C:\\Docs\\letter.txt", "C:\\Docs\\report.odt", "C:\\.cachet\\note.txt",
                           "C:\\Docs\\cache\\plan.txt", "C:\\.local\\share\\notes\\a.txt",
                           "C:\\.mozilla\\firefox\\ab.default\\places.sqlite", "C:\\Docs\\~start.txt",
                           "C:\\Docs\\lock.txt", "C:\\Docs\\temp\\keep.txt", "C:\\Docs\\desktop.ini"})
    EXPECT_FALSE(excluded(kept)) << kept;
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
