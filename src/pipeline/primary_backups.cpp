// The "# Primary Backups:" section of a database part into the run's backup-date records, with
// the conversion of lines of the older form that lack the archived volume.
#include <cstdint>
#include <thread>

#include "base/date_texts.h"
#include "base/numbers.h"
#include "pipeline/backup_database.h"
#include "pipeline/record_lines.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "catalog/destination_files.h"
#include "catalog/volume_to_archive.h"

namespace {

constexpr BYTE kArchiveAttribute = 0x20;

}  // namespace

BOOL CopyRunDatabase::ConvertDateDirToArchived(const MyCString& destPath) {
  ++counts_.progressSteps;
  CInFile& in = reader_.File();
  if (!in.SeekToBegin()) return FALSE;
  BOOL sawLine = FALSE;
  MyCString line;
  bool found = false;
  while (!in.m_bEOF && !run_.stopRequest) {
    in.ReadLine(line);
    if (!line.IsEmpty()) sawLine = TRUE;
    if (dbformat::IsPrimaryBackupsHeading(line)) {
      found = true;
      break;
    }
  }
  run_.latestPrimaryBackup = MinimumTime;
  int attributeKept = -1;  // -1 not known yet, 0 the file system drops it, 1 it keeps it
  while (found && !in.m_bEOF && !run_.stopRequest) {
    in.ReadLine(line);
    if (line.str().compare(0, 1, "#") == 0) break;
    dbformat::PrimaryBackupLine parsed;
    if (!dbformat::ParsePrimaryBackupLine(line, parsed)) continue;
    const DateValue date = parsed.date;
    if (dates_.Find(date)) continue;  // the first line of a date wins
    auto* r = new BackupDateRecord();
    r->date = date;
    dates_.Append(r);
    if (run_.latestPrimaryBackup < date) run_.latestPrimaryBackup = date;
    if (parsed.full) r->flags |= BD_FULL_BACKUP;
    if (parsed.hasVolume) r->volume = parsed.volume;
    if (parsed.hasArchivedVolume) {
      r->archivedVolume = parsed.archivedVolume;
      r->archivingPending = parsed.archivingPending ? 1 : 0;
      continue;
    }
    // The older form: the date directory tells whether the date is archived.
    MyCString dir = destPath;
    if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
    dir += date.Format(0);
    if (!ExistsOnDisk(dir, TRUE)) continue;
    bool isArchived = false;
    if (attributeKept != 0) {
      if (GetFileAttribute(dir, kArchiveAttribute)) {
        attributeKept = 1;
      } else if (attributeKept == 1) {
        isArchived = true;
      } else {
        // Does this file system keep the attribute at all?
        SetFileAttribute(dir, kArchiveAttribute, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (GetFileAttribute(dir, kArchiveAttribute)) {
          SetFileAttribute(dir, 0, kArchiveAttribute);
          attributeKept = 1;
          isArchived = true;
        } else {
          attributeKept = 0;
        }
      }
    }
    MyCString marker = dir + "\\" + kArchivedMarkerName;
    bool hasMarker = ExistsOnDisk(marker, FALSE) != FALSE;
    if (hasMarker) isArchived = true;
    if (isArchived && !hasMarker) {
      COutFile out;
      if (out.Init(marker, FALSE, 0)) {
        out.WriteLine(MyCString("This file indicates that the Date Directory has been completely archived"));
        out.WriteLine(MyCString("(Created during conversion by ChronoCopy.exe)"));
        out.Close();
      }
    }
    if (isArchived) {
      r->archivedVolume = r->volume;
      r->archivingPending = 0;
    } else {
      // What archiving already took of the date: its volume less what is still to archive.
      BOOL someArchived = FALSE;
      const int toArchive = GetVolumeToArchive(dir, someArchived);
      const DWORD left = toArchive > 0 ? static_cast<DWORD>(toArchive) : 0;
      r->archivedVolume = (someArchived || left == 0) && r->volume > left ? r->volume - left : 0;
      r->archivingPending = 1;
    }
  }
  return sawLine;
}
