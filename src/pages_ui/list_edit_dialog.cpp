/*
 * Edits a copy of a list of patterns and writes it back to the caller's list only on OK, so Cancel
 * leaves that list untouched. OnInitDialog fills entries_ from the list, and New, Edit, Delete and
 * Standard change entries_ and the list box together. A row number serves for both, so they must
 * stay in step: a handler either refills the box or removes the same row from each. The kind of
 * list selects the prompts and questions and decides whether the standard exclusions are offered.
 */
#include "pages_ui/list_edit_dialog.h"

#include <initializer_list>
#include <vector>

#include "base/message_box.h"
#include "base/string_lists.h"
#include "base_ui/list_box_fill.h"
#include "pages/type_rule_patterns.h"
#include "pages_ui/page_questions.h"
#include "pages_ui/path_input_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "shell/standard_exclusions.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"

namespace pages {

namespace {

constexpr int kPathInputHelp = 636;
constexpr UINT kIncrementalTitle = 2552;
constexpr UINT kDeleteOne = 2554, kDeleteMany = 2555, kAddStandard = 3127;
constexpr int kStandardHelp = 32;

// The question when an entry's text is cleared in Edit.
UINT ClearedQuestionOf(int kind) {
  switch (kind) {
    case kExclusionList: return 2094;
    case kForceList: return 2095;
    default: return 2096;
  }
}

// Set when the dialog is initialised and cleared by the destructor, so it stays set between
// closing and destruction.
ListEditDialog* g_shown = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(ListEditDialog, CMyDialog)
  ON_BN_CLICKED(kNew, OnNew)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kStandard, OnStandard)
  ON_LBN_SELCHANGE(kList, OnSelectionChanged)
  ON_LBN_DBLCLK(kList, OnEdit)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_SIZE()
END_MESSAGE_MAP()

ListEditDialog::ListEditDialog(CWnd* parent) : CMyDialog(kListEditTemplate, parent, 3000) { RegisterButtonClasses(); }

ListEditDialog::~ListEditDialog() {
  // A dialog initialised later may have taken the pointer over, and it is then left alone.
  if (g_shown == this) g_shown = nullptr;
}

ListEditDialog* ListEditDialog::Shown() { return g_shown; }

UINT ListEditDialog::PromptOf(int kind) {
  switch (kind) {
    case kExclusionList: return 2092;
    case kForceList: return 2093;
    case kContentList: return 2979;
    default: return 2980;
  }
}

// Null when the control is missing or is no list box; the callers test for that.
CListBox* ListEditDialog::List() const { return dynamic_cast<CListBox*>(GetDlgItem(kList)); }

BOOL ListEditDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  g_shown = this;
  for (int id : std::initializer_list<int>{kTitle, kDescription, kList, kNew, kEdit, kDelete, kStandard, kHelpButton, IDOK, IDCANCEL})
    PlaceControl(id, GetDlgItem(id));
  for (int id : std::initializer_list<int>{kNew, kEdit, kDelete, kStandard, kHelpButton, IDOK, IDCANCEL})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  plainKeyHotkeys = TRUE;
  RegisterHotkey(kNew, 6327, [this] { OnNew(); });
  RegisterHotkey(kEdit, 6307, [this] { OnEdit(); });
  RegisterHotkey(kDelete, 6321, [this] { OnDelete(); });
  // Other kinds get no hotkey, and their button is hidden below. OnStandard tests the kind once
  // more.
  if (kind == kExclusionList) RegisterHotkey(kStandard, 6343, [this] { OnStandard(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  GetDlgItem(kTitle)->SetWindowText(title.IsEmpty() ? LoadStr(kIncrementalTitle) : title);
  GetDlgItem(kDescription)->SetWindowText(description);
  if (kind != kExclusionList) GetDlgItem(kStandard)->ShowWindow(SW_HIDE);
  // From here on the handlers work on entries_; the caller's list is not touched again before
  // OnOK.
  if (list) CopyStringList(entries_, *list);
  if (CListBox* box = List()) ShowPatternList(entries_, *box);
  GetDlgItem(kStandard)->EnableWindow(!standardLocked);
  CRect client;
  GetClientRect(&client);
  // Size messages that arrive earlier are ignored by OnSize, because the controls are not yet
  // filled and placed.
  laidOut_ = true;
  Layout(client.Width(), client.Height());
  UpdateButtons();
  return TRUE;
}

void ListEditDialog::OnSize(UINT type, int cx, int cy) {
  CMyDialog::OnSize(type, cx, cy);
  if (laidOut_) Layout(cx, cy);
}

// The lower buttons keep their left edge and follow the bottom, the side buttons keep their top
// and follow the right edge, and the list fills the rest. In a client area of 600 by 400 the lower
// buttons start at y 365, the side buttons span x 503 to 584, and the list ends at x 490 and y
// 352.
void ListEditDialog::Layout(int w, int h) {
  auto rectOf = [this](int id) {
    CRect r;
    GetDlgItem(id)->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
  };
  // rectOf uses a control without testing it, so the presence of OK stands for that of the others.
  if (!GetDlgItem(IDOK)) return;
  for (int id : std::initializer_list<int>{kHelpButton, IDOK, IDCANCEL}) {
    const CRect r = rectOf(id);
    GetDlgItem(id)->MoveWindow(r.left, h - 15 - 20, r.Width(), 20);
  }
  for (int id : std::initializer_list<int>{kNew, kEdit, kDelete, kStandard}) {
    const CRect r = rectOf(id);
    GetDlgItem(id)->MoveWindow(w - 16 - 81, r.top, 81, r.Height());
  }
  const CRect list = rectOf(kList);
  GetDlgItem(kList)->MoveWindow(list.left, list.top, w - 110 - list.left, h - 48 - list.top);
}

void ListEditDialog::Refill() {
  if (CListBox* box = List()) {
    ShowPatternList(entries_, *box);
  }
}

void ListEditDialog::SelectOnly(int row) {
  // A negative row, such as a failed search returns, selects nothing, but the buttons are still
  // updated.
  if (CListBox* box = List(); box && row >= 0) SelectOnlyListBoxItem(*box, row);
  UpdateButtons();
}

void ListEditDialog::UpdateButtons() {
  CListBox* box = List();
  const int selected = box ? box->GetSelCount() : 0;
  // Edit works on exactly one entry, Delete on one or more. Without a list box both are off.
  GetDlgItem(kEdit)->EnableWindow(selected == 1);
  GetDlgItem(kDelete)->EnableWindow(selected >= 1);
}

// text is both the proposal and the result, and it changes only when the user confirms.
BOOL ListEditDialog::AskPattern(MyCString& text, BOOL fromListEditor) {
  HelpContexts& help = AppHelpContexts();
  help.PushHelpContext(kPathInputHelp, FALSE);
  // The former state is kept and put back after the dialog, so bubble help that was already off
  // stays off.
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  PathInputDialog input(nullptr);
  input.prompt = LoadStr(PromptOf(kind));
  input.sourcePath = sourcePath;
  input.startDirectory = sourcePath;
  input.fromListEditor = fromListEditor;
  input.text = text;
  const BOOL ok = input.DoModal() == IDOK;
  EnableBubbleHelp(bubbles);
  help.PopHelpContext();
  if (ok) text = input.text;
  return ok;
}

void ListEditDialog::OnNew() {
  MyCString text;
  if (!AskPattern(text, TRUE) || text.IsEmpty()) return;
  entries_.AddTail(text);
  Refill();
  // The box holds screen forms, so the new row is looked up by PatternShown and not by the stored
  // text.
  if (CListBox* box = List()) SelectOnly(box->FindStringExact(-1, PatternShown(text)));
}

void ListEditDialog::OnEdit() {
  CListBox* box = List();
  // A double-click or the hotkey can arrive with none or several rows selected; the single int
  // below has room for one.
  if (!box || box->GetSelCount() != 1) return;
  int row = -1;
  box->GetSelItems(1, &row);
  const MyCString old = PatternAt(entries_, row);
  MyCString text = old;
  if (!AskPattern(text, FALSE)) return;
  // Clearing the text means deleting the entry, which needs a Yes. Any other answer leaves the old
  // entry as it was.
  if (text.IsEmpty()) {
    if (AskAboutEntries(this, FormatText(ClearedQuestionOf(kind), PatternShown(old))) != IDYES) return;
    RemovePatternAt(entries_, row);
    box->DeleteString(static_cast<UINT>(row));
    UpdateButtons();
  } else {
    ReplacePattern(entries_, row, text);
    Refill();
    SelectOnly(row);
  }
  // After a change the standard entries can be added again, even if the button was locked at the
  // start.
  GetDlgItem(kStandard)->EnableWindow(TRUE);
}

void ListEditDialog::OnDelete() {
  CListBox* box = List();
  if (!box) return;
  const int count = box->GetSelCount();
  // The Delete key comes here whatever the button's state, so an empty selection has to end here.
  if (count < 1) return;
  std::vector<int> rows(static_cast<size_t>(count));
  box->GetSelItems(count, rows.data());
  const MyCString question =
      count == 1 ? FormatText(kDeleteOne, PatternShown(PatternAt(entries_, rows[0]))) : LoadStr(kDeleteMany);
  if (AskAboutEntries(this, question) != IDYES) return;
  // Removal runs from the last row up so that the remaining numbers stay valid. With rows 1 and 3
  // selected, removing 1 first would turn row 3 into row 2, and the wrong entry would go next.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    RemovePatternAt(entries_, *it);
    box->DeleteString(static_cast<UINT>(*it));
  }
  GetDlgItem(kStandard)->EnableWindow(TRUE);
  // The selected rows are gone, so both buttons can be switched off without counting again.
  GetDlgItem(kEdit)->EnableWindow(FALSE);
  GetDlgItem(kDelete)->EnableWindow(FALSE);
}

void ListEditDialog::OnStandard() {
  if (kind != kExclusionList || !GetDlgItem(kStandard)->IsWindowEnabled()) return;
  if (ShowMessageBox(this, LoadStr(kAddStandard), MB_YESNO | MB_ICONQUESTION, kStandardHelp) != IDYES) return;
  // Without a job an empty source path is passed.
  AddStandardExclusions(entries_, job ? job->SourcePath : MyCString());
  Refill();
  // Stays off until an entry is edited or deleted, so the same additions are not offered twice in
  // a row.
  GetDlgItem(kStandard)->EnableWindow(FALSE);
  UpdateButtons();
}

BOOL ListEditDialog::PreTranslateMessage(MSG* msg) {
  // The key is taken for the whole dialog, whichever control has the focus, and goes no further
  // even when nothing is deleted.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    OnDelete();
    return TRUE;
  }
  return CMyDialog::PreTranslateMessage(msg);
}

void ListEditDialog::OnOK() {
  // The entries, in the order of the list box's rows, become the caller's list. A row shows an
  // entry's screen form: the stored entry it stands for is taken, never the row's text.
  if (list) {
    list->RemoveAll();
    // Entries not yet matched to a row. Each is removed once used, so two entries with the same
    // screen form go to two rows, the earlier one first.
    std::vector<MyCString> left;
    for (POSITION at = entries_.GetHeadPosition(); at;) left.push_back(entries_.GetNext(at));
    if (CListBox* box = List()) {
      for (int i = 0; i < box->GetCount(); ++i) {
        CString row;
        box->GetText(i, row);
        for (auto it = left.begin(); it != left.end(); ++it) {
          if (PatternShown(*it) == MyCString(row)) {
            list->AddTail(*it);
            left.erase(it);
            break;
          }
        }
      }
    }
    // An entry without a matching row is kept at the end instead of being lost: entries A, B, C
    // with rows C, A give C, A, B.
    for (const MyCString& entry : left) list->AddTail(entry);
  }
  CMyDialog::OnOK();
}

}  // namespace pages
