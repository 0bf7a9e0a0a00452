#pragma once
// A job's destination of four database parts over a year (one a quarter, the last today's), with
// a deleted file, a renamed one, a sibling whose name begins like a folder's, a folder differing
// only in case, names that would lead out of their folder and a second source path: what the
// tests of an index read for one folder compare with the whole index.
#include <algorithm>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/index_test_support.h"
#include "catalog/database_names.h"
#include "recovery/recovery_selection.h"
#include "settings/source_path_record.h"
#include "support/temp_dir.h"

namespace several_parts {

using idxtest::Day;

class OneJobHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return {&job}; }
  bool IsCopyRunning() override { return false; }
  bool StartedAtLogon() override { return false; }
  void ClearStartedAtLogon() override {}
  SourcePathRecord job;
};

// Quarters from October 2002: parts 0 to 3, the last one today's.
const DayNumber kToday = Day(2003, 8, 15);

struct Entry {
  const char* path;  // below the source path
  const char* fields;  // "|<versions>?<presence>"
};

// Each part's entries in tree order ('\' sorts before letters here as the writer has it); the
// names are shortened against the line before by their level, as the writer stores them.
const std::vector<std::vector<Entry>> kParts = {
    {{"Docs\\a.txt", "|*021004:0900>021005?021005-021231"},
     {"Docs\\old.txt", "|*021003:0800>021005?021005-021120"},  // deleted in November
     {"Docs\\renamed-before.txt", "|*021010:1000>021011?021011-021231"},
     {"Docs2\\b.txt", "|*021006:0900>021007?021007-021231"},
     {"Other\\d.txt", "|*021008:0900>021009?021009-021231"}},
    {{"Docs\\Sub\\deep.txt", "|*030110:0900>030111?030111-030331"},
     {"Docs\\a.txt", "|*030201:0900>030202| 030301:0900>030302?030101-030331"},
     {"Docs\\renamed-after.txt", "|*021010:1000>030211?030211-030331"},  // renamed on 11 February
     {"Docs\\renamed-before.txt", "|*021010:1000>030105?030101-030210"},
     {"Docs2\\b.txt", "|*030105:0900>030106?030101-030331"},
     {"Other\\d.txt", "|*030108:0900>030109?030101-030331"}},
    {{"Docs\\Sub\\Inner\\x.txt", "|*030410:0900>030411?030411-030630"},
     {"Docs\\a.txt", "|*030501:0900>030502?030401-030630"},
     {"Docs\\renamed-after.txt", "|*021010:1000>030405?030401-030630"},
     {"Docs2\\b.txt", "|*030405:0900>030406?030401-030630"},
     {"Other\\d.txt", "|*030408:0900>030409?030401-030630"},
     // Names that would lead out of their folder: no entries, in either read.
     {"Other\\..", "|*030408:0900>030409"},
     {"Other\\..\\..\\Docs\\evil.txt", "|*030408:0900>030409"},
     {"docs\\c.txt", "|*030420:0900>030421?030421-030630"}},
    {{"Docs\\Sub\\Inner\\x.txt", "|*030701:0900>030702?030701-030815"},
     {"Docs\\Sub\\deep.txt", "|*030710:0900>030711?030711-030815"},
     {"Docs\\a.txt", "|*030801:0900>030802?030701-030815"},
     {"Docs\\renamed-after.txt", "|*021010:1000>030705?030701-030815"},
     {"Docs2\\b.txt", "|*030705:0900>030706?030701-030815"},
     {"Other\\d.txt", "|*030708:0900>030709?030701-030815"},
     {"docs\\c.txt", "|*030720:0900>030721?030701-030815"}},
};

// A second source path stored in today's part.
const std::vector<Entry> kMail = {{"Inbox\\m.txt", "|*030720:0900>030721?030701-030815"},
                                  {"Sent\\n.txt", "|*030722:0900>030723?030701-030815"}};

inline void AddEntries(std::string& text, const std::vector<Entry>& entries) {
  std::string previous;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string path = entries[i].path;
    size_t shared = 0, after = 0;
    for (size_t k = 0; k < path.size() && k < previous.size() && path[k] == previous[k]; ++k)
      if (path[k] == '\\') {
        ++shared;
        after = k + 1;
      }
    text += std::to_string(shared) + path.substr(after) + "||" + std::to_string(i + 1) + ",100" + entries[i].fields +
            "\r\n";
    previous = path;
  }
}

inline std::string PartText(size_t p) {
  std::string text = "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
                     "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";
  AddEntries(text, kParts[p]);
  if (p + 1 == kParts.size()) {
    text += "*C:\\Mail\r\n";
    AddEntries(text, kMail);
  }
  return text + "# <EOF>\r\n";
}

// The parts in `dir`/dest.
inline size_t WriteParts(TempDir& dir) {
  size_t bytes = 0;
  for (size_t p = 0; p < kParts.size(); ++p) {
    dir.WriteFile("dest/" + MakeDataBaseFileName(static_cast<int>(p)).str(), PartText(p));
    bytes += PartText(p).size();
  }
  return bytes;
}

// What a selection chose: the versions, and the files it lists as not to be restored.
inline std::string SelectionText(const VersionIndex& index, const RecoverySelection& s) {
  std::vector<std::string> lines;
  auto view = index.Read();
  for (int medium : s.Pending.Media())
    for (const PendingEntry& e : s.Pending.Entries(medium))
      if (e.Live)
        lines.push_back(view.FullPath(view.Version(e.Version.Slot).File) + " " +
                        idxtest::VersionText(view.Version(e.Version.Slot)));
  for (const std::string& f : s.OlderOnlyFiles) lines.push_back("older only: " + f);
  for (const std::string& f : s.NewerOnlyFiles) lines.push_back("newer only: " + f);
  std::sort(lines.begin(), lines.end());
  std::string out = "found=" + std::to_string(s.FolderFound) + " selected=" + std::to_string(s.SelectedFileCount) +
                    (s.FullBackupMissing ? " full backup missing" : "") + (s.OtherDateChosen ? " other date" : "") + "\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace several_parts
