/*
 * Puts buttons, statics and edits with Windows styles and messages on top of Qt widgets.
 * CreateHost picks the widget from the style bits; OnHostCreated, which needs that widget, then
 * gives it text and settings and connects its signals. User input comes back through those
 * signals, which look up the owning control, store changed text and notify the parent. Text set by
 * WM_SETTEXT goes the other way: DefWindowProc lets the base class handle it first and then
 * updates the widget. A table of factories by class name makes controls for names known at run
 * time.
 */
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <map>
#include <mutex>

#include "platform/errors/errors.h"
#include "platform/ui/host.h"
#include "platform/ui/window_table.h"

using platform::ui::WndHost;
using platform::ui::WndHostBase;
using platform::ui::OwnerOf;

namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// Windows marks the mnemonic with '&', Qt too; a literal "&&" is the same in both.
QString ButtonText(const CString& text) { return QString::fromUtf8(static_cast<LPCTSTR>(text)); }

// The radios of one group: from the last WS_GROUP sibling at or before `self` up to the next.
std::vector<CButton*> RadioGroup(CButton* self) {
  std::vector<CButton*> group;
  CWnd* parent = self->GetParent();
  if (!parent) return group;
  bool inGroup = false;
  // Walks the parent's children in Qt's order and collects radios until the group holding `self`
  // is complete. With A (WS_GROUP), B, C (WS_GROUP), D: for B the walk stops at C with {A, B}; for
  // D the list is cleared at C and ends as {C, D}.
  for (QObject* child : parent->GetWidget()->children()) {
    auto* button = OwnerOf<CButton>(qobject_cast<QWidget*>(child));
    if (!button) continue;
    const bool starts = (button->GetStyle() & WS_GROUP) != 0;
    if (starts && inGroup && std::find(group.begin(), group.end(), self) != group.end()) break;
    if (starts) group.clear();
    inGroup = true;
    // A check box or push button can open a group through its WS_GROUP but is not put on the list.
    if (button->GetButtonStyle() == BS_AUTORADIOBUTTON || button->GetButtonStyle() == BS_RADIOBUTTON) {
      group.push_back(button);
    }
  }
  return group;
}

}  // namespace

// ---- buttons

WndHostBase* CButton::CreateHost(QWidget* parent, bool) {
  switch (GetStyle() & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: return new WndHost<QCheckBox>(this, parent);
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return new WndHost<QRadioButton>(this, parent);
    case BS_GROUPBOX: return new WndHost<QGroupBox>(this, parent);
    // Push buttons, default push buttons and owner-drawn ones share this widget; the difference is
    // made in OnHostCreated and at painting.
    default: return new WndHost<QPushButton>(this, parent);
  }
}

