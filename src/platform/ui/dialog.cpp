/*
 * Builds a dialog window and its controls from a resource template, runs it modally or modelessly,
 * and moves values between its controls and the program's variables. CreateFromTemplate serves
 * both DoModal and Create: it makes the window, then the controls, then sends WM_INITDIALOG, whose
 * default handler fills the controls through UpdateData. EndDialog records the result in result_
 * and ended_, which the loop in DoModal watches. Return, Escape and the close box are turned into
 * button clicks or WM_COMMAND messages, so they meet the same handlers as the mouse. The DDX
 * functions at the end each work in both directions, chosen by m_bSaveAndValidate, and report
 * failure through the CDataExchange they share.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/errors/errors.h"
#include "platform/resources/templates.h"
#include "platform/ui/host.h"
#include "platform/ui/list_box.h"
#include "platform/ui/placement.h"
#include "platform/ui/window_messages.h"

namespace res = platform::resources;

namespace {

constexpr DWORD kResourceNotFound = 1814;  // ERROR_RESOURCE_NAME_NOT_FOUND

// A null className means that the template's own class name is to be used.
struct MadeControl {
  CWnd* wnd;
  const char* className;
};

// The caller takes ownership of the new object; no window exists for it until CreateEx is called.
MadeControl MakeControl(const res::ControlTemplate& c) {
  switch (c.kind) {
    case res::ControlKind::kButton:
    case res::ControlKind::kCheck:
    case res::ControlKind::kRadio:
    case res::ControlKind::kFrame: return {new CButton, "Button"};
    case res::ControlKind::kEdit: return {new CEdit, "Edit"};
    case res::ControlKind::kText:
    case res::ControlKind::kPicture: return {new CStatic, "Static"};
    case res::ControlKind::kList: return {new CListBox, "ListBox"};
    case res::ControlKind::kCombo: return {new CComboBox, "ComboBox"};
    case res::ControlKind::kTree: return {new CTreeCtrl, "SysTreeView32"};
    case res::ControlKind::kUpDown: return {new CSpinButtonCtrl, "msctls_updown32"};
    case res::ControlKind::kClass: return {platform::ui::MakeControlOfClass(c.className), nullptr};
  }
  return {new CWnd, "Static"};
}

// A null or non-button window gives false, so callers may pass the result of GetDlgItem unchecked.
bool IsPushButton(CWnd* wnd) {
  auto* button = dynamic_cast<CButton*>(wnd);
  return button && button->TakesReturn();
}

// Whether `wnd` is `ancestor` or lies inside it.
bool IsWithin(CWnd* wnd, const CWnd* ancestor) {
  for (; wnd; wnd = wnd->GetParent()) {
    if (wnd == ancestor) return true;
  }
  return false;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, OnInitDialogMessage)
  ON_WM_CLOSE()
  ON_COMMAND(IDOK, OnOkCommand)
  ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), templateId_(templateId) {}

// The window goes first, while the control objects attached to its children still exist.
CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
  controls_.clear();
}

// Leaves the new dialog hidden for the caller to show. The state is reset before WM_INITDIALOG is
// sent, so an EndDialog called while initialising is still seen afterwards. FALSE means that there
// is no template, that the window could not be made, or that it was destroyed during
// initialisation.
BOOL CDialog::CreateFromTemplate(bool modal) {
  const res::DialogTemplate* t = res::FindDialogTemplate(templateId_);
  if (!t) {
    SetLastError(kResourceNotFound);
    return FALSE;
  }
  controls_.clear();
  modal_ = modal;
  ended_ = false;
  result_ = 0;
  const DWORD frameStyle = t->style & ~(WS_VISIBLE | WS_CHILD);
  // Templates hold a size, CRect holds corners: x 10 with width 200 gives right 210.
  CRect rect(t->rect.x, t->rect.y, t->rect.x + t->rect.width, t->rect.y + t->rect.height);
  // Every dialog opens over its owner (placement.h); a template's own place is not kept.
  QWidget* ownerWidget = m_pParentWnd && m_pParentWnd->GetSafeHwnd() ? m_pParentWnd->GetWidget() : nullptr;
  CRect screen;
  rect = platform::ui::PlacedOver(rect, platform::ui::OwnerArea(ownerWidget, nullptr, &screen), screen);
  if (!CreateEx(0, kDialogClass, t->caption.c_str(), frameStyle, rect, m_pParentWnd, 0)) return FALSE;
  for (const res::ControlTemplate& c : t->controls) {
    MadeControl made = MakeControl(c);
    std::unique_ptr<CWnd> control(made.wnd);
    DWORD style = WS_CHILD | c.style | (c.hidden ? 0u : static_cast<DWORD>(WS_VISIBLE)) | (c.disabled ? static_cast<DWORD>(WS_DISABLED) : 0u);
    const CRect r(c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height);
    const char* className = made.className ? made.className : c.className.c_str();
    // A control whose window cannot be made is deleted here by its unique_ptr, and the rest of the
    // dialog is still built.
    if (!control->CreateEx(0, className, c.text.c_str(), style, r, this, static_cast<UINT>(c.id))) continue;
    controls_.push_back(std::move(control));
  }
  // The handle is copied because initialisation may destroy the window, and m_hWnd could then no
  // longer be relied on to test for that.
  const HWND self = m_hWnd;
  CRect created;
  GetWindowRect(&created);
  focusFirst_ = SendMessage(WM_INITDIALOG, 0, 0) != 0;
  if (!IsWindow(self)) return FALSE;
  // Most dialogs size themselves while they initialise: one that did not place itself is placed
  // again with the size it now has.
  CRect initialised;
  GetWindowRect(&initialised);
  // Only the corner is compared. A dialog that grew from 200 to 400 wide at the same corner is
  // placed again; one that moved itself stays where it went.
  if (initialised.TopLeft() == created.TopLeft()) {
    const CRect placed = platform::ui::PlacedOver(initialised, platform::ui::OwnerArea(ownerWidget, GetWidget(), &screen), screen);
    SetWindowPos(nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (focusFirst_) NextDlgCtrl();
  return TRUE;
}

// Answers -1 when the window already exists or cannot be created. A dialog ended during
// initialisation skips the loop and is never shown by it. The loop also stops if the window is
// destroyed without EndDialog, and result_ then keeps the 0 set at creation.
INT_PTR CDialog::DoModal() {
  if (m_hWnd || !CreateFromTemplate(true)) return -1;
  const HWND self = m_hWnd;
  if (!ended_) {
    QWidget* w = GetWidget();
    w->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    w->activateWindow();
    if (focusFirst_) NextDlgCtrl();
    QEventLoop loop;
    // EndDialog sets ended_; the check runs after every event the loop handles.
    while (!ended_ && IsWindow(self)) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  if (IsWindow(self)) DestroyWindow();
  modal_ = false;
  return result_;
}

// A null parent keeps the one given earlier.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  if (parent) m_pParentWnd = parent;
  if (m_hWnd || !CreateFromTemplate(false)) return FALSE;
  if (!ended_ && (GetStyle() & WS_VISIBLE)) ShowWindow(SW_SHOW);
  return TRUE;
}

// Neither branch destroys the window: a modeless dialog is just hidden, and a modal one is
// destroyed by DoModal once its loop has stopped.
void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (!modal_) {
    ShowWindow(SW_HIDE);
  } else if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    dispatcher->wakeUp();  // the modal loop looks at ended_ again
  }
}

// The answer travels back through SendMessage into focusFirst_: nonzero lets the dialog choose the
// first focus, zero leaves it as the handler set it.
LRESULT CDialog::OnInitDialogMessage(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// Failed validation leaves the dialog open.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Goes through the Cancel command instead of destroying the window, so closing and cancelling
// share one handler.
void CDialog::OnClose() { SendMessage(WM_COMMAND, IDCANCEL, 0); }

// Empty so that the object outlives its window: DoModal still uses modal_ and result_ after
// DestroyWindow.
void CDialog::PostNcDestroy() {}

// TRUE reads the controls into variables, FALSE writes them out. Nothing is rolled back on
// failure: variables read before the failing control keep their new values.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return dx.failed ? FALSE : TRUE;
}

// An explicit defaultId_ wins, then the first child styled BS_DEFPUSHBUTTON, then IDOK, which need
// not exist as a control.
UINT CDialog::GetDefID() const {
  if (defaultId_) return defaultId_;
  for (QObject* child : GetWidget() ? GetWidget()->children() : QObjectList()) {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(child);
    auto* button = host ? dynamic_cast<CButton*>(host->owner()) : nullptr;
    if (button && button->GetButtonStyle() == BS_DEFPUSHBUTTON) return static_cast<UINT>(button->GetDlgCtrlID());
  }
  return IDOK;
}

// Searches from the first child each time, wherever the focus is now. If the first usable tab stop
// is a push button, a usable default button is preferred: with Cancel first and OK as default, OK
// gets the focus.
void CDialog::NextDlgCtrl() {
  QWidget* w = GetWidget();
  if (!w) return;
  for (QObject* child : w->children()) {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(child);
    CWnd* control = host ? host->owner() : nullptr;
    if (control && (control->GetStyle() & WS_TABSTOP) && control->IsWindowVisible() && control->IsWindowEnabled()) {
      CWnd* defaultButton = GetDlgItem(static_cast<int>(GetDefID()));
      if (IsPushButton(control) && IsPushButton(defaultButton) && defaultButton->IsWindowVisible() &&
          defaultButton->IsWindowEnabled())
        control = defaultButton;
      control->SetFocus();
      return;
    }
  }
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) control->SetFocus();
}

// TRUE means the key was used up here. For Return the order matters: a multiline edit that wants
// it comes first, then a focused push button, then the default button.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE)) return FALSE;
  if (!IsWithin(CWnd::FromHandle(msg->hwnd), this)) return FALSE;
  if (msg->wParam == VK_ESCAPE) {
    CWnd* cancel = GetDlgItem(IDCANCEL);
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel ? reinterpret_cast<LPARAM>(cancel->m_hWnd) : 0);
    return TRUE;
  }
  CWnd* focus = CWnd::FromHandle(msg->hwnd);  // the control that has the keyboard
  // Both style bits are required, so Return in a single-line edit goes on to the default button.
  if (auto* edit = dynamic_cast<CEdit*>(focus);
      edit && (edit->GetStyle() & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN)) {
    return FALSE;  // the edit takes the line break
  }
  if (IsPushButton(focus) && IsWithin(focus, this) && focus->IsWindowEnabled()) {
    static_cast<CButton*>(focus)->Click();
    return TRUE;
  }
  const UINT id = GetDefID();
  CWnd* control = GetDlgItem(static_cast<int>(id));
  if (auto* button = dynamic_cast<CButton*>(control)) {
    // A disabled default button still uses up the key, so Return then does nothing.
    if (button->IsWindowEnabled()) button->Click();
    return TRUE;
  }
  // Without such a button the command is sent all the same, so a dialog with no OK button can
  // still be confirmed by Return.
  SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  return TRUE;
}

// ---- data exchange

CWnd* CDataExchange::Control(int id) const { return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr; }

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  CWnd* control = dx->Control(id);
  if (!control) return dx->Fail();
  if (dx->m_bSaveAndValidate) {
    control->GetWindowText(value);
  } else {
    control->SetWindowText(value);
  }
}

// Surrounding blanks are accepted, but the whole remaining text must be a number: " 42 " gives 42,
// while "12a" stops at the a and fails. On failure value is left unchanged.
void DDX_Text(CDataExchange* dx, int id, int& value) {
  CWnd* control = dx->Control(id);
  if (!control) return dx->Fail();
  if (!dx->m_bSaveAndValidate) {
    control->SetWindowText(std::to_string(value).c_str());
    return;
  }
  CString text;
  control->GetWindowText(text);
  text.TrimLeft();
  text.TrimRight();
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (text.IsEmpty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return dx->Fail();
  value = static_cast<int>(v);
}

// A control of another kind fails just like a missing one; the two index functions below do the
// same.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  auto* button = dynamic_cast<CButton*>(dx->Control(id));
  if (!button) return dx->Fail();
  if (dx->m_bSaveAndValidate) {
    value = button->GetCheck();
  } else {
    button->SetCheck(value);
  }
}

// The value is a position among the group's radio buttons, not a control id: with the third of
// three checked it reads 2, and with none checked -1. Writing -1 clears them all. Positions follow
// the order of the child widgets, and buttons of other kinds in between are not counted.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  CWnd* first = dx->Control(id);
  if (!first || !dx->m_pDlgWnd) return dx->Fail();
  std::vector<CButton*> group;
  bool started = false;
  for (QObject* child : dx->m_pDlgWnd->GetWidget()->children()) {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(child);
    auto* button = host ? dynamic_cast<CButton*>(host->owner()) : nullptr;
    if (!button) continue;
    if (button == first) started = true;
    if (!started) continue;
    // The first button may carry WS_GROUP itself, so only a later one ends the group.
    if (button != first && (button->GetStyle() & WS_GROUP)) break;
    const UINT kind = button->GetButtonStyle();
    if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) group.push_back(button);
  }
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t k = 0; k < group.size(); ++k) {
      if (group[k]->GetCheck() == BST_CHECKED) value = static_cast<int>(k);
    }
  } else {
    for (size_t k = 0; k < group.size(); ++k) group[k]->SetCheck(static_cast<int>(k) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  auto* combo = dynamic_cast<CComboBox*>(dx->Control(id));
  if (!combo) return dx->Fail();
  if (dx->m_bSaveAndValidate) {
    index = combo->GetCurSel();
  } else {
    combo->SetCurSel(index);
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  auto* list = dynamic_cast<CListBox*>(dx->Control(id));
  if (!list) return dx->Fail();
  if (dx->m_bSaveAndValidate) {
    index = list->GetCurSel();
  } else {
    list->SetCurSel(index);
  }
}

// Attaches once, in whichever direction runs first; later UpdateData calls find the window already
// there and return.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.GetSafeHwnd()) return;
  if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
}
