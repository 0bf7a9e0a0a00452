/*
 * Lays out the buttons of the message boxes and turns clicks, keys and close requests into
 * answers. Each set's OnInitDialog subclasses its buttons and takes letters and pictures from the
 * stored settings, then runs the base's OnInitDialog for the sizes the row is placed by. A set
 * sees Enter before the base does; for other keys the base calls back into SetDefaultButton and
 * OnButtonLetter. The answer methods close the box through EndBox, while showing help or opening
 * the link does not.
 */
#include "toolkit/message_box_buttons.h"

#include "base/text_helpers.h"
#include "interop/system_services.h"
#include "platform/ui/winapp.h"
#include "toolkit/help_topics.h"

namespace {

constexpr int kOkId = 1, kSecondId = 10, kCancelId = 2, kHelpId = 57670, kLinkId = 1176;

// The static is built on first use, so an opener can be set at any point of start-up. An empty
// function stands for the browser.
std::function<void(const MyCString&, CWnd*)>& LinkOpener() {
  static std::function<void(const MyCString&, CWnd*)> opener;
  return opener;
}

// The three letters: the settings' own, else those of the caption rows (the third: Help).
void TakeLetters(int* letters, const NextBoxSettings& settings, UINT firstRow, UINT secondRow) {
  // The order matches settings.buttons: the first two rows come from the caller, the third is
  // fixed. A button's own letter wins over the mnemonic of its caption row.
  const UINT rows[] = {firstRow, secondRow, 6317};
  for (size_t i = 0; i < 3; ++i) {
    const int own = settings.buttons[i].letter;
    letters[i] = own != kNoOwnLetter ? own : GetResourceMnemonic(rows[i]);
  }
}

void TakePictures(CImageSetButton& button, const BoxButton& setting) {
  button.up = setting.pictures[0];
  button.hover = setting.pictures[1];
  button.disabled = setting.pictures[2];
  button.alternateUp = setting.pictures[3];
  button.alternateHover = setting.pictures[4];
}

// The picture ids of a range of five.
BoxButton FivePictures(UINT first) {
  BoxButton b;
  b.pictures = {first, first + 1, first + 2, first + 3, first + 4};
  return b;
}

// The row of buttons: the rightmost place and the step to the next one on its left.
struct ButtonRow {
  int x = 0, y = 0, pitch = 0, w = 81, h = 21;
  void Put(CWnd& button) { button.MoveWindow(x, y, w, h); }
  void Step() { x -= pitch; }
};

// Needs the base's final sizes, and a buttonCount that includes Help, or the row is off centre.
// Two buttons 81 wide in a window of 260 give a pitch of 97, so x starts at 12 + 35 + 97 = 144 and
// the next button stands at 47.
ButtonRow StartRow(CWnd& sizeFrom, int buttonCount, int windowWidth, int windowHeight) {
  ButtonRow row;
  CRect rect;
  sizeFrom.GetWindowRect(&rect);
  row.w = rect.Width();
  row.h = rect.Height();
  row.pitch = static_cast<int>(row.w * 1.2);
  const int total = (buttonCount - 1) * row.pitch;
  row.x = 12 + (windowWidth - 12 - total - row.w) / 2 + total;
  row.y = windowHeight - 60;
  return row;
}

// Unmarks the other buttons of the list, so at most one carries the mark. A button without a
// window yet takes the flag but is not redrawn.
void MarkDefault(std::initializer_list<CImageButton*> buttons, CImageButton* chosen) {
  for (CImageButton* button : buttons) {
    button->alternate = button == chosen;
    if (button->m_hWnd) button->Refresh(FALSE, TRUE, FALSE);
  }
}

}  // namespace

MyCString LinkAddress(int linkMode) {
  MyCString address(kMakerSite);
  if (linkMode == 2) address += "Download.html";
  return address;
}

void SetLinkOpener(std::function<void(const MyCString&, CWnd*)> opener) { LinkOpener() = std::move(opener); }

// The number is pushed just for the OnHelp call; the pop follows the same flag, so the context
// stack stays balanced.
void ShowBoxHelp(int helpId) {
  const bool push = helpId != kDefaultHelpContext;
  if (push) AppHelpContexts().PushHelpContext(helpId, FALSE);
  if (CWinApp* app = AfxGetApp()) app->OnHelp();
  if (push) AppHelpContexts().PopHelpContext();
}

// ---- the OK box

BEGIN_MESSAGE_MAP(COkMessageBox, CMessageBoxDialog)
  ON_COMMAND(kHelpId, OnHelpCommand)
  ON_COMMAND(kOkId, OnOkCommand)
  ON_COMMAND(kSecondId, OnCancelCommand)
  ON_MESSAGE(kCloseBoxRequest, OnCloseRequest)
END_MESSAGE_MAP()

