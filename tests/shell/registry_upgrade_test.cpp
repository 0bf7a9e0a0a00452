// The upgrade from older registry layouts: which steps run for which kept version, and the
// conversion of archive marks of date directories into marker files.
#include "shell/registry_upgrade.h"

#include <sys/stat.h>

#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "shell_fixture.h"

namespace {

// Ends with a backslash, so the helpers can append key and value name directly.
constexpr const char* kMachine = "Software\\Talvo\\Chronoarchive\\";

// StoreOldLayout leaves traces for all steps at once, and the kept version decides which of them
// UpgradeRegistry may touch. A step that wrongly runs or is left out therefore shows in a value of
// its own.
class UpgradeTest : public ShellTest {
 protected:
  static void PutMachine(const char* path, int value) {
    ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, MyCString(kMachine) + path, value, FALSE, TRUE));
  }
  static bool HasMachine(const char* path) {
    return ExistsRegistryValue(HKEY_LOCAL_MACHINE, MyCString(kMachine) + path) != FALSE;
  }
  // One trace of every step: a value each step removes or rewrites.
  static void StoreOldLayout() {
    PutMachine("DynData\\SpecInst", 1);               // before 1
    PutMachine("Settings\\SemaphoreResetTime", 120);  // before 2
    PutText("Settings", "HideDialogs", "");
    // The step clears the bits 0x0E: 0x1F becomes 0x11, and the other bits must stay.
    PutInt("Settings", "HideDialogs", 0x1F);           // before 2
    PutInt("DynData", "RunWakeupTime", 5);             // before 4
    PutText("Settings", "ErrorLogPath", "D:\\logs");   // before 7
    PutText("Settings", "OriRestorePath", "D:\\r");    // before 8
    // Of these two bits the step before 8 clears 0x20 and must leave 0x2 alone.
    PutInt("Settings", "GenFlags", 0x20 | 0x2);
    PutText("Path000", "SourcePath", "C:\\data");
    // Both jobs have the same active schedule with target 2. They differ in the 0x20 of Path001's
    // Flags, and that decides whether the schedule stays active: Path000 loses it in the step
    // before 8, Path001 keeps it.
    PutInt("Path000\\Schedule000", "Target", 2);
    PutInt("Path000\\Schedule000", "Active", 1);
    PutText("Path001", "SourcePath", "C:\\old");
    PutInt("Path001", "Flags", 0x20);  // full backups by schedule in the older layout
    PutInt("Path001\\Schedule000", "Target", 2);
    PutInt("Path001\\Schedule000", "Active", 1);
  }
};

TEST_F(UpgradeTest, StepsRunForEveryNewerVersion) {
  struct Row {
    const char* name;
    // A step named "before N" runs if the kept version is less than N. Version 3 thus skips the
    // steps before 1 and 2 and runs those before 4, 7 and 8. An absent version counts as a new
    // installation: no step runs, even though old values are there.
    int kept;  // -1: absent
    bool before1, before2, before4, before7, before8;
  } rows[] = {
      {"new installation", -1, false, false, false, false, false},
      {"version 7", 7, false, false, false, false, true},
      {"version 3", 3, false, false, true, true, true},
      {"version 0", 0, true, true, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets a registry of its own, as the upgrade changes the values and raises the kept
    // version to 8; the next row would otherwise start from an upgraded layout.
    TempDir fresh;
    IsolateEnvironment(fresh);
    // This request lives in the process and not in the registry, so the new environment does not
    // clear it.
    JobConfig().markArchivedRequested = false;
    StoreOldLayout();
    if (r.kept >= 0) PutMachine("Settings\\LastProgramVersion", r.kept);
    UpgradeRegistry(state_);
    // The version is written in every row, also when no step ran, so the next start has nothing
    // left to do.
    EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, MyCString(kMachine) + "Settings\\LastProgramVersion", 0), 8);
    EXPECT_EQ(HasMachine("DynData\\SpecInst"), !r.before1);
    EXPECT_EQ(HasMachine("Settings\\SemaphoreResetTime"), !r.before2);
    EXPECT_EQ(JobConfig().markArchivedRequested.load(), r.before2);
    EXPECT_EQ(GetInt("Settings", "HideDialogs"), r.before2 ? 0x11 : 0x1F);
    EXPECT_EQ(Has("DynData", "RunWakeupTime"), !r.before4);
    // The log path is moved, not just deleted: its text must turn up under the new name and the
    // old name must be gone.
    EXPECT_EQ(GetText("Settings", "GenLogPath"), r.before7 ? "D:\\logs" : "<none>");
    EXPECT_EQ(Has("Settings", "ErrorLogPath"), !r.before7);
    EXPECT_EQ(Has("Settings", "OriRestorePath"), !r.before8);
    EXPECT_EQ(GetInt("Settings", "GenFlags") & 0x22, r.before8 ? 0x2 : 0x22);
    EXPECT_EQ(GetInt("Path000\\Schedule000", "Active"), r.before8 ? 0 : 1);
    EXPECT_EQ(GetInt("Path001\\Schedule000", "Active"), 1);
  }
}

