/*
 * Hosts the log view in a main window with a menu, and connects it to the command line, other
 * programs and the printer. Open creates the window, menu and view in that order and then loads
 * the file. Menu entries and accelerators both become WM_COMMAND messages to the frame, which
 * offers commands to the view before its own handlers. Once the title is known, it also names an
 * endpoint through which requests arrive; reload and quit are passed to the view to be done later.
 */
#include "logview_ui/viewer_frame.h"

#include <algorithm>
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QSocketNotifier>

#include "base/message_box.h"
#include "interop/window_messages.h"
#include "logview/viewer_requests.h"
#include "platform/afx/message_box_types.h"
#include "platform/ipc/ipc.h"
#include "platform/resources/templates.h"
#include "platform/ui/host.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "toolkit/help_topics.h"

namespace {

constexpr UINT kViewerMenu = 128;
constexpr int kFrameWidth = 900, kFrameHeight = 640;

QString FromText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Builds the entries in template order and calls itself for submenus.
void AddMenuItems(QMenu* menu, const std::vector<platform::resources::MenuItemTemplate>& items, CWnd* frame) {
  for (const auto& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (item.popup) {
      AddMenuItems(menu->addMenu(FromText(item.text)), item.items, frame);
    } else {
      // The key is shown beside the entry; the frame's accelerator table runs it.
      QString text = FromText(item.text);
      if (!item.shortcut.empty()) text += '\t' + FromText(item.shortcut);
      QAction* action = menu->addAction(text);
      action->setEnabled(!item.grey);
      const UINT id = item.id;
      const HWND hwnd = frame->m_hWnd;
      // The handler keeps copies of the window handle and id, so it doesn't depend on the template
      // or the loop's variables.
      QObject::connect(action, &QAction::triggered, menu, [hwnd, id] { ::SendMessage(hwnd, WM_COMMAND, id, 0); });
    }
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CViewerFrame, CWnd)
  ON_WM_DESTROY()
  ON_COMMAND(ID_VIEWER_CLOSE, OnExit)
  ON_COMMAND(ID_VIEWER_FILE_CLOSE, OnExit)
  ON_COMMAND(ID_VIEWER_EXIT, OnExit)
  ON_COMMAND(ID_VIEWER_ABOUT, OnAbout)
  ON_COMMAND(ID_VIEWER_HELP, OnHelp)
  ON_COMMAND(ID_VIEWER_PRINT, OnPrint)
  ON_COMMAND(ID_VIEWER_PRINT_DIRECT, OnPrintDirect)
  ON_COMMAND(ID_VIEWER_PRINT_PREVIEW, OnPrintPreview)
  ON_COMMAND(ID_VIEWER_PRINT_SETUP, OnPrintSetup)
END_MESSAGE_MAP()

CViewerFrame::CViewerFrame() = default;

CViewerFrame::~CViewerFrame() {
  // The notifier watches the endpoint's descriptor, so it must go before the descriptor is closed.
  notifier_.reset();
  endpoint_.Close();
}

platform::ui::WndHostBase* CViewerFrame::CreateHost(QWidget* parent, bool) {
  // The host has to be a QMainWindow, because Open and BuildMenuBar cast GetWidget() to that type
  // without a check.
  return new platform::ui::WndHost<QMainWindow>(this, parent);
}

// Returns FALSE if the window, the view or the file fails; in the last two cases the window
// already made is destroyed first.
BOOL CViewerFrame::Open(const ViewerCommandLine& line) {
  document_.SetPathName(line.file);
  helpTopic_ = line.helpTopic;
  parSet_ = line.parSet;
  AppHelpContexts().HelpDialogId = helpTopic_;
  // The frame has no place of its own: it opens in the middle of the screen.
  const CRect screen = GetDesktopRect();
  // On a screen of 1920 by 1080 this gives 510 and 220. On one narrower or lower than the frame,
  // the maximum keeps the title bar's left end on the screen.
  const int left = std::max(static_cast<int>(screen.left), static_cast<int>(screen.left + (screen.Width() - kFrameWidth) / 2));
  const int top = std::max(static_cast<int>(screen.top), static_cast<int>(screen.top + (screen.Height() - kFrameHeight) / 2));
  const CRect rect(left, top, left + kFrameWidth, top + kFrameHeight);
  if (!CreateEx(0, nullptr, LoadStr(57344), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, rect, nullptr, 0)) return FALSE;
  BuildMenuBar();
  if (!view_.CreateView(this, &document_)) {
    DestroyWindow();
    return FALSE;
  }
  static_cast<QMainWindow*>(GetWidget())->setCentralWidget(view_.GetWidget());
  // The callbacks are in place before LoadDocument, so that loading can already use them.
  view_.onTitle = [this] { TakeTitle(); };
  view_.onRestore = [this] {
    ShowWindow(SW_RESTORE);
    SetForegroundWindow();
  };
  if (!view_.LoadDocument()) {
    DestroyWindow();
    return FALSE;
  }
  view_.OnInitialUpdate();
  view_.SetFocus();
  return TRUE;
}

void CViewerFrame::BuildMenuBar() {
  const platform::resources::MenuTemplate* menu = platform::resources::FindMenuTemplate(kViewerMenu);
  if (!menu) return;
  QMenuBar* bar = static_cast<QMainWindow*>(GetWidget())->menuBar();
  for (const auto& popup : menu->items) {
    // Only popups go into the bar; a plain entry at the top level of the template is skipped.
    if (!popup.popup) continue;
    AddMenuItems(bar->addMenu(FromText(popup.text)), popup.items, this);
  }
}

// The title can be taken again and again, but the endpoint is opened once. An empty viewer opens
// none, as it has no file to answer for. If Create fails, the title stays set and the next call
// tries again.
void CViewerFrame::TakeTitle() {
  const MyCString title = document_.GetPathName().IsEmpty() ? LoadStr(57344)
                                                            : GetViewerWindowTitle(document_.TitlePath(), parSet_);
  SetWindowText(title);
  if (document_.GetPathName().IsEmpty() || endpoint_.IsOpen()) return;
  // Another viewer of the same file holds the title already: that one answers the requests.
  if (!endpoint_.Create(title.str(), [this](UINT m, WPARAM w, LPARAM l) { return OnRequest(m, w, l); })) return;
  notifier_ = std::make_unique<QSocketNotifier>(endpoint_.fd(), QSocketNotifier::Read);
  // Requests are handled in the Qt event loop: an incoming one wakes the notifier, and Dispatch
  // leads to OnRequest. The frame owns the notifier, so the connection ends with it.
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { endpoint_.Dispatch(); });
}

LRESULT CViewerFrame::OnRequest(UINT message, WPARAM wParam, LPARAM lParam) {
  // The configuration program brings the viewer it started to the front (or minimises it).
  if (message == platform::ipc::kShowWindowRequest) {
    if (static_cast<int>(wParam) == platform::ipc::SW_MINIMIZE) {
      ShowWindow(SW_MINIMIZE);
    } else {
      ShowWindow(SW_RESTORE);
      SetForegroundWindow();
    }
    return 0;
  }
  const ViewerRequestAnswer answer = AnswerViewerRequest(message, wParam, lParam);
  // Only scheduled here, so that the reply goes back to the sender before the reload or quit
  // begins.
  if (answer.request == ViewerRequest::kReload) view_.ScheduleReload();
  if (answer.request == ViewerRequest::kQuit) view_.ScheduleQuit();
  return answer.reply;
}

BOOL CViewerFrame::OnCmdMsg(UINT id, UINT code, WPARAM wParam, LPARAM lParam) {
  // The view gets the first chance at a command. The handle is checked because commands can arrive
  // before the view exists.
  if (view_.m_hWnd && view_.OnCmdMsg(id, code, wParam, lParam)) return TRUE;
  return CWnd::OnCmdMsg(id, code, wParam, lParam);
}

BOOL CViewerFrame::PreTranslateMessage(MSG* msg) {
  // The accelerators belong to the frame's own window and its view, not to the windows they own.
  const bool own = msg->hwnd == m_hWnd || msg->hwnd == view_.m_hWnd;
  if (own && msg->message == WM_KEYDOWN) {
    // A negative GetKeyState means that the key is held down.
    const UINT command = ViewerAccelerator(static_cast<UINT>(msg->wParam), GetKeyState(VK_CONTROL) < 0,
                                           GetKeyState(VK_SHIFT) < 0);
    if (command) {
      SendMessage(WM_COMMAND, command, 0);
      // TRUE ends the key's handling here, so the text view doesn't act on it as well. A key
      // without a command goes on to the base class.
      return TRUE;
    }
  }
  return CWnd::PreTranslateMessage(msg);
}

void CViewerFrame::OnDestroy() {
  // Ends the requests together with the window, which can be destroyed before the frame object;
  // the notifier goes first, as in the destructor.
  notifier_.reset();
  endpoint_.Close();
  // The viewer never writes: its end asks nothing. (A frame that could not read its file at
  // start was never the main window and ends nothing.)
  if (AfxGetMainWnd() == this) PostQuitMessage(0);
  Default();
}

// Only ends the message loop; the frame itself is released in CViewerApp::ExitInstance.
void CViewerFrame::OnExit() { PostQuitMessage(0); }

void CViewerFrame::OnAbout() { ShowViewerAbout(nullptr); }

void CViewerFrame::OnHelp() {
  // The application shows the page for the topic that Open stored in the help contexts.
  if (CWinApp* app = AfxGetApp()) app->OnHelp();
}

void CViewerFrame::PrintText(QPagedPaintDevice* device) {
  view_.Print(device);
}

// printer_ belongs to the frame, so what is chosen here or in the page setup also applies to later
// prints, including OnPrintDirect, which asks nothing. Cancelling prints nothing.
void CViewerFrame::OnPrint() {
  QPrintDialog dialog(&printer_, GetWidget());
  if (dialog.exec() == QDialog::Accepted) PrintText(&printer_);
}

void CViewerFrame::OnPrintDirect() { PrintText(&printer_); }

void CViewerFrame::OnPrintPreview() {
  QPrintPreviewDialog preview(&printer_, GetWidget());
  // The preview asks for the pages by this signal, possibly several times as its settings change,
  // so it must be connected before exec().
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [this](QPrinter* printer) { PrintText(printer); });
  preview.exec();
}

void CViewerFrame::OnPrintSetup() {
  QPageSetupDialog dialog(&printer_, GetWidget());
  dialog.exec();
}

void ShowViewerAbout(CWnd* parent) {
  MyCString text = LoadStr(6120);
  text += "\n\n";
  text += LoadStr(61703);
  ShowMessageBox(parent, text, MB_OK | MB_ICONINFORMATION);
}
