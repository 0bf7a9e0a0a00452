/*
 * Builds index entries from calendar days and version fields, and writes an index out as text so
 * that a test can compare whole indexes as strings. Dump goes from each root through DumpDir,
 * which puts together a file's line from VersionsText and RangesText. Add only creates a version:
 * the caller still has to link the returned slot into the file with InsertVersion.
 */
#pragma once
// Small builders and a canonical text dump of the version index for the browser's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "browser/version_index.h"
#include "support/tree_paths.h"

namespace idxtest {

inline DayNumber Day(int y, int m, int d) { return DaysFromCivil(y, m, d); }
// Counts minutes on Day's scale, so dividing by 1440 gives the day back, as VersionText does; the
// default time is noon, printed as 1200.
inline MinuteNumber Min(int y, int m, int d, int h = 12, int mi = 0) { return Day(y, m, d) * 1440 + h * 60 + mi; }

inline VersionSlot Add(IndexEditor& ed, FileId f, int medium, DayNumber backup, MinuteNumber save, int zip = -1,
                       uint16_t node = 0) {
  CIndexVersion v;
  v.File = f;
  v.Medium = static_cast<int16_t>(medium);
  v.BackupDate = backup;
  v.SaveTime = save;
  v.ZipPart = static_cast<int16_t>(zip);
  v.DataBaseNode = node;
  return ed.NewVersion(v);
}

inline std::string DayText(DayNumber d) {
  const CivilDate c = CivilFromDays(d);
  char b[16];
  std::snprintf(b, sizeof b, "%02d%02d%02d", c.year % 100, c.month, c.day);
  return b;
}

// "yymmdd:hhmm>yymmdd m<medium>[ z<part>]"
inline std::string VersionText(const CIndexVersion& v) {
  char b[64];
  const int t = v.SaveTime % 1440;
  std::snprintf(b, sizeof b, "%s:%02d%02d>%s m%d", DayText(v.SaveTime / 1440).c_str(), t / 60, t % 60,
                DayText(v.BackupDate).c_str(), v.Medium);
  std::string s = b;
  // A negative part, Add's default, leaves no suffix.
  if (v.ZipPart >= 0) s += " z" + std::to_string(v.ZipPart);
  return s;
}

inline std::string RangesText(const RangeList& ranges) {
  std::string s;
  for (const CDateRangeLink& r : ranges) s += "?" + DayText(r.From) + "-" + DayText(r.To);
  return s;
}

inline std::string VersionsText(const IndexView& view, FileId f) {
  std::string s;
  for (VersionSlot v : view.File(f).Versions) s += (s.empty() ? "" : " | ") + VersionText(view.Version(v));
  return s;
}

// One line per file: full path, versions, ranges; directories in creation order, files by name.
inline void DumpDir(const IndexView& view, DirId d, std::string& out) {
  // Nothing is sorted here, so two indexes that hold the same files in another order give
  // different dumps.
  for (FileId f : view.Dir(d).Files)
    out += view.FullPath(f) + " [" + VersionsText(view, f) + "] " + RangesText(view.File(f).PresenceRanges) + "\n";
  // A directory without files leaves no line, so a check that an empty one was removed has to look
  // at SubDirs.
  for (DirId sub : view.Dir(d).SubDirs) DumpDir(view, sub, out);
}

inline std::string Dump(const IndexView& view) {
  std::string out;
  for (DirId root : view.Roots()) DumpDir(view, root, out);
  return out;
}

inline std::string PipelineData(const std::string& name) {
  return (std::filesystem::path(tree::Source()) / "tests" / "pipeline" / "data" / name).string();
}

}  // namespace idxtest
