// Finding the database part to read: the completeness test, the takeover of a new version,
// the newest part of a destination and parts restored from the copies in the date directories
// (plain and from ZIP part 000), with the copy program's additions.
#include "catalog/database_part_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "fileio/program_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/drive_queries.h"
#include "platform/errors/errors.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"
#include "fileio/file_queries.h"
#include "fileio/server_sessions.h"
#include "zipfile/zip_archive_interface.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

#include "destination_fixture.h"

namespace {

using namespace destination_test;

class DatabasePartSearchTest : public DestinationFixture {};

// ---- the completeness test and the takeover of a new version --------------------------------

TEST_F(DatabasePartSearchTest, CompletenessOfADatabaseFile) {
  struct {
    const char* name;
    std::string content;
    BOOL complete;
    DWORD error;
  } cases[] = {
      {"ok", Complete("0a.txt||,1"), TRUE, 0},
      {"format0", "#0 Chronoarchive Database\r\n# <EOF>\r\n", TRUE, 0},
      {"format1", "#1 Chronoarchive Database\r\nSource Path: x\r\n# <EOF>", TRUE, 0},
      {"format3", "#3 Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 95},
      {"format12", "#12 Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 95},
      {"fourth", "#0 5 Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 95},
      {"header", "#2 Chronoarchive Datenbank file\r\n# <EOF>\r\n", FALSE, 96},
      {"late", "#2 Something else entirely. Chronoarchive Database\r\n# <EOF>\r\n", FALSE, 96},
      {"noend", Complete("0a.txt||,1").substr(0, Complete("0a.txt||,1").size() - 9), FALSE, 97},
      {"endearly", "#2 Chronoarchive Database\r\n# <EOF>\r\n" + std::string(40, 'x') + "\r\n", FALSE, 97},
  };
  for (const auto& c : cases) {
    Write(std::string("check/") + c.name, c.content);
    SetLastError(12345);
    EXPECT_EQ(IsDataBaseFileComplete(W(std::string("check\\") + c.name)), c.complete) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  Write("check/short", "#2 Chronoarchive");
  EXPECT_FALSE(IsDataBaseFileComplete(W("check\\short")));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(IsDataBaseFileComplete(W("check\\missing")));
  EXPECT_EQ(GetLastError(), 2u);
}

TEST_F(DatabasePartSearchTest, CompleteNewVersionTakesOverThePart) {
  Write("dest/" + Name(24), Complete("0old.txt||,1"));
  Write("dest/" + Name(24) + "2", Complete("0new.txt||,1"));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, TRUE), MyCString("ChronarkData-08-4.dat"));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0new.txt||,1"));
  EXPECT_FALSE(fs::exists(L("dest/" + Name(24) + "2")));

  // A new version without the end line is an interrupted rewrite: the old part is read.
  Write("dest/" + Name(24) + "2", "#2 Chronoarchive Database\r\n0half.txt||,1\r\n");
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, TRUE), MyCString("ChronarkData-08-4.dat"));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0new.txt||,1"));

  // Only the new version there: it becomes the part.
  fs::remove(L("dest/" + Name(23)));
  Write("dest/" + Name(23) + "2", Complete("0only.txt||,1"));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 23, TRUE), MyCString(Name(23).c_str()));
  EXPECT_EQ(Read("dest/" + Name(23)), Complete("0only.txt||,1"));
}

TEST_F(DatabasePartSearchTest, OldPartThatCannotBeDeletedLeavesTheNewVersionToBeRead) {
  // A folder in place of the old part cannot be deleted as a file.
  fs::create_directories(L("dest/" + Name(24) + "/inside"));
  Write("dest/" + Name(24) + "2", Complete("0new.txt||,1"));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, TRUE), MyCString("ChronarkData-08-4.dat2"));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(fs::exists(L("dest/" + Name(24) + "2")));
}

TEST_F(DatabasePartSearchTest, NewestPartOfADestination) {
  Write("dest/" + Name(20), Complete(""));
  Write("dest/" + Name(24), Complete(""));
  int part = -1;
  BOOL zip = TRUE;
  EXPECT_EQ(GetDataBaseFilePath(W("dest"), part, zip), MyCString(Name(24).c_str()));
  EXPECT_EQ(part, 24);
  EXPECT_FALSE(zip);
  part = 22;
  zip = FALSE;
  EXPECT_TRUE(GetDataBaseFilePath(W("dest"), part, zip).IsEmpty());
  EXPECT_EQ(GetDataBaseFilePathOfPart(W("dest\\"), 20), MyCString(Name(20).c_str()));
  EXPECT_TRUE(GetDataBaseFilePath("C", part, zip).IsEmpty());

  Write("dest/ChronoarchiveData_000.Zip", "x");
  part = -1;
  zip = TRUE;
  EXPECT_EQ(GetDataBaseFilePath(W("dest"), part, zip), MyCString("ChronoarchiveData_000.Zip"));
  EXPECT_TRUE(zip);
}

