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
#include "several_parts_job.h"

namespace several_parts {
namespace {

using idxtest::DayText;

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
// chooses.
std::string Chosen(VersionIndex& index, const std::string& scope, bool file, DayNumber date) {
  RecoveryRequest request;
  request.Date = date;
  request.Folder = scope.c_str();
  if (file) {
    request.Folder = scope.substr(0, scope.rfind('\\')).c_str();
    request.Names = {scope.substr(scope.rfind('\\') + 1)};
  }
  return SelectionText(index, SelectRecoveryVersions(index, request, {}, nullptr, {}));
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
}  // namespace several_parts
