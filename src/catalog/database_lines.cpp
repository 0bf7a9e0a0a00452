#include "catalog/database_lines.h"

#include <cstring>
#include <string>

#include "base/char_tests.h"
#include "base/numbers.h"
#include "catalog/destination_files.h"
#include "fileio/file_system.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "fileio/crc_copy.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "catalog/zip_database_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"

namespace {

// A level prefix has at most three '>' and so at most four digits.
constexpr int kMaxPrefixMarks = 3;
constexpr ULONGLONG kMaxLevel = 9999;

}  // namespace

// ---- Level prefixes ----

void AppendLevelPrefix(std::string& out, int level) {
  if (level < 0) level = 0;
  const std::string digits = std::to_string(level);
  // k '>' before k + 1 digits; counts of five digits and more keep the rule, so they read back.
  out.append(digits.size() - 1, '>');
  out += digits;
}

MyCString MakeLevelPrefix(int level) {
  std::string text;
  AppendLevelPrefix(text, level);
  return MyCString(text.c_str());
}

int ParseLevelPrefix(LPCTSTR text, int& used) {
  used = 0;
  if (!text) return -1;
  int k = 0;
  while (k <= kMaxPrefixMarks && text[k] == '>') ++k;
  if (k > kMaxPrefixMarks) return -1;
  ULONGLONG value = 0;
  size_t digits = 0;
  const size_t width = static_cast<size_t>(k) + 1;
  if (!ParseBoundedNumber(text + k, width, kMaxLevel, value, digits) || digits != width) return -1;
  used = k + static_cast<int>(width);
  return static_cast<int>(value);
}

int TakeLevelPrefix(MyCString& text) {
  int used = 0;
  int level = ParseLevelPrefix(text, used);
  if (level < 0) return -1;
  text = text.Mid(used);
  return level;
}

void ShortenPathByLevels(MyCString& path, const MyCString& previous) {
  const int n = path.GetLength();
  const int m = previous.GetLength();
  int count = 0;
  int after = 0;
  for (int i = 0; i < n && i < m; ++i) {
    const char c = path.GetAt(i);
    if (c != previous.GetAt(i) || c == '|') break;
    if (c == '\\') {
      ++count;
      after = i + 1;
    }
  }
  path = MakeLevelPrefix(count) + path.Mid(after);
}

int FindCharIndex(const MyCString& text, char ch) { return text.Find(ch); }

int FindCharIndexFrom(const MyCString& text, char ch, int start) {
  if (start < 0) start = 0;
  if (start > text.GetLength()) start = text.GetLength();
  return text.Find(ch, start);
}

