#pragma once
// The text form of the backup database parts: quarter parts and their file names, the level
// prefix of the entry lines, the reading of one entry line, and the pieces of each line kind.
// The part arithmetic and the entry helpers live here until the storage library offers them;
// they sit in their own namespace so both can be linked together.
#include <vector>

#include "copyrun/records.h"
#include "foundation/mycstring.h"
#include "foundation/mytime.h"
#include "storage/myfile.h"

namespace dbformat {

// FALSE for the invalid date (MinimumTime).
inline bool IsValid(const CTime& t) { return t.GetTime() != MinimumTime.GetTime(); }

constexpr int kFormatNumber = 2;
constexpr const char* kHeaderText = "Chronoarchive Database";
constexpr const char* kEndLine = "# <EOF>";

// Part n starts on the first day of month 3n + 10 counted from January 2002.
MyCString MakeDataBaseFileName(int part);           // "ChronarkData-yy-q.dat"
DateValue GetDataBasePartStart(int part);
// The part that covers the date: 0 for anything before October 2002, -1 for the invalid date.
int GetDataBasePartIndex(const TimeValue& date);

// 0..9 alone, ">" + 10..99, ">>" + 100..999, ">>>" + 1000 and above.
MyCString MakeLevelPrefix(int level);
// The count, or -1 (and 0 characters used) when the text does not begin with a prefix.
int ParseLevelPrefix(const char* text, int length, int& used);

// Reads the next entry line (lines shorter than 2 characters skipped; a line without a level
// prefix that does not begin with "#" reported into `errors` and skipped). FALSE at a "#" line or
// the end. `level` -1 marks a "*" root line (name without a trailing backslash); else `name` is
// the name rest and `boundary` the index where the fields begin (mode 2: the second bar).
BOOL ReadDataBaseEntry(CInFile& in, MyCString& line, int& level, MyCString& name, int& boundary,
                       std::vector<MyCString>* errors, int mode, int stageCode);

// "yyyy-mm-dd hh:mm:ss" of now followed by the stage code as three digits.
MyCString LogStamp(int stageCode);

// A name rest read from a part must stay below its source path: no ".." or "." component, no
// leading backslash, no drive or FTP root.
BOOL IsSafeEntryName(const MyCString& name);

// The level count and the name rest of `name` against the previous name of the same source path.
int SharedLevels(const MyCString& name, const MyCString& previous, int& restStart);

// "|" + mark + "yymmdd:hhmm" + ">" + "yymmdd" [+ "Z" + part] of one version.
void AppendVersionEntry(std::string& line, const VersionRecord& v, BOOL reference);
// A primary-backup line ("2004-03-15 I 5120 0 A"), with the volumes clamped as written.
MyCString FormatPrimaryBackupLine(const BackupDateRecord& r);

}  // namespace dbformat
