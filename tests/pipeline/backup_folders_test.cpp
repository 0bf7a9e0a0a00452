// The backup folders a scan leaves out: every job's destination and database folder that lies
// below the scanned source, in the form the scan meets it, whatever drive letter names it.
#include "pipeline/backup_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

TEST(BackupFoldersTest, EveryJobsBackupFolderBelowTheSourceInTheSourcesForm) {
  TempDir dir;
  IsolateEnvironment(dir);  // C: is dir/home
  // The folder that C: names, spelled by the letter of the file system's root. The cases use both
  // spellings for the same place.
  const std::string home = DriveForm(dir.path() + "/home").str();
  struct Case {
    const char* name;
    std::string source, dest, database;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a destination below the home", "C:\\", "C:\\Chronoarchive\\Documents\\", "", {"C:\\Chronoarchive\\Documents"}},
      {"the same place by the root's letter", "C:\\", home + "\\Backups", "", {"C:\\Backups"}},
      {"the home by the root's letter", home, "C:\\Chronoarchive\\ann", "", {home + "\\Chronoarchive\\ann"}},
      {"the root holds the home", "Z:\\", "C:\\Chronoarchive\\ann", "", {home + "\\Chronoarchive\\ann"}},
      {"a database folder of its own", "C:\\", "FTP01:\\backup", "C:\\.local\\db\\Job1", {"C:\\.local\\db\\Job1"}},
      {"beside the source", "C:\\Documents", "C:\\Chronoarchive\\Documents", "", {}},
      {"a name that only starts alike", "C:\\Docs", "C:\\Docsx\\b", "", {}},
      {"the source itself", "C:\\Docs", "C:\\Docs", "", {}},
      {"a folder that holds the source", "C:\\Docs\\a", "C:\\Docs", "", {}},
      {"names differ in case", "C:\\Docs", "C:\\docs\\b", "", {}},
      {"a server", "C:\\", "FTP01:\\x", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourcePathRecord job;
    job.DestPath = c.dest.c_str();
    job.LocalDBPath = c.database.c_str();
    std::vector<std::string> found;
    // The null entry beside the job must be passed over without adding a folder.
    for (const MyCString& f : BackupFoldersIn(c.source.c_str(), {&job, nullptr})) found.push_back(f.str());
    EXPECT_EQ(found, c.expected);
  }
}

}  // namespace
