/*
 * Loads the stored disc options into the dialog's controls and saves them back on OK. One table,
 * kSwitches, ties each check box to its label, text and option bit, and both OnInitDialog and OnOK
 * walk it, so loading and saving cannot disagree about a bit. Between the two, OnBox keeps the
 * boxes current.
 */
#include "archiving_ui/disc_options_dialog.h"

#include "archiving/disc_options.h"
#include "base/message_box.h"
#include "interop/window_messages.h"
#include "settings/app_context.h"

namespace {

struct Switch {
  int box;
  int label;
  UINT text;
  unsigned bit;
};
// Row order decides which element of labels_ a switch gets. That array has five elements, so a
// further row needs it enlarged, as well as a case in Box and an entry in the message map.
constexpr Switch kSwitches[] = {
    {ArchiveMediumOptionsDialog::kManualSize, 1062, 2836, archiving::kMediaManualSize},
    {ArchiveMediumOptionsDialog::kVerify, 1063, 2837, archiving::kMediaVerify},
    {ArchiveMediumOptionsDialog::kNoBuffering, 1064, 2838, archiving::kMediaNoBuffering},
    {ArchiveMediumOptionsDialog::kEject, 1065, 2839, archiving::kMediaEject},
    {ArchiveMediumOptionsDialog::kMultiSession, 1128, 2840, archiving::kMediaMultiSession},
};

}  // namespace

// The first range covers the ids 1180 to 1183, thus four of the boxes; 2378 lies outside it and
// needs its own entry.
BEGIN_MESSAGE_MAP(ArchiveMediumOptionsDialog, CMyDialog)
  ON_COMMAND_RANGE(ArchiveMediumOptionsDialog::kVerify, ArchiveMediumOptionsDialog::kMultiSession, OnBox)
  ON_COMMAND_RANGE(ArchiveMediumOptionsDialog::kNoBuffering, ArchiveMediumOptionsDialog::kNoBuffering, OnBox)
END_MESSAGE_MAP()

ArchiveMediumOptionsDialog::ArchiveMediumOptionsDialog(CWnd* parent) : CMyDialog(kTemplate, parent, kArena) {}

ArchiveMediumOptionsDialog::~ArchiveMediumOptionsDialog() = default;

CCheckButton& ArchiveMediumOptionsDialog::Box(int id) {
  switch (id) {
    case kManualSize: return manualSize_;
    case kVerify: return verify_;
    case kNoBuffering: return noBuffering_;
    case kEject: return eject_;
    // Any id without a case above ends up here, so a new box without its own case would silently
    // act on multiSession_.
    default: return multiSession_;
  }
}

BOOL ArchiveMediumOptionsDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  title_.SubclassDlgItem(1060, this);
  nameLabel_.SubclassDlgItem(1061, this);
  name_.SubclassDlgItem(kName, this);
  help_.SubclassDlgItem(kHelpId, this);
  ok_.SubclassDlgItem(IDOK, this);
  cancel_.SubclassDlgItem(IDCANCEL, this);
  // The loop walks a copy of the list, so nothing PlaceControl does to the original can disturb
  // it.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id)) PlaceControl(e.id, w);
  SetHotkey(kHelpId, LayoutElement::kNoLetter, [this] { OnHelp(); });
  SetHotkey(IDOK, LayoutElement::kNoLetter, [this] { OnOK(); });
  SetHotkey(IDCANCEL, LayoutElement::kNoLetter, [this] { OnCancel(); });
  const archiving::DiscOptions options = archiving::LoadDiscOptions(App().parSet);
  // Kept for OnOK, which can no longer tell the state at opening from the box once the user has
  // clicked it.
  multiSessionAtOpen_ = options.MultiSession();
  int i = 0;
  for (const Switch& s : kSwitches) {
    CCheckButton& box = Box(s.box);
    box.SubclassDlgItem(static_cast<UINT>(s.box), this);
    box.SetStyle((options.pars & s.bit) != 0, 0);
    CCheckLabel& label = labels_[i++];
    label.SubclassDlgItem(static_cast<UINT>(s.label), this);
    label.SetWindowText(LoadStr(s.text));
    label.SetCheckBox(&box);
  }
  help_.SetText();
  ok_.SetText();
  cancel_.SetText();
  title_.SetWindowText(LoadStr(2834));
  nameLabel_.SetWindowText(LoadStr(2835));
  name_.LimitText(archiving::kMediaNameLength);
  name_.SetWindowText(options.name);
  return TRUE;
}

void ArchiveMediumOptionsDialog::OnBox(UINT id) {
  CCheckButton& box = Box(static_cast<int>(id));
  box.Toggle();
  // Verifying reads the files back from the staged copies: it needs the local buffer.
  if (static_cast<int>(id) == kVerify && box.checked) noBuffering_.SetCheck(FALSE);
  // The warning only informs: the box stays checked whatever the user does with the message.
  if (static_cast<int>(id) == kMultiSession && box.checked && !IsDialogHidden(kMultiSessionHideNumber))
    ShowMessageBox(this, LoadStr(kMultiSessionWarning), MB_OK | MB_ICONEXCLAMATION, 0, kMultiSessionHideNumber);
}

void ArchiveMediumOptionsDialog::OnOK() {
  UpdateData(TRUE);
  // Loading again before saving keeps any option fields this dialog does not edit.
  archiving::DiscOptions options = archiving::LoadDiscOptions(App().parSet);
  // The bits are rebuilt from zero, so an unchecked box clears its bit. With only verify and eject
  // checked, pars becomes kMediaVerify | kMediaEject.
  options.pars = 0;
  for (const Switch& s : kSwitches)
    if (Box(s.box).checked) options.pars |= s.bit;
  MyCString name;
  name_.GetWindowText(name);
  options.name = name.IsEmpty() ? MyCString(archiving::kProductName) : name;
  archiving::SaveDiscOptions(App().parSet, options);
  multiSessionStaysOn = multiSessionAtOpen_ && multiSession_.checked;
  CMyDialog::OnOK();
}
