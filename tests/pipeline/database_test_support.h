/*
 * Fills a CopyRunDatabase by hand, without a scan or copy run, and turns it back into text a test
 * can compare. SetRun sets the job and run values; the Add functions append records and return
 * them, so a test can go on changing them. The dumps follow stored order, so a changed order shows
 * up like a changed value.
 */
#pragma once
// Shared pieces of the database tests: fixed run values, records built by hand, a canonical
// dump of what a reader produced, and the checked-in expected files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/date_texts.h"
#include "catalog/database_names.h"
#include "pipeline/copy_run_database.h"
#include "support/drive_form.h"
#include "support/tree_paths.h"

namespace dbtest {

inline TimeValue T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return TimeValue(y, mo, d, h, mi, s, -1); }
inline DateValue D(int y, int mo, int d) { return DateValue(y, mo, d); }

inline std::string DataPath(const std::string& name) {
  return (std::filesystem::path(tree::Source()) / "tests" / "pipeline" / "data" / name).string();
}

// Binary mode keeps line ends as they are, so CRLF against LF counts as a difference. A file that
// cannot be opened reads as empty text.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with the checked-in file; TALVO_WRITE_EXPECTED=1 writes it instead (then review it).
inline void ExpectSameAsFile(const std::string& text, const std::string& name) {
  // Only the first character counts: "1" writes the file and returns without comparing, "0" or an
  // empty value compares.
  if (const char* w = std::getenv("TALVO_WRITE_EXPECTED"); w && *w == '1') {
    std::ofstream(DataPath(name), std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, ReadAll(DataPath(name))) << name;
}

// The run of 15 March 2004, 21:30:05: the current part is 5 (January to March 2004).
inline void SetRun(CopyRunDatabase& db) {
  db.Job().sourcePath = "C:\\Data";
  db.Job().description = "Documents";
  db.Job().jobNumber = 2;
  db.Run().runStart = T(2004, 3, 15, 21, 30, 5);
  db.Run().backupDate = D(2004, 3, 15);
  db.Run().copyDate = D(2004, 3, 15);
  db.Job().lastCopyDoneDate = D(2004, 3, 14);
  // Derived from the backup date, so it has to follow that assignment.
  db.Run().currentPart = GetDataBasePartIndex(db.Run().backupDate);
  db.Counts().filesToCopy = 3;
  db.Counts().filesCopied = 2;
  db.Run().newestLastWrite = T(2004, 3, 15, 20, 0);
}

inline FileRecord* AddFile(CopyRunDatabase& db, const std::string& name, int root, LONGLONG size, DWORD crc,
                           DWORD flags, const std::string& history) {
  FileRecord* r = db.Files().NewRecord(MyCString(name.c_str()), root, size);
  r->crc = crc;
  // A crc of 0 means not known here; for a known checksum of 0, pass FR_CRC_KNOWN in flags.
  if (crc) r->flags |= FR_CRC_KNOWN;
  r->flags |= flags;
  r->SetPresenceHistory(MyCString(history.c_str()));
  return r;
}

// Add versions oldest first, as each goes behind those already there. A zip of -1 marks an
// unzipped copy; 0 is a real part number.
inline VersionRecord* AddVersion(FileRecord* r, short state, const TimeValue& fileTime, const DateValue& date,
                                 short zip = -1) {
  VersionRecord* v = NewVersionRecord(r->GetPool());
  v->state = state;
  v->fileTime = fileTime;
  v->backupDate = date;
  v->zipPart = zip;
  r->AddVersion(v);
  return v;
}

// total and archived are in KB: 300 * 1024 stands for 300 MB.
inline BackupDateRecord* AddBackupDate(CopyRunDatabase& db, const DateValue& date, bool full, DWORD total,
                                       DWORD archived, bool pending) {
  auto* r = new BackupDateRecord();
  r->date = date;
  r->flags = full ? BD_FULL_BACKUP : 0;
  r->volume = total;
  r->archivedVolume = archived;
  r->archivingPending = pending ? 1 : 0;
  db.Dates().Append(r);
  return r;
}

// Every record with its versions and history, one line each, in list order.
inline std::string Dump(const CopyRunDatabase& db) {
  std::ostringstream s;
  for (int i = 0; i < db.Files().Count(); ++i) {
    auto* r = db.Files().At(i);
    // std::hex stays in force on the stream, so std::dec must follow the checksum; otherwise ZIP
    // part 10 would print as "za".
    s << r->GetName().str() << " root=" << r->rootIndex << " size=" << r->size << " crc=" << std::hex << r->crc
      << std::dec << " known=" << ((r->flags & FR_CRC_KNOWN) != 0);
    for (int j = 0; j < r->GetVersionCount(); ++j) {
      VersionRecord* v = r->GetVersion(j);
      // File times are cut to the minute: versions that differ only in seconds look alike.
      s << " [" << v->state << ' ' << MyCString(v->fileTime.Format("%Y-%m-%d %H:%M")).str() << ' '
        << v->backupDate.Format(0).str() << " z" << v->zipPart << ']';
    }
    s << " h=" << r->PresenceHistory().GetCString().str() << '\n';
  }
  return s.str();
}

inline std::string DumpDates(const CopyRunDatabase& db) {
  std::ostringstream s;
  for (int i = 0; i < db.Dates().Count(); ++i) {
    auto* r = db.Dates().At(i);
    // The int casts print numbers even where a field has a character type. The stored mark is not
    // part of the dump.
    s << r->date.Format(0).str() << ' ' << int(r->flags) << ' ' << r->volume << ' ' << r->archivedVolume << ' '
      << int(r->archivingPending) << '\n';
  }
  return s.str();
}

}  // namespace dbtest
