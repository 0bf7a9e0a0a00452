// The log viewer over a 100 MB copy log, offscreen: opening it and showing its end (target
// under 1 s), and a search over the whole text that finds nothing (target under 300 ms).
#include <benchmark/benchmark.h>

#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_gui.h"
#include "logview/command_line.h"
#include "logview/text_search.h"
#include "logview_ui/viewer_frame.h"
#include "platform/ui/timers.h"

namespace {

constexpr long long kLogBytes = 100LL * 1000 * 1000;

const std::string& LogFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "talvo_bench_viewer.log").string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    long long written = 0;
    for (long n = 0; written < kLogBytes; ++n) {
      std::string line = "2026-12-14 10:" + std::to_string(10 + n % 50) + ":00  C:\\Data\\Projects\\folder" +
                         std::to_string(n % 977) + "\\file" + std::to_string(n) + ".txt copied";
      if (n % 101 == 0) line += "  Error 5: access denied";
      line += "\r\n";
      out << line;
      written += static_cast<long long>(line.size());
    }
    return file;
  }();
  return path;
}

std::unique_ptr<CViewerFrame> OpenAtEnd() {
  auto frame = std::make_unique<CViewerFrame>();
  if (!frame->Open(ParseViewerCommandLine(JoinCommandLine({LogFile(), "1268"})))) return nullptr;
  frame->ShowWindow(SW_SHOW);
  platform::ui::FireTimer(&frame->View(), 0);  // the title and the jump to the end
  frame->GetWidget()->repaint();
  return frame;
}

void BM_OpenHundredMegabyteLogAtItsEnd(benchmark::State& state) {
  EnsureBenchGui();
  LogFile();
  for (auto _ : state) {
    std::unique_ptr<CViewerFrame> frame = OpenAtEnd();
    if (!frame) {
      state.SkipWithError("the log could not be opened");
      break;
    }
    state.PauseTiming();
    frame->DestroyWindow();
    frame.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenHundredMegabyteLogAtItsEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchHundredMegabytesWithoutMatch(benchmark::State& state) {
  EnsureBenchGui();
  std::unique_ptr<CViewerFrame> frame = OpenAtEnd();
  if (!frame) {
    state.SkipWithError("the log could not be opened");
    return;
  }
  const QString& text = frame->View().Text();
  const std::u16string_view all(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  const long end = static_cast<long>(all.size());
  for (auto _ : state) {
    // Upwards from the end without case, as the first Find runs: the whole text is scanned.
    benchmark::DoNotOptimize(FindInViewerText(all, u"Warnung 77", end, end, false, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * end * 2);
  frame->DestroyWindow();
}
BENCHMARK(BM_SearchHundredMegabytesWithoutMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
