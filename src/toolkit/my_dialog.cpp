/*
 * Sizes a dialog from a text row, places its controls and dispatches hot keys. OnCreate fetches
 * the application object, and OnInitDialog then reads the row into elements_, the list that
 * placing and key handling share. A derived dialog binds its windows with PlaceControl and
 * afterwards its handlers with RegisterHotkey or SetHotkey, in this order, because binding a
 * window clears the flag that lets it answer keys. Key messages reach PreTranslateMessage, which
 * filters them and offers the rest to OnHotkey before the base class sees them.
 */
#include "toolkit/my_dialog.h"

#include "base/message_box.h"
#include "base/mycstring.h"
#include "base/text_helpers.h"
#include "base_ui/window_app.h"
#include "platform/resources/control_styles.h"
#include "toolkit/image_button.h"
#include "toolkit/layout_row.h"

namespace {

constexpr UINT kPictureId = 5001;
constexpr UINT kCornerBitmap = 5001;
constexpr UINT kStripBitmap = 5002;
// Scan codes of the keypad block. The arrow keys, Home, End and Insert share them, so those keys
// are no hot keys either.
constexpr UINT kFirstKeypadScan = 0x47, kLastKeypadScan = 0x52;

}  // namespace

// For "E&xit" the '&' is at 1 and decoding starts at "xit", giving X; in "a|E&xit" the '|' at 1
// lies before the '&' at 3, giving -1.
int CaptionHotkey(const CString& text) {
  const int amp = text.Find('&');
  if (amp < 0 || amp + 1 >= text.GetLength()) return -1;
  const int bar = text.Find('|');
  if (bar >= 0 && bar < amp) return -1;
  return HotkeyToUpper(DecodeUtf8(static_cast<LPCTSTR>(text) + amp + 1));
}

// kNoLetter (255) lies above the range and stays unchanged, so SetHotkey can pass it through here.
int DialogKeyToUpper(int key) { return key >= 'a' && key <= 127 ? key - 32 : key; }

BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CMyDialog::CMyDialog(UINT templateId, CWnd* parent, int arenaSize)
    : CDialog(templateId, parent), arenaSize_(arenaSize) {}

CMyDialog::~CMyDialog() = default;

CFont* CMyDialog::DialogFont() const { return app_ ? app_->FontNormal : nullptr; }

int CMyDialog::OnCreate(LPCREATESTRUCT cs) {
  // Set before the base call, and null when the application is of another class; DialogFont and
  // LoadLayout then do without its font and border.
  app_ = dynamic_cast<CWindowApp*>(AfxGetApp());
  if (CDialog::OnCreate(cs) == -1) return -1;
  if (showPictures) {
    CreatePicture(picture1_, bitmap1_, kCornerBitmap, 0);
    CreatePicture(picture2_, bitmap2_, kStripBitmap, 25);
  }
  return 0;
}

void CMyDialog::CreatePicture(CStatic& picture, CBitmap& bitmap, UINT bitmapId, int y) {
  if (!bitmap.LoadBitmap(bitmapId)) return;
  const CSize size = bitmap.GetSize();
  picture.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, y, size.cx, y + size.cy), this,
                 kPictureId);
  picture.SetBitmap(&bitmap);
}

BOOL CMyDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadLayout();
  if (CFont* font = DialogFont()) SetFont(font, TRUE);
  return TRUE;
}

BOOL CMyDialog::AllocLayout(int n) {
  // Only a count is kept, no memory is reserved. With 3000 bytes, 46 row entries use 2944; the 56
  // left still fit one appended entry of 48.
  if (arenaUsed_ + n > arenaSize_) return FALSE;
  arenaUsed_ += n;
  return TRUE;
}

