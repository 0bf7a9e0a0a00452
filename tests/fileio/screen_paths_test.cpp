/*
 * Checks the translation between stored drive-form paths and the Linux paths shown to the user, in
 * both directions. A shared table of cases, valid for the drives the fixture installs, is run
 * through single paths, through texts that carry paths between marks, and through a folder cache
 * meant for long lists. ScreenPathOf gives the reference result the cache is compared with. The
 * drives belong to a global volume source, which the fixture removes after a test.
 */
#include "fileio/screen_paths.h"

#include <gtest/gtest.h>

#include "platform/volumes/volumes.h"
#include "support/drive_form.h"
#include "support/screen_path_cases.h"
#include "support/temp_dir.h"

namespace {

class ScreenPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    source_ = InstallScreenPathDrives(dir_);
  }
  void TearDown() override { platform::SetVolumeSource(nullptr); }
  TempDir dir_;
  std::shared_ptr<StickSource> source_;
};

TEST_F(ScreenPathsTest, EveryPathIsShownAsItsLinuxPathAndTakenBackExactly) {
  for (const ScreenPathCase& c : ScreenPathCases(dir_)) {
    EXPECT_EQ(ScreenPathOf(MyCString(c.stored)).str(), c.shown) << c.what;
    MyCString stored;
    ASSERT_TRUE(StoredPathOf(MyCString(c.shown), &stored)) << c.what;
    EXPECT_EQ(stored.str(), c.stored) << c.what << ": typed";
    // The third argument is the stored path the field was filled from. An untouched field must
    // give back exactly that text.
    ASSERT_TRUE(StoredPathOf(MyCString(c.shown), &stored, MyCString(c.stored))) << c.what;
    EXPECT_EQ(stored.str(), c.stored) << c.what << ": shown and left alone";
  }
}

TEST_F(ScreenPathsTest, AShownPathKeepsTheFormItWasStoredIn) {
  // Without this mapping the share could not be shown as a folder, as "\\nowhere\docs\x" below
  // shows.
  ASSERT_TRUE(platform::SetShareFolder("\\\\srv\\docs", dir_ / "share"));
  const std::string home = dir_ / "home";
  // Home also has its own drive letter, so this longer form is a second stored spelling of the
  // same folder. Both are shown alike, and the known path is what tells them apart on the way
  // back.
  const std::string homeFromRoot = DriveForm(home).str() + "\\docs";
  EXPECT_EQ(ScreenPathOf("\\\\srv\\docs\\x").str(), dir_ / "share/x");
  EXPECT_EQ(ScreenPathOf(MyCString(homeFromRoot)).str(), home + "/docs");
  EXPECT_EQ(ScreenPathOf("\\\\nowhere\\docs\\x").str(), "\\\\nowhere\\docs\\x") << "a share that is not mounted";
  EXPECT_EQ(ScreenPathOf("Q:\\x").str(), "Q:\\x") << "a drive that leads nowhere";
  EXPECT_EQ(ScreenPathOf("relative\\name").str(), "relative\\name");
  // If the typed path equals the shown form of known, or lies below it, the known spelling is kept
  // and the rest appended. With "\\srv\docs\x" known, typing "share/x/y:z" gives "\\srv\docs\x\y"
  // plus the name's tail, its colon carried as a private-use character. "share/xy" shares the
  // letters but not the folder, so it is translated from scratch.
  const struct {
    std::string known, shown, stored;
    const char* what;
  } cases[] = {
      {"\\\\srv\\docs\\x", dir_ / "share/x", "\\\\srv\\docs\\x", "a share left alone"},
      {"\\\\srv\\docs\\x", dir_ / "share/x/y:z", "\\\\srv\\docs\\x\\y" + PrivateUse(':') + "z", "typed on below a share"},
      {homeFromRoot, home + "/docs", homeFromRoot, "home reached from the root"},
      {homeFromRoot, home + "/docs/more", homeFromRoot + "\\more", "typed on below home reached from the root"},
      {"c:\\docs\\", home + "/docs", "c:\\docs\\", "letter case and a closing backslash"},
      {"\\\\srv\\docs\\x", dir_ / "share/x/../y", DriveForm(dir_ / "share/y").str(), "leaving the known path: translated whole"},
      {"\\\\srv\\docs\\x", dir_ / "share/xy", DriveForm(dir_ / "share/xy").str(), "a name that only begins like it: translated whole"},
      {"Q:\\x", "Q:\\x", "Q:\\x", "a drive that leads nowhere"},
      {"C:\\docs", "E:\\x", "E:\\x", "a drive form typed"},
      {"C:\\docs", "relative\\name", "relative\\name", "a relative path"},
      {"C:\\docs", "", "", "an empty field"},
  };
  for (const auto& c : cases) {
    MyCString stored;
    ASSERT_TRUE(StoredPathOf(MyCString(c.shown), &stored, MyCString(c.known))) << c.what;
    EXPECT_EQ(stored.str(), c.stored) << c.what;
  }
}

