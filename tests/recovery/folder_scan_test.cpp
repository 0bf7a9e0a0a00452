// A restore of one folder or file reads the index for it alone (IndexScanner::ScanFolder): for
// every folder, file and day of a destination of several parts, with deleted and renamed files,
// a sibling whose name begins like the folder's, a folder differing only in case and a second
// source path, it must hold the versions the whole index holds there and choose the same ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "browser/index_scanner.h"
#include "browser/index_test_support.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "recovery/recovery_selection.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

using idxtest::Day;
using idxtest::DayText;

namespace {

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

void AddEntries(std::string& text, const std::vector<Entry>& entries) {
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

std::string PartText(size_t p) {
  std::string text = "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
                     "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";
  AddEntries(text, kParts[p]);
  if (p + 1 == kParts.size()) {
    text += "*C:\\Mail\r\n";
    AddEntries(text, kMail);
  }
  return text + "# <EOF>\r\n";
}

struct Scan {
  explicit Scan(TempDir& dir) {
    host.job.SourcePath = "C:\\Data";
    host.job.DestPath = DriveForm(dir / "dest");
    state.FixedToday = kToday;
    state.RequestedFirstPart = 0;
    state.RequestedLastPart = 9999;
    scanner.FirstScan = false;
  }
  OneJobHost host;
  BrowserState state{host};
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, state, ui};
  IndexScanner scanner{index, state, ui, writer};
};

bool IsAtOrBelow(const std::string& path, const std::string& scope) {
  return path.compare(0, scope.size(), scope) == 0 && (path.size() == scope.size() || path[scope.size()] == '\\');
}

// The index's files at or below `scope`, with their versions and ranges.
std::string FilesBelow(const VersionIndex& index, const std::string& scope) {
  std::string out, dump = idxtest::Dump(index.Read());
  for (size_t start = 0; start < dump.size();) {
    const size_t end = dump.find('\n', start);
    const std::string line = dump.substr(start, end - start);
    if (IsAtOrBelow(line.substr(0, line.find(' ')), scope)) out += line + "\n";
    start = end + 1;
  }
  return out;
}

// What a restore of `scope` (a folder, or a file given as its folder and name) as of `date`
// chooses: the versions, and the files it lists as not to be restored.
std::string Chosen(VersionIndex& index, const std::string& scope, bool file, DayNumber date) {
  RecoveryRequest request;
  request.Date = date;
  request.Folder = scope.c_str();
  if (file) {
    request.Folder = scope.substr(0, scope.rfind('\\')).c_str();
    request.Names = {scope.substr(scope.rfind('\\') + 1)};
  }
  const RecoverySelection s = SelectRecoveryVersions(index, request, {}, nullptr, {});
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

struct ScopeCase {
  const char* scope;
  bool file;
  int files;  // below it in the whole index
};

const ScopeCase kScopes[] = {
    {"C:\\Data", false, 9},
    {"C:\\Data\\Docs", false, 6},
    {"C:\\Data\\Docs\\Sub", false, 2},
    {"C:\\Data\\Docs\\Sub\\Inner\\x.txt", true, 1},
    {"C:\\Data\\Docs\\a.txt", true, 1},
    {"C:\\Data\\Docs\\old.txt", true, 1},
    {"C:\\Data\\Docs\\renamed-after.txt", true, 1},
    {"C:\\Data\\Docs2", false, 1},
    {"C:\\Data\\docs", false, 1},
    {"C:\\Mail\\Inbox", false, 1},
    {"C:\\Data\\Missing", false, 0},
};

const DayNumber kDates[] = {Day(2002, 11, 10), Day(2002, 12, 1), Day(2003, 2, 5), Day(2003, 3, 1), Day(2003, 5, 1),
                            kToday};

TEST(FolderScanTest, TheIndexOfAFolderAloneHoldsAndChoosesWhatTheWholeIndexDoesThere) {
  TempDir dir;
  IsolateEnvironment(dir);
  for (size_t p = 0; p < kParts.size(); ++p)
    dir.WriteFile("dest/" + MakeDataBaseFileName(static_cast<int>(p)).str(), PartText(p));
  Scan whole(dir);
  ASSERT_EQ(PartOfDay(whole.state.Today()), static_cast<int>(kParts.size()) - 1);
  whole.scanner.ScanIntern();
  for (const ScopeCase& c : kScopes) {
    SCOPED_TRACE(c.scope);
    const std::string expected = FilesBelow(whole.index, c.scope);
    EXPECT_EQ(static_cast<int>(std::count(expected.begin(), expected.end(), '\n')), c.files) << expected;
    Scan own(dir);
    own.scanner.ScanFolder(c.scope);
    EXPECT_EQ(own.scanner.IndexScope(), c.scope);
    // Nothing else is read: every file of the index lies at or below the scope.
    EXPECT_EQ(FilesBelow(own.index, c.scope), idxtest::Dump(own.index.Read()));
    EXPECT_EQ(FilesBelow(own.index, c.scope), expected);
    for (DayNumber date : kDates) {
      SCOPED_TRACE(DayText(date));
      EXPECT_EQ(Chosen(own.index, c.scope, c.file, date), Chosen(whole.index, c.scope, c.file, date));
    }
  }
  // The cases cover a deleted file, one that is older only, and a rename.
  EXPECT_NE(Chosen(whole.index, "C:\\Data\\Docs", false, Day(2003, 3, 1)).find("renamed-after.txt"), std::string::npos);
  EXPECT_EQ(Chosen(whole.index, "C:\\Data\\Docs", false, Day(2003, 3, 1)).find("renamed-before.txt 0"), std::string::npos);
  EXPECT_NE(Chosen(whole.index, "C:\\Data\\Docs", false, Day(2002, 11, 10)).find("old.txt"), std::string::npos);
}

TEST(FolderScanTest, AnIndexOfAFolderIsNeitherWrittenNorExtendedButReadAgainWhole) {
  TempDir dir;
  IsolateEnvironment(dir);
  std::vector<std::string> parts;
  for (size_t p = 0; p < kParts.size(); ++p)
    parts.push_back(dir.WriteFile("dest/" + MakeDataBaseFileName(static_cast<int>(p)).str(), PartText(p)));
  Scan whole(dir);
  whole.scanner.ScanIntern();

  Scan own(dir);
  own.scanner.ScanFolder("C:\\Data\\Docs\\Sub");
  // The window stays unscanned, so nothing takes the index for the job's.
  EXPECT_EQ(own.state.ScannedFirstPart, 9999);
  EXPECT_FALSE(own.scanner.ScanNextOlderPart(0));
  for (size_t p = 0; p < parts.size(); ++p) EXPECT_EQ(dir.ReadFile(parts[p]), PartText(p)) << parts[p];
  // An extending scan after it reads everything again.
  own.state.RequestedFirstPart = 2;
  own.state.RequestedLastPart = 3;
  EXPECT_TRUE(own.scanner.StartInternalScan(true, false));
  own.scanner.WaitForScan();
  EXPECT_EQ(own.scanner.IndexScope(), "");
  EXPECT_EQ(idxtest::Dump(own.index.Read()), idxtest::Dump(whole.index.Read()));
  EXPECT_EQ(own.state.ScannedFirstPart, 0);
}

// Every folder of the index, by path, in the order of the index's lists.
std::string Folders(const IndexView& view) {
  std::string out;
  const std::function<void(DirId)> add = [&](DirId dir) {
    out += view.Dir(dir).Path + "\n";
    for (DirId sub : view.Dir(dir).SubDirs) add(sub);
  };
  for (DirId root : view.Roots()) add(root);
  return out;
}

// What the browser is asked to show while its first scan runs.
class ShownViews : public HeadlessBrowserUi {
 public:
  explicit ShownViews(VersionIndex& index, BrowserState& state) : index_(index), state_(state) {}
  bool IsShown() const override { return shown_; }
  bool shown_ = true;
  void RefreshLists() override {
    HeadlessBrowserUi::RefreshLists();
    auto view = index_.Read();
    shown.push_back({state_.VersionsPending, Folders(view), view.VersionCount(), state_.InternalScanRunning});
  }
  struct Shown {
    bool pending;
    std::string folders;
    size_t versions;
    bool scanning;
  };
  std::vector<Shown> shown;

 private:
  VersionIndex& index_;
  BrowserState& state_;
};

TEST(FolderScanTest, AFirstScanOfLargePartsShowsEveryFolderFirstThenWhatAWholeReadHolds) {
  TempDir dir;
  IsolateEnvironment(dir);
  size_t bytes = 0;
  for (size_t p = 0; p < kParts.size(); ++p) {
    dir.WriteFile("dest/" + MakeDataBaseFileName(static_cast<int>(p)).str(), PartText(p));
    bytes += PartText(p).size();
  }
  Scan whole(dir);
  whole.scanner.ScanIntern();
  const std::string folders = Folders(whole.index.Read());
  ASSERT_NE(folders.find("C:\\Data\\Docs\\Sub\\Inner\\"), std::string::npos) << folders;
  ASSERT_NE(folders.find("C:\\Mail\\Sent\\"), std::string::npos) << folders;
  // Parts as large as the limit get the folders first; smaller ones are read in one go.
  // and so are those of a browser nobody looks at.
  struct Case {
    unsigned long long limit;
    bool shown;
    bool foldersFirst;
  };
  for (const Case c : {Case{bytes, true, true}, Case{bytes + 1, true, false}, Case{bytes, false, false}}) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.shown ? " shown" : " hidden"));
    OneJobHost host;
    host.job.SourcePath = "C:\\Data";
    host.job.DestPath = DriveForm(dir / "dest");
    BrowserState state{host};
    state.FixedToday = kToday;
    state.RequestedFirstPart = 0;
    state.RequestedLastPart = 9999;
    VersionIndex index;
    ShownViews ui{index, state};
    ui.shown_ = c.shown;
    DatabaseWriter writer{index, state, ui};
    IndexScanner scanner{index, state, ui, writer};
    scanner.SetStartUpPause(0);
    scanner.SetFoldersFirstBytes(c.limit);
    ASSERT_TRUE(scanner.FirstScan);
    scanner.ScanIntern();
    ASSERT_FALSE(ui.shown.empty());
    ASSERT_EQ(ui.shown.size(), c.foldersFirst ? 2u : 1u);
    if (c.foldersFirst) {
      // The first view: every folder a whole read makes, in its order, and no version yet, said
      // to be incomplete while the scan goes on.
      EXPECT_TRUE(ui.shown[0].pending);
      EXPECT_TRUE(ui.shown[0].scanning);
      EXPECT_EQ(ui.shown[0].folders, folders);
      EXPECT_EQ(ui.shown[0].versions, 0u);
    }
    // The last view is whole and said to be so.
    EXPECT_FALSE(ui.shown.back().pending);
    EXPECT_FALSE(state.VersionsPending);
    EXPECT_EQ(ui.shown.back().folders, folders);
    EXPECT_EQ(idxtest::Dump(index.Read()), idxtest::Dump(whole.index.Read()));
    EXPECT_EQ(state.ScannedFirstPart, whole.state.ScannedFirstPart);
    EXPECT_EQ(state.ScannedLastPart, whole.state.ScannedLastPart);
  }
}

}  // namespace
