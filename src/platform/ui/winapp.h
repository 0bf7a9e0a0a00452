#pragma once
// CWinApp: the one application object of a GUI program. It starts Qt (through X11, also under
// Wayland, and with the layer's fonts), runs InitInstance, then the event loop until
// PostQuitMessage, then ExitInstance. Commands no window takes (ID_HELP, for one) reach its
// message map. AfxGetApp() answers the object. Layout numbers are logical pixels: on a scaled
// screen Qt scales the whole window.
//
// Worker threads: AfxBeginThread runs a function on a thread of its own; a worker talks to the
// windows through SendMessage, PostMessage and RunOnGuiThread (window_messages.h).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>

#include "platform/afx/cstring.h"
#include "platform/ui/wnd.h"

class QApplication;

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  CWnd* m_pMainWnd = nullptr;
  CString m_pszAppName;
  CString m_lpCmdLine;  // the arguments after the program name, joined by blanks

  // The whole life of the program: Qt and fonts, InitInstance, then Run when it answered TRUE
  // (else ExitInstance at once). Answers the exit code.
  int Main(int argc, char** argv);
  // Once before InitInstance, with Qt and the fonts ready; FALSE ends the program at once.
  virtual BOOL InitApplication() { return TRUE; }
  // TRUE: run the event loop; FALSE: end after ExitInstance.
  virtual BOOL InitInstance() { return TRUE; }
  // The event loop; ends with PostQuitMessage (or when the main window is destroyed) and
  // answers ExitInstance's code.
  virtual int Run();
  virtual int ExitInstance() { return exitCode_; }
  // Last chance for a key or mouse message after the windows' own PreTranslateMessage.
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // ID_HELP: the help of whatever is current; nothing here.
  virtual void OnHelp() {}
  CWnd* GetMainWnd() const { return m_pMainWnd; }

  DECLARE_MESSAGE_MAP()

 private:
  int exitCode_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

using AFX_THREADPROC = UINT (*)(LPVOID);
enum : DWORD { CREATE_SUSPENDED = 0x4 };

// A worker thread. It deletes itself when its function returns unless m_bAutoDelete is
// cleared (start it with CREATE_SUSPENDED, clear the flag, then ResumeThread); then the owner
// deletes it, which waits for the thread.
class CWinThread {
 public:
  ~CWinThread();
  BOOL m_bAutoDelete = TRUE;
  // Lets a thread created with CREATE_SUSPENDED run.
  void ResumeThread();
  // Whether the thread function still runs.
  BOOL IsRunning() const { return running_.load(); }
  // Waits for the end of the thread; on the GUI thread it keeps handling events meanwhile,
  // so a worker that sends to a window cannot block it. FALSE on time-out.
  BOOL WaitForExit(DWORD timeoutMs);
  UINT ExitCode() const { return exitCode_.load(); }

 private:
  friend CWinThread* BeginWorker(std::function<UINT()> work, bool suspended);
  static void Body(CWinThread* self, std::function<UINT()> work);
  std::mutex lock_;
  std::condition_variable resumed_;
  bool started_ = false;
  bool cancelled_ = false;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<UINT> exitCode_{0};
};

// Runs `work` on a new worker thread (see CWinThread).
CWinThread* BeginWorker(std::function<UINT()> work, bool suspended = false);
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0,
                           DWORD flags = 0, void* security = nullptr);
