/*
 * Builds the text pieces of a database part's lines from the arguments alone, except for the log
 * stamp, which reads the clock.
 */
#include "pipeline/database_format.h"

#include <cstdio>
#include <cstring>

#include "base/date_texts.h"

namespace dbformat {

MyCString LogStamp(int stageCode) {
  MyCString s;
  s.Format("%s %03d", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))), stageCode);
  return s;
}

// Only a backslash that both names reach counts, so a shared start of the last name is kept:
// "a\b\cat" after "a\b\car" gives level 2 and restStart 4.
int SharedLevels(const MyCString& name, const MyCString& previous, int& restStart) {
  const std::string& a = name.str();
  const std::string& b = previous.str();
  int level = 0;
  restStart = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\\') {
      ++level;
      restStart = static_cast<int>(i) + 1;
    }
  }
  return level;
}

void AppendVersionEntry(std::string& line, const VersionRecord& v, BOOL reference) {
  line += '|';
  if (reference) {
    line += ' ';
  } else if (v.state == VS_FAILED) {
    line += 'E';
  } else if (v.state == VS_STORED) {
    line += '*';
  } else {
    // The comma keeps the state's digits apart from the date digits that follow.
    line += std::to_string(v.state);
    line += ',';
  }
  line += MyCString(v.fileTime.Format("%y%m%d:%H%M")).str();
  line += '>';
  char date[7];
  FormatShortDate(date, v.backupDate);
  line.append(date, 6);
  // Part 0 is written as "Z0"; a negative part writes nothing.
  if (v.zipPart >= 0) {
    line += 'Z';
    line += std::to_string(v.zipPart);
  }
}

MyCString FormatPrimaryBackupLine(const BackupDateRecord& r) {
  DWORD total = r.volume < 1 ? 1 : r.volume;
  // Unless archiving is pending, archivedVolume is ignored and the total stands twice: volume 0
  // gives "1 1".
  DWORD archived = r.archivingPending ? (r.archivedVolume > total ? total : r.archivedVolume) : total;
  MyCString s;
  s.Format("%s %c %u %u%s", static_cast<LPCTSTR>(r.date.Format(0)), (r.flags & BD_FULL_BACKUP) ? 'F' : 'I',
           static_cast<unsigned>(total), static_cast<unsigned>(archived), r.archivingPending ? " A" : "");
  return s;
}

}  // namespace dbformat
