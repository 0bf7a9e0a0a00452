#pragma once
// The rules of a medium that hold no state (medium_rules.cpp).
#include <vector>

#include "archiving/result_log.h"
#include "base/date_time.h"
#include "base/mycstring.h"

namespace archiving {

// "ArchMark.dat", or "ArchMark001.dat" ... when taken; `existed` tells that the base name was.
MyCString LabelFileName(const MyCString& destination, bool& existed);
// The label's four lines.
Lines LabelLines(int mediaId, const TimeValue& time, const MyCString& comment);
// ((((((year - 1980) * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second), 32 bits.
int MakeTimeStampNumber(const TimeValue& t);
// Day entries sort by their date directory name, a shorter one first on a shared beginning.
bool CompareDayPaths(const MyCString& a, const MyCString& b);
// The job's directory name on the medium: the last component of its destination (a drive root
// gives its letter), numbered when `used` has it already; appended to `used`.
MyCString ArchiveDirName(const MyCString& destPath, std::vector<MyCString>& used);
// Whether a day is still to archive by its primary-backup line (null: no line). A line that
// tells nothing of archiving leaves it to the date directory's marker file when `askMarker`.
bool DayWaits(const MyCString* primaryLine, bool askMarker, bool allDays, const MyCString& dateDir);
// The folder of a further medium: "Media-02" for none, "02" appended, else the number + 1.
MyCString MakeNextMediumDirName(const MyCString& path);
// The comment of the next medium: its number follows the destination directory's number.
MyCString NextMediumComment(const MyCString& comment, const MyCString& destination);

}  // namespace archiving
