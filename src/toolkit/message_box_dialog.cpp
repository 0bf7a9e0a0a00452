/*
 * Sizes, fills and closes the message box whose buttons the derived classes supply. Configure
 * stores the request, then OnInitDialog estimates the geometry, corrects it with the real font,
 * and keeps the results in members that the derived classes place their buttons by. Keys arrive in
 * PreTranslateMessage and reach the buttons through the two pure virtual methods. Every answer
 * runs through EndBox; the closing work, done once from DestroyWindow, undoes the help context,
 * stores the hide switch and calls the closed handler.
 */
#include "toolkit/message_box_dialog.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>

#include "base/text_width.h"
#include "fileio/screen_paths.h"
#include "interop/window_messages.h"
#include "platform/ui/input.h"
#include "toolkit/help_topics.h"

namespace {

constexpr int kTextId = 1100, kIconId = 1164, kCheckId = 1171, kLabelId = 1172;
constexpr UINT kFocusTimer = 541;
constexpr int kArena = 1000;
constexpr int kTextLeft = 75, kTextTop = 30, kTextRightMargin = 10;

CMessageBoxDialog* g_active = nullptr;
std::atomic<int> g_parSet{0};

// Every line feed gets the carriage return it lacks.
MyCString WithCarriageReturns(const MyCString& text) {
  std::string out;
  const std::string in = text.str();
  for (size_t i = 0; i < in.size(); ++i) {
    // A pair that is already complete stays as it is: "a\nb" becomes "a\r\nb", while "a\r\nb" is
    // unchanged.
    if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r')) out += '\r';
    out += in[i];
  }
  return MyCString(out.c_str());
}

}  // namespace

// For a Yes/No box with Help, buttonCount is 3. Text estimated at 120 by 13 gives a width of 220,
// raised to 320 for the buttons, and a height of 26 + 7 = 33, so the window is 330 by 140. A hide
// number adds 30 to the height and makes the window at least 340 wide.
BoxGeometry ComputeBoxGeometry(const MyCString& text, UINT type, BOOL helpButton, int hideNumber, int widthSetting,
                               int extraHeight) {
  BoxGeometry g;
  const UINT kind = type & 7;
  g.buttonCount = kind == MB_OK ? 1 : kind == MB_YESNOCANCEL ? 3 : 2;
  if (helpButton) ++g.buttonCount;
  g.text = WithCarriageReturns(text);
  IndentAndFitText(g.text, widthSetting, 0);
  static constexpr int kMinimumForButtons[] = {0, 0, 250, 320, 410};
  g.textWidth = std::max(GetMultiLineTextWidth(g.text) + 100, 200);
  g.textWidth = std::max(g.textWidth, kMinimumForButtons[std::min(g.buttonCount, 4)]);
  g.textHeight = std::max(GetMultiLineTextHeight(g.text) + 10, 26) + 7;
  g.extraHeight = extraHeight;
  if (hideNumber) {
    g.extraHeight += 30;
    g.textWidth = std::max(g.textWidth, 330);
  }
  g.windowWidth = g.textWidth + 10;
  g.windowHeight = g.textHeight + g.extraHeight + 107;
  return g;
}

void FitBoxToFont(BoxGeometry& g, const MyCString& text, int widthSetting,
                  const std::function<CSize(const MyCString&)>& measure) {
  const auto lineWidth = [&](const MyCString& line) { return static_cast<int>(measure(line).cx); };
  // A trial on a copy: if the real font breaks no further line, the estimate's line breaks are
  // kept.
  MyCString fitted = g.text;
  FitTextLines(fitted, widthSetting, lineWidth);
  if (fitted != g.text) {
    // Broken anew from the text itself: breaking the estimate's lines again leaves short pieces.
    g.text = WithCarriageReturns(text);
    FitTextLines(g.text, widthSetting, lineWidth);
  }
  const CSize needed = measure(g.text);
  // The text area starts at 75 and is textWidth wide, so it runs past the window's edge; what
  // shows depends on the window. A window of 330 shows 245, so a line of 300 widens both window
  // and area by 55.
  const int shownWidth = g.windowWidth - kTextLeft - kTextRightMargin;
  if (needed.cx > shownWidth) {
    g.textWidth += needed.cx - shownWidth;
    g.windowWidth += needed.cx - shownWidth;
  }
  if (needed.cy > g.textHeight) {
    g.windowHeight += needed.cy - g.textHeight;
    g.textHeight = needed.cy;
  }
}

