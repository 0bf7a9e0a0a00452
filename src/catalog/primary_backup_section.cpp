/*
 * Finds the newest database part of a destination and collects the lines below its primary backups
 * heading. Lines are appended, so the caller's list keeps what it held.
 */
#include "catalog/primary_backup_section.h"

#include "base/path_strings.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/text_files.h"

BOOL ReadPrimaryBackupSection(const MyCString& destination, CStringList& lines) {
  const MyCString folder = GetWithTrailingBackslash(destination);
  int part = -1;
  BOOL zip = FALSE;
  const MyCString name = GetDataBaseFilePath(folder, part, zip);
  if (name.IsEmpty()) return FALSE;
  CInFile in;
  if (!in.Init(folder + name)) return FALSE;
  MyCString line;
  bool inside = false;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (line.Left(1) == "#") {
      // Any line starting with "#" ends the section unless it is exactly the heading.
      inside = line == dbformat::kPrimaryBackupsHeading;
      continue;
    }
    if (inside && !line.IsEmpty()) lines.AddTail(line);
  }
  return in.Close();
}