// Texts written for people name every path of the table as it is shown; what is no stored path
// between ">" and "<" stays as it is.
TEST_F(ScreenPathsTest, TextsNameThePathsBetweenTheirMarksAsShown) {
  for (const ScreenPathCase& c : ScreenPathCases(dir_)) {
    // One real path stands beside a server path and a plain label in the same marks; the last two
    // must come through unchanged.
    const MyCString text("Error 5 copying file >" + c.stored + "< to >FTP01:\\x< >Primary Disk<");
    EXPECT_EQ(ScreenPathsIn(text).str(), "Error 5 copying file >" + c.shown + "< to >FTP01:\\x< >Primary Disk<") << c.what;
  }
  // These lack a closing mark, have the marks reversed, or hold no absolute path between them.
  for (const char* same : {"", "no marks", ">C:\\open", "a > b", ">relative\\name<", "<C:\\x>"})
    EXPECT_EQ(ScreenPathsIn(same).str(), same);
  // The first ">" has no "<" of its own before the next ">", so the path starts at the nearer
  // mark.
  EXPECT_EQ(ScreenPathsIn(">a >Z:\\etc< and >Z:\\tmp<").str(), ">a >/etc< and >/tmp<");
}

// A report names many files folder by folder: its paths are those ScreenPathOf gives, whether a
// file follows one of its own folder or of another (each case's folder, two files in it, then a
// file that ends in a carried name, in a dot name, or with a backslash).
TEST_F(ScreenPathsTest, AFolderLookedUpOnceShowsItsFilesAsEachPathAlone) {
  // One object serves the whole list, so answers kept from earlier paths are what later ones are
  // tested against.
  ScreenFolders folders;
  std::vector<std::string> paths;
  for (const ScreenPathCase& c : ScreenPathCases(dir_)) {
    // Some stored paths, such as drive roots, may already end in a backslash; a doubled one would
    // make a different path.
    const std::string folder = c.stored.back() == '\\' ? c.stored : c.stored + "\\";
    for (const std::string& name : {std::string("f1"), std::string("f2"), "tab" + PrivateUse(':'), std::string(".."),
                                    std::string("."), std::string("caf\xE9"), std::string("f1")})
      paths.push_back(folder + name);
    paths.push_back(folder);
    paths.push_back(c.stored);
  }
  // Paths that lead nowhere are looked up in a row as well, since they must stay unchanged even
  // when their folder was asked before.
  for (const char* p : {"Q:\\x\\f", "Q:\\x\\g", "\\\\nowhere\\docs\\x", "relative\\name", "FTP01:\\x\\y", ""})
    paths.push_back(p);
  for (const std::string& p : paths) {
    EXPECT_EQ(folders.PathOf(p), ScreenPathOf(MyCString(p)).str()) << p;
    const size_t cut = p.rfind('\\');
    std::string folder;
    if (cut != std::string::npos) {
      folder = ScreenPathOf(MyCString(p.substr(0, cut + 1))).str();
      // The slash is added only where the folder was really translated. For "Q:\x\f" the cut is at
      // 4, the folder "Q:\x\" comes back unchanged, and it keeps its backslash. A path without a
      // backslash has an empty folder.
      if (folder != p.substr(0, cut + 1) && !folder.empty() && folder.back() != '/') folder += '/';
    }
    EXPECT_EQ(folders.FolderOf(p), folder) << p << ": its folder";
  }
}

TEST_F(ScreenPathsTest, NamesInTreesAndListsAreShownAsOnTheDisk) {
  // Characters that a stored name cannot hold directly, here a backslash and a closing space, are
  // carried as private-use characters and shown as themselves.
  EXPECT_EQ(ScreenNameOf(MyCString("a" + PrivateUse('\\') + "b" + PrivateUse(' '))).str(), "a\\b ");
  // The lone byte E9 is not valid UTF-8, so it is shown through a private-use character instead.
  EXPECT_EQ(ScreenNameOf(MyCString("caf\xE9")).str(), "caf" + PrivateUse(0xE9));
  EXPECT_EQ(ScreenNameOf("Data").str(), "Data");
}

}  // namespace
