#pragma once
// ChronoDisplay with its window: the display engine answers the endpoint "Chronoarchive Copy"
// on the GUI thread and looks at the mailbox every 100 ms from a timer of the window, so boxes
// the user has open never hold it. The window comes forward when a copy program's writer
// becomes active and on the commands that ask for it. Exit codes as in the terminal form: 0,
// 1 when the log or the endpoint cannot be opened, 3 when another display program runs.
#include <cstdio>
#include <memory>
#include <string>

#include "base_ui/window_app.h"
#include "display/display_engine.h"
#include "display_ui/display_window.h"
#include "platform/ui/endpoint_watch.h"

struct DisplayWindowOptions {
  int idleSeconds = 600;
  bool details = false;
  bool shutdown = false;  // the "CX Shutdown" entry's request, carried out from the start
  std::FILE* log = stdout;  // the program's log, opened by its caller and kept open
};

// The window, its engine and the endpoint, made together (also for tests, in their own
// application). Start answers 0, 1 or 3 as above; after 0 the window follows the mailbox.
class DisplayWindowProgram {
 public:
  explicit DisplayWindowProgram(const DisplayWindowOptions& options);
  ~DisplayWindowProgram();
  int Start();
  // One look at the mailbox, as the timer does it; false when the program is to end.
  bool Look();
  void Stop();

  CDisplayWindow& Window() { return window_; }
  DisplayEngine* Engine() { return engine_.get(); }

 private:
  DisplayWindowOptions options_;
  CDisplayWindow window_;
  std::unique_ptr<DisplayEngine> engine_;
  platform::ui::GuiEndpoint endpoint_;
  bool writerWasActive_ = false;
  bool started_ = false;
};

class CDisplayApp : public CWindowApp {
 public:
  explicit CDisplayApp(const DisplayWindowOptions& options);
  ~CDisplayApp() override;
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  DisplayWindowOptions options_;
  std::unique_ptr<DisplayWindowProgram> program_;
  int startCode_ = 0;
};
