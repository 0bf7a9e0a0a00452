/*
 * Turns each window request into one line of text, which Note appends to the in-memory list under
 * the mutex and, with the FTP trace on, also writes there.
 */
#include "browser/browser_ui.h"

#include "fileio/trace.h"

void HeadlessBrowserUi::Note(const char* what, const MyCString& text) {
  MyCString line = MyCString("Browser: ") + what;
  if (!text.IsEmpty()) line += MyCString(" ") + text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(line.str());
  }
  // Runs after the mutex is released, so Log and other callers of Note do not wait for trace
  // output.
  if (IsTraceOn(kTraceFtp)) DoSpecialTrace(kTraceFtp, line);
}

std::vector<std::string> HeadlessBrowserUi::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void HeadlessBrowserUi::ShowMessage(const MyCString& text, Icon icon) {
  Note(icon == kStop ? "message (stop)" : "message", text);
}
void HeadlessBrowserUi::SetWaitCursor(bool on) { Note(on ? "wait cursor on" : "wait cursor off"); }
void HeadlessBrowserUi::EnableControls(bool on) { Note(on ? "controls enabled" : "controls disabled"); }
void HeadlessBrowserUi::RefreshLists() { Note("lists refreshed"); }
void HeadlessBrowserUi::SetStatusText(const MyCString& text) { Note("status", text); }
