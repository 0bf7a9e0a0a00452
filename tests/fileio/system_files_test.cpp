// The system's own files by their Linux paths: a whole file appears only complete, a removal
// takes a link and never what it leads to, and a help page is found only inside its folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/system_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(SystemFiles, AWholeFileReplacesTheOldOneAndLeavesNoPart) {
  TempDir dir;
  const std::string old = dir.WriteFile("entry.desktop", "old\n");
  EXPECT_TRUE(WriteWholeFile(old, "new first\nsecond\n", false));
  EXPECT_EQ(TempDir::ReadFile(old), "new first\nsecond\n");
  // The line comes back without its line break.
  EXPECT_EQ(ReadFirstLineOf(old), "new first");
  EXPECT_FALSE(fs::exists(old + ".part"));
  // Missing folders only when asked for.
  EXPECT_FALSE(WriteWholeFile(dir / "a/b/marker", "x", false));
  // The refused write must not leave even the first of the missing folders behind.
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_TRUE(WriteWholeFile(dir / "a/b/marker", "x", true));
  EXPECT_EQ(TempDir::ReadFile(dir / "a/b/marker"), "x");
}

TEST(SystemFiles, ARemovalTakesTheLinkNotItsTargetAndLeavesAFolder) {
  TempDir dir;
  const std::string target = dir.WriteFile("target.txt", "kept");
  fs::create_symlink(target, dir / "link");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(RemoveFileOrLink(dir / "link"));
  // True means that nothing went wrong, not that something was removed: a missing entry and a
  // folder, which is left in place, give true as well.
  EXPECT_TRUE(RemoveFileOrLink(dir / "missing"));
  EXPECT_TRUE(RemoveFileOrLink(dir / "folder"));
  // Asks about the link itself; fs::exists would follow it.
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(TempDir::ReadFile(target), "kept");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(EntryExists(target));
  EXPECT_FALSE(EntryExists(dir / "link"));
}

TEST(SystemFiles, APageIsARegularFileDirectlyInsideItsFolder) {
  TempDir dir;
  const std::string page = dir.WriteFile("help/page.html", "<p>");
  dir.WriteFile("secret.html", "no");
  fs::create_directory(dir / "help/sub");
  // This link lies inside the folder but leads outside, so a check of the name alone would accept
  // it.
  fs::create_symlink(dir / "secret.html", dir / "help/out.html");
  // The cases cover climbing out with "..", a link leading out, a folder instead of a file, a
  // missing page, and an empty name, which would stand for the folder itself.
  const struct {
    const char* name;
    bool found;
  } kCases[] = {{"page.html", true}, {"../secret.html", false}, {"out.html", false},
                {"sub", false},      {"missing.html", false},   {"", false}};
  // A page found is returned as its canonical path; a refusal is an empty string.
  for (const auto& c : kCases)
    EXPECT_EQ(RegularFileInside(dir / "help", c.name), c.found ? fs::canonical(page).string() : "") << c.name;
  // Files are compared by identity, so a different spelling of the path makes no difference.
  EXPECT_TRUE(IsSameFile(page, dir / "help/../help/page.html"));
  EXPECT_FALSE(IsSameFile(page, dir / "secret.html"));
}

TEST(SystemFiles, LinesAreAddedToAFileOfTheOwnerAlone) {
  TempDir dir;
  EXPECT_TRUE(AppendToFile(dir / "events.log", "1 one\n"));
  EXPECT_TRUE(AppendToFile(dir / "events.log", "2 two\n"));
  EXPECT_EQ(TempDir::ReadFile(dir / "events.log"), "1 one\n2 two\n");
  // The file created by the first append may be read and written by its owner, with no rights for
  // group or others. The mask drops bits beyond the nine permission bits.
  EXPECT_EQ(fs::status(dir / "events.log").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Appending creates a missing file but not missing folders.
  EXPECT_FALSE(AppendToFile(dir / "no/such/folder/log", "x"));
}
