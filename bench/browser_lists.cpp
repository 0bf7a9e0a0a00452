// The Backup-Browser's lists, offscreen: a folder of 100,000 files filled (< 300 ms), sorted by
// name or size (< 200 ms) and paged (< 16 ms a page); a tree of 100,000 folders whose first levels
// show at once (< 200 ms) while the rest comes from the fill thread without blocking the event
// loop for more than 50 ms; Find over 1,000,000 versions (< 300 ms); the version list of a
// folder of 10,000 files (< 20 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "bench_gui.h"
#include "browser/browser_state.h"
#include "browser/presence_passes.h"
#include "browser_ui/browser_dir_tree.h"
#include "browser_ui/browser_file_list.h"
#include "browser_ui/browser_find.h"
#include "browser_ui/browser_model.h"
#include "browser_ui/data_lists_view.h"
#include "platform/ui/window_messages.h"

namespace {

constexpr int kFiles = 100000;
constexpr DayNumber kDay = 20500;  // a day in 2026

// The application has to exist before any window is made, so the constructor body starts it first
// and only then creates the window that the lists use as their parent.
struct Frame {
  CWnd frame;
  Frame() {
    EnsureBenchGui();
    frame.CreateEx(0, "Frame", "Lists", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 17 * 30 + 10), nullptr, 0);
  }
};

// Built on the first call and shared by the file list benchmarks, so they work on identical rows
// and the strings are made only once.
const std::vector<FileRow>& Rows() {
  static const std::vector<FileRow> rows = [] {
    std::vector<FileRow> r;
    r.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      // 7919 and 100,000 share no factor, so k takes each value from 0 to 99,999 once and no name
      // repeats: i = 13 gives 102,947 and so k = 2,947. The largest product, 99,999 * 7919, still
      // fits an int.
      const int k = (i * 7919) % kFiles;  // not in name order
      // Times are in minutes, 1440 to a day, and differ for every row. Sizes take only 977 values,
      // so 102 or 103 files share each one and a sort by size meets many ties.
      r.push_back({"file" + std::to_string(k) + (k % 3 ? ".txt" : ".doc"), false, kDay * 1440 + k, static_cast<uint64_t>(k % 977) * 1000});
    }
    return r;
  }();
  return rows;
}

void BM_FileListFill(benchmark::State& state) {
  Frame f;
  BrowserFileList list;
  list.Create(&f.frame, CRect(0, 0, 600, 17 * 30), 53);
  // Calling Rows() here also builds the shared rows before the loop, so that work is not timed.
  const std::vector<bool> none(Rows().size(), false);
  for (auto _ : state) list.Fill(Rows(), none);
  state.counters["rows"] = list.GetCount();
}
BENCHMARK(BM_FileListFill)->Unit(benchmark::kMillisecond);

void BM_FileListSort(benchmark::State& state) {
  Frame f;
  BrowserFileList list;
  list.Create(&f.frame, CRect(0, 0, 600, 17 * 30), 53);
  list.Fill(Rows(), std::vector<bool>(Rows().size(), false));
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // One iteration sorts twice, by the given mode and by the one numbered after it, so from the
    // second iteration on each call changes the mode. The reported time covers both sorts; the
    // item rate counts them singly.
    list.SetSortMode(mode);
    list.SetSortMode(mode + 1);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FileListSort)->Arg(kSortNameUp)->Arg(kSortSizeUp)->Unit(benchmark::kMillisecond);

void BM_FileListPageDown(benchmark::State& state) {
  Frame f;
  BrowserFileList list;
  list.Create(&f.frame, CRect(0, 0, 600, 17 * 30), 53);
  list.Fill(Rows(), std::vector<bool>(Rows().size(), false));
  list.SetFocus();
  for (auto _ : state) {
    // At the last row a further page down would have nowhere to go, so the focus returns to the
    // top with the clock stopped.
    if (list.FocusRow() >= kFiles - 1) {
      state.PauseTiming();
      list.SendMessage(WM_KEYDOWN, VK_HOME, 0);
      state.ResumeTiming();
    }
    list.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    // Grabbing renders the widget at once, which puts the painting of the new page inside the
    // measured time without running the event loop.
    benchmark::DoNotOptimize(list.GetWidget()->grab());
  }
  state.counters["rows_painted"] = list.RowsPaintedLastTime();
}
BENCHMARK(BM_FileListPageDown)->Unit(benchmark::kMicrosecond);

// 100 folders of 1000 folders each below one source path, each with a file.
struct WideIndex {
  VersionIndex index;
  WideIndex() {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\wide\\");
    for (int a = 0; a < 100; ++a) {
      const DirId top = ed.FindOrCreateDirNode(root, "top" + std::to_string(a));
      for (int b = 0; b < 1000; ++b) {
        const DirId d = ed.FindOrCreateDirNode(top, "dir" + std::to_string(b));
        const FileId f = ed.FindOrCreateFileNode(d, "f.txt");
        CIndexVersion v;
        v.File = f;
        v.BackupDate = kDay;
        v.SaveTime = kDay * 1440;
        ed.InsertVersion(f, ed.NewVersion(v));
        ed.File(f).PresenceRanges = {{kDay, kLastDay}};
      }
    }
    // Runs once after all folders and files are in place, since it works on the presence ranges
    // set in the loops.
    ed.Presence().RecomputeAllPresenceRanges();
  }
};

