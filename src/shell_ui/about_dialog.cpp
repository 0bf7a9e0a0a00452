/*
 * Shows the modal About box: ShowAboutDialog builds the dialog and runs it, and OnInitDialog
 * attaches the five text lines and the OK button to the template's controls, taking the text of
 * each line from LineText.
 */
#include "shell_ui/about_dialog.h"

#include "toolkit/button_captions.h"
#include "toolkit/help_topics.h"

namespace {

constexpr int kVersionText = 6002;
constexpr int kNoticeText = 6004;
constexpr int kFileVersionText = 6006;
constexpr int kMakerText = 6007;
constexpr int kPortableText = 6008;
constexpr const char* kProgramVersion = "5.0";
constexpr const char* kFileVersion = "5.0.1.0";
constexpr const char* kNoticeYear = "2008";

}  // namespace

CAboutDialog::CAboutDialog(const MyCString& productName, BOOL portable, CWnd* parent)
    : CMyDialog(kTemplate, parent, 3000), productName_(productName), portable_(portable) {
  RegisterButtonClasses();
}

CAboutDialog::~CAboutDialog() = default;

MyCString CAboutDialog::LineText(int id) const {
  // Built up front because either 1061 or 1062 shows it, depending on the mode.
  const MyCString notice = LoadStr(kNoticeText) + kNoticeYear + LoadStr(kMakerText);
  switch (id) {
    case 1064: return productName_;
    case 1060: return LoadStr(kVersionText) + kProgramVersion;
    case 1063: return LoadStr(kFileVersionText) + kFileVersion;
    case 1061: return portable_ ? LoadStr(kPortableText) : notice;
    case 1062: return portable_ ? notice : MyCString();
    default: return MyCString();
  }
}

BOOL CAboutDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (int i = 0; i < 5; ++i) {
    const int id = 1060 + i;
    // The control is attached first, because placing it and setting its text both go through the
    // lines_ object; i = 3 gives id 1063, the file version.
    lines_[static_cast<size_t>(i)].SubclassDlgItem(static_cast<UINT>(id), this);
    PlaceControl(id, &lines_[static_cast<size_t>(i)]);
    lines_[static_cast<size_t>(i)].SetWindowText(LineText(id));
  }
  PlaceControl(kIconId, GetDlgItem(kIconId));
  ok_.SubclassDlgItem(IDOK, this);
  PlaceControl(IDOK, &ok_);
  ok_.SetText(kOkCaption);
  RegisterHotkey(IDOK, -1, [this] { OnOK(); });
  m_nIDHelp = kHelpId;
  return TRUE;
}

void ShowAboutDialog(CWnd* parent, const MyCString& productName, BOOL portable) {
  // Pushed before the dialog opens and popped once DoModal returns, so the help context stack is
  // balanced again.
  AppHelpContexts().PushHelpContext(kDefaultHelpContext, FALSE);
  CAboutDialog dialog(productName, portable, parent);
  dialog.DoModal();
  AppHelpContexts().PopHelpContext();
}
