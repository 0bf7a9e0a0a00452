#pragma once
// The pieces of each line kind of a backup database part. The part names and arithmetic and the
// entry-line helpers are the storage library's (storage/database_names.h, database_lines.h).
#include <vector>

#include "copyrun/records.h"
#include "base/mycstring.h"
#include "base/date_time.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "fileio/text_files.h"

namespace dbformat {

// FALSE for the invalid date (MinimumTime).
inline bool IsValid(const CTime& t) { return t.GetTime() != MinimumTime.GetTime(); }

constexpr int kFormatNumber = 2;
constexpr const char* kHeaderText = "Chronoarchive Database";
constexpr const char* kEndLine = "# <EOF>";

// "yyyy-mm-dd hh:mm:ss" of now followed by the stage code as three digits.
MyCString LogStamp(int stageCode);

// The level count and the name rest of `name` against the previous name of the same source path.
int SharedLevels(const MyCString& name, const MyCString& previous, int& restStart);

// "|" + mark + "yymmdd:hhmm" + ">" + "yymmdd" [+ "Z" + part] of one version.
void AppendVersionEntry(std::string& line, const VersionRecord& v, BOOL reference);
// A primary-backup line ("2004-03-15 I 5120 0 A"), with the volumes clamped as written.
MyCString FormatPrimaryBackupLine(const BackupDateRecord& r);

}  // namespace dbformat
