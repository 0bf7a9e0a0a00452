// Standard exclusions by source path, and the reload of the exclusion lists.
#include "shell/standard_exclusions.h"

#include "base/text_helpers.h"
#include "fileio/drive_queries.h"
#include "platform/process/process.h"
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
    // On the drive of the Linux root the programs' own places follow (the test keeps them
    // beside its home folder, not in it).
    const bool root = r.source[0] == 'Z' || r.source[0] == 'z';
    ASSERT_EQ(items.size() > r.count + 1, root && std::string(r.source).size() <= 3);
    ASSERT_GE(items.size(), r.count + 1);
    EXPECT_EQ(items[0], "*.mine");
    EXPECT_EQ(items[1], "*\\.cache\\*");
    EXPECT_EQ(items[r.count], r.last);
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

// The programs' own places in a home as a user's programs keep them (the XDG folders in their
// default places, the store in the settings folder): a job of the home leaves out the logs,
// temporary files, endpoints and store; a job of the whole disk also the runtime folder outside
// the home and the installed programs (this test's folder); a job of a folder beside them
// nothing of them. Each pattern leaves out what the programs write there, as a scan reads it.
TEST_F(ShellTest, StandardExclusionsLeaveOutTheProgramsOwnPlacesWhereTheSourceHoldsThem) {
  const std::string home = dir_ / "home";
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  ::setenv("TALVO_HKCU_DB", (home + "/.config/talvo/registry.db").c_str(), 1);
  ResetDriveCaches();
  auto zForm = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return "Z:" + path;
  };
  struct Row {
    const char* source;
    std::vector<std::string> own;
  } rows[] = {
      {"C:\\", {"C:\\.local\\state\\talvo\\Chronoarchive\\*", "C:\\.config\\talvo\\registry.db*"}},
      {"C:\\Documents", {}},
      {"C:\\.local", {"C:\\.local\\state\\talvo\\Chronoarchive\\*"}},
      // (the caches are left out by "*\.cache\*")
      {"Z:\\", {zForm(home) + "\\.local\\state\\talvo\\Chronoarchive\\*", zForm(std::getenv("XDG_RUNTIME_DIR")) + "\\talvo\\*",
                zForm(home) + "\\.config\\talvo\\registry.db*", zForm(platform::ProgramFolder()) + "\\*"}},
  };
  const size_t standard = [] {
    CStringList list;
    AddStandardExclusions(list, "D:\\Data");
    return static_cast<size_t>(list.GetCount());
  }();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    CStringList list;
    AddStandardExclusions(list, r.source);
    std::vector<std::string> items = Items(list);
    // What follows the patterns of every source and the root's virtual file systems.
    items.erase(items.begin(), items.begin() + static_cast<long>(standard + (r.source[0] == 'Z' ? 4 : 0)));
    EXPECT_EQ(items, r.own);
  }
  // The cache folder is left out by "*\.cache\*" already, and the files the programs write
  // are left out by the home's patterns; what the user keeps beside them stays.
  CStringList list;
  AddStandardExclusions(list, "C:\\");
  const std::vector<std::string> patterns = Items(list);
  auto excluded = [&](const std::string& path) {
    for (const std::string& p : patterns) {
      const bool folder = p.size() >= 2 && p.compare(p.size() - 2, 2, "\\*") == 0;
      if (!folder && MatchWildcard(p.c_str(), path.c_str())) return true;
      for (size_t cut = path.find('\\', 3); folder && cut != std::string::npos; cut = path.find('\\', cut + 1))
        if (MatchWildcard(p.substr(0, p.size() - 2).c_str(), path.substr(0, cut).c_str())) return true;
    }
    return false;
  };
  for (const char* left : {"C:\\.local\\state\\talvo\\Chronoarchive\\ChronoarchiveCopy.Log",
                           "C:\\.config\\talvo\\registry.db", "C:\\.config\\talvo\\registry.db-wal",
                           "C:\\.config\\talvo\\registry.db-shm", "C:\\.cache\\talvo\\temp\\CX1\\part.zip",
                           "C:\\.cache\\talvo-runtime\\talvo\\Chronoarchive"})
    EXPECT_TRUE(excluded(left)) << left;
  for (const char* kept : {"C:\\.config\\talvo\\drives.conf", "C:\\.local\\state\\other\\x.log",
                           "C:\\.local\\share\\talvo\\Chronoarchive\\FileStatistics.html", "C:\\Docs\\registry.db"})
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
