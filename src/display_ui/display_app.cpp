/*
 * Ties the display engine to a window, an endpoint and a timer on the GUI thread. Start opens the
 * endpoint first, which also detects a second display program, and only then makes the window. The
 * timer calls Look until the engine wants to end, which quits the message loop, and ExitInstance
 * then stops and frees the program.
 */
#include "display_ui/display_app.h"

#include <QTimer>
#include <QWidget>

#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ui/window_messages.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/program_message_box.h"

namespace {

constexpr int kLookMs = 100;

}  // namespace

DisplayWindowProgram::DisplayWindowProgram(const DisplayWindowOptions& options) : options_(options) {}

DisplayWindowProgram::~DisplayWindowProgram() { Stop(); }

int DisplayWindowProgram::Start() {
  engine_ = std::make_unique<DisplayEngine>(window_, options_.log, options_.idleSeconds);
  // The handler keeps this bare pointer, so the endpoint must go before the engine. Being declared
  // after engine_, endpoint_ is destroyed first.
  DisplayEngine* engine = engine_.get();
  if (!endpoint_.Open(GetCopyWindowTitle().str(),
                      [engine](UINT msg, WPARAM wParam, LPARAM lParam) { return engine->OnMessage(msg, wParam, lParam); })) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      // Two starts of the entry at once: the one that came second hands its request over.
      if (options_.shutdown && HandShutdownRequestToRunningDisplay()) {
        engine_->Log("The display program runs already: the shut-down request went to it.");
        return 0;
      }
      engine_->Log("The display program runs already.");
      return 3;
    }
    engine_->Log("The display window could not be opened (error " + std::to_string(GetLastError()) + ").");
    return 1;
  }
  window_.Attach(engine);
  if (!window_.CreateWindowed()) {
    engine_->Log("The display window could not be made.");
    return 1;
  }
  if (options_.details) engine_->Mailbox().SetBits("Visible", display::kShowsDetails);
  engine_->Log("Display program started.");
  if (options_.shutdown) engine_->RequestShutdownCopies();
  started_ = true;
  return 0;
}

bool DisplayWindowProgram::Look() {
  if (!engine_) return false;
  const bool active = engine_->Mailbox().HasBits("Visible", display::kWriterActive);
  const bool go_on = engine_->Poll();
  // Only the change from inactive to active raises the window here, so a run in progress does not
  // pull it forward on each look.
  if (active && !writerWasActive_) window_.ShowWindow();
  writerWasActive_ = active;
  window_.Refresh();
  return go_on;
}

void DisplayWindowProgram::Stop() {
  // After a failed start nothing is cleared: the mailbox values below may belong to the display
  // program that runs already. It also makes a second call harmless, as the destructor calls Stop
  // again.
  if (!started_) return;
  started_ = false;
  endpoint_.Close();
  engine_->Mailbox().SetInt("HeadVisible", 0);
  if (options_.details) engine_->Mailbox().ClearBits("Visible", display::kShowsDetails);
  engine_->Log("Display program ended.");
  window_.Attach(nullptr);
}

CDisplayApp::CDisplayApp(const DisplayWindowOptions& options) : CWindowApp("ChronoDisplay"), options_(options) {}

CDisplayApp::~CDisplayApp() = default;

BOOL CDisplayApp::InitInstance() {
  InstallProgramMessageBoxes();
  RegisterButtonClasses();
  program_ = std::make_unique<DisplayWindowProgram>(options_);
  startCode_ = program_->Start();
  if (startCode_ != 0) return FALSE;
  m_pMainWnd = &program_->Window();
  auto* timer = new QTimer(program_->Window().GetWidget());
  QObject::connect(timer, &QTimer::timeout, [this, timer] {
    if (program_->Look()) return;
    // Stopped first, so that no further look comes before the quit message is handled.
    timer->stop();
    PostQuitMessage(0);
  });
  timer->start(kLookMs);
  return TRUE;
}

int CDisplayApp::ExitInstance() {
  // The pointer leads into program_, so it is cleared before that is freed.
  m_pMainWnd = nullptr;
  if (program_) program_->Stop();
  program_.reset();
  const int code = CWindowApp::ExitInstance();
  // A failed start's code, 1 or 3, takes precedence over the base class's.
  return startCode_ != 0 ? startCode_ : code;
}
