/*
 * Edits one file pattern, typed, browsed for or built by a small wizard. Patterns are kept in a
 * form with backslashes and shown as Linux paths, so text passes PatternShown on its way to the
 * field and PatternFromTyped on its way back. OnOK checks the pattern, and the wizard's result
 * goes into the field and so through the same checks. The wizard is a loop in PathWizard::Run:
 * each page is a modal dialog that leaves its answer and the next page's number in the shared
 * PathWizard object.
 */
#include "pages_ui/path_input_dialog.h"

#include <initializer_list>

#include "base/message_box.h"
#include "base/path_strings.h"
#include "base/string_lists.h"
#include "base_ui/list_box_fill.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "pages/type_rule_patterns.h"
#include "pages_ui/page_questions.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_beep.h"

namespace pages {

namespace {

constexpr UINT kSelectionTimer = 1;
constexpr int kSelectionDelayMs = 100;
constexpr int kWizardHelp = 639;

CMyDialog* g_shownPage = nullptr;

}  // namespace

// ---- Browse

MyCString BrowseFileName(CWnd* parent, const MyCString& startDirectory, BOOL* chosen) {
  // The folder is offered with "*" as the file name, for example "D:\data\*", so that the dialog
  // starts there without naming a file.
  MyCString offered = startDirectory;
  AppendBackslashIfMissing(offered);
  offered += "*";
  const MyCString filter = LoadStr(PathInputDialog::kAllFiles) + " (*)|*||";
  CFileDialog dialog(TRUE, nullptr, offered, OFN_HIDEREADONLY, filter, parent);
  *chosen = dialog.DoModal() == IDOK ? TRUE : FALSE;
  if (!*chosen) return MyCString();
  MyCString name = dialog.GetFileName();
  // Only the name is returned, without its folder. An untouched "*" gives an empty name with
  // `chosen` TRUE, so callers must tell it from a cancel by `chosen`.
  return name == "*" ? MyCString() : name;
}

// ---- Path Input

BEGIN_MESSAGE_MAP(PathInputDialog, KitDialog)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kWizard, OnWizard)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_TIMER()
END_MESSAGE_MAP()

PathInputDialog::PathInputDialog(CWnd* parent) : KitDialog(kPathInputTemplate, parent, 3000) { RegisterButtonClasses(); }

PathInputDialog::~PathInputDialog() = default;

