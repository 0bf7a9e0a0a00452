#include "platform/ui/winapp.h"

#include <QApplication>
#include <mutex>

#include "platform/ui/fonts.h"
#include "platform/ui/window_messages.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Main(int argc, char** argv) {
  // The windows place themselves and take the focus, which Wayland refuses to clients: on a
  // desktop with an X server (XWayland included) they run through it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  QApplication qt(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) m_lpCmdLine += ' ';
    m_lpCmdLine += argv[i];
  }
  if (!platform::ui::RegisterEmbeddedFonts()) {
    qWarning("%s", platform::ui::LastFontError().c_str());
    return 1;
  }
  QApplication::setFont(platform::ui::DefaultFont());
  if (!InitApplication()) return 1;
  if (!InitInstance()) return ExitInstance();
  return Run();
}

int CWinApp::Run() {
  QApplication* qt = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (qt) {
    // The program ends with PostQuitMessage, not when its last window closes.
    qt->setQuitOnLastWindowClosed(false);
    exitCode_ = QApplication::exec();
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

// ---- worker threads

void CWinThread::Body(CWinThread* self, std::function<UINT()> work) {
  {
    // Runs once the creator has stored the thread and, when suspended, resumed it.
    std::unique_lock<std::mutex> guard(self->lock_);
    self->resumed_.wait(guard, [self] { return self->started_; });
    if (self->cancelled_) {
      self->running_ = false;
      return;
    }
  }
  const UINT code = work();
  self->exitCode_ = code;
  // Decided before the flag drops: once it is down the owner may delete the object.
  const bool autoDelete = self->m_bAutoDelete != FALSE;
  if (autoDelete) {
    self->thread_.detach();
    delete self;
    return;
  }
  self->running_ = false;
}

void CWinThread::ResumeThread() {
  std::lock_guard<std::mutex> guard(lock_);
  started_ = true;
  resumed_.notify_all();
}

CWinThread::~CWinThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) cancelled_ = started_ = true;
    resumed_.notify_all();
  }
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      WaitForExit(0xFFFFFFFFu);
      thread_.join();
    }
  }
}

BOOL CWinThread::WaitForExit(DWORD timeoutMs) {
  return platform::ui::PumpUntil([this] { return !running_.load(); }, timeoutMs);
}

CWinThread* BeginWorker(std::function<UINT()> work, bool suspended) {
  auto* thread = new CWinThread;
  std::lock_guard<std::mutex> guard(thread->lock_);
  thread->thread_ = std::thread(&CWinThread::Body, thread, std::move(work));
  if (!suspended) {
    thread->started_ = true;
    thread->resumed_.notify_all();
  }
  return thread;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD flags, void*) {
  if (!proc) return nullptr;
  return BeginWorker([proc, param] { return proc(param); }, (flags & CREATE_SUSPENDED) != 0);
}
