#pragma once
// Destinations written by the copy pipeline's own writers, for the scan and writer tests: a job
// of three files over two database parts (Q3 2003 and Q1 2004), the run of 15 March 2004.
#include <memory>
#include <string>

#include "browser/presence_passes.h"
#include "pipeline/database_test_support.h"
#include "browser/database_reader.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "support/drive_form.h"

namespace scanfix {

using dbtest::D;
using dbtest::T;

constexpr int kOldPart = 3;      // July to September 2003
constexpr int kCurrentPart = 5;  // January to March 2004

// The job's records in the order the browser keeps them: files of a directory by name, then its
// subdirectories.
inline std::unique_ptr<CopyRunDatabase> MakeRun() {
  auto db = std::make_unique<CopyRunDatabase>();
  db->Job().sourcePath = "C:\\Data";
  db->Job().description = "Documents";
  db->Job().jobNumber = 0;
  db->Run().runStart = T(2004, 3, 15, 21, 30, 5);
  db->Run().backupDate = D(2004, 3, 15);
  db->Run().copyDate = D(2004, 3, 15);
  db->Job().lastCopyDoneDate = D(2004, 3, 15);
  db->Run().currentPart = kCurrentPart;
  db->Counts().filesToCopy = 1;
  db->Counts().filesCopied = 1;
  db->Run().newestLastWrite = T(2004, 3, 15, 20, 0);
  db->Roots().Add(MyCString("C:\\Data"));
  db->Reader().SetCopyRunLines({MyCString("2004-03-15 08:00:00")});
  dbtest::AddBackupDate(*db, D(2003, 7, 10), true, 900, 900, false);
  dbtest::AddBackupDate(*db, D(2004, 3, 15), false, 40, 0, true);
  FileRecord* a = dbtest::AddFile(*db, "C:\\Data\\a.txt", 0, 10, 0x11, FR_FOUND, "?030710-040315");
  dbtest::AddVersion(a, VS_STORED, T(2003, 7, 9, 10, 0), D(2003, 7, 10));
  dbtest::AddVersion(a, VS_STORED, T(2004, 3, 15, 20, 0), D(2004, 3, 15));
  FileRecord* b = dbtest::AddFile(*db, "C:\\Data\\Docs\\b.txt", 0, 20, 0, FR_FOUND, "?030710-040315");
  dbtest::AddVersion(b, VS_STORED, T(2003, 7, 1, 9, 30), D(2003, 7, 10));
  FileRecord* c = dbtest::AddFile(*db, "C:\\Data\\Docs\\Sub\\c.txt", 0, 30, 0xabc, FR_FOUND, "?030710-030801?040315-040315");
  dbtest::AddVersion(c, VS_STORED, T(2003, 7, 2, 9, 30), D(2003, 7, 10));
  dbtest::AddVersion(c, VS_STORED, T(2004, 3, 14, 9, 30), D(2004, 3, 15));
  return db;
}

// Writes the two parts into `folder` (drive form, no trailing backslash).
inline void WriteParts(CopyRunDatabase& db, const MyCString& folder) {
  for (int part : {kCurrentPart, kOldPart})
    ASSERT_TRUE(db.WriteDataBase(folder + "\\" + MakeDataBaseFileName(part), part)) << part;
}

// Reads the parts `first`..`last` of `folder` (a Linux path) into the index for node `ref`,
// newest first as the scan does, and sets the scanned window.
inline void ReadPartsInto(VersionIndex& index, BrowserState& state, uint16_t ref, const std::string& folder, int first,
                          int last) {
  for (int p = last; p >= first; --p) {
    CInFile in;
    if (!in.Init(DriveForm(folder + "/" + MakeDataBaseFileName(p).str()))) continue;
    ReaderContext ctx;
    ctx.Node = ref;
    LoadDataBase(index, in, ctx, MyCString(), p == kCurrentPart);
    in.Close();
  }
  state.ScannedFirstPart = first;
  state.ScannedLastPart = last;
  index.Edit().Presence().RecomputeAllPresenceRanges();
}

}  // namespace scanfix
