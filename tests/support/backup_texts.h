#pragma once
// Texts of one small backup of the source C:\Data as the tests of the database tools write
// them: the database of the day 2008-11-12 and a control file, each holding the given lines.
#include <string>
#include <vector>

namespace backup_texts {

inline std::vector<std::string> DayDatabase(const std::vector<std::string>& files) {
  std::vector<std::string> lines = {"#2 Chronoarchive Database", "Source Path:        C:\\Data", "# Primary Backups:",
                                    "2008-11-12 I 50 0 A", "# Files:", "*C:\\Data"};
  lines.insert(lines.end(), files.begin(), files.end());
  lines.push_back("# <EOF>");
  return lines;
}

inline std::vector<std::string> ControlFile(const std::vector<std::string>& files) {
  std::vector<std::string> lines = {"Chronoarchive Control File", "C:\\Data", "# ===== Saved Backups:",
                                    "# ===== Files:"};
  lines.insert(lines.end(), files.begin(), files.end());
  return lines;
}

}  // namespace backup_texts
