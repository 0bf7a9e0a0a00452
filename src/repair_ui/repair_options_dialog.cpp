/*
 * Runs a modal question with two radio answers and leaves the chosen index in `choice`.
 * OnInitDialog binds the controls to the members and fills them from the texts and the
 * preselection the caller set beforehand. Clicks and the Up and Down keys both end in Choose,
 * which keeps the radio group and `choice` in step.
 */
#include "repair_ui/repair_options_dialog.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include "toolkit/button_catalogue.h"

namespace {

constexpr int kHelpCaption = 6317;
constexpr int kOkCaption = 6329;
constexpr int kCancelCaption = 6300;

// Set at the end of OnInitDialog and cleared by the destructor, so it still points to a dialog
// that has closed but is not yet destroyed.
RepairOptionsDialog* g_shown = nullptr;

// The question and the two answers are texts of two lines: drawn as labels, without the frame
// and scroll bars of a text field.
void ShowAsLabel(CWnd* text) {
  if (auto* edit = text ? qobject_cast<QPlainTextEdit*>(text->GetWidget()) : nullptr) {
    edit->setFrameStyle(QFrame::NoFrame);
    edit->document()->setDocumentMargin(0);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(RepairOptionsDialog, CMyDialog)
  ON_CONTROL_RANGE(BN_CLICKED, kAddMissing, kReconstruct, OnChoice)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

RepairOptionsDialog::RepairOptionsDialog(CWnd* parent) : CMyDialog(kTemplate, parent, 3000) {
  RegisterButtonClasses();
}

// Another dialog may have taken g_shown over meanwhile; the check leaves that pointer alone.
RepairOptionsDialog::~RepairOptionsDialog() {
  if (g_shown == this) g_shown = nullptr;
}

RepairOptionsDialog* RepairOptionsDialog::Shown() { return g_shown; }

BOOL RepairOptionsDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (const LayoutElement& e : Elements())
    if (CWnd* w = GetDlgItem(e.id)) PlaceControl(e.id, w);
  question_.SubclassDlgItem(kQuestion, this);
  question_.SetWindowText(question);
  ShowAsLabel(&question_);
  const int labelIds[2] = {kAddLabel, kReconstructLabel};
  // The index doubles as the value of `choice`: i = 1 binds radio 4944 and label 1061, and that
  // radio starts selected when `choice` is 1.
  for (size_t i = 0; i < 2; ++i) {
    radios_[i].SubclassDlgItem(static_cast<UINT>(kAddMissing + static_cast<int>(i)), this);
    labels_[i].SubclassDlgItem(static_cast<UINT>(labelIds[i]), this);
    labels_[i].SetWindowText(options[i]);
    labels_[i].SetSel(0, 0);
    labels_[i].SetCheckBox(&radios_[i]);
    ShowAsLabel(&labels_[i]);
    radios_[i].SetGroup(&group_, 0, choice == static_cast<int>(i));
  }
  if (pictureBitmap_.LoadBitmap(kPictureBitmap) && picture_.SubclassDlgItem(kPicture, this))
    picture_.SetBitmap(&pictureBitmap_);
  for (int id : {static_cast<int>(kHelpButton), static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  RegisterHotkey(kHelpButton, kHelpCaption, [this] { OnHelp(); });
  RegisterHotkey(IDOK, kOkCaption, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, kCancelCaption, [this] { OnCancel(); });
  SetWindowText(caption.IsEmpty() ? MyCString(ProductName()) : caption);
  g_shown = this;
  return TRUE;
}

void RepairOptionsDialog::Choose(int i) {
  group_.Select(&radios_[static_cast<size_t>(i)]);
  choice = i;
}

// The ids are consecutive, so 4943 gives 0 and 4944 gives 1, the range Choose needs to index
// radios_.
void RepairOptionsDialog::OnChoice(UINT id) { Choose(static_cast<int>(id) - kAddMissing); }

BOOL RepairOptionsDialog::PreTranslateMessage(MSG* msg) {
  // Taken before the focused control gets the key; Up selects the first answer and Down the
  // second, without wrapping round.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
    Choose(msg->wParam == VK_UP ? kAddMissingChoice : kReconstructChoice);
    return TRUE;
  }
  return CMyDialog::PreTranslateMessage(msg);
}