MyCString MessageBoxCaption(int parSet) {
  MyCString caption("Chronoarchive");
  if (parSet > 0) caption += (" - ParSet " + std::to_string(parSet)).c_str();
  return caption;
}

void SetMessageBoxParSet(int parSet) { g_parSet = parSet; }

CMessageBoxDialog* ActiveMessageBox() { return g_active; }

BEGIN_MESSAGE_MAP(CMessageBoxDialog, CMyDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(kCheckId, OnCheckBox)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CMessageBoxDialog::CMessageBoxDialog(CWnd* parent, const NextBoxSettings& settings)
    : CMyDialog(kMessageBoxTemplate, parent, kArena), settings_(settings) {
  helpId_ = settings.defaultHelpId;
}

CMessageBoxDialog::~CMessageBoxDialog() {
  if (g_active == this) g_active = nullptr;
}

// Must run before OnInitDialog, which reads these members. A type, icon or help number of 0 in the
// arguments keeps the value already held: MB_OK, the exclamation icon and the settings' help
// number in a new box.
void CMessageBoxDialog::Configure(const MyCString& text, UINT flags, UINT helpId, int hideNumber,
                                  BOOL customSingleButton) {
  customSingle_ = customSingleButton;
  hideNumber_ = hideNumber;
  text_ = ScreenPathsIn(text);  // a path a message names is shown as the Linux path the user knows
  if (flags & 7) type_ = flags & 7;
  if (flags & MB_ICONMASK) icon_ = flags & 0x70;
  defButton2_ = (flags & MB_DEFBUTTON2) != 0;
  defButton3_ = (flags & MB_DEFBUTTON3) != 0;
  helpButton_ = (flags & MB_HELPBUTTON) != 0;
  if (helpId) helpId_ = static_cast<int>(helpId);
}

BOOL CMessageBoxDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (int id : {kLabelId, kCheckId, kIconId, kTextId}) PlaceControl(id, GetDlgItem(id));
  BoxGeometry g = ComputeBoxGeometry(text_, type_, helpButton_, hideNumber_, settings_.width, extraHeight_);
  if (CWnd* area = GetDlgItem(kTextId)) {
    FitBoxToFont(g, text_, settings_.width, [area](const MyCString& text) { return GetTextSizeIn(area, text.str()); });
  }
  buttonCount_ = g.buttonCount;
  // Replaced only now, because FitBoxToFont above needs the unbroken text. From here on Text()
  // returns the broken lines.
  text_ = g.text;
  textWidth_ = g.textWidth;
  textHeight_ = g.textHeight;
  extraHeight_ = g.extraHeight;
  windowWidth_ = g.windowWidth;
  windowHeight_ = g.windowHeight;
  SetWindowPos(nullptr, 0, 0, windowWidth_, windowHeight_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  m_nIDHelp = static_cast<UINT>(helpId_);
  AppHelpContexts().PushHelpContext(helpId_, FALSE);
  contextPushed_ = TRUE;
  if (settings_.focusDelay > 0) SetTimer(kFocusTimer, static_cast<UINT>(settings_.focusDelay));
  ShowIcon();
  // A box that closes without any button being pressed therefore reports a cancel.
  result_ = IDCANCEL;
  SetWindowText(MessageBoxCaption(g_parSet.load()));
  SetWindowRole(this, kMessageBoxRole);
  if (CWnd* area = GetDlgItem(kTextId)) {
    area->MoveWindow(kTextLeft, kTextTop, textWidth_, textHeight_);
    area->SetWindowText(text_);
  }
  ShowHideRow();
  SetFocus();
  g_active = this;
  // The box opens over its owner's centre, as every dialog does (the dialog places it once it
  // has its size).
  return FALSE;
}

void CMessageBoxDialog::ShowIcon() {
  UINT bitmap = 215;
  if (icon_ == MB_ICONHAND) bitmap = 213;
  if (icon_ == MB_ICONASTERISK) bitmap = 214;
  if (icon_ == MB_ICONQUESTION) bitmap = 216;
  auto* picture = dynamic_cast<CStatic*>(GetDlgItem(kIconId));
  if (picture && iconBitmap_.LoadBitmap(bitmap)) picture->SetBitmap(&iconBitmap_);
}

void CMessageBoxDialog::ShowHideRow() {
  if (!hideNumber_) return;
  CWnd* label = GetDlgItem(kLabelId);
  auto* check = dynamic_cast<CButton*>(GetDlgItem(kCheckId));
  if (!label || !check) return;
  // Help is no answer, so an OK box with Help counts 1 and gets text 6013; a Yes/No box counts 2
  // and gets 6012.
  const int answerButtons = buttonCount_ - (helpButton_ ? 1 : 0);
  const bool question = icon_ == MB_ICONQUESTION || type_ == MB_YESNO || type_ == MB_YESNOCANCEL;
  label->MoveWindow(75, windowHeight_ - 95, 250, 15);
  label->SetWindowText(LoadStr(answerButtons > 1 && question ? 6012 : 6013));
  check->MoveWindow(54, windowHeight_ - 99, 22, 21);
  check->SetCheck(BST_UNCHECKED);
  label->ShowWindow(SW_SHOW);
  check->ShowWindow(SW_SHOW);
}

void CMessageBoxDialog::OnCheckBox() {
  auto* check = dynamic_cast<CButton*>(GetDlgItem(kCheckId));
  if (!check) return;
  // The box is not an automatic one: a click toggles it here.
  check->SetCheck(check->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  ticked_ = check->GetCheck() == BST_CHECKED;
}

void CMessageBoxDialog::OnTimer(UINT_PTR id) {
  if (id != kFocusTimer) {
    Default();
    return;
  }
  KillTimer(kFocusTimer);
  SetFocus();
}

void CMessageBoxDialog::CopyText() {
  // As a person reads the box: its caption, then its text as the lines on the screen break it.
  CString caption, text;
  GetWindowText(caption);
  if (CWnd* area = GetDlgItem(kTextId)) area->GetWindowText(text);
  std::string lines;
  for (char c : text.str())
    if (c != '\r') lines += c;
  const std::string rule = "---------------------------\n";
  QGuiApplication::clipboard()->setText(QString::fromStdString(rule + caption.str() + "\n" + rule + lines + "\n" + rule));
}

BOOL CMessageBoxDialog::PreTranslateMessage(MSG* msg) {
  // Comes before the letters, since a plain C is the Cancel letter of the question box.
  if (msg->message == WM_KEYDOWN && msg->wParam == 'C' && GetKeyState(VK_CONTROL) < 0) {
    CopyText();
    return TRUE;
  }
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      // Places count from the right, so Tab moves right and wraps to the leftmost button: with
      // three buttons 2, 1, 3, 2. The arrows stop at the ends.
      case VK_TAB: SetDefaultButton(defaultIndex_ > 1 ? defaultIndex_ - 1 : buttonCount_); break;
      case VK_ESCAPE: OnCancel(); break;
      case VK_LEFT:
        if (defaultIndex_ < buttonCount_) SetDefaultButton(defaultIndex_ + 1);
        break;
      case VK_RIGHT:
        if (defaultIndex_ > 1) SetDefaultButton(defaultIndex_ - 1);
        break;
      default: OnButtonLetter(static_cast<int>(msg->wParam & 0xFF)); break;
    }
    return TRUE;
  }
  // Unlike plain keys, which all end above, an Alt key is used up only when a button takes it.
  if (msg->message == WM_SYSKEYDOWN && OnButtonLetter(static_cast<int>(msg->wParam & 0xFF))) return TRUE;
  return CMyDialog::PreTranslateMessage(msg);
}

