/*
 * Gives the wizard's pages their common window behaviour and passes their buttons on to the
 * controller. OnCreate puts the heading picture in place, OnInitDialog then sets texts, letters,
 * position and button states, and a derived page adds its own part after calling it. Mouse clicks
 * and letters reach the same handlers, which check that the page is still the current step and
 * remember its position before calling the virtual Next, Back or Finish. The position lives in the
 * controller, so it outlasts the single page.
 */
#include "wizard_ui/wizard_page.h"

#include <QWidget>

#include "base/message_box.h"
#include "platform/ui/placement.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/image_button.h"

namespace wizard {

namespace {

enum : int { kCancelCaption = 6300, kHelpCaption = 6317, kNextCaption = 6340, kBackCaption = 6342, kFinishCaption = 6315 };

}  // namespace

BEGIN_MESSAGE_MAP(WizardPage, CMyDialog)
  ON_BN_CLICKED(kNext, OnNextButton)
  ON_BN_CLICKED(kBack, OnBackButton)
  ON_BN_CLICKED(kFinish, OnFinishButton)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

WizardPage::WizardPage(UINT templateId, UINT headingText, CWnd* parent, WizardController& controller)
    : CMyDialog(templateId, parent, 3000), controller_(controller), state_(controller.State()), headingText_(headingText) {
  // The template's buttons use these window classes, so they have to be registered before the
  // dialog is created.
  RegisterButtonClasses();
}

WizardPage::~WizardPage() = default;

// States up to 24 show picture 402, 25 to 31 show 403 and later ones 404; state 25, the first
// start-time question, is thus the first with 403.
UINT WizardPage::HeadingBitmap(int state) { return state <= 24 ? 402 : state <= 31 ? 403 : 404; }

int WizardPage::OnCreate(LPCREATESTRUCT cs) {
  // -1 tells the system to give up creating the window.
  if (CMyDialog::OnCreate(cs) == -1) return -1;
  headingPicture_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, 450, 100), this, kHeadingPicture);
  if (headingBitmap_.LoadBitmap(HeadingBitmap(state_))) headingPicture_.SetBitmap(&headingBitmap_);
  // Behind everything: the dialog's corner pictures and the template's controls stand on it.
  if (QWidget* w = headingPicture_.GetWidget()) w->lower();
  return 0;
}

BOOL WizardPage::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // The loop runs over a copy, so placing a control cannot disturb the iteration if it touches the
  // element list.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id)) PlaceControl(e.id, w);
  SetLabel(kHeading, headingText_);
  for (int id : {kCancel, kHelpButton, kBack, kNext, kFinish}) SetButtonCaption(id);
  RegisterHotkey(kCancel, kCancelCaption, [this] { OnCancel(); });
  RegisterHotkey(kHelpButton, kHelpCaption, [this] { OnHelp(); });
  RegisterHotkey(kNext, kNextCaption, [this] { OnNextButton(); });
  RegisterHotkey(kBack, kBackCaption, [this] { OnBackButton(); });
  RegisterHotkey(kFinish, kFinishCaption, [this] { OnFinishButton(); });
  // Every page of a run stands where the first one was placed or where the user moved a page.
  CRect own;
  GetWindowRect(&own);
  // An x below -1000 is taken to mean that the run has no position yet. Later pages skip this
  // block and use the stored place.
  if (controller_.Place().x < -1000) {
    // The first page opens as every window does: over the centre of the window it came from.
    controller_.Place().width = own.Width();
    controller_.Place().height = own.Height();
    CWnd* parent = GetParent();
    CRect screen;
    const CRect owner = platform::ui::OwnerArea(parent ? parent->GetWidget() : nullptr, GetWidget(), &screen);
    const CRect placed = platform::ui::PlacedOver(own, owner, screen);
    controller_.Place().x = placed.left;
    controller_.Place().y = placed.top;
  }
  // The two zeros are no size: SWP_NOSIZE makes the call ignore them.
  SetWindowPos(nullptr, controller_.Place().x, controller_.Place().y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Enable(kBack, controller_.BackEnabled());
  Enable(kFinish, controller_.FinishEnabled());
  // Enter therefore presses Next.
  SetDefID(kNext);
  return TRUE;
}

void WizardPage::RememberPosition() {
  CRect own;
  GetWindowRect(&own);
  controller_.Place().x = own.left;
  controller_.Place().y = own.top;
}

void WizardPage::Enable(int id, bool on) {
  CWnd* w = GetDlgItem(id);
  if (auto* button = dynamic_cast<CImageButton*>(w)) button->EnableWindow(on ? TRUE : FALSE);
  else if (w) w->EnableWindow(on ? TRUE : FALSE);
}

// A control that does not exist gives an empty text.
MyCString WizardPage::FieldText(int id) const {
  MyCString text;
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

void WizardPage::SetFieldText(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

void WizardPage::SetLabel(int id, UINT text) { SetFieldText(id, LoadStr(text)); }

void WizardPage::SetButtonCaption(int id) {
  if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
}

BOOL WizardPage::Next() { return controller_.BaseNext() ? TRUE : FALSE; }

void WizardPage::Back() { controller_.BaseBack(); }

void WizardPage::Finish() {
  CWnd* finish = GetDlgItem(kFinish);
  // The letter reaches this method even while the button is disabled, so the button's state is
  // tested here again.
  if (finish && !finish->IsWindowEnabled()) return;
  // The page's own Next runs first, so its checks and its saving apply to Finish as well;
  // BaseFinish is told whether the page was left.
  controller_.BaseFinish(Next() != FALSE);
}

void WizardPage::OnCancel() {
  if (controller_.ConfirmCancel()) {
    // No is the default button, so a hasty Enter keeps the wizard open.
    if (ShowMessageBox(this, LoadStr(controller_.CancelQuestion()), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
      return;
  }
  controller_.Cancel();
}

BOOL WizardPage::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    // Backspace means Back only as the very first input. After another key, a left click or an Alt
    // combination it goes to the control, where it deletes a character as usual.
    if (msg->wParam == VK_BACK && !firstKeySeen_) {
      firstKeySeen_ = true;
      Back();
      return TRUE;
    }
    firstKeySeen_ = true;
    // On radio pages the arrow keys are used up here, so the dialog's own arrow handling does not
    // move the choice a second time.
    if (radioPage_ && (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
      OnUpDown(msg->wParam == VK_UP);
      return TRUE;
    }
  } else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_SYSKEYDOWN) {
    firstKeySeen_ = true;
  }
  return CMyDialog::PreTranslateMessage(msg);
}

}  // namespace wizard
