#pragma once
// Find File: what the user searches for and what is found. The search walks the version index
// of one or all source paths depth first (a directory's files before its subdirectories) and
// stops at the 1000th hit. A hit names its file by path, so that after a rescan rebuilt the
// index it is looked up again (or reported gone) instead of pointing into freed nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "browser/version_index.h"

inline constexpr int kFindLimit = 1000;
// The longest search text the dialog's field takes.
inline constexpr size_t kFindTextLimit = 260;

struct FindCriteria {
  std::string Text;        // as typed; without '*' it is searched anywhere in the name
  std::string SourcePath;  // trailing backslash; empty: every source path
  bool CaseSensitive = false;
  bool WholePath = false;  // match the directory path and name, not the name alone
  bool Primary = true;
  bool External = true;
  DayNumber BackupFrom = kDay1980;
  DayNumber BackupTo = kLastDay;
  bool ChangeDate = false;  // also the day of the file's latest change
  DayNumber ChangeFrom = kDay1980;
  DayNumber ChangeTo = kLastDay;
};

struct FoundFile {
  std::string Dir;   // the directory's path, trailing backslash
  std::string Name;  // the record's name; empty: the source path is this one file
  uint64_t Size = 0;
  int Versions = 0;
  std::string Path() const { return Dir + Name; }
};

// The pattern of a search text: enclosed in '*' when it has none; cut at the field's limit.
std::string FindPattern(const std::string& text);
// Whether the file passes the kinds, backup dates and change dates of the criteria.
bool FileMatchesFindCriteria(const IndexView& view, FileId file, const FindCriteria& criteria);
// The hits in the order found, at most kFindLimit; none for an empty text.
std::vector<FoundFile> FindFiles(const IndexView& view, const FindCriteria& criteria);
// The status line of a search with `count` hits.
std::string FindStatusText(int count);
