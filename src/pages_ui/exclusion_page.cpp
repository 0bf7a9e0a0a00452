/*
 * Lets the user edit two pattern lists of one job, shown in two list boxes, with one set of
 * methods whose bool argument picks the exclusion or the force side. A button, hotkey or double
 * click leads to a handler that changes the list in host->copy.working and then brings the box
 * into line. Row n of a box is used as entry n of its list, so both must change together. The
 * handlers need host to be set; loading, transfer and reloading check for it. After its nested
 * dialogs the page repaints itself through a short timer.
 */
#include "pages_ui/exclusion_page.h"

#include <initializer_list>
#include <vector>

#include "base/message_box.h"
#include "base/string_lists.h"
#include "base_ui/list_box_fill.h"
#include "fileio/screen_paths.h"
#include "pages/type_rule_patterns.h"
#include "pages_ui/job_paths_page.h"
#include "pages_ui/list_edit_dialog.h"
#include "pages_ui/page_questions.h"
#include "pages_ui/path_input_dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "shell/standard_exclusions.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"

namespace pages {

namespace {

// Started after a nested dialog and stopped at its first tick by OnTimer, so each start leads to
// one repaint.
constexpr UINT kRepaintTimer = 8;
constexpr int kPathInputHelp = 636;
constexpr UINT kAddStandard = 3127;

}  // namespace

// A double click on an entry takes the same path as the Edit button, and both boxes report
// selection changes to one handler.
BEGIN_MESSAGE_MAP(CExclusionPage, SourcePathPage)
  ON_BN_CLICKED(kExcludeNew, OnExcludeNew)
  ON_BN_CLICKED(kForceNew, OnForceNew)
  ON_BN_CLICKED(kExcludeEdit, OnExcludeEdit)
  ON_BN_CLICKED(kForceEdit, OnForceEdit)
  ON_BN_CLICKED(kExcludeDelete, OnExcludeDelete)
  ON_BN_CLICKED(kForceDelete, OnForceDelete)
  ON_BN_CLICKED(kStandard, OnStandard)
  ON_BN_CLICKED(kExcludeListEditor, OnExcludeListEditor)
  ON_BN_CLICKED(kForceListEditor, OnForceListEditor)
  ON_LBN_SELCHANGE(kExcludeBox, OnSelectionChanged)
  ON_LBN_SELCHANGE(kForceBox, OnSelectionChanged)
  ON_LBN_DBLCLK(kExcludeBox, OnExcludeEdit)
  ON_LBN_DBLCLK(kForceBox, OnForceEdit)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CExclusionPage::CExclusionPage() : SourcePathPage(kTemplate, kExclusionPageType) {}

CExclusionPage::~CExclusionPage() = default;

int CExclusionPage::OnCreate(LPCREATESTRUCT cs) {
  // A return of -1 makes Windows give up creating the window, so the base class's failure is
  // passed on before the bitmap is touched.
  if (SourcePathPage::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

BOOL CExclusionPage::OnInitDialog() {
  SourcePathPage::OnInitDialog();
  // Walks a copy of the element list, so the loop stays valid even if placing a control alters the
  // page's own list. The title is left out.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && e.id != kTitle) PlaceControl(e.id, w);
  for (int id : std::initializer_list<int>{kExcludeNew, kStandard, kExcludeEdit, kExcludeDelete, kExcludeListEditor, kForceNew,
                                           kForceEdit, kForceDelete, kForceListEditor})
    if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      b->SetText();
      // A button's help number is its control id, except for the standard button, which has a
      // number of its own.
      b->SetHelp(this, id == kStandard ? 3931 : id);
    }
  // Hotkeys call the handlers directly, so a handler can't rely on its button being enabled and
  // has to test the selection or the state itself.
  RegisterHotkey(kExcludeNew, 6327, [this] { OnNew(true); });
  RegisterHotkey(kForceNew, 6328, [this] { OnNew(false); });
  RegisterHotkey(kExcludeEdit, 6307, [this] { OnEdit(true); });
  RegisterHotkey(kForceEdit, 6308, [this] { OnEdit(false); });
  RegisterHotkey(kExcludeDelete, 6321, [this] { OnDelete(true); });
  RegisterHotkey(kForceDelete, 6323, [this] { OnDelete(false); });
  RegisterHotkey(kStandard, 6343, [this] { OnStandard(); });
  RegisterHotkey(kExcludeListEditor, 6357, [this] { OnListEditor(true); });
  RegisterFrameHotkeys();
  // Comes last because it fills the boxes and sets the button states, for which the controls must
  // be in place.
  LoadPageData();
  return TRUE;
}

// Gives null when the control is missing or isn't a list box; several callers rely on that to skip
// their work.
CListBox* CExclusionPage::Box(bool exclusion) const {
  return dynamic_cast<CListBox*>(GetDlgItem(exclusion ? kExcludeBox : kForceBox));
}

// Returns the working record's own list, not a copy, so changes through the reference take effect
// at once. Must not be called while host is null.
CStringList& CExclusionPage::ListOf(bool exclusion) {
  return exclusion ? host->copy.working.ExcludeList : host->copy.working.ForceList;
}

MyCString CExclusionPage::SourceFieldText() const { return host ? host->SourceText() : MyCString(); }

void CExclusionPage::LoadPageData() {
  SourcePathPage::LoadPageData();
  if (!host) return;
  for (bool exclusion : {true, false}) {
    if (CListBox* box = Box(exclusion)) {
      ShowPatternList(ListOf(exclusion), *box);
    }
  }
  // Filling the boxes afresh leaves no entry selected, so there is nothing to edit or delete until
  // the user picks one.
  for (int id : {kExcludeEdit, kExcludeDelete, kForceEdit, kForceDelete})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  if (CWnd* w = GetDlgItem(kStandard)) w->EnableWindow(TRUE);
}

// Edit needs exactly one selected entry, Delete at least one: with three selected, Edit is off and
// Delete on. A missing box counts as no selection.
void CExclusionPage::UpdateButtons(bool exclusion) {
  CListBox* box = Box(exclusion);
  const int selected = box ? box->GetSelCount() : 0;
  GetDlgItem(exclusion ? kExcludeEdit : kForceEdit)->EnableWindow(selected == 1);
  GetDlgItem(exclusion ? kExcludeDelete : kForceDelete)->EnableWindow(selected >= 1);
}

void CExclusionPage::OnSelectionChanged() {
  UpdateButtons(true);
  UpdateButtons(false);
}

// Shows the input dialog for one pattern and writes to text only on OK, so after a cancel the
// caller still has its old value. The help context and the bubble help state are changed for the
// time of the dialog and put back on both outcomes.
BOOL CExclusionPage::AskPattern(bool exclusion, MyCString& text, BOOL fromListEditor) {
  HelpContexts& help = AppHelpContexts();
  help.PushHelpContext(kPathInputHelp, FALSE);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  PathInputDialog input(nullptr);
  input.prompt = LoadStr(ListEditDialog::PromptOf(exclusion ? pages::kExclusionList : pages::kForceList));
  input.sourcePath = SourceFieldText();
  input.startDirectory = SourceFieldText();
  input.fromListEditor = fromListEditor;
  input.text = text;
  const BOOL ok = input.DoModal() == IDOK;
  EnableBubbleHelp(bubbles);
  help.PopHelpContext();
  SetTimer(kRepaintTimer, 50);
  if (ok) text = input.text;
  return ok;
}

void CExclusionPage::OnNew(bool exclusion) {
  MyCString text;
  if (!AskPattern(exclusion, text, TRUE) || text.IsEmpty()) return;
  // AddPattern reports the row of the entry, which is used after the refill to select it. An empty
  // input was already turned away above and adds nothing.
  const int row = AddPattern(ListOf(exclusion), text);
  CListBox* box = Box(exclusion);
  if (!box) return;
  ShowPatternList(ListOf(exclusion), *box);
  SelectOnlyListBoxItem(*box, row);
  box->SetFocus();
  UpdateButtons(exclusion);
}

void CExclusionPage::OnEdit(bool exclusion) {
  CListBox* box = Box(exclusion);
  // Needed although the button is off without a single selection, because the hotkey and a double
  // click also lead here.
  if (!box || box->GetSelCount() != 1) return;
  const int row = box->GetCaretIndex();
  CStringList& list = ListOf(exclusion);
  const MyCString old = PatternAt(list, row);
  MyCString text = old;
  if (!AskPattern(exclusion, text, FALSE)) return;
  // Clearing the text of an existing entry is taken as a wish to delete it and needs a
  // confirmation; on any answer but Yes the entry stays.
  if (text.IsEmpty()) {
    if (AskAboutEntries(this, FormatText(exclusion ? 2094 : 2095, old)) != IDYES) return;
    RemovePatternAt(list, row);
    // The same row goes from the list and from the box, which keeps their numbering equal without
    // a refill.
    box->DeleteString(static_cast<UINT>(row));
    GetDlgItem(exclusion ? kExcludeEdit : kForceEdit)->EnableWindow(FALSE);
    GetDlgItem(exclusion ? kExcludeDelete : kForceDelete)->EnableWindow(FALSE);
  } else {
    ReplacePattern(list, row, text);
    ShowPatternList(list, *box);
    SelectOnlyListBoxItem(*box, row);
  }
  // The exclusion list has changed, so adding the standard entries is offered again.
  if (exclusion) GetDlgItem(kStandard)->EnableWindow(TRUE);
}

void CExclusionPage::OnDelete(bool exclusion) {
  CListBox* box = Box(exclusion);
  if (!box) return;
  const int count = box->GetSelCount();
  if (count < 1) return;
  // Several entries get one general question before their rows are fetched; a single entry is
  // asked about below, with its text in the question.
  if (count > 1 && AskAboutEntries(this, LoadStr(exclusion ? 2100 : 2102)) != IDYES) return;
  std::vector<int> rows(static_cast<size_t>(count));
  box->GetSelItems(count, rows.data());
  CStringList& list = ListOf(exclusion);
  if (count == 1 &&
      AskAboutEntries(this, FormatText(exclusion ? 2094 : 2095, PatternShown(PatternAt(list, rows[0])))) != IDYES)
    return;
  // Deletes from the highest row down, so the rows still to come keep their numbers. With rows 1
  // and 3 selected, 3 goes first and 1 is still right; the other way round, old row 4 would have
  // moved to 3 and been deleted instead.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    RemovePatternAt(list, *it);
    box->DeleteString(static_cast<UINT>(*it));
  }
  GetDlgItem(exclusion ? kExcludeEdit : kForceEdit)->EnableWindow(FALSE);
  GetDlgItem(exclusion ? kExcludeDelete : kForceDelete)->EnableWindow(FALSE);
  if (exclusion) GetDlgItem(kStandard)->EnableWindow(TRUE);
}

void CExclusionPage::OnStandard() {
  // The disabled button serves as the mark that the standard entries were just added, and this
  // test makes the hotkey respect it.
  if (!GetDlgItem(kStandard)->IsWindowEnabled()) return;
  if (ShowMessageBox(this, LoadStr(kAddStandard), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  AddStandardExclusions(ListOf(true), host->copy.working.SourcePath);
  CListBox* box = Box(true);
  ShowPatternList(ListOf(true), *box);
  SelectOnlyListBoxItem(*box, 0);
  box->SetFocus();
  UpdateButtons(true);
  // Stays off until the exclusion list is edited, has an entry deleted, comes back from the list
  // editor with OK, or the page is loaded again.
  GetDlgItem(kStandard)->EnableWindow(FALSE);
  SetTimer(kRepaintTimer, 50);
}

void CExclusionPage::OnListEditor(bool exclusion) {
  HelpContexts& help = AppHelpContexts();
  help.PushHelpContext(exclusion ? 3113 : 3114, FALSE);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  ListEditDialog dialog(this);
  dialog.kind = exclusion ? pages::kExclusionList : pages::kForceList;
  dialog.title = LoadStr(exclusion ? 2858 : 2860);
  dialog.description = LoadStr(exclusion ? 2859 : 2861);
  // The editor gets the address of the working list itself, so that list must stay in place until
  // DoModal returns.
  dialog.list = &ListOf(exclusion);
  dialog.job = &host->copy.working;
  dialog.sourcePath = SourceFieldText();
  const bool ok = dialog.DoModal() == IDOK;
  EnableBubbleHelp(bubbles);
  help.PopHelpContext();
  if (!ok) return;
  if (exclusion) GetDlgItem(kStandard)->EnableWindow(TRUE);
  if (CListBox* box = Box(exclusion)) ShowPatternList(ListOf(exclusion), *box);
  // The refill changes what is selected, so the Edit and Delete buttons are worked out anew.
  OnSelectionChanged();
  SetTimer(kRepaintTimer, 50);
}

void CExclusionPage::TransferToOtherJobs() {
  if (!host || !SelectTransferTargets(FALSE)) return;
  const SourcePathRecord& working = host->copy.working;
  {
    // The inner block ends the view's life before SaveJobParameters is called, so the save doesn't
    // run while this method still holds the configuration.
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      // The chosen jobs, and the stored copy of the job edited here (a new job has none yet).
      if (!job->Selected && i != host->copy.storedIndex) continue;
      // The lists are merged into the target job's lists, and the working record is only read.
      MergeStringList(job->ExcludeList, working.ExcludeList);
      MergeStringList(job->ForceList, working.ForceList);
    }
  }
  JobConfig().SaveJobParameters();
}

// Replaces the working exclusion list with the stored one, so unsaved changes to it are lost; the
// working force list is kept. A new job has nothing stored and is left alone. If no stored copy is
// found, the page just shows its working lists again.
void CExclusionPage::ReloadStoredExclusions() {
  if (!host || host->copy.isNew) return;
  if (std::optional<SourcePathRecord> stored = JobConfig().JobCopy(host->copy.storedIndex))
    CopyStringList(host->copy.working.ExcludeList, stored->ExcludeList);
  LoadPageData();
}

void CExclusionPage::OnTimer(UINT_PTR id) {
  // Ticks of other timers must neither stop this timer nor cause a repaint.
  if (id != kRepaintTimer) return;
  KillTimer(id);
  Invalidate();
}

}  // namespace pages