void CButton::OnHostCreated() {
  QWidget* w = GetWidget();
  CString text;
  GetWindowText(text);
  // A QGroupBox is not a QAbstractButton: it has a title instead of a text and sends no click, so
  // it is finished here.
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(ButtonText(text));
    group->setFocusPolicy(Qt::NoFocus);
    return;
  }
  auto* button = qobject_cast<QAbstractButton*>(w);
  if (!button) return;
  button->setText(ButtonText(text));
  // Qt would treat all radios of one parent as a single group. Groups here go by WS_GROUP, so the
  // click handler clears the others itself.
  if (auto* radio = qobject_cast<QRadioButton*>(button)) radio->setAutoExclusive(false);
  if (auto* push = qobject_cast<QPushButton*>(button)) {
    // Otherwise Qt makes a push button in a dialog the default one when it gets the focus; here
    // the style alone decides.
    push->setAutoDefault(false);
    push->setDefault((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  }
  // Check boxes and radios change only where the style says "auto"; Click does the rest.
  if (button->isCheckable()) {
    // Qt has already toggled the button when clicked arrives, so each branch corrects or completes
    // a state that has changed.
    QObject::connect(button, &QAbstractButton::clicked, button, [button](bool) {
      if (CButton* self = OwnerOf<CButton>(button)) {
        const UINT kind = self->GetButtonStyle();
        const bool automatic = kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON;
        if (!automatic) {
          // Undo Qt's own toggle: the owner decides.
          QSignalBlocker block(button);
          button->setChecked(!button->isChecked());
        } else if (kind == BS_AUTORADIOBUTTON) {
          // SetCheck blocks signals and sends no BN_CLICKED, so the parent hears of the clicked
          // radio alone.
          for (CButton* other : RadioGroup(self)) {
            if (other != self) other->SetCheck(BST_UNCHECKED);
          }
          // With auto-exclusion off, a click on a checked radio would uncheck it; this sets it
          // again, so a group does not lose its choice.
          button->setChecked(true);
        }
        // Sent last, so that a handler calling GetCheck sees the settled state.
        self->NotifyParent(BN_CLICKED);
      }
    });
  } else {
    QObject::connect(button, &QAbstractButton::clicked, button, [button](bool) {
      if (CButton* self = OwnerOf<CButton>(button)) self->NotifyParent(BN_CLICKED);
    });
  }
}

int CButton::GetCheck() const {
  auto* button = qobject_cast<QAbstractButton*>(GetWidget());
  return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
  if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) {
    QSignalBlocker block(button);
    // Two states only: a value other than BST_CHECKED unchecks the button.
    button->setChecked(check == BST_CHECKED);
  }
}

UINT CButton::GetState() const {
  auto* button = qobject_cast<QAbstractButton*>(GetWidget());
  UINT state = 0;
  if (button && button->isDown()) state |= 0x4;  // BST_PUSHED
  if (button && button->hasFocus()) state |= 0x8;  // BST_FOCUS
  // The check state fills the low bits beside the two flags: a checked button with the focus gives
  // 1 | 8 = 9.
  return state | static_cast<UINT>(GetCheck());
}

void CButton::Click() {
  // Takes the same path as a mouse click, BN_CLICKED included; Qt ignores it for a disabled
  // button.
  if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) button->click();
}

bool CButton::TakesReturn() const {
  const UINT kind = GetButtonStyle();
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW;
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // An owner-drawn button bypasses Qt's painting: the state is gathered into a DRAWITEMSTRUCT,
  // DrawItem paints it and the base class does not see the message.
  if (message == WM_PAINT && GetButtonStyle() == BS_OWNERDRAW) {
    CPaintDC dc(this);
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    dis.hwndItem = m_hWnd;
    dis.hDC = &dc;
    GetClientRect(&dis.rcItem);
    if (button && button->isDown()) dis.itemState |= ODS_SELECTED;
    if (button && button->hasFocus()) dis.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled()) dis.itemState |= ODS_DISABLED;
    DrawItem(&dis);
    return 0;
  }
  const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
  // The text is read back after the base class has handled the message, then given to whichever of
  // the two widget kinds is present.
  if (message == WM_SETTEXT) {
    CString text;
    GetWindowText(text);
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) button->setText(ButtonText(text));
    if (auto* group = qobject_cast<QGroupBox*>(GetWidget())) group->setTitle(ButtonText(text));
  }
  return result;
}

CBitmapButton::CBitmapButton() = default;

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focus, UINT disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  // The normal picture is required and the others fall back to it. The old pictures are gone by
  // now, so a failure here leaves the button without any.
  if (!m_bitmap.LoadBitmap(normal)) return FALSE;
  BOOL ok = TRUE;
  // A failed optional picture makes the result FALSE but does not stop the others from loading.
  if (selected) ok &= m_bitmapSel.LoadBitmap(selected);
  if (focus) ok &= m_bitmapFocus.LoadBitmap(focus);
  if (disabled) ok &= m_bitmapDisabled.LoadBitmap(disabled);
  if (m_hWnd) {
    // The button kind is a number within BS_TYPEMASK, so the whole field is cleared before the new
    // kind goes in. With BS_OWNERDRAW set, WM_PAINT leads to DrawItem.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    Invalidate();
  }
  return ok;
}