// ---- restoring a lost part from the date directories --------------------------------------

TEST_F(DatabasePartSearchTest, LostPartComesBackFromZipPart000) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  WriteZipCopy("dest\\2008-11-12", {{Name(24), Complete("0zipped.txt||,1")}, {Name(23), Complete("")}});
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0zipped.txt||,1"));
  EXPECT_FALSE(fs::exists(L("dest/" + Name(23))));  // only the part asked for
}

TEST_F(DatabasePartSearchTest, RestoreTakesTheFirstDateOfTheNextQuarterAndSkipsFutureMonths) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  Write("dest/2009-01-05/" + Name(24), Complete("0january5.txt||,1"));
  Write("dest/2009-01-20/" + Name(24), Complete("0january20.txt||,1"));
  Write("dest/2008-12-01/" + Name(24), Complete("0december.txt||,1"));
  EXPECT_EQ(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0january5.txt||,1"));

  // In December the January copies lie in the future: the newest December date is taken.
  fs::remove(L("dest/" + Name(24)));
  Write("dest/2008-12-20/" + Name(24), Complete("0december20.txt||,1"));
  SetTestDateSource([] { return MyCString("2008-12-31"); });
  EXPECT_EQ(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0december20.txt||,1"));
}

TEST_F(DatabasePartSearchTest, RestoreGivesUpAfterTheAllowedFailures) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  // Four dates of December without a copy, then one with it.
  for (const char* d : {"2008-12-28", "2008-12-27", "2008-12-26", "2008-12-25"}) fs::create_directories(L(std::string("dest/") + d));
  Write("dest/2008-12-02/" + Name(24), Complete("0kept.txt||,1"));
  EXPECT_TRUE(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE).IsEmpty());
  EXPECT_TRUE(RestoreDataBasePartFromDateDirs(W("dest"), 24, TRUE).IsEmpty());
  fs::remove_all(L("dest/2008-12-28"));
  fs::remove_all(L("dest/2008-12-27"));
  EXPECT_EQ(RestoreDataBasePartFromDateDirs(W("dest"), 24, FALSE), MyCString(Name(24).c_str()));
}

TEST_F(DatabasePartSearchTest, MissingPartIsRestoredOncePerDirectoryAndPart) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  Write("dest/" + Name(20), Complete(""));
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 24, FALSE).IsEmpty());
  // A copy appears; the search that failed a moment ago is not repeated for this part or an
  // earlier one ...
  Write("dest/2008-12-02/" + Name(24), Complete("0late.txt||,1"));
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 24, FALSE).IsEmpty());
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 22, FALSE).IsEmpty());
  // ... until a search finds a file.
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 20, FALSE), MyCString(Name(20).c_str()));
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0late.txt||,1"));
}

TEST_F(DatabasePartSearchTest, CopyProgramRepairsADamagedPartAndKeepsLocalDatabasesFromFetching) {
  SetTestDateSource([] { return MyCString("2009-03-01"); });
  Write("dest/" + Name(24), "#2 Chronoarchive Database\r\nSource Path:C:\\x\r\n");  // no end line
  Write("dest/2008-12-02/" + Name(24), Complete("0good.txt||,1"));
  // The shared lookup reads a damaged part as it is.
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_NE(Read("dest/" + Name(24)), Complete("0good.txt||,1"));

  bool local = true;
  std::vector<std::string> logged;
  DataBasePartLookupExtras extras;
  extras.localDatabase = [&] { return local; };
  extras.logLine = [&](const MyCString& line) { logged.push_back(line.str()); };
  extras.repairDamaged = true;
  SetDataBasePartLookupExtras(extras);
  ResetDataBaseSearchMemory();
  // A local database never fetches a missing part ...
  EXPECT_TRUE(FindDataBasePartFile(W("dest\\"), 23, FALSE).IsEmpty());
  EXPECT_FALSE(fs::exists(L("dest/" + Name(23))));
  // ... but a damaged one is still repaired from the newest good copy.
  ResetDataBaseSearchMemory();
  EXPECT_EQ(FindDataBasePartFile(W("dest\\"), 24, FALSE), MyCString(Name(24).c_str()));
  EXPECT_EQ(Read("dest/" + Name(24)), Complete("0good.txt||,1"));
  EXPECT_TRUE(logged.empty());
  SetDataBasePartLookupExtras({});
}

}  // namespace
