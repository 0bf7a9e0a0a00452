// The shared state of an archiving run: its log lines, errors, window calls and progress.
#include "archiving/run_context.h"

#include "base/error_texts.h"
#include "base/waits.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "settings/registry_access.h"

namespace archiving {

RunContext::RunContext(ArchivingOptions o, std::vector<SourcePathRecord*> j, ArchiveUi& u, ArchiveBrowser& b)
    : options(std::move(o)), jobs(std::move(j)), ui(u), browser(b), semaphore(options.parSet) {
  wait = [](DWORD ms) { WaitMilliseconds(ms); };
  log.SetFailureHandler([this](const MyCString& file) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2484)), static_cast<LPCTSTR>(ShownPath(file)));
    ui.Show(text);
  });
}

void RunContext::Refuse(UINT text, const MyCString& extra) { ui.Show(LoadStr(text) + extra); }

void RunContext::WriteLog(bool toSummary, bool rewrite) { log.Write(results, summary, toSummary, rewrite, options.parSet); }

void RunContext::WriteCopyLog() {
  if (summary.empty()) return;
  const bool off = (GetParSetRegistryInt(options.parSet, "Settings", "LoggingDisabled", 0) & 1) != 0 ||
                   (GetParSetRegistryInt(options.parSet, "Settings", "RunLogFlags", 0) & 64) != 0;
  if (!off) {
    COutFile out;
    if (out.Init(GetCopyLogPath(FALSE, options.parSet), TRUE, 64 * 1024)) {
      for (const MyCString& l : summary) out.WriteLine(l);
      out.Close();
    }
  }
  summary.clear();
}

void RunContext::AddError(const MyCString& text, DWORD code) {
  lastErrorText = text;
  if (!firstError) firstError = code;
  summary.push_back(text);
}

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
