#pragma once
// The viewer's main window: a frame with menu 128 and accelerators 128 around the edit view.
// Commands go to the view first, then the frame, then the application. Once the title is set
// the frame answers the reload and quit requests of other programs of the same user through
// the endpoint of its title.
#include <QPrinter>
#include <memory>

#include "logview/command_line.h"
#include "logview_ui/viewer_document.h"
#include "logview_ui/viewer_view.h"
#include "platform/ipc/ipc.h"
#include "platform/ui/wnd.h"

class QSocketNotifier;
class QPagedPaintDevice;

class CViewerFrame : public CWnd {
 public:
  CViewerFrame();
  ~CViewerFrame() override;

  // Makes the window and its view and reads the file of the command line. FALSE (after the
  // file's message; no window left) when the file cannot be read.
  BOOL Open(const ViewerCommandLine& line);
  // The frame's help topic (3841 when the command line gave none).
  int HelpTopic() const { return helpTopic_; }
  int ParSet() const { return parSet_; }

  CViewerView& View() { return view_; }
  ViewerDocument& Document() { return document_; }
  platform::ipc::Endpoint& RequestEndpoint() { return endpoint_; }
  QPrinter& Printer() { return printer_; }
  // Prints the whole text on `device` (a printer, a PDF file, a preview page).
  void PrintText(QPagedPaintDevice* device);

  BOOL OnCmdMsg(UINT id, UINT code, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnDestroy();
  void OnExit();
  void OnAbout();
  void OnHelp();
  void OnPrint();
  void OnPrintDirect();
  void OnPrintPreview();
  void OnPrintSetup();
  DECLARE_MESSAGE_MAP()

 private:
  void BuildMenuBar();
  void TakeTitle();
  LRESULT OnRequest(UINT message, WPARAM wParam, LPARAM lParam);

  ViewerDocument document_;
  CViewerView view_;
  int helpTopic_ = 0;
  int parSet_ = 0;
  platform::ipc::Endpoint endpoint_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QPrinter printer_;
};

// The About box of the viewer (the program's message box with the viewer's name).
void ShowViewerAbout(CWnd* parent);
