#pragma once
// Message boxes of the libraries. Without a window toolkit (tests, the copy program, the service)
// the headless service writes the text to standard error and answers the safe button: OK for an
// OK box, otherwise Cancel, No or Abort. The window toolkit installs the service that shows the
// program's own box (or the platform's when no main window exists).
#include "base/mycstring.h"
#include "platform/afx/message_box_types.h"

class CWnd;

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // → the button chosen (IDOK, IDCANCEL, IDYES, IDNO, ...). `helpId` 0: no help topic;
  // `hideNumber` 0: the user cannot switch the message off.
  virtual int Show(CWnd* parent, const MyCString& text, UINT type, UINT helpId, int hideNumber) = 0;
  // A box over the main window's active page (or the dialog open on it).
  virtual int ShowApp(const MyCString& text, UINT type, UINT helpId) { return Show(nullptr, text, type, helpId, 0); }
  // Width in pixels (default 400) of the next own box only.
  virtual void SetNextWidth(int /*width*/) {}
};

// Installs `service` (not owned; it must outlive its use); nullptr restores the headless one.
void SetMessageBoxService(MessageBoxService* service);

// The safe answer of a box of `type` that nobody can see.
int HeadlessMessageBoxAnswer(UINT type);
// For the calling thread's next box only: the answer a box nobody sees gives, for a question
// whose safe choice is not the one above (Yes to "keep the original configuration?").
void SetNextHeadlessAnswer(int answer);

int ShowMessageBox(CWnd* parent, LPCTSTR text, UINT type, UINT helpId = 0, int hideNumber = 0);
int ShowAppMessageBox(LPCTSTR text, UINT type, UINT helpId = 0);
void SetMessageBoxWidth(int width);