void BM_TreeOfHundredThousandFolders(benchmark::State& state) {
  Frame f;
  // Static, so the 100,000 folders are built once, before the loop, and not again if the library
  // calls this function anew.
  static WideIndex wide;
  BrowserHost host;
  BrowserState browserState(host);
  DisplayFilter filter;
  double firstLevels = 0, longestBlock = 0, whole = 0;
  for (auto _ : state) {
    // A new tree for each iteration, so every fill starts from nothing. The library's own time
    // therefore includes making and destroying it, while the counters below start at FillTree.
    BrowserDirTree tree(wide.index, browserState);
    tree.Create(&f.frame, CRect(0, 0, 300, 500), 52);
    QElapsedTimer clock;
    clock.start();
    tree.FillTree(filter, 0, "C:\\wide\\top7\\dir500\\");
    // The counters keep the slowest iteration, not the average, because the targets are upper
    // limits.
    firstLevels = std::max(firstLevels, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    // The event loop's longest pause while the thread's batches come in.
    QElapsedTimer beat;
    beat.start();
    QTimer ticker;
    double longest = 0;
    // The timer is due every millisecond, so the gap between two ticks shows how long the event
    // loop was held up: a batch that takes 30 ms to insert shows as a gap of about 30 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(beat.nsecsElapsed()) / 1e6);
      beat.restart();
    });
    ticker.start(1);
    // The thread may end while batches it delivered still wait to be inserted, so both conditions
    // must hold before the tree counts as whole.
    platform::ui::PumpUntil([&] { return !tree.FillRunning() && !tree.InsertsPending(); }, 600000);
    whole = std::max(whole, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    longestBlock = std::max(longestBlock, longest);
    state.counters["items"] = static_cast<double>(tree.GetCount());
  }
  state.counters["first_levels_ms"] = firstLevels;
  state.counters["longest_block_ms"] = longestBlock;
  state.counters["whole_ms"] = whole;
}
BENCHMARK(BM_TreeOfHundredThousandFolders)->Iterations(2)->Unit(benchmark::kMillisecond);

// Ten folders of 10,000 files of ten versions each.
struct DeepIndex {
  VersionIndex index;
  DeepIndex() {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\deep\\");
    for (int a = 0; a < 10; ++a) {
      const DirId d = ed.FindOrCreateDirNode(root, "d" + std::to_string(a));
      for (int b = 0; b < 10000; ++b) {
        const FileId f = ed.FindOrCreateFileNode(d, "file" + std::to_string(b) + ".txt");
        for (int v = 0; v < 10; ++v) {
          CIndexVersion version;
          version.File = f;
          // Versions go in newest first, 30 days apart: v = 0 is kDay and v = 9 is kDay - 270,
          // inside the presence range that starts at kDay - 300. All files share these ten dates.
          version.BackupDate = kDay - 30 * v;
          version.SaveTime = (kDay - 30 * v) * 1440;
          version.Medium = v % 3 == 0 ? 1 : 0;
          ed.InsertVersion(f, ed.NewVersion(version));
        }
        ed.File(f).PresenceRanges = {{kDay - 300, kLastDay}};
      }
    }
    ed.Presence().RecomputeAllPresenceRanges();
  }
};

// Arg 0: a pattern no name matches; 1: every name matches and every file's versions are
// looked at (no backup date lies in the range).
void BM_FindOverAMillionVersions(benchmark::State& state) {
  static DeepIndex deep;
  FindCriteria c;
  // Every name ends in "t", so the first pattern, which wants a final "x", fails even for names
  // starting with "file99".
  c.Text = state.range(0) ? "*.txt" : "file99*x";
  // For Arg 0 the range holds the versions of v = 0 to 3, so only the name rules files out. For
  // Arg 1 it starts the day after the newest version.
  c.BackupFrom = state.range(0) ? kDay + 1 : kDay - 100;
  c.BackupTo = state.range(0) ? kDay + 10 : kDay;
  size_t hits = 0;
  for (auto _ : state) hits = FindFiles(deep.index.Read(), c).size();
  state.counters["versions"] = static_cast<double>(deep.index.Read().VersionCount());
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FindOverAMillionVersions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VersionListOfTenThousandFiles(benchmark::State& state) {
  // Separate from the static index of the Find benchmark, so a run of both holds two million
  // versions in memory.
  static DeepIndex deep;
  DataListsView lists;
  std::atomic<int> scanned{0};
  BrowserModel model(deep.index, lists, scanned);
  // The model and the view refer to each other, so both pointers must be set before the first call
  // into the model.
  lists.model = &model;
  lists.index = &deep.index;
  // The oldest version is 270 days before kDay, so this range takes in all of them.
  model.Filter.From = kDay - 400;
  model.Filter.To = kDay;
  // Every file of one folder chosen.
  model.ShowDirectory("C:\\deep\\d1\\");
  std::vector<std::string> names;
  for (const FileRow& r : lists.rows) names.push_back(r.Name);
  lists.SelectRows(names);
  model.SelectionSettled = true;
  for (auto _ : state) {
    model.OnFileSelectionChanged();
    benchmark::DoNotOptimize(lists.versions.size());
  }
  state.counters["dates"] = static_cast<double>(lists.versions.size());
  state.counters["files"] = static_cast<double>(names.size());
}
BENCHMARK(BM_VersionListOfTenThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