BOOL COkMessageBox::OnInitDialog() {
  ok_.SubclassDlgItem(kOkId, this);
  cancel_.SubclassDlgItem(kSecondId, this);
  help_.SubclassDlgItem(kHelpId, this);
  TakeLetters(letters_, settings_, 6329, 6300);
  TakePictures(ok_, settings_.buttons[0]);
  TakePictures(cancel_, settings_.buttons[1]);
  TakePictures(help_, settings_.buttons[2]);
  button3IsHelp_ = settings_.button3IsHelp;

  // The base fills buttonCount_, windowWidth_ and windowHeight_, which StartRow reads below, so
  // the row cannot be placed before this call.
  CMessageBoxDialog::OnInitDialog();
  for (int id : {kHelpId, kOkId, kSecondId}) PlaceControl(id, GetDlgItem(id));
  if (CWnd* unused = GetDlgItem(kCancelId)) unused->ShowWindow(SW_HIDE);
  ButtonRow row = StartRow(cancel_, buttonCount_, windowWidth_, windowHeight_);
  if (type_ == MB_OKCANCEL) {
    row.Put(cancel_);
    row.Step();
  } else {
    cancel_.ShowWindow(SW_HIDE);
  }
  row.Put(ok_);
  if (helpButton_) {
    row.Step();
    row.Put(help_);
  } else {
    help_.ShowWindow(SW_HIDE);
  }
  for (CImageSetButton* button : {&ok_, &cancel_, &help_}) button->SetText(0);

  int index = defButton2_ ? 1 : 2;
  if (type_ != MB_OK && index > buttonCount_) index = buttonCount_;
  SetDefaultButton(index);
  return FALSE;
}

void COkMessageBox::SetDefaultButton(int index) {
  // With MB_OK the default stays on OK whatever Tab or the arrows ask for; 2 names OK even when it
  // stands rightmost.
  if (type_ == MB_OK) index = 2;
  defaultIndex_ = index;
  CImageButton* chosen = index == 1 ? &cancel_ : index == 2 ? &ok_ : index == 3 ? &help_ : nullptr;
  if (chosen) MarkDefault({&ok_, &cancel_, &help_}, chosen);
}

BOOL COkMessageBox::PreTranslateMessage(MSG* msg) {
  // Enter has to be caught here: the base would hand it to OnButtonLetter as a letter and report
  // it used, without pressing the default button.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    if (type_ == MB_OK) {
      OnOK();
      return TRUE;
    }
    switch (defaultIndex_) {
      case 1: OnCancel(); return TRUE;
      case 2: OnOK(); return TRUE;
      case 3: OnHelp(); return TRUE;
      default: break;
    }
  }
  return CMessageBoxDialog::PreTranslateMessage(msg);
}

int COkMessageBox::OnButtonLetter(int key) {
  // The help letter counts only while the box has its help button. Returning 0 tells the base that
  // no button took the key, so an Alt combination can travel on.
  key = HotkeyToUpper(key);
  if (key == letters_[0]) {
    OnOK();
  } else if (key == letters_[1]) {
    OnCancel();
  } else if (key == letters_[2] && helpButton_) {
    OnHelp();
  } else {
    return 0;
  }
  return 1;
}

// A custom single button answers IDCANCEL although it is pressed through OnOK.
void COkMessageBox::OnOK() { EndBox(customSingle_ ? IDCANCEL : IDOK); }

void COkMessageBox::OnHelp() {
  if (button3IsHelp_) {
    ShowBoxHelp(helpId_);
  } else {
    EndBox(kThirdAnswer);
  }
}

LRESULT COkMessageBox::OnCloseRequest(WPARAM, LPARAM) {
  if (defButton2_) {
    OnCancel();
  } else {
    OnOK();
  }
  return 0;
}

// ---- the question box

BEGIN_MESSAGE_MAP(CYesNoMessageBox, CMessageBoxDialog)
  ON_COMMAND(kHelpId, OnHelpCommand)
  ON_COMMAND(kOkId, OnYes)
  ON_COMMAND(kSecondId, OnNo)
  ON_MESSAGE(kCloseBoxRequest, OnCloseRequest)
END_MESSAGE_MAP()