void CBitmapButton::SizeToContent() {
  // Takes the size of the normal picture, so LoadBitmaps has to come first.
  const CSize size = m_bitmap.GetSize();
  if (QWidget* w = GetWidget()) w->resize(size.cx, size.cy);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  const CBitmap* picture = &m_bitmap;
  // Pressed goes before focus and focus before disabled, and a state without a picture is passed
  // over. Pressed and focused with no pressed picture loaded shows the focus picture.
  if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.IsCreated()) {
    picture = &m_bitmapSel;
  } else if ((dis->itemState & ODS_FOCUS) && m_bitmapFocus.IsCreated()) {
    picture = &m_bitmapFocus;
  } else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.IsCreated()) {
    picture = &m_bitmapDisabled;
  }
  if (QPainter* painter = dis->hDC->Painter(); painter && picture->IsCreated()) {
    painter->drawImage(dis->rcItem.left, dis->rcItem.top, picture->Image());
  }
}

// ---- statics

WndHostBase* CStatic::CreateHost(QWidget* parent, bool) { return new WndHost<QLabel>(this, parent); }

void CStatic::OnHostCreated() {
  auto* label = qobject_cast<QLabel*>(GetWidget());
  if (!label) return;
  CString text;
  GetWindowText(text);
  const DWORD kind = GetStyle() & SS_TYPEMASK;
  if (kind == SS_BITMAP) {
    // A template's picture names its bitmap id as its text.
    const UINT id = static_cast<UINT>(std::strtoul(text, nullptr, 10));
    // The text "120" loads bitmap 120; text that is not a number gives 0 and no picture. The
    // bitmap is kept in a member because SetBitmap stores just its address.
    if (id && ownBitmap_.LoadBitmap(id)) SetBitmap(&ownBitmap_);
    return;
  }
  // By default QLabel guesses the format and would read text with tags as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setText(ToQt(text.str()));
  label->setWordWrap(true);
  Qt::Alignment align = Qt::AlignTop;
  align |= kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(align);
  if (GetStyle() & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

// Returns the bitmap set before and takes no ownership of either. The label gets a pixmap of its
// own, but the address is kept and handed out at the next call.
CBitmap* CStatic::SetBitmap(CBitmap* bitmap) {
  CBitmap* previous = bitmap_;
  bitmap_ = bitmap;
  if (auto* label = qobject_cast<QLabel*>(GetWidget())) {
    if (bitmap && bitmap->IsCreated()) {
      label->setPixmap(QPixmap::fromImage(bitmap->Image()));
      // The label shrinks or grows to its picture, except with SS_CENTERIMAGE, where it keeps its
      // size.
      if (!(GetStyle() & SS_CENTERIMAGE)) label->resize(bitmap->GetSize().cx, bitmap->GetSize().cy);
    } else {
      label->clear();
    }
  }
  return previous;
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
  // The text of a picture static is its bitmap id and must not replace the picture.
  if (message == WM_SETTEXT && (GetStyle() & SS_TYPEMASK) != SS_BITMAP) {
    CString text;
    GetWindowText(text);
    if (auto* label = qobject_cast<QLabel*>(GetWidget())) label->setText(ToQt(text.str()));
  }
  return result;
}

// ---- edits: a QLineEdit, or a QPlainTextEdit for ES_MULTILINE

namespace {

// Lets the edit methods treat both widgets alike: at most one of the two pointers is set. For a
// null widget both are null, so text() is empty and setText does nothing.
struct EditView {
  QLineEdit* line = nullptr;
  QPlainTextEdit* multi = nullptr;
  explicit EditView(QWidget* w) : line(qobject_cast<QLineEdit*>(w)), multi(qobject_cast<QPlainTextEdit*>(w)) {}
  QString text() const { return line ? line->text() : multi ? multi->toPlainText() : QString(); }
  void setText(const QString& t) const {
    if (line) line->setText(t);
    if (multi) multi->setPlainText(t);
  }
};

}  // namespace

WndHostBase* CEdit::CreateHost(QWidget* parent, bool) {
  // The choice is made once, at creation; changing ES_MULTILINE later does not exchange the
  // widget.
  if (GetStyle() & ES_MULTILINE) return new WndHost<QPlainTextEdit>(this, parent);
  return new WndHost<QLineEdit>(this, parent);
}

void CEdit::OnHostCreated() {
  QWidget* w = GetWidget();
  const EditView view(w);
  CString text;
  GetWindowText(text);
  // Set before the signals are connected, so the first text does not reach the parent as
  // EN_CHANGE.
  view.setText(ToQt(text.str()));
  const DWORD style = GetStyle();
  SetReadOnly((style & ES_READONLY) != 0);
  if (view.line) {
    // A label wider than its box shows its start, as the system's edits do.
    if (style & ES_READONLY) view.line->setCursorPosition(0);
    if (style & ES_PASSWORD) view.line->setEchoMode(QLineEdit::Password);
    view.line->setAlignment(style & ES_RIGHT ? Qt::AlignRight : style & ES_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
    view.line->setFrame((style & WS_BORDER) != 0);
    QObject::connect(view.line, &QLineEdit::textChanged, w, [w](const QString& t) {
      if (CEdit* self = OwnerOf<CEdit>(w)) {
        // Stored before the notice goes out, so an EN_CHANGE handler that reads the window text
        // gets the new one.
        self->StoreWindowText(t.toStdString());
        self->NotifyParent(EN_CHANGE);
      }
    });
  } else if (view.multi) {
    // As an edit of the system: a frame and scroll bars only when the style asks for them, and
    // lines wrapped unless the text scrolls sideways. A text label (read-only, no border) so
    // shows its lines whole instead of a scrolled slice of them.
    view.multi->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    view.multi->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view.multi->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view.multi->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                       : QPlainTextEdit::WidgetWidth);
    view.multi->document()->setDocumentMargin(1);
    QObject::connect(view.multi, &QPlainTextEdit::textChanged, w, [w] {
      if (CEdit* self = OwnerOf<CEdit>(w)) {
        // This signal does not carry the text, so it is fetched whole from the widget.
        self->StoreWindowText(EditView(w).text().toStdString());
        self->NotifyParent(EN_CHANGE);
      }
    });
  }
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Codes below 0x20 pass, or Backspace (0x08) would stop working. '5' passes as a digit, 'a' is
  // dropped. The test covers typed characters and not text that is set or pasted.
  if (message == WM_CHAR && (GetStyle() & ES_NUMBER) && wParam >= 0x20 && (wParam < '0' || wParam > '9')) {
    return 0;  // a digits-only edit refuses the character
  }
  const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
  if (message == WM_SETTEXT) {
    const EditView view(GetWidget());
    const QString text = QString::fromUtf8(reinterpret_cast<LPCTSTR>(lParam) ? reinterpret_cast<LPCTSTR>(lParam) : "");
    // Setting equal text again would move the caret and, in a multi-line edit, report a change
    // that did not happen.
    if (view.text() != text) view.setText(text);
    if (view.line && view.line->isReadOnly()) view.line->setCursorPosition(0);
  }
  return result;
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
  const EditView view(GetWidget());
  if (view.line) view.line->setReadOnly(readOnly != FALSE);
  if (view.multi) view.multi->setReadOnly(readOnly != FALSE);
  // Keeps the style bit in step with the widget, so that GetStyle tells the truth. The first
  // argument is removed, the second added.
  ModifyStyle(readOnly ? 0u : DWORD{ES_READONLY}, readOnly ? DWORD{ES_READONLY} : 0u);
  return view.line || view.multi;
}

void CEdit::SetSel(int start, int end, BOOL) {
  const EditView view(GetWidget());
  const int length = view.text().size();
  // The order matters: a negative start is settled before the end is looked at. With "hello", (0,
  // -1) selects 0 to 5, (-1, 0) puts the caret at 5, and (2, 99) selects 2 to 5.
  if (start < 0) {
    start = end = length;  // -1: no selection, caret at the end
  }
  if (end < 0 || end > length) end = length;
  start = std::min(start, length);
  if (view.line) view.line->setSelection(start, end - start);
  if (view.multi) {
    QTextCursor cursor = view.multi->textCursor();
    cursor.setPosition(start);
    // KeepAnchor leaves the anchor at start and moves the caret to end, which makes the selection.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    view.multi->setTextCursor(cursor);
  }
}

void CEdit::GetSel(int& start, int& end) const {
  const EditView view(GetWidget());
  start = end = 0;
  if (view.line) {
    if (view.line->hasSelectedText()) {
      start = view.line->selectionStart();
      end = view.line->selectionEnd();
    } else {
      // Without a selection both values are the caret position, as the multi-line branch gives by
      // itself.
      start = end = view.line->cursorPosition();
    }
  } else if (view.multi) {
    const QTextCursor cursor = view.multi->textCursor();
    start = cursor.selectionStart();
    end = cursor.selectionEnd();
  }
}

DWORD CEdit::GetSel() const {
  int start = 0, end = 0;
  GetSel(start, end);
  // Start goes into the low 16 bits and end into the high ones: 2 and 5 give 0x00050002. Positions
  // above 65535 do not fit; the overload with two references returns them whole.
  return static_cast<DWORD>(MAKELPARAM(start, end));
}

// Both inserts replace the selection, or insert at the caret if there is none. An empty or null
// text thus deletes the selection, which Clear uses.
void CEdit::ReplaceSel(LPCTSTR text, BOOL) {
  const EditView view(GetWidget());
  const QString t = QString::fromUtf8(text ? text : "");
  if (view.line) view.line->insert(t);
  if (view.multi) view.multi->insertPlainText(t);
}

void CEdit::LimitText(int max) {
  // 32767 is Qt's own default, so 0 or less lifts a former limit. Qt cuts text that is already
  // longer. A multi-line edit is not limited here.
  if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) line->setMaxLength(max > 0 ? max : 32767);
}

void CEdit::Copy() {
  const EditView view(GetWidget());
  if (view.line) view.line->copy();
  if (view.multi) view.multi->copy();
}

void CEdit::Cut() {
  const EditView view(GetWidget());
  if (view.line) view.line->cut();
  if (view.multi) view.multi->cut();
}

void CEdit::Paste() {
  const EditView view(GetWidget());
  if (view.line) view.line->paste();
  if (view.multi) view.multi->paste();
}

void CEdit::Clear() { ReplaceSel(""); }

int CEdit::LineFromChar(int index) const {
  const EditView view(GetWidget());
  if (!view.multi) return 0;
  if (index < 0) index = view.multi->textCursor().position();
  return view.text().left(index).count('\n');
}

int CEdit::GetLineCount() const {
  const EditView view(GetWidget());
  // A text ending in a line break has an empty last line: "a\n" gives 2.
  return view.multi ? view.text().count('\n') + 1 : 1;
}

// ---- registry of toolkit control classes

namespace platform::ui {
namespace {
std::map<std::string, ControlFactory>& Factories() {
  // Created at the first call, so a control class can register during static initialisation,
  // whatever the order of the source files.
  static std::map<std::string, ControlFactory> factories;
  return factories;
}
}  // namespace

// Registering a name again replaces its factory.
void RegisterControlClass(const std::string& className, ControlFactory factory) { Factories()[className] = factory; }

CWnd* MakeControlOfClass(const std::string& className) {
  const auto it = Factories().find(className);
  // An unknown class name gives a plain CWnd instead of null, so a caller cannot tell from a null
  // result that the name was not registered.
  return it == Factories().end() ? new CWnd : it->second();
}

}  // namespace platform::ui