void CMessageBoxDialog::OnCancel() { EndBox(IDCANCEL); }

// A modeless box destroys its window here and deletes itself in PostNcDestroy, so callers must not
// touch the object afterwards. It must have been created with new.
void CMessageBoxDialog::EndBox(int result) {
  result_ = result;
  EndDialog(result);
  if (!modal_ && m_hWnd) DestroyWindow();
}

void CMessageBoxDialog::OnBoxClosing() {
  if (g_active == this) g_active = nullptr;
  if (contextPushed_) AppHelpContexts().PopHelpContext();
  contextPushed_ = FALSE;
  if (ticked_ && hideNumber_) SetDialogHidden(hideNumber_);
  if (closedHandler_) {
    // Moved out and cleared first, so the handler runs once and from a local copy. The box is no
    // longer the active one by then, so the handler can open another.
    auto handler = std::move(closedHandler_);
    closedHandler_ = nullptr;
    handler(result_);
  }
}

BOOL CMessageBoxDialog::DestroyWindow() {
  if (!closed_ && m_hWnd) {
    // Set before the closing work, so a second DestroyWindow, even one made from the handler, does
    // not repeat it.
    closed_ = TRUE;
    OnBoxClosing();
  }
  return CMyDialog::DestroyWindow();
}

void CMessageBoxDialog::PostNcDestroy() {
  if (!modal_) delete this;
}
