// The shared state of an archiving run: its window calls and progress.
#include "archiving/run_context.h"

#include "base/waits.h"

namespace archiving {

RunContext::RunContext(ArchivingOptions o, std::vector<SourcePathRecord*> j, ArchiveUi& u, ArchiveBrowser& b)
    : options(std::move(o)), jobs(std::move(j)), ui(u), browser(b), semaphore(options.parSet), report(options.parSet, ui) {
  wait = [](DWORD ms) { WaitMilliseconds(ms); };
}

void RunContext::Refuse(UINT text, const MyCString& extra) { ui.Show(LoadStr(text) + extra); }

void RunContext::OnWindowThread(WindowRequest request, std::function<void()> work) {
  std::atomic<bool> waiting{true};
  ui.RunOnWindowThread(request, [&] {
    work();
    waiting = false;
  });
  while (waiting) wait(1000);
}

void RunContext::UpdateProgress() {
  if (totalBytes <= 0) return;
  const double share = filesShare();
  double b = static_cast<double>(bytesProcessed) * share / static_cast<double>(totalBytes);
  if (b < 0.1) highest = b;
  if (b > 0.75 && b <= highest * 1.001) b += (1 - b) / 10;
  if (b > 0.99) b = 0.99;  // the end of the medium sets the end value
  if (b > progress) {
    progress = b;
    ui.Progress(b);
  }
  if (b > highest) highest = b;
}

}  // namespace archiving
