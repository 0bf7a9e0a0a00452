/*
 * Converts type-rule patterns between the text a user reads or types and the stored backslash
 * form, and edits the sorted lists of them. PatternFromTyped has to run before ToPatternForm,
 * which recognises backslashes only; PatternShown goes the opposite way. The page results build
 * whole patterns from single names. List rows count from 0 and hold only until the list changes,
 * since adding and replacing both sort it again.
 */
#include "pages/type_rule_patterns.h"

#include <string>

#include "base/path_strings.h"
#include "base/string_lists.h"
#include "fileio/screen_paths.h"
#include "platform/volumes/volumes.h"

namespace pages {

namespace {

bool IsDriveOrNetworkPath(const MyCString& text) {
  return (text.GetLength() >= 2 && text.GetAt(1) == ':') || text.Left(2) == "\\\\";
}

// The star has to go first: "D:\Data\*" becomes "D:\DATA\" and then "D:\DATA". In the other order
// the backslash would remain.
MyCString ComparableForm(MyCString text) {
  RemoveTrailingChar(text, '*');
  text.MakeUpper();
  RemoveTrailingBackslash(text);
  return text;
}

}  // namespace

MyCString PatternShown(const MyCString& pattern) {
  if (IsDriveOrNetworkPath(pattern)) return ScreenPathOf(pattern);
  MyCString shown = pattern;
  shown.Replace('\\', '/');
  return shown;
}

MyCString PatternFromTyped(const MyCString& typed, const MyCString& shownFrom) {
  MyCString text = typed;
  if (text.Left(1) == "/" && StoredPathOf(typed, &text, shownFrom)) {
    if (!shownFrom.IsEmpty() && text == shownFrom) return text;  // left alone
    // A typed "*" is the patterns' wild card: the files layer would carry it as a name's character.
    const std::string carriedStar = platform::CarryName("*");
    const std::string& stored = text.str();
    std::string pattern;
    for (size_t at = 0; at < stored.size();) {
      // The carried form may take several bytes, so a match is skipped as a whole and becomes one
      // "*".
      if (stored.compare(at, carriedStar.size(), carriedStar) == 0) {
        pattern += '*';
        at += carriedStar.size();
      } else {
        pattern += stored[at++];
      }
    }
    text = MyCString(pattern);
    // The folder's own name with a trailing "/" stays a folder pattern.
    if (typed.Right(1) == "/") AppendBackslashIfMissing(text);
    return text;
  }
  // StoredPathOf may have changed `text`, so the plain route starts again from what was typed.
  text = typed;
  text.Replace('/', '\\');
  return text;
}

// The steps build on each other: "\cache\" becomes "\cache\*", then "cache\*", then "*\cache\*".
// Network paths return before their leading backslashes would be removed.
void ToPatternForm(MyCString& text) {
  if (text.IsEmpty()) return;
  if (text.Right(1) == "\\") text += "*";
  if (text.Left(2) == "\\\\") return;
  RemoveLeadingChar(text, '\\');
  if (text.IsEmpty()) return;
  if (text.GetAt(0) != '*' && text.GetAt(0) != ':' && !(text.GetLength() >= 2 && text.GetAt(1) == ':'))
    text = MyCString("*\\") + text;
}

bool PatternIsSourcePath(const MyCString& text, const MyCString& sourcePath) {
  if (text.IsEmpty()) return false;
  return ComparableForm(text) == ComparableForm(sourcePath);
}

bool PatternMatchesEverything(const MyCString& pattern) { return pattern == "*" || pattern == "*\\*"; }

MyCString FileNamePageResult(const MyCString& field) {
  MyCString result = field;
  if (!result.IsEmpty() && result.GetAt(0) != '*') {
    // The backslash is put in front first so that the star lands before it: "a.txt" becomes
    // "\a.txt", then "*\a.txt".
    PrependCharIfMissing(result, '\\');
    PrependCharIfMissing(result, '*');
  }
  return result;
}

MyCString SubdirectoryPageResult(const MyCString& field) {
  MyCString result = field;
  const bool drive = result.GetLength() >= 1 && (result.GetAt(0) == ':' || (result.GetLength() >= 2 && result.GetAt(1) == ':'));
  // "Temp" ends as "*\Temp\*", while "D:\Temp" keeps its start and ends as "D:\Temp\*".
  if (!result.IsEmpty() && !drive) {
    PrependCharIfMissing(result, '\\');
    PrependCharIfMissing(result, '*');
  }
  AppendCharIfMissing(result, '\\');
  AppendCharIfMissing(result, '*');
  return result;
}

MyCString WizardStartFolder(const MyCString& inputPath, const MyCString& rememberedSource) {
  MyCString start = IsDriveOrNetworkPath(inputPath) ? inputPath : rememberedSource;
  RemoveTrailingChar(start, '*');
  AppendBackslashIfMissing(start);
  return start;
}

MyCString LastFolderName(const MyCString& folder) {
  MyCString name = GetWithoutTrailingBackslash(folder);
  const int cut = name.ReverseFind('\\');
  return cut < 0 ? name : name.Mid(cut + 1);
}

int AddPattern(CStringList& list, const MyCString& text) {
  list.AddTail(text);
  SortStringListNoCase(list, TRUE);
  // The row is searched after the sort, which can move entries. Ignoring case also finds the text
  // when a differently written duplicate is the one that stayed.
  int row = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; ++row)
    if (MyCString(list.GetNext(pos)).CompareNoCase(text) == 0) return row;
  return -1;
}

void ReplacePattern(CStringList& list, int row, const MyCString& text) {
  POSITION pos = list.FindIndex(row);
  // A row beyond the list changes nothing.
  if (!pos) return;
  list.GetAt(pos) = text;
  SortStringListNoCase(list, TRUE);
}

BOOL RemovePatternAt(CStringList& list, int row) {
  POSITION pos = list.FindIndex(row);
  if (!pos) return FALSE;
  list.RemoveAt(pos);
  return TRUE;
}

MyCString PatternAt(const CStringList& list, int row) {
  POSITION pos = list.FindIndex(row);
  return pos ? MyCString(list.GetAt(pos)) : MyCString();
}

}  // namespace pages
