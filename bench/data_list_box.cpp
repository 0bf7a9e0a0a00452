// The data list with 100,000 rows of six columns, offscreen: filling it (within 1 s), sorting
// by a numeric and by a text column (within 200 ms each), and paging to the end with every
// page painted (within 16 ms a page).
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QWidget>
#include <string>
#include <vector>

#include "bench_gui.h"
#include "toolkit/data_list_box.h"

namespace {

// Times a list window on one fixed set of made-up rows. The rows are built once per process and
// shared, while each benchmark creates its own window and fills it from them. Filling is the timed
// work in one benchmark; sorting and paging fill before their timed loops start.
constexpr int kRows = 100000;

// Six cells: name, size (digits), kind, date, folder, version; sizes and names out of order.
const std::vector<std::string>& Rows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r;
    r.reserve(kRows);
    const char* kinds[] = {"text", "image", "archive", "word", "sheet"};
    for (int i = 0; i < kRows; ++i) {
      // The product wraps at 32 bits, which scatters the values yet gives the same rows on every
      // run: i = 1 yields file74675.dat with size 435761. Only 99,991 names are possible, so some
      // repeat and the text sort meets equal keys.
      const unsigned mixed = static_cast<unsigned>(i) * 2654435761u;
      r.push_back("file" + std::to_string(mixed % 99991) + ".dat\t" + std::to_string(mixed % 1000000) + "\t" +
                  kinds[i % 5] + "\t2026-12-" + std::to_string(10 + i % 20) + " 18:00\tC:\\Data\\Projects\\p" +
                  std::to_string(i % 300) + "\t" + std::to_string(i % 7));
    }
    return r;
  }();
  return rows;
}

// list is declared after frame, so it is destroyed first, while its parent still exists.
struct ListWindow {
  CWnd frame;
  WDataListBox list;
  ListWindow() {
    EnsureBenchGui();
    frame.CreateEx(0, "Frame", "List", WS_POPUP | WS_VISIBLE, CRect(0, 0, 720, 460), nullptr, 0);
    list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_NOTIFY, CRect(10, 40, 710, 450),
                &frame, 1);
    list.SetColumnTitles("Name\tSize\tKind\tDate\tFolder\tVersion");
    list.Init(&frame);
  }
  void Fill() {
    list.InitStorage(kRows, 0);
    for (const std::string& row : Rows()) list.AddRow(row.c_str(), FALSE);
  }
};

void BM_FillRows(benchmark::State& state) {
  for (auto _ : state) {
    ListWindow window;
    window.Fill();
    state.PauseTiming();
    window.list.DestroyWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort(benchmark::State& state) {
  ListWindow window;
  window.Fill();
  const int column = static_cast<int>(state.range(0));
  // Only the first pass sorts the rows as filled; a later one starts from the order the previous
  // pass left.
  for (auto _ : state) window.list.SortByColumn(column);
}
BENCHMARK(BM_Sort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_PageToTheEnd(benchmark::State& state) {
  ListWindow window;
  window.Fill();
  window.list.SortByColumn(0);
  QWidget* viewport = static_cast<QAbstractScrollArea*>(window.list.GetWidget())->viewport();
  const int page = window.list.VisibleRowCount();
  long pages = 0;
  for (auto _ : state) {
    for (int top = 0; top < kRows; top += page) {
      window.list.SetTopIndex(top);
      // grab() paints the viewport into a pixmap before it returns, so the painting falls inside
      // the timed loop.
      benchmark::DoNotOptimize(viewport->grab());
      ++pages;
    }
  }
  // Pages per second, inverted to seconds per page: 5,000 pages in 10 s give 0.002.
  state.counters["ms_per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["rows_painted"] = window.list.RowsPaintedLastTime();
}
BENCHMARK(BM_PageToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
