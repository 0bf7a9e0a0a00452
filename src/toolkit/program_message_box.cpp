/*
 * Turns a request for a message box into a dialog run on the GUI thread and an answer handed back
 * to the thread that asked. The library service and ShowModalMessageBox both go through
 * ShowProgramMessageBox, which uses the platform's box until a main window exists and
 * RunMessageBox from then on. Settings meant for the next box are taken on the calling thread
 * before any switch, and the answer is stored there afterwards, so both steps must stay outside
 * the function sent to the GUI thread.
 */
#include "toolkit/program_message_box.h"

#include <QApplication>
#include <atomic>
#include <memory>

#include "base/text_helpers.h"
#include "fileio/screen_paths.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "toolkit/bubble_help.h"
#include "toolkit/message_box_buttons.h"

namespace {

std::atomic<bool> g_modalOpen{false};

// A local static is built on first use, so a finder can be set even while other static objects are
// still being constructed.
std::function<CWnd*()>& AppParentFinder() {
  static std::function<CWnd*()> finder;
  return finder;
}

bool HasMainWindow() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd();
}

// The one-button flags: the Close or the Cancel button with its letter and pictures.
BOOL TakeSingleButton(UINT flags, NextBoxSettings& settings) {
  // The low three bits hold the button type; only a plain OK box can trade its button, and when
  // both flags are set Close wins.
  if ((flags & 7) != MB_OK) return FALSE;
  BoxButton& first = settings.buttons[0];
  if (flags & MB_CLOSEBUTTON) {
    first.letter = GetResourceMnemonic(6309);
    first.pictures = {146, 147, 242, 281, 282};
  } else if (flags & MB_CANCELBUTTON) {
    first.letter = GetResourceMnemonic(6300);
    first.pictures = {208, 209, 210, 211, 212};
  } else {
    return FALSE;
  }
  return TRUE;
}

// Runs `show` on the GUI thread (the caller waits there when it is a worker) and keeps its
// answer as the caller's last result; without a GUI the safe answer.
int AnswerOnGuiThread(const std::function<int()>& show, UINT flags) {
  int answer = HeadlessMessageBoxAnswer(flags);
  if (!platform::ui::RunOnGuiThread([&] { answer = show(); })) answer = HeadlessMessageBoxAnswer(flags);
  SetMessageBoxResult(answer);
  return answer;
}

// The modal run of a box: bubble help off meanwhile.
int RunModal(CMessageBoxDialog& box) {
  QApplication::beep();
  // The former state is put back rather than TRUE, so help that was already off stays off.
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  box.DoModal();
  EnableBubbleHelp(bubbles);
  return box.Result();
}

}  // namespace

std::unique_ptr<CMessageBoxDialog> MakeMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId,
                                                  int hideNumber, NextBoxSettings settings) {
  // Must run before the constructors below, which receive `settings` with the first button already
  // replaced.
  const BOOL single = TakeSingleButton(flags, settings);
  const UINT type = flags & 7;
  std::unique_ptr<CMessageBoxDialog> box;
  if (type == MB_YESNO || type == MB_YESNOCANCEL) {
    box = std::make_unique<CYesNoMessageBox>(parent, settings);
  } else {
    box = std::make_unique<COkMessageBox>(parent, settings);
  }
  box->Configure(text, flags, helpId, hideNumber, single);
  return box;
}

int RunMessageBox(CWnd* parent, const MyCString& text, int hideNumber, UINT flags, UINT helpId) {
  const NextBoxSettings settings = TakeNextBoxSettings();
  // The temporary box lives to the end of the full expression, so RunModal can still read its
  // result after the dialog has closed.
  return AnswerOnGuiThread([&] { return RunModal(*MakeMessageBox(parent, text, flags, helpId, hideNumber, settings)); },
                           flags);
}

int ShowProgramMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId, int hideNumber) {
  if (!HasMainWindow()) {
    const int answer = MessageBox(parent, ScreenPathsIn(text), "Chronoarchive", flags);
    SetMessageBoxResult(answer);
    return answer;
  }
  return RunMessageBox(parent, text, hideNumber, flags, helpId);
}

int ShowModalMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId) {
  g_modalOpen = true;
  const int answer = ShowProgramMessageBox(parent, text, flags, helpId, 0);
  g_modalOpen = false;
  return answer;
}

BOOL ModalMessageBoxOpen() { return g_modalOpen.load(); }

int ShowMessageBoxDirect(CWnd* parent, const MyCString& text, UINT flags, int linkMode, UINT helpId, int hideNumber) {
  const NextBoxSettings settings = TakeNextBoxSettings();
  return AnswerOnGuiThread(
      [&] {
        CLinkMessageBox box(parent, settings);
        box.linkMode = linkMode;
        // Both one-button flags are masked out and `single` is FALSE, so the link box keeps its
        // own button whatever the caller passes.
        box.Configure(text, flags & ~(MB_CLOSEBUTTON | MB_CANCELBUTTON), helpId, hideNumber, FALSE);
        return RunModal(box);
      },
      flags);
}

CMessageBoxDialog* ShowModelessMessageBox(CWnd* parent, const MyCString& text, UINT flags, UINT helpId) {
  if (!platform::ui::IsGuiThread()) return nullptr;
  const NextBoxSettings settings = TakeNextBoxSettings();
  // From here the box is owned by hand: a failed Create deletes it below, a successful one leaves
  // it to its window.
  CMessageBoxDialog* box = MakeMessageBox(parent, text, flags, helpId, 0, settings).release();
  box->SetModelessMode();
  QApplication::beep();
  if (!box->Create(kMessageBoxTemplate, parent)) {
    delete box;
    return nullptr;
  }
  box->ShowWindow(settings.showCommand);
  return box;
}

void SetAppMessageBoxParent(std::function<CWnd*()> finder) { AppParentFinder() = std::move(finder); }

int ProgramMessageBoxes::Show(CWnd* parent, const MyCString& text, UINT type, UINT helpId, int hideNumber) {
  return ShowProgramMessageBox(parent, text, type, helpId, hideNumber);
}

int ProgramMessageBoxes::ShowApp(const MyCString& text, UINT type, UINT helpId) {
  CWnd* parent = AppParentFinder() ? AppParentFinder()() : AfxGetMainWnd();
  return ShowProgramMessageBox(parent, text, type, helpId, 0);
}

void ProgramMessageBoxes::SetNextWidth(int width) { SetNextBoxWidth(width); }

void InstallProgramMessageBoxes() {
  // Static, because the service keeps only a pointer; installing again registers the same object.
  static ProgramMessageBoxes boxes;
  SetMessageBoxService(&boxes);
}