TEST_F(UpgradeTest, PortableModeChangesNothing) {
  StoreOldLayout();
  PutMachine("Settings\\LastProgramVersion", 0);
  // Set after the values are stored and cleared before they are checked, because the flag changes
  // which keys are used. Both must go to the ordinary keys.
  App().portable = true;
  UpgradeRegistry(state_);
  App().portable = false;
  // The default -1 differs from the stored 0, so a lost value would not pass for an unchanged one.
  EXPECT_EQ(GetRegistryInt(HKEY_LOCAL_MACHINE, MyCString(kMachine) + "Settings\\LastProgramVersion", -1), 0);
  EXPECT_TRUE(HasMachine("DynData\\SpecInst"));
  EXPECT_TRUE(Has("Settings", "OriRestorePath"));
}

TEST_F(UpgradeTest, DateDirectoriesWithoutArchiveMarkGetTheMarker) {
  const std::string home = dir_ / "home";
  // Parents stand before their children, since mkdir creates one level at a time. The names
  // include a month with one digit, which must not count as a date.
  for (const char* d : {"dest", "dest/2026-01-01", "dest/2026-01-02", "dest/2026-1-03", "dest/2026-01-04x", "old",
                        "old/2025-12-31"})
    ::mkdir((home + "/" + d).c_str(), 0700);
  // A folder's archive bit marks a date directory still to archive; a plain folder has none.
  ASSERT_TRUE(SetFileAttribute("C:\\dest\\2026-01-02", FILE_ATTRIBUTE_ARCHIVE, 0));
  AddJob("D:\\src", "C:\\dest\\");
  // The list also holds an FTP destination, so the pass over the jobs has to cope with a target
  // that is no local folder.
  AddJob("D:\\ftp", "FTP01:\\dest\\");
  auto* old = new SourcePathRecord;
  old->SourcePath = "D:\\gone";
  // This destination has no backslash at the end, unlike that of the first job; the date
  // directories must be found in both forms. It is known only through oldJobs, so its marker
  // proves that former jobs are covered too.
  old->DestPath = "C:\\old";
  state_.oldJobs.Add(old);
  // UpgradeRegistry makes this request for kept versions below 2; here it is set by hand to test
  // the conversion alone.
  JobConfig().markArchivedRequested = true;

  MarkArchivedDateDirs(state_);
  EXPECT_TRUE(ExistsOnDisk("C:\\dest\\2026-01-01\\CX_Archived.txt"));
  EXPECT_FALSE(ExistsOnDisk("C:\\dest\\2026-01-02\\CX_Archived.txt"));  // archive bit set: not archived
  EXPECT_FALSE(ExistsOnDisk("C:\\dest\\2026-1-03\\CX_Archived.txt"));   // not a date directory
  EXPECT_TRUE(ExistsOnDisk("C:\\old\\2025-12-31\\CX_Archived.txt"));
  // The request is used up by the pass, so the conversion is not repeated.
  EXPECT_FALSE(JobConfig().markArchivedRequested.load());
}

}  // namespace
