#pragma once
// What a database part lists as stored, for tests that look at the end of a run.
#include <map>
#include <set>
#include <string>

// File name -> backup dates ("yymmdd") of its stored versions, from the text of a database part.
// The test's file names are unique, so a line is known by the last name of its path.
inline std::map<std::string, std::set<std::string>> StoredVersions(const std::string& partText) {
  std::map<std::string, std::set<std::string>> out;
  bool files = false;
  for (size_t at = 0, end; (end = partText.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = partText.substr(at, end - at);
    if (line.rfind("# Files:", 0) == 0) files = true;
    const size_t bars = line.find("||");
    if (!files || line.empty() || line[0] == '#' || line[0] == '*' || bars == std::string::npos) continue;
    std::string name = line.substr(0, bars);
    const size_t slash = name.rfind('\\');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    while (!name.empty() && (name[0] == '>' || (name[0] >= '0' && name[0] <= '9'))) name.erase(0, 1);
    std::set<std::string>& dates = out[name];
    for (size_t mark = line.find("|*", bars + 2); mark != std::string::npos; mark = line.find("|*", mark + 2)) {
      const size_t gt = line.find('>', mark);
      if (gt != std::string::npos) dates.insert(line.substr(gt + 1, 6));
    }
  }
  return out;
}