namespace {

// A name whose first part is a root ("\" or "/") or that has a "." or ".." part.
bool LeavesItsFolder(const MyCString& name) {
  const int n = name.GetLength();
  if (n == 0) return false;
  const char first = name.GetAt(0);
  if (first == '\\' || first == '/') return true;
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    const char c = i < n ? name.GetAt(i) : '\\';
    if (c != '\\' && c != '/') continue;
    const int length = i - start;
    if (length >= 1 && length <= 2 && name.GetAt(start) == '.' && name.GetAt(i - 1) == '.') return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

BOOL IsSafeEntryName(const MyCString& name) {
  if (LeavesItsFolder(name)) return FALSE;
  if (name.GetLength() >= 2 && name.GetAt(1) == ':') return FALSE;  // a drive
  if (!name.IsEmpty() && !FileSystemFor(name).Characteristics().systemPaths) return FALSE;  // a server's path
  return TRUE;
}

BOOL IsSafeEntryNameRest(const MyCString& rest, int level) {
  // Below its folder the rest reaches no drive or server: only a root or a dot part leads out.
  return level <= 0 ? IsSafeEntryName(rest) : !LeavesItsFolder(rest);
}

BOOL IsKeptEntryNameRest(const MyCString& rest, int level) {
  if (!IsSafeEntryNameRest(rest, level)) return FALSE;
  if (rest.IsEmpty()) return level == 0;
  const std::string& s = rest.str();
  // A part that begins with a slash would begin a rest the writer makes below it, which no
  // reader takes (it leads to a root): the line would be lost at the next reading.
  return s.front() != '\\' && s.back() != '\\' && s.find("\\\\") == std::string::npos &&
         s.find("\\/") == std::string::npos;
}

MyCString MakeDataBaseFormatErrorLine(const MyCString& line) {
  MyCString now = GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S");
  MyCString entry;
  entry.Format("%s %03d   Format error in Data Base File: %s", static_cast<LPCTSTR>(now),
               CurrentCopyState().stepMarker, static_cast<LPCTSTR>(line.Left(270)));
  return entry;
}

BOOL ReadDataBaseEntry(CInFile& file, MyCString& line, int& level, MyCString& name, int& boundary,
                       StringArray* errors, int mode, const std::function<bool(int, std::string_view)>* passOver) {
  name.Empty();
  for (;;) {
    if (file.m_bEOF) {
      line.Empty();
      return FALSE;
    }
    file.ReadLine(line);
    // A line longer than any string is no entry: its pieces are not taken for lines.
    if (file.m_nLongLinePiece > 0) {
      if (errors && file.m_nLongLinePiece == 1) errors->Add(MakeDataBaseFormatErrorLine(line));
      continue;
    }
    // A NUL byte has no place in a database line: the line is damaged, not an entry cut short
    // at it (its fields would be lost and the entry written back without them).
    if (line.str().find('\0') != std::string::npos) {
      if (errors) errors->Add(MakeDataBaseFormatErrorLine(line));
      continue;
    }
    line.TrimRight();
    if (line.GetLength() < 2 && line != "*") continue;

    if (line.GetAt(0) == '*') {
      level = -1;
      name = line.Mid(1);
      if (name.GetLength() > 0 && name.GetAt(name.GetLength() - 1) == '\\') name = name.Left(name.GetLength() - 1);
      boundary = 0;
      // A root without a path is damaged; it is still handed back, so that the entries below
      // it are not taken for the previous root's.
      if (name.IsEmpty() && errors) errors->Add(MakeDataBaseFormatErrorLine(line));
      return TRUE;
    }

    int used = 0;
    const int parsed = ParseLevelPrefix(line, used);
    if (parsed < 0 && line.GetAt(0) == '#') return FALSE;
    if (parsed >= 0 && passOver) {
      const std::string& text = line.str();
      size_t end = text.find('|', static_cast<size_t>(used));
      if (end == std::string::npos) end = text.find('?', static_cast<size_t>(used));
      if (end != std::string::npos &&
          (*passOver)(parsed, std::string_view(text).substr(static_cast<size_t>(used), end - static_cast<size_t>(used))))
        continue;
    }

    int first = -1;
    int bound = -1;
    MyCString entryName;
    if (parsed >= 0) {
      first = FindCharIndex(line, '|');
      bound = mode >= 2 ? FindCharIndexFrom(line, '|', first + 1) : first;
      if (first < 0) first = FindCharIndex(line, '?');
      if (bound < first) bound = first;
      if (bound < 0) {
        bound = line.GetLength();
      } else {
        entryName = line.Mid(used, first - used);
      }
    }
    // A name is data: one that would lead out of the folder it belongs to is no entry.
    if (parsed < 0 || !IsSafeEntryNameRest(entryName, parsed)) {
      if (errors) errors->Add(MakeDataBaseFormatErrorLine(line));
      continue;
    }
    level = parsed;
    name = entryName;
    boundary = bound;
    return TRUE;
  }
}

// ---- Lookups in the database of a destination ----

int GetDateDirDataBaseValue(const MyCString& directoryIn, const MyCString& dateName, BOOL requireNoMarker) {
  MyCString directory = GetWithTrailingBackslash(directoryIn);
  // The date name is joined to the destination: only a date directory's name is looked up.
  if (!IsDateDirName(dateName)) return 0;
  const MyCString dateDir = directory + dateName;
  if (!ExistsOnDisk(dateDir)) return 0;
  if (requireNoMarker) {
    if (ExistsOnDisk(dateDir + "\\" + kArchivedMarkerName, FALSE)) return 0;
  } else if (!GetFileAttribute(dateDir, FILE_ATTRIBUTE_ARCHIVE)) {
    return 0;
  }
  int part = -1;
  BOOL zip = FALSE;
  MyCString file = GetDataBaseFilePath(directory, part, zip);
  if (file.IsEmpty()) return 0;
  CInFile in;
  if (!in.Init(directory + file)) return 0;
  MyCString line;
  in.ReadLine(line);
  int hashes = 0;
  while (hashes < 3 && !in.m_bEOF) {
    in.ReadLine(line);
    if (line.GetLength() > 0 && line.GetAt(0) == '#') ++hashes;
  }
  int value = 0;
  bool heading = true;  // the section's own heading line may follow the three '#' lines
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (line.GetLength() > 0 && line.GetAt(0) == '#') {
      if (heading) {
        heading = false;
        continue;
      }
      break;
    }
    heading = false;
    if (line.Left(10) == dateName) {
      value = ParseIntStrAt(line, 12);
      break;
    }
  }
  in.Close();
  return value;
}

namespace {

// The "Source Path" of a database part's header.
MyCString ReadSourcePath(const MyCString& path) {
  CInFile in;
  if (!in.Init(path)) return MyCString();
  MyCString line;
  in.ReadLine(line);
  MyCString result;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (line.GetLength() > 0 && line.GetAt(0) == '#') break;
    int colon = line.Find(':');
    if (colon < 0) continue;
    if (line.Left(colon) == "Source Path") {
      result = line.Mid(colon + 1);
      result.TrimLeft();
      result.TrimRight();
      break;
    }
  }
  in.Close();
  return result;
}

}  // namespace

MyCString GetSourcePathFromFile(const MyCString& directoryIn) {
  MyCString directory = GetWithTrailingBackslash(directoryIn);
  int part = -1;
  BOOL zip = TRUE;
  MyCString file = GetDataBaseFilePath(directory, part, zip);
  if (file.IsEmpty()) return MyCString();
  if (!zip) return ReadSourcePath(directory + file);

  MyCString temp = ProgramTempDirectory();
  if (temp.IsEmpty()) return MyCString();
  // The parts come out into a folder of this call's own, so no part of another database found
  // in the temporary folder is taken for this one's.
  const MyCString work = MakeOwnTempSubfolder(temp);
  if (work.IsEmpty()) return MyCString();
  MyCString result;
  const MyCString parts = MyCString(kDataBaseFilePrefix) + "*" + kDataBaseFileExtension;
  if (ExtractFromZipDataBaseCopy(directory + file, parts, work, work) > 0) {
    int newest = -1;
    BOOL noZip = FALSE;
    MyCString partFile = GetDataBaseFilePath(work, newest, noZip);
    if (!partFile.IsEmpty()) result = ReadSourcePath(work + partFile);
  }
  DeleteFilesInDir(work, nullptr);
  RemoveDir(GetWithoutTrailingBackslash(work));
  return result;
}
