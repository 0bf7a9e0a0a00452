#pragma once
// The program's message box as the libraries see it. Once installed (InstallProgramMessageBoxes)
// every ShowMessageBox of base/message_box.h comes here: while the application has no main
// window the platform's box answers with the same text and type; afterwards the program's own
// box (message_box_buttons.h) shows the text, modally, over the parent.
//
// Any thread may ask. The box takes the calling thread's next-box settings when it is asked
// for; a worker's box is shown on the GUI thread while the worker waits, and the answer (also
// GetMessageBoxResult) comes back to the worker. No dialog runs on a worker thread.
#include <functional>
#include <memory>

#include "base/message_box.h"
#include "toolkit/message_box_dialog.h"

// The box for `flags` (the question box for Yes/No types, else the OK box), configured, not yet
// made; the one-button flags set its first button.
std::unique_ptr<CMessageBoxDialog> MakeMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId,
                                                  int hideNumber, NextBoxSettings settings);
// The box of the entry points below, modal; the answer.
int RunMessageBox(CWnd* parent, const MyCString& text, int hideNumber, UINT flags, UINT helpId);
// The platform's box before a main window exists, else RunMessageBox.
int ShowProgramMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId, int hideNumber);
// ShowProgramMessageBox without hide number while ModalMessageBoxOpen() reads TRUE.
int ShowModalMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId);
BOOL ModalMessageBoxOpen();
// The link box (mode 1: the maker's site, 2: its download page); always the program's own box.
int ShowMessageBoxDirect(CWnd* parent, const MyCString& text, UINT flags, int linkMode, UINT helpId, int hideNumber);
// A modeless box (GUI thread only); it deletes itself when its window goes. Null on failure.
CMessageBoxDialog* ShowModelessMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId);

// Where ShowAppMessageBox puts its box: the application names the window (the Backup-Browser
// or the current page); by default the main window.
void SetAppMessageBoxParent(std::function<CWnd*()> finder);

// The libraries' service on top of the entry points above.
class ProgramMessageBoxes : public MessageBoxService {
 public:
  int Show(CWnd* parent, const MyCString& text, UINT type, UINT helpId, int hideNumber) override;
  int ShowApp(const MyCString& text, UINT type, UINT helpId) override;
  void SetNextWidth(int width) override;
};
void InstallProgramMessageBoxes();
