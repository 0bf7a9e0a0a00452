// The shared state of an archiving run and its window calls.
#include "archiving/run_context.h"

#include "base/waits.h"

namespace archiving {

// `semaphore` and `report` read the member `options`, not the moved-from `o`, so `options` must
// stay declared before them.
RunContext::RunContext(ArchivingOptions o, std::vector<SourcePathRecord*> j, ArchiveUi& u, ArchiveBrowser& b)
    : options(std::move(o)), jobs(std::move(j)), ui(u), browser(b), semaphore(options.parSet), report(options.parSet, ui), progress(ui) {
  wait = [](DWORD ms) { WaitMilliseconds(ms); };
}

void RunContext::Refuse(UINT text, const MyCString& extra) { ui.Show(LoadStr(text) + extra); }

void RunContext::OnWindowThread(WindowRequest request, std::function<void()> work) {
  // The callback refers to this stack frame, so the function stays until `work` has run and
  // cleared the flag.
  std::atomic<bool> waiting{true};
  ui.RunOnWindowThread(request, [&] {
    work();
    waiting = false;
  });
  while (waiting) wait(1000);
}

}  // namespace archiving