BOOL PathInputDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  field_.SubclassDlgItem(kField, this);
  PlaceControls({kFrame, kPrompt, kField, kBrowse, kWizard, kHelpButton, IDOK, IDCANCEL});
  SetButtonCaptions({kBrowse, kWizard, kHelpButton, IDOK, IDCANCEL});
  RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
  RegisterHotkey(kWizard, 6305, [this] { OnWizard(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  if (CWnd* p = GetDlgItem(kPrompt)) p->SetWindowText(prompt);
  SetFieldText(text);
  field_.SetFocus();
  // The caret is placed only after a delay of 100 ms, once the focus change is over; OnTimer stops
  // the timer, so it works once.
  SetTimer(kSelectionTimer, kSelectionDelayMs);
  return FALSE;
}

void PathInputDialog::OnTimer(UINT_PTR id) {
  if (id != kSelectionTimer) return;
  KillTimer(kSelectionTimer);
  // Typing goes behind the text instead of replacing it.
  field_.SetSel(field_.GetWindowTextLength(), field_.GetWindowTextLength());
}

MyCString PathInputDialog::FieldText() const {
  MyCString value;
  field_.GetWindowText(value);
  return value;
}

void PathInputDialog::SetFieldText(const MyCString& value) {
  // A pattern with a drive or share is shown as the Linux path; OK takes it back as it was.
  shownFrom_ = value;
  field_.SetWindowText(PatternShown(value));
}

void PathInputDialog::FocusField() {
  field_.SetFocus();
  field_.SetSel(0, -1);
}

void PathInputDialog::OnOK() {
  // 1. The text in the system's form ("/" typed on Linux).
  MyCString value = PatternFromTyped(FieldText(), shownFrom_);
  // 2. - 3. Characters, and a drive or network path that does not exist.
  if (!CheckFileNameInput(value)) return FocusField();
  // A second character ":" or a leading double backslash marks a drive or share path, as in
  // "C:\x"; a plain pattern such as "*.tmp" skips the existence question.
  const bool rooted = value.GetLength() >= 2 && (value.GetAt(1) == ':' || value.Left(2) == "\\\\");
  if (rooted && !CheckPathExistsAsk(value, FALSE, TRUE)) return FocusField();
  // 4. - 5. A folder means everything below it; the source path itself is no pattern.
  if (value.Right(1) == "\\") value += "*";
  // Compared only after a folder has got its "*", so a source folder typed with its trailing
  // separator arrives here as "C:\data\*".
  if (PatternIsSourcePath(value, sourcePath)) {
    ShowMessageBox(this, FormatText(kSameAsSource, PatternShown(value)), MB_OK | MB_ICONSTOP);
    return FocusField();
  }
  // 6. The pattern form; a pattern that matches every file would leave nothing to save.
  ToPatternForm(value);
  if (PatternMatchesEverything(value)) {
    ShowMessageBox(this, FormatText(kMatchesEverything, PatternShown(value)), MB_OK | MB_ICONSTOP);
    return FocusField();
  }
  SetFieldText(value);
  text = value;
  CMyDialog::OnOK();
}

void ShowPatternList(CStringList& list, CListBox& box) {
  // The list itself is sorted, not a copy, and the box is filled in that order from converted
  // text; a row's text can therefore differ from its entry.
  if (list.GetCount() >= 2) SortStringListNoCase(list, TRUE);
  CStringList shown;
  for (POSITION at = list.GetHeadPosition(); at;) shown.AddTail(PatternShown(list.GetNext(at)));
  box.ResetContent();
  FillListBoxWithExtent(box, &shown, nullptr, 0);
}

void PathInputDialog::OnBrowse() {
  BOOL chosen = FALSE;
  const MyCString name = BrowseFileName(this, startDirectory, &chosen);
  if (chosen) SetFieldText(name);
}

void PathInputDialog::OnWizard() {
  text = FieldText();
  PathWizard wizard;
  // Goes in as the start folder and comes back as the built pattern, which is used only when the
  // wizard was finished.
  MyCString built = startDirectory;
  const BOOL finished = wizard.Run(this, built);
  if (!finished) return;
  MyCString form = PatternFromTyped(built);
  ToPatternForm(form);
  SetFieldText(form);
  // From the list editor a built pattern is accepted at once, without a second OK; if a check
  // refuses it, the dialog stays open.
  if (fromListEditor) OnOK();
}

// ---- The wizard

CMyDialog* PathWizard::Shown() { return g_shownPage; }

// Runs the pages one after another until one sets kFinished; any answer other than IDOK ends the
// loop as cancelled. The page object is new each time, so what must outlive it (result, choice,
// position) is kept in this object.
BOOL PathWizard::Run(CWnd* ownerWindow, MyCString& text) {
  HelpContexts& help = AppHelpContexts();
  help.PushHelpContext(kWizardHelp, FALSE);
  owner = ownerWindow;
  inputPath = text;
  result.Empty();
  page = kChoicePage;
  choice = 0;
  // Marks that no page has been placed yet; the first one works out its position.
  position = CPoint(-9999, -9999);
  BOOL finished = TRUE;
  while (page != kFinished) {
    UINT templateId = 0;
    switch (page) {
      case kChoicePage: templateId = kChoiceTemplate; break;
      case kFileNamePage: templateId = kFileNameTemplate; break;
      case kSubdirectoryPage: templateId = kSubdirectoryTemplate; break;
      default: break;
    }
    if (!templateId) {
      finished = FALSE;
      break;
    }
    help.HelpDialogId = static_cast<int>(templateId);
    PathWizardPage shown(templateId, *this, owner);
    // Points to a local object, so it is cleared as soon as DoModal returns.
    g_shownPage = &shown;
    const INT_PTR answer = shown.DoModal();
    g_shownPage = nullptr;
    if (answer != IDOK) {
      finished = FALSE;
      break;
    }
  }
  // Also assigned after a cancel, when `result` may be empty or hold text kept by Back, so the
  // return value decides whether `text` counts. The loop is left by break so that the help context
  // is popped on each way out.
  text = result;
  help.PopHelpContext();
  return finished;
}

BEGIN_MESSAGE_MAP(PathWizardPage, KitDialog)
  ON_BN_CLICKED(kBack, OnBack)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kForward, OnOK)
  ON_COMMAND_RANGE(kFileRadio, kFolderRadio, OnRadio)
  ON_EN_CHANGE(kFileField, OnFieldChanged)
  ON_EN_CHANGE(kSubdirectoryField, OnFieldChanged)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

PathWizardPage::PathWizardPage(UINT templateId, PathWizard& wizard, CWnd* parent)
    : KitDialog(templateId, parent, 3000), wizard_(wizard) {
  RegisterButtonClasses();
}

PathWizardPage::~PathWizardPage() = default;

// Null on the choice page; UpdateForward and OnBrowse use that to tell the pages apart.
CEdit* PathWizardPage::Field() const {
  if (wizard_.page == PathWizard::kFileNamePage) return dynamic_cast<CEdit*>(GetDlgItem(kFileField));
  if (wizard_.page == PathWizard::kSubdirectoryPage) return dynamic_cast<CEdit*>(GetDlgItem(kSubdirectoryField));
  return nullptr;
}

BOOL PathWizardPage::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (const LayoutElement& e : Elements())
    if (CWnd* w = GetDlgItem(e.id)) PlaceControl(e.id, w);
  if (bannerBitmap_.LoadBitmap(kBannerBitmap) && banner_.SubclassDlgItem(kBanner, this)) banner_.SetBitmap(&bannerBitmap_);
  SetButtonCaptions({kBack, kForward, kHelpButton, IDCANCEL, kBrowse});
  RegisterHotkey(kBack, 6342, [this] { OnBack(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  const auto setText = [this](int id, UINT text) {
    if (CWnd* w = GetDlgItem(id)) w->SetWindowText(LoadStr(text));
  };
  if (wizard_.page == PathWizard::kChoicePage) {
    RegisterHotkey(kForward, 6340, [this] { OnOK(); });
    plainKeyHotkeys = TRUE;
    for (auto [id, text] : {std::pair{1060, 2060u}, {1061, 2061u}, {1066, 2062u}, {1068, 2063u}, {1069, 2064u}}) setText(id, text);
    file_.SubclassDlgItem(kFileRadio, this);
    subdirectory_.SubclassDlgItem(kSubdirectoryRadio, this);
    folder_.SubclassDlgItem(kFolderRadio, this);
    CRadioButton* radios[] = {&file_, &subdirectory_, &folder_};
    // Choices count from 1, in the order of the array: choice 2 marks the subdirectory button, and
    // 0 leaves all three clear.
    for (int i = 0; i < 3; ++i) radios[i]->SetGroup(&radios_, 0, wizard_.choice == i + 1);
  } else {
    RegisterHotkey(kForward, 6315, [this] { OnOK(); });
    RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
    if (wizard_.page == PathWizard::kFileNamePage) {
      for (auto [id, text] : {std::pair{1060, 2065u}, {1061, 2066u}, {1066, 2067u}, {1063, 2068u}, {1064, 2069u}, {1065, 2070u}})
        setText(id, text);
    } else {
      for (auto [id, text] : {std::pair{1060, 2074u}, {1061, 2075u}, {1143, 2076u}, {1144, 2077u}, {1145, 2078u}, {1066, 2079u}})
        setText(id, text);
    }
    if (CEdit* field = Field()) {
      // Empty at first; after Back it holds the text typed before, whichever of the two pages
      // comes next.
      field->SetWindowText(wizard_.result);
      field->SetFocus();
    }
  }
  // Every page stands where the user left the one before.
  if (wizard_.position.x == -9999) {
    CRect own, ownerRect;
    GetWindowRect(&own);
    if (wizard_.owner) wizard_.owner->GetWindowRect(&ownerRect);
    // With an owner whose right edge is 900 and top 100, the first page stands at 700, 70.
    wizard_.position = CPoint(ownerRect.right - 200, ownerRect.top - 30);
  }
  SetWindowPos(nullptr, wizard_.position.x, wizard_.position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  UpdateForward();
  return wizard_.page == PathWizard::kChoicePage;
}

void PathWizardPage::UpdateForward() {
  CWnd* forward = GetDlgItem(kForward);
  if (!forward) return;
  if (CEdit* field = Field()) {
    forward->EnableWindow(field->GetWindowTextLength() > 0);
  } else {
    forward->EnableWindow(wizard_.choice != 0);
  }
}

void PathWizardPage::OnFieldChanged() { UpdateForward(); }

void PathWizardPage::OnRadio(UINT id) {
  CRadioButton* button = id == kFileRadio ? &file_ : id == kSubdirectoryRadio ? &subdirectory_ : &folder_;
  radios_.Select(button);
  wizard_.choice = id == kFileRadio ? 1 : id == kSubdirectoryRadio ? 2 : 3;
  UpdateForward();
  if (CWnd* forward = GetDlgItem(kForward)) forward->SetFocus();
}

BOOL PathWizardPage::ChooseFolder(const MyCString& start, MyCString& chosen) {
  AppHelpContexts().PushHelpContext(kSelectDirectoryHelp, FALSE);
  SelectDirectoryDialog dialog(this);
  dialog.path = start;
  const BOOL ok = dialog.DoModal() == IDOK;
  AppHelpContexts().PopHelpContext();
  if (ok) chosen = dialog.path;
  return ok;
}

void PathWizardPage::OnOK() {
  // Enter respects a disabled forward button.
  CWnd* forward = GetDlgItem(kForward);
  if (forward && !forward->IsWindowEnabled()) {
    if (wizard_.page == PathWizard::kChoicePage) MessageBeep(0);
    return;
  }
  CRect place;
  GetWindowRect(&place);
  wizard_.position = place.TopLeft();
  if (wizard_.page == PathWizard::kChoicePage) {
    if (wizard_.choice == 0) return MessageBeep(0);
    if (wizard_.choice == 3) {
      MyCString chosen;
      // Cancelling the folder selection keeps this page open, with the choice as it was.
      if (!ChooseFolder(WizardStartFolder(wizard_.inputPath, wizard_.inputPath), chosen)) return;
      wizard_.result = chosen;
      wizard_.page = PathWizard::kFinished;
    } else {
      // Choices 1 and 2 are also used as the numbers of the file name and subdirectory pages; the
      // two numberings must stay equal.
      wizard_.page = wizard_.choice;
    }
    return CMyDialog::OnOK();
  }
  MyCString value;
  if (CEdit* field = Field()) field->GetWindowText(value);
  value = PatternFromTyped(value);
  wizard_.result = wizard_.page == PathWizard::kFileNamePage ? FileNamePageResult(value) : SubdirectoryPageResult(value);
  wizard_.page = PathWizard::kFinished;
  CMyDialog::OnOK();
}

void PathWizardPage::OnBack() {
  if (wizard_.page == PathWizard::kChoicePage) return;
  if (CEdit* field = Field()) field->GetWindowText(wizard_.result);
  // Page number and choice are the same number here, so the button chosen before is marked again.
  wizard_.choice = wizard_.page;
  wizard_.page = PathWizard::kChoicePage;
  CRect place;
  GetWindowRect(&place);
  wizard_.position = place.TopLeft();
  // Closes with IDOK because Run takes any other answer as a cancel; the base version is called
  // since this class's OnOK would not go back to the choice page but act on the forward button.
  CMyDialog::OnOK();
}

void PathWizardPage::OnBrowse() {
  CEdit* field = Field();
  if (!field) return;
  if (wizard_.page == PathWizard::kFileNamePage) {
    BOOL chosen = FALSE;
    const MyCString name = BrowseFileName(this, wizard_.inputPath, &chosen);
    if (chosen) field->SetWindowText(name);
  } else {
    MyCString typed;
    field->GetWindowText(typed);
    MyCString chosen;
    // The typed text serves as the start folder only if it begins with a drive or share; only the
    // last folder name of the selection goes into the field.
    if (ChooseFolder(WizardStartFolder(typed.GetLength() >= 2 && (typed.GetAt(1) == ':' || typed.Left(2) == "\\\\")
                                           ? typed : wizard_.inputPath,
                                       wizard_.inputPath),
                     chosen))
      field->SetWindowText(LastFolderName(chosen));
  }
  UpdateForward();
}

}  // namespace pages