void CMyDialog::LoadLayout() {
  // Reading the row again (the window made anew) starts a fresh list in fresh budget.
  elements_.clear();
  const LayoutRow row = ParseLayoutRow(static_cast<LPCTSTR>(LoadStr(layoutRowId_ ? layoutRowId_ : GetTemplateId())));
  for (const LayoutEntry& entry : row.controls) {
    if (!AllocLayout(kRowEntryBytes)) return;
    LayoutElement& element = elements_.emplace_back();
    element.id = entry.id;
    element.x = entry.x;
    element.y = entry.y;
    element.w = entry.w;
    element.h = entry.h;
  }
  const CPoint border = app_ ? app_->DialogBorderOffset : CPoint(0, 0);
  CRect rect;
  GetWindowRect(&rect);
  SetWindowPos(nullptr, 0, 0, row.dialog.w + border.x, row.dialog.h + border.y,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// With duplicate ids the first element wins. Later appends leave the returned pointer valid
// because elements_ is a std::list; LoadLayout clears the list and invalidates it.
LayoutElement* CMyDialog::Find(int elementId) {
  for (LayoutElement& element : elements_) {
    if (element.id == elementId) return &element;
  }
  return nullptr;
}

const LayoutElement* CMyDialog::FindElement(int elementId) const {
  return const_cast<CMyDialog*>(this)->Find(elementId);
}

void CMyDialog::PlaceControl(int elementId, CWnd* window) {
  if (CFont* font = DialogFont(); font && IsValidWindow(window)) window->SetFont(font, TRUE);
  LayoutElement* element = Find(elementId);
  if (!element) return;
  element->window = window;
  element->windowAnswersHotkey = FALSE;
  // A negative x leaves the control where the template put it; the binding above still stands.
  if (element->x < 0 || !IsValidWindow(window)) return;
  int w = element->w, h = element->h;
  // Size 0 by 0 keeps the current size: a 75 by 23 button is only moved. A single 0 is taken
  // literally.
  if (w == 0 && h == 0) {
    CRect rect;
    window->GetWindowRect(&rect);
    w = rect.Width();
    h = rect.Height();
  }
  window->MoveWindow(element->x, element->y, w, h, TRUE);
}

void CMyDialog::RegisterHotkey(int elementId, int stringId, Handler handler1, Handler handler2, BOOL append) {
  int letter = LayoutElement::kNoLetter;
  if (stringId >= 0) {
    letter = CaptionHotkey(LoadStr(static_cast<UINT>(stringId)));
    if (letter < 0) return;
  }
  SetHotkey(elementId, letter, std::move(handler1), std::move(handler2), append);
}

void CMyDialog::SetHotkey(int elementId, int letter, Handler handler1, Handler handler2, BOOL append) {
  LayoutElement* element = Find(elementId);
  if (!element && append) {
    if (!AllocLayout(kAppendedEntryBytes)) return;
    element = &elements_.emplace_back();
    element->id = elementId;
  }
  if (!element) {
    CString text;
    text.Format("Dialog %d\nSetHotkey: Positioning data for element %d not available.",
                static_cast<int>(GetTemplateId()), elementId);
    ShowMessageBox(this, text, MB_ICONHAND | MB_OK, 0, 0);
    return;
  }
  // Any live window sets the flag; the cast in OnHotkey decides whether it is a picture button.
  element->windowAnswersHotkey = IsValidWindow(element->window);
  element->letter = DialogKeyToUpper(letter);
  element->handler1 = std::move(handler1);
  element->handler2 = std::move(handler2);
}

int CMyDialog::OnHotkey(int key) {
  key = DialogKeyToUpper(key);
  for (LayoutElement& element : elements_) {
    bool match = element.letter == key;
    // Only a window that still lives is asked; a destroyed control never answers.
    if (!match && element.windowAnswersHotkey && IsValidWindow(element.window)) {
      auto* button = dynamic_cast<CImageButton*>(element.window);
      match = button && button->IsHotkey(key);
    }
    if (!match) continue;
    // Copies: a handler may close the dialog or re-register its own keys.
    const Handler first = element.handler1, second = element.handler2;
    if (first) first();
    if (second) second();
    // The key counts as used even when both handlers are empty.
    return 1;
  }
  return 0;
}

void CMyDialog::OnHelp() {
  if (CWinApp* app = AfxGetApp()) app->OnHelp();
}

BOOL CMyDialog::IsOwnWindow(HWND hwnd) const {
  // A key pressed in a window this dialog owns (a wizard, a message box) is offered to the owner
  // too; its letters belong to that window, not to the owner's hot keys.
  for (CWnd* w = CWnd::FromHandle(hwnd); w; w = w->GetParent()) {
    if (w == this) return TRUE;
    if (!(w->GetStyle() & WS_CHILD)) return FALSE;
  }
  return FALSE;
}

BOOL CMyDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
    OnHelp();
    return TRUE;
  }
  const bool looked = msg->message == WM_SYSKEYDOWN || (msg->message == WM_KEYDOWN && plainKeyHotkeys);
  if (looked && IsOwnWindow(msg->hwnd)) {
    const UINT scan = static_cast<UINT>((msg->lParam >> 16) & 0xFF);
    // Alt with keypad 1 can arrive as VK_NUMPAD1, 97, which DialogKeyToUpper turns into 65, the
    // letter A; the scan code tells the two apart.
    const bool keypad = scan >= kFirstKeypadScan && scan <= kLastKeypadScan;
    if (!keypad && msg->wParam != VK_MENU && OnHotkey(static_cast<int>(msg->wParam & 0xFF))) return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}
