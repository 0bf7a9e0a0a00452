// The rules of a medium that hold no state: the label file's name and lines, the medium's time
// stamp, the order of the days, the jobs' directory names, which days wait, and the folder and
// comment of a further medium.
#include "archiving/medium_rules.h"

#include <algorithm>
#include <cstdint>

#include "base/path_strings.h"
#include "catalog/destination_files.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"

namespace archiving {

// "D:\Arch\" becomes "D:\Arch02\": a trailing backslash is taken off for the work and put back. A
// name that ends in a digit is counted up instead.
MyCString MakeNextMediumDirName(const MyCString& path) {
  MyCString p = GetWithoutTrailingBackslash(path);
  const bool slash = p.GetLength() != path.GetLength();
  if (p.IsEmpty()) return "Media-02";
  const char last = p.str().back();
  if (last >= '0' && last <= '9') {
    IncrementTrailingNumber(p);
  } else {
    // A bare drive or server has no folder name to append digits to, so one is added first: "D:"
    // gives "D:\Media02" and "\\server" gives "\\server\Media02".
    if (p.GetLength() == 2 && p.GetAt(1) == ':') p += "\\Media";
    else if (p.Left(2) == "\\\\" && p.Find('\\', 2) < 0) p += "\\Media";
    p += "02";
  }
  return slash ? p + "\\" : p;
}

// Month and day go in counted from 1, so this is not a number of seconds: 1980-01-01 00:00:00
// gives (1 * 31 + 1) * 24 * 60 * 60 = 2764800. The arithmetic is unsigned so that an overflow
// wraps in a defined way; as an int the result turns negative during 2046.
int MakeTimeStampNumber(const TimeValue& t) {
  uint32_t v = static_cast<uint32_t>(t.GetYear() - 1980);
  v = v * 12 + static_cast<uint32_t>(t.GetMonth());
  v = v * 31 + static_cast<uint32_t>(t.GetDay());
  v = v * 24 + static_cast<uint32_t>(t.GetHour());
  v = v * 60 + static_cast<uint32_t>(t.GetMinute());
  v = v * 60 + static_cast<uint32_t>(t.GetSecond());
  return static_cast<int>(v);
}

MyCString LabelFileName(const MyCString& destination, bool& existed) {
  existed = ExistsOnDisk(destination + "ArchMark.dat", FALSE) != FALSE;
  if (!existed) return "ArchMark.dat";
  // `existed` stays TRUE for a numbered name, since it speaks of the base name. The numbers 1 to
  // 999 are tried in order and the first free one is taken.
  for (int n = 1; n < 1000; ++n) {
    MyCString name;
    name.Format("ArchMark%03d.dat", n);
    if (!ExistsOnDisk(destination + name, FALSE)) return name;
  }
  return "ArchMark999.dat";
}

Lines LabelLines(int mediaId, const TimeValue& time, const MyCString& comment) {
  MyCString id;
  id.Format("MediaID: %d", mediaId);
  return {MyCString("#0 Chronoarchive Archive Media"), id, MyCString("Time:    ") + time.Format("%Y-%m-%d %H:%M:%S"),
          MyCString("Comment: ") + comment};
}

bool CompareDayPaths(const MyCString& a, const MyCString& b) {
  const std::string& s = a.str();
  const std::string& t = b.str();
  size_t i = s.rfind('\\');
  size_t j = t.rfind('\\');
  i = i == std::string::npos ? 0 : i + 1;
  j = j == std::string::npos ? 0 : j + 1;
  for (; i < s.size() && j < t.size(); ++i, ++j) {
    // The signed comparison keeps the order the same whatever the compiler's plain char is: bytes
    // from 0x80 up sort before ASCII letters and digits.
    const signed char x = static_cast<signed char>(s[i]);
    const signed char y = static_cast<signed char>(t[j]);
    if (x < y) return true;
    if (y < x) return false;
  }
  return s.size() < t.size();
}

MyCString ArchiveDirName(const MyCString& destPath, std::vector<MyCString>& used) {
  MyCString name = GetWithoutTrailingBackslash(destPath);
  const int cut = name.ReverseFind('\\');
  if (cut >= 0) name = name.Mid(cut + 1);
  RemoveTrailingChar(name, ':');
  auto taken = [&](const MyCString& n) {
    return std::any_of(used.begin(), used.end(), [&](const MyCString& u) { return u == n; });
  };
  while (taken(name)) IncrementTrailingNumber(name);
  used.push_back(name);
  return name;
}

// `allDays` is tested first, so it wins even without a line. From position 9 on, the fields are
// separated by blanks, and three are skipped. If the line ends there and askMarker is set, a
// missing marker file means that the day waits. Otherwise the fifth field decides: "a b c d A"
// waits, "a b c d" does not. The bounds tests in skipField() make a line shorter than 9 characters
// count as ended.
bool DayWaits(const MyCString* line, bool askMarker, bool allDays, const MyCString& dateDir) {
  if (allDays) return true;
  if (!line) return false;
  const std::string& s = line->str();
  size_t p = 9;
  auto skipField = [&] {
    while (p < s.size() && s[p] != ' ') ++p;
    while (p < s.size() && s[p] == ' ') ++p;
  };
  for (int i = 0; i < 3; ++i) skipField();
  if (askMarker && p >= s.size()) return !ExistsOnDisk(GetWithTrailingBackslash(dateDir) + kArchivedMarkerName, FALSE);
  skipField();
  return p < s.size() && s[p] == 'A';
}

MyCString NextMediumComment(const MyCString& comment, const MyCString& destination) {
  const int n = GetTrailingNumber(destination, TRUE);
  const int m = GetTrailingNumber(comment);
  MyCString c = comment;
  // The old number goes only if it is the one just before the destination's: with a destination
  // ending in 03, "Set-02" becomes "Set-03", while "Trip 2020" keeps its number and becomes "Trip
  // 2020-03". Without a number in the destination, "Trip" becomes "Trip-02".
  if (n >= 0 && n == m + 1) RemoveTrailingNumber(c);
  const char last = c.IsEmpty() ? '\0' : c.str().back();
  if (last != '-' && last != '.' && last != '=' && last != ' ' && last != ',') c += "-";
  MyCString number;
  number.Format("%02d", n < 0 ? 2 : n);
  return c + number;
}

}  // namespace archiving