BOOL CYesNoMessageBox::OnInitDialog() {
  yes_.SubclassDlgItem(kOkId, this);
  no_.SubclassDlgItem(kSecondId, this);
  cancel_.SubclassDlgItem(kCancelId, this);
  help_.SubclassDlgItem(kHelpId, this);
  TakeLetters(letters_, settings_, 6319, 6325);
  const BoxButton& first = settings_.buttons[0];
  const BoxButton& second = settings_.buttons[1];
  TakePictures(yes_, first.pictures[0] == 203 ? FivePictures(217) : first);
  TakePictures(no_, second.pictures[0] == 208 ? FivePictures(222) : second);
  TakePictures(help_, settings_.buttons[2]);
  button3IsHelp_ = settings_.button3IsHelp;

  CMessageBoxDialog::OnInitDialog();
  for (int id : {kHelpId, kOkId, kSecondId, kCancelId}) PlaceControl(id, GetDlgItem(id));
  for (CImageSetButton* button : {&help_, &yes_, &no_}) button->SetText(0);
  cancel_.SetText();

  ButtonRow row = StartRow(no_, buttonCount_, windowWidth_, windowHeight_);
  // Filling from the right makes the places agree with SetDefaultButton: No is 1, Yes 2, then
  // Cancel if present, then Help.
  row.Put(no_);
  row.Step();
  row.Put(yes_);
  if (type_ == MB_YESNOCANCEL) {
    row.Step();
    row.Put(cancel_);
  } else {
    cancel_.ShowWindow(SW_HIDE);
  }
  if (helpButton_) {
    row.Step();
    row.Put(help_);
  } else {
    help_.ShowWindow(SW_HIDE);
  }
  SetDefaultButton(defButton2_ ? 1 : defButton3_ ? 3 : 2);
  return FALSE;
}

void CYesNoMessageBox::SetDefaultButton(int index) {
  defaultIndex_ = index;
  CImageButton* chosen = nullptr;
  if (index == 1) chosen = &no_;
  if (index == 2) chosen = &yes_;
  // Place 3 is Cancel's only in a Yes/No/Cancel box. The cast gives both arms of the conditional
  // one pointer type.
  if (index == 3) chosen = type_ == MB_YESNOCANCEL ? static_cast<CImageButton*>(&cancel_) : &help_;
  if (index == 4) chosen = &help_;
  if (chosen) MarkDefault({&yes_, &no_, &cancel_, &help_}, chosen);
}

BOOL CYesNoMessageBox::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    switch (defaultIndex_) {
      case 1: OnNo(); return TRUE;
      case 2: OnYes(); return TRUE;
      case 3:
        if (type_ == MB_YESNOCANCEL) {
          OnCancel();
        } else {
          OnHelp();
        }
        return TRUE;
      case 4: OnHelp(); return TRUE;
      default: break;
    }
  }
  // Taken before the base, whose Esc answers IDCANCEL; a plain Yes/No box has no such button, so
  // Esc means No there.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    if (type_ == MB_YESNOCANCEL) {
      OnCancel();
    } else {
      OnNo();
    }
    return TRUE;
  }
  return CMessageBoxDialog::PreTranslateMessage(msg);
}

int CYesNoMessageBox::OnButtonLetter(int key) {
  key = HotkeyToUpper(key);
  if (key == letters_[0]) {
    OnYes();
  } else if (key == letters_[1]) {
    OnNo();
  } else if (key == letters_[2] && helpButton_) {
    OnHelp();
  } else if (key == 'C' && type_ == MB_YESNOCANCEL) {
    OnCancel();
  } else {
    return 0;
  }
  return 1;
}

void CYesNoMessageBox::OnHelp() {
  if (button3IsHelp_) {
    ShowBoxHelp(helpId_);
  } else {
    EndBox(kThirdAnswer);
  }
}

LRESULT CYesNoMessageBox::OnCloseRequest(WPARAM, LPARAM) {
  // Cancel wins where the box has it, whatever the default flags say; otherwise the second-button
  // flag picks No, and anything else Yes.
  if (type_ == MB_YESNOCANCEL) {
    OnCancel();
  } else if (defButton2_) {
    OnNo();
  } else {
    OnYes();
  }
  return 0;
}

// ---- the link box

BEGIN_MESSAGE_MAP(CLinkMessageBox, COkMessageBox)
  ON_BN_CLICKED(kLinkId, OnLink)
END_MESSAGE_MAP()

CLinkMessageBox::CLinkMessageBox(CWnd* parent, const NextBoxSettings& settings) : COkMessageBox(parent, settings) {
  // Set in the constructor so that the base's geometry already includes these 15 pixels for the
  // link button.
  extraHeight_ = 15;
  helpButton_ = TRUE;
}

BOOL CLinkMessageBox::OnInitDialog() {
  COkMessageBox::OnInitDialog();
  // The hide row needs 30 pixels, so the link moves up by as much: in a window 240 high it stands
  // at 143, or at 113 with the row.
  const int y = windowHeight_ - 97 - (hideNumber_ ? 30 : 0);
  link_.mode = linkMode;
  // A child of the box: the layer makes a window without WS_CHILD a window of its own.
  link_.Create("BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
               CRect(windowWidth_ - 190, y, windowWidth_ - 34, y + 17), this, kLinkId);
  link_.LoadBitmaps(FALSE);
  return FALSE;
}

void CLinkMessageBox::OnLink() {
  const MyCString address = LinkAddress(linkMode);
  if (LinkOpener()) {
    LinkOpener()(address, this);
  } else {
    OpenUrlInBrowser(address, this);
  }
}
