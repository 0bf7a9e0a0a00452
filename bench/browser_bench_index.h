#pragma once
// A destination of one million versions for the browser's benchmarks: 100,000 files (or as many
// as asked) in folders of 100, each with 10 versions spread over the 8 quarterly parts from October 2002 to September
// 2004 (the last one today's), as the copy pipeline's writer stores them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/day_numbers.h"
#include "bench_support.h"
#include "catalog/database_names.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"

namespace browser_bench {

constexpr int kFiles = 100000;
constexpr int kVersions = 10;
constexpr int kFirstPart = 0;  // October to December 2002
constexpr int kLastPart = 7;   // July to September 2004, today's

inline std::string Folder(const std::string& name) {
  const std::string dir = BenchFolder() + "/talvo-bench-browser/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

// The first day of part p (quarters from October 2002).
inline DayNumber PartStart(int p) {
  const int month = 9 + 3 * p;  // months since January 2002, from 0
  return DaysFromCivil(2002 + month / 12, month % 12 + 1, 1);
}

inline void Fill(CopyRunDatabase& db, int files = kFiles) {
  db.Job().sourcePath = "C:\\Data";
  db.Run().runStart = TimeValue(2004, 9, 20, 21, 30, 5, -1);
  db.Run().backupDate = DateValue(2004, 9, 20);
  db.Run().copyDate = db.Run().backupDate;
  db.Job().lastCopyDoneDate = DateValue(2004, 9, 19);
  db.Run().currentPart = kLastPart;
  db.Roots().Add(MyCString("C:\\Data"));
  char name[96];
  for (int i = 0; i < files; ++i) {
    const int dir = i / 100;
    std::snprintf(name, sizeof name, "C:\\Data\\d%02d\\e%02d\\file%06d.txt", dir / 100 % 100, dir % 100, i);
    FileRecord* r = db.Files().NewRecord(MyCString(name), 0, 1000 + i);
    r->crc = static_cast<DWORD>(i) * 2654435761u;
    r->flags = FR_FOUND;
    r->SetPresenceHistory(MyCString("?021001-040920"));
    for (int v = 0; v < kVersions; ++v) {
      VersionRecord* version = NewVersionRecord(r->GetPool());
      version->state = VS_STORED;
      const int part = v * (kLastPart + 1) / kVersions;
      const CivilDate day = CivilFromDays(PartStart(part) + 5 + v % 2 * 20);
      version->backupDate = DateValue(day.year, day.month, day.day);
      version->fileTime = TimeValue(day.year, day.month, day.day, 12, 0, 0, -1);
      r->AddVersion(version);
    }
  }
}

// The 8 parts of `files` files written into `dir`; FALSE when one could not be written.
inline bool WriteParts(const std::string& dir, int files = kFiles) {
  CopyRunDatabase db;
  Fill(db, files);
  for (int p = kLastPart; p >= kFirstPart; --p)
    if (!db.WriteDataBase(DriveForm(dir + "/" + MakeDataBaseFileName(p).str()), p)) return false;
  return true;
}

}  // namespace browser_bench
