// The list box with 100,000 rows, offscreen: filling it, jumping to its end and repainting;
// each should stay within 100 ms.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <string>
#include <vector>

#include "bench_gui.h"
#include "platform/ui/list_box.h"

namespace {

// Each benchmark builds its own ListWindow and fills it from the one row vector that Rows() keeps.
// Only the fill benchmark adds rows inside its timed loop; the other two add them beforehand, so
// they measure selection and painting alone.
constexpr int kRows = 100000;

// The frame is declared before the list, so the child list is destroyed while its parent still
// exists.
struct ListWindow {
  CWnd frame;
  CListBox list;
  ListWindow() {
    EnsureBenchGui();
    frame.CreateEx(0, "Frame", "List", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 420), nullptr, 0);
    list.Create("ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, CRect(10, 10, 410, 410), &frame, 1);
  }
};

const std::vector<std::string>& Rows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r;
    r.reserve(kRows);
    for (int i = 0; i < kRows; ++i) r.push_back("2026-12-13 18:00:00  C:\\Data\\Projects\\file" + std::to_string(i) + ".txt");
    return r;
  }();
  return rows;
}

// Emptying the list first keeps every iteration at 100,000 rows instead of adding to the previous
// ones.
void BM_FillHundredThousandRows(benchmark::State& state) {
  ListWindow window;
  for (auto _ : state) {
    window.list.ResetContent();
    for (const std::string& row : Rows()) window.list.AddString(row.c_str());
  }
  state.counters["rows"] = window.list.GetCount();
}
BENCHMARK(BM_FillHundredThousandRows)->Unit(benchmark::kMillisecond);

// The selection alternates between row 99,999 and row 0, so each iteration has to move. repaint()
// paints at once, within the measured time.
void BM_JumpToTheEnd(benchmark::State& state) {
  ListWindow window;
  for (const std::string& row : Rows()) window.list.AddString(row.c_str());
  bool atEnd = false;
  for (auto _ : state) {
    window.list.SetCurSel(atEnd ? 0 : kRows - 1);
    window.list.GetWidget()->repaint();
    atEnd = !atEnd;
  }
}
BENCHMARK(BM_JumpToTheEnd)->Unit(benchmark::kMillisecond);

// Starts at row 50,000, and grab() renders the whole frame, child list included.
void BM_RepaintFullList(benchmark::State& state) {
  ListWindow window;
  for (const std::string& row : Rows()) window.list.AddString(row.c_str());
  window.list.SetTopIndex(kRows / 2);
  for (auto _ : state) benchmark::DoNotOptimize(window.frame.GetWidget()->grab());
  state.counters["rows_painted"] = window.list.RowsPaintedLastTime();
}
BENCHMARK(BM_RepaintFullList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
