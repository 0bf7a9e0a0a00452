/*
 * Shows a Qt message box for a Windows-style type value and turns the clicked button back into its
 * ID answer. MessageBox converts the strings on the calling thread, has ShowOnGuiThread run on the
 * GUI thread and returns the answer stored there. ButtonsOf supplies both the buttons and the
 * fallback answer, so the path without an application agrees with Esc in the box.
 */
#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/winapp.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/wnd.h"

namespace {

struct ButtonSet {
  std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
  int escape;  // the answer of Esc and the close box
};

ButtonSet ButtonsOf(UINT type) {
  using B = QMessageBox;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{{B::Ok, IDOK}, {B::Cancel, IDCANCEL}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}}, IDABORT};
    case MB_YESNOCANCEL: return {{{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}}, IDCANCEL};
    case MB_YESNO: return {{{B::Yes, IDYES}, {B::No, IDNO}}, IDNO};
    case MB_RETRYCANCEL: return {{{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}}, IDCANCEL};
    default: return {{{B::Ok, IDOK}}, IDOK};
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ShowOnGuiThread(CWnd* parent, const QString& text, const QString& caption, UINT type) {
  const ButtonSet set = ButtonsOf(type);
  QWidget* owner = IsValidWindow(parent) ? parent->GetWidget() : nullptr;
  QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, owner);
  box.setObjectName("talvo_message_box");
  box.setWindowRole(QString::fromUtf8(kMessageBoxRole));
  std::vector<QPushButton*> buttons;
  // Same order as set.buttons: the default index, the escape search and the answer lookup all pair
  // the two lists by position.
  for (const auto& [standard, answer] : set.buttons) buttons.push_back(box.addButton(standard));
  // The default-button bits start at bit 8, so 0x100 picks index 1. The cap keeps a number past
  // the last button in range: index 2 on a Yes/No box becomes 1.
  const size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  box.setDefaultButton(buttons[defaultIndex]);
  for (size_t k = 0; k < set.buttons.size(); ++k) {
    if (set.buttons[k].second == set.escape) box.setEscapeButton(buttons[k]);
  }
  box.exec();
  for (size_t k = 0; k < buttons.size(); ++k) {
    if (box.clickedButton() == buttons[k]) return set.buttons[k].second;
  }
  return set.escape;
}

}  // namespace

int MessageBox(CWnd* parent, LPCTSTR text, LPCTSTR caption, UINT type) {
  if (!QApplication::instance()) return ButtonsOf(type).escape;
  const QString t = QString::fromUtf8(text ? text : "");
  const QString c = QString::fromUtf8(caption ? caption : "");
  int answer = ButtonsOf(type).escape;
  // A worker waits here while the GUI thread asks; the parent is only used there.
  const HWND parentHandle = parent && IsValidWindow(parent) ? parent->m_hWnd : nullptr;
  // The lambda writes to this frame by reference, so the call must not return before it has run.
  // Passing the handle lets the window be looked up anew on the GUI thread.
  platform::ui::RunOnGuiThread([&] { answer = ShowOnGuiThread(CWnd::FromHandle(parentHandle), t, c, type); });
  return answer;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  return MessageBox(AfxGetMainWnd(), text, app ? static_cast<LPCTSTR>(app->m_pszAppName) : "", type);
}
