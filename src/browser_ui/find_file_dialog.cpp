/*
 * Runs the search dialog's controls, from reading the options to listing the hits, while the
 * search itself is done by whoever set the callbacks. StartFind collects the criteria, clears the
 * old hits and calls onFind; ShowResults later ends the searching state and fills the list, from
 * which a chosen row's number goes to onSelect. The divider's position drives the layout:
 * LayoutOptions places the left side, refills the source paths and then calls LayoutResults for
 * the right side. Neither does anything until OnInitDialog has created the controls.
 */
#include "browser_ui/find_file_dialog.h"

#include <algorithm>
#include <initializer_list>

#include "base/day_numbers.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "fileio/screen_paths.h"
#include "toolkit/button_catalogue.h"

namespace {

// "12 345 kB" of a size in bytes, rounded up to whole kB as a file manager shows it (16 bytes are
// "1 kB", not "0 kB"); empty for 0.
std::string KilobyteText(uint64_t bytes) {
  if (bytes == 0) return {};
  // Adding the remainder's kB separately cannot overflow, as adding 1023 to a huge size first
  // could. 1025 bytes give 2.
  std::string digits = std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
  // Works from the right in signed arithmetic, so short numbers end the loop at once: "1234567"
  // gets a space at 4, then at 1, and becomes "1 234 567".
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), " ");
  return digits + " kB";
}

// Pads with spaces on the left, so 7 in three places becomes two spaces and "7"; a longer number
// is kept whole.
std::string RightAligned(int value, int places) {
  std::string s = std::to_string(value);
  return s.size() < static_cast<size_t>(places) ? std::string(static_cast<size_t>(places) - s.size(), ' ') + s : s;
}

}  // namespace

BEGIN_MESSAGE_MAP(FindFileDialog, CMyDialog)
ON_BN_CLICKED(kFind, OnFindButton)
ON_BN_CLICKED(kSelect, OnSelectButton)
ON_BN_CLICKED(kClose, OnCloseButton)
ON_BN_CLICKED(57670, OnHelpButton)
ON_BN_CLICKED(kPrimary, OnKindClicked)
ON_BN_CLICKED(kExternal, OnKindClicked)
ON_BN_CLICKED(kChangeDate, OnChangeDateClicked)
ON_LBN_DBLCLK(kResults, OnResultsDoubleClick)
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

FindFileDialog::FindFileDialog(CWnd* parent) : CMyDialog(kFindFileTemplate, parent, 3000) {
  RegisterButtonClasses();
  showPictures = FALSE;
}

// Order matters here: the controls are placed and the date fields and result list created before
// the divider is measured, and only then may the layout run.
BOOL FindFileDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (int id : std::initializer_list<int>{1060, kText, 1061, kSourcePath, kCaseSensitive, kNameOnly, kWholePath, kPrimary,
                                           kExternal, 1064, 1065, 1128, kChangeDate, kChangeFromLabel, kChangeToLabel, kFind,
                                           kDivider, kDividerLine, 1069, kStatus, 57670, kSelect, kClose})
    if (CWnd* w = GetDlgItem(id)) PlaceControl(id, w);
  for (int id : std::initializer_list<int>{kFind, kSelect, kClose, 57670})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  RegisterHotkey(57670, 6317, [this] { OnHelpButton(); });
  RegisterHotkey(kClose, 6310, [this] { OnCancel(); });
  RegisterHotkey(kFind, 6337, [this] { StartFind(); });
  RegisterHotkey(kSelect, 6369, [this] { OnSelectButton(); });
  const struct {
    int id;
    UINT text;
  } texts[] = {{1060, 2686}, {1061, 2687}, {kCaseSensitive, 2694}, {kNameOnly, 2695}, {kWholePath, 2696},
               {kPrimary, 2688}, {kExternal, 2689}, {1064, 2690}, {1065, 2691}, {1128, 2692},
               {kChangeDate, 2697}, {kChangeFromLabel, 2691}, {kChangeToLabel, 2692}, {1069, 2693}};
  for (const auto& t : texts)
    if (CWnd* w = GetDlgItem(t.id)) w->SetWindowText(LoadStr(t.text));
  const auto check = [this](int id, int on) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(on);
  };
  check(kCaseSensitive, 0);
  check(kNameOnly, 1);
  check(kWholePath, 0);
  check(kPrimary, 1);
  check(kExternal, 1);
  check(kChangeDate, 0);
  if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(kText))) edit->LimitText(static_cast<int>(kFindTextLimit));
  // Creates one date field, 108 by 20 pixels, and gives it its day before Init. With `set` false
  // the day is not used and the field keeps its own initial value.
  const auto date = [this](CDateEdit& field, int id, int x, int y, DayNumber day, bool set) {
    field.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(x, y, x + 108, y + 20), this,
                 static_cast<UINT>(id));
    if (set) field.value = DateFromDay(day);
    field.SetHelp(this, id);
    field.Init(this, TRUE);
  };
  date(backupFrom_, kBackupFrom, 56, 270, displayFrom, true);
  date(backupTo_, kBackupTo, 214, 270, displayTo, true);
  date(changeFrom_, kChangeFrom, 56, 328, kDay1980, false);
  date(changeTo_, kChangeTo, 214, 328, today, true);
  // These start disabled to match the unchecked change date box; OnChangeDateClicked switches them
  // with it.
  for (CWnd* w : {GetDlgItem(kChangeFromLabel), GetDlgItem(kChangeToLabel), static_cast<CWnd*>(&changeFrom_),
                  static_cast<CWnd*>(&changeTo_)})
    if (w) w->EnableWindow(FALSE);

  results_.FormatId = kFindFileTemplate;
  results_.mode = 0;
  results_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY,
                  CRect(360, 32, 760, 355), this, kResults);
  results_.SetColumnTitles(LoadStr(2698));
  // Widths and margins follow the column order of the rows built in ShowResults: name, folder,
  // size, number of versions.
  const int widths[] = {140, 180, 65, 60};
  const int margins[] = {2, 2, 8, 8};
  for (int c = 0; c < 4; ++c) {
    results_.SetColumnWidth(c, widths[c]);
    results_.SetColumnMargin(c, margins[c]);
  }
  for (int c : {2, 3}) {
    results_.SetColumnRightAlign(c, TRUE);
    results_.SetColumnNumeric(c, TRUE);
  }
  results_.Init(this);
  CRect divider;
  if (CWnd* d = GetDlgItem(kDivider)) {
    // The window rectangle is in screen coordinates, while divider_ is a client x that mouse
    // positions are compared with.
    d->GetWindowRect(&divider);
    ScreenToClient(&divider);
    divider_ = divider.CenterPoint().x;
    optionsHeight_ = divider.Height();
  }
  // Must be set before LayoutOptions, which returns at once without it. Size messages arriving
  // earlier are ignored for the same reason.
  created_ = true;
  LayoutOptions();
  // Comes after LayoutOptions because that call fills the combo; row 0 is the entry that names no
  // particular path.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kSourcePath))) combo->SetCurSel(0);
  return TRUE;
}

bool FindFileDialog::Checked(int id) const {
  const auto* b = dynamic_cast<const CButton*>(const_cast<FindFileDialog*>(this)->GetDlgItem(id));
  return b && b->GetCheck() != 0;
}

CDateEdit& FindFileDialog::Field(int id) {
  switch (id) {
    case kBackupFrom: return backupFrom_;
    case kBackupTo: return backupTo_;
    case kChangeFrom: return changeFrom_;
    default: return changeTo_;
  }
}

// Cuts the text itself, since an edit control's limit applies to typing and not to text set by the
// program.
void FindFileDialog::SetText(const std::string& text) {
  if (CWnd* w = GetDlgItem(kText)) w->SetWindowText(CString(text.substr(0, kFindTextLimit).c_str()));
}

FindCriteria FindFileDialog::Criteria() const {
  FindCriteria c;
  auto* self = const_cast<FindFileDialog*>(this);
  if (CWnd* w = self->GetDlgItem(kText)) {
    CString text;
    w->GetWindowText(text);
    c.Text = std::string(text).substr(0, kFindTextLimit);
  }
  if (const auto* combo = dynamic_cast<const CComboBox*>(self->GetDlgItem(kSourcePath))) {
    const int row = combo->GetCurSel();
    // Row 0 stands before the paths, so row 2 means paths_[1]. With row 0 or no selection
    // SourcePath keeps its default.
    if (row > 0 && static_cast<size_t>(row) <= paths_.size()) c.SourcePath = paths_[static_cast<size_t>(row - 1)];
  }
  c.CaseSensitive = Checked(kCaseSensitive);
  c.WholePath = Checked(kWholePath);
  c.Primary = Checked(kPrimary);
  c.External = Checked(kExternal);
  c.BackupFrom = DayFromTime(backupFrom_.value);
  c.BackupTo = DayFromTime(backupTo_.value);
  c.ChangeDate = Checked(kChangeDate);
  c.ChangeFrom = DayFromTime(changeFrom_.value);
  c.ChangeTo = DayFromTime(changeTo_.value);
  return c;
}

void FindFileDialog::StartFind() {
  const FindCriteria c = Criteria();
  // Enter and the hotkey reach this without the Find button, so the medium test is repeated here
  // even though OnKindClicked disables the button.
  if (c.Text.empty() || !(c.Primary || c.External)) return;
  ClearResults();
  // ClearResults empties the status line, so the new status is written after it.
  if (CWnd* w = GetDlgItem(kStatus)) w->SetWindowText(LoadStr(2855));
  // Set before the callback, so a search that delivers its hits during the call still ends with
  // searching_ false.
  searching_ = true;
  if (onFind) onFind(c);
}

void FindFileDialog::ClearResults() {
  results_.RemoveAllRows();
  if (CWnd* w = GetDlgItem(kStatus)) w->SetWindowText("");
}

void FindFileDialog::ShowResults(const std::vector<FoundFile>& hits) {
  searching_ = false;
  results_.RemoveAllRows();
  for (const FoundFile& hit : hits) {
    std::string path = hit.Path();
    // A trailing backslash would leave an empty name, so it goes first: "C:\a\b\" is then split
    // into "b" and "C:\a".
    if (!path.empty() && path.back() == '\\') path.pop_back();
    const size_t cut = path.rfind('\\');
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut);
    if (!dir.empty() && dir.back() == ':') dir += '\\';  // a file in a drive's root
    // Tabs separate the four columns; the row must keep this order.
    const std::string row = ScreenNameOf(name).str() + "\t" + ScreenPathOf(dir).str() + "\t" + KilobyteText(hit.Size) + "\t" +
                            RightAligned(hit.Versions, 3);
    results_.AddRow(row.c_str(), FALSE);
  }
  results_.SortByColumn(-1);
  if (CWnd* w = GetDlgItem(kStatus)) w->SetWindowText(CString(FindStatusText(static_cast<int>(hits.size())).c_str()));
  // A single hit is selected at once, so Select works without a click.
  if (results_.GetCount() == 1) results_.SetCurSel(0);
  SetFocus();
  if (CWnd* w = GetDlgItem(kText)) w->SetFocus();
}

std::string FindFileDialog::StatusText() const {
  CString text;
  if (CWnd* w = const_cast<FindFileDialog*>(this)->GetDlgItem(kStatus)) w->GetWindowText(text);
  return std::string(text);
}

// Does nothing on an empty list, but asks for a choice when there are hits and none is selected. A
// double-click on a hit comes through here too.
void FindFileDialog::OnSelectButton() {
  if (results_.GetCount() <= 0) return;
  const int number = results_.GetSelectedNumber();
  if (number < 0) {
    ShowMessageBox(this, LoadStr(2373), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (onSelect) onSelect(number);
}

void FindFileDialog::OnHelpButton() {
  if (onHelp) onHelp();
}

void FindFileDialog::OnKindClicked() {
  if (CWnd* find = GetDlgItem(kFind)) find->EnableWindow(Checked(kPrimary) || Checked(kExternal));
}

void FindFileDialog::OnChangeDateClicked() {
  const BOOL on = Checked(kChangeDate) ? TRUE : FALSE;
  for (CWnd* w : {GetDlgItem(kChangeFromLabel), GetDlgItem(kChangeToLabel), static_cast<CWnd*>(&changeFrom_),
                  static_cast<CWnd*>(&changeTo_)})
    if (w) w->EnableWindow(on);
}

// Keeps each range's start from passing its end by moving the field that was not edited. With 10
// to 20, setting the start to 25 gives 25 to 25; setting the end to 5 gives 5 to 5.
void FindFileDialog::DateChanged(int id) {
  const auto follow = [](CDateEdit& changed, CDateEdit& other, bool changedIsStart) {
    const bool wrong = changedIsStart ? other.value < changed.value : changed.value < other.value;
    if (!wrong) return;
    other.value = changed.value;
    other.Invalidate(TRUE);
  };
  switch (id) {
    case kBackupFrom: follow(backupFrom_, backupTo_, true); break;
    case kBackupTo: follow(backupTo_, backupFrom_, false); break;
    case kChangeFrom: follow(changeFrom_, changeTo_, true); break;
    case kChangeTo: follow(changeTo_, changeFrom_, false); break;
    default: break;
  }
}

void FindFileDialog::SelectSourcePath(const std::string& path) {
  std::string wanted = path;
  // The comparison is exact and expects the stored paths to end in a backslash. A path not in the
  // list leaves the combo unchanged.
  if (wanted.empty() || wanted.back() != '\\') wanted += '\\';
  const auto at = std::find(paths_.begin(), paths_.end(), wanted);
  if (at == paths_.end()) return;
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kSourcePath))) combo->SetCurSel(static_cast<int>(at - paths_.begin()) + 1);
}

void FindFileDialog::FillSourcePaths() {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kSourcePath));
  if (!combo) return;
  // Remembers the row number, not the path, before the combo is emptied; no selection (-1) counts
  // as row 0. If row 3 was chosen and two paths remain, row 2 is selected.
  const int selected = std::max(0, combo->GetCurSel());
  combo->ResetContent();
  combo->AddString(LoadStr(2699));
  paths_ = sourcePaths ? sourcePaths() : std::vector<std::string>();
  for (const std::string& p : paths_) combo->AddString(ScreenPathOf(p.c_str()));
  combo->SetCurSel(std::min(selected, static_cast<int>(paths_.size())));
}

// ---- Layout and the divider

void FindFileDialog::LayoutOptions() {
  if (!created_) return;
  const int x = divider_, H = optionsHeight_;
  if (CWnd* d = GetDlgItem(kDivider)) d->MoveWindow(x - 2, 0, 4, H);
  if (CWnd* l = GetDlgItem(kDividerLine)) l->MoveWindow(13, H - 1, x - 13, 1);
  // Stretches a control to the given right edge, keeping its left, top and height. The width never
  // falls below 10 pixels, however far left the divider is.
  const auto right = [this](int id, int edge) {
    if (CWnd* w = GetDlgItem(id)) {
      CRect r;
      w->GetWindowRect(&r);
      ScreenToClient(&r);
      w->MoveWindow(r.left, r.top, std::max(10, edge - static_cast<int>(r.left)), r.Height());
    }
  };
  right(kText, x - 15);
  right(kSourcePath, x - 13);
  for (int id : {kPrimary, kExternal, kCaseSensitive, kNameOnly, kWholePath, kChangeDate}) right(id, x - 6);
  if (CWnd* f = GetDlgItem(kFind)) f->MoveWindow(x - 101, H - 30, 81, 21);
  FillSourcePaths();
  LayoutResults();
}

void FindFileDialog::LayoutResults() {
  if (!created_) return;
  CRect client;
  GetClientRect(&client);
  const int W = client.Width(), Hc = client.Height(), x = divider_;
  if (CWnd* l = GetDlgItem(1069)) l->MoveWindow(x + 20, 12, 200, 18);
  results_.MoveWindow(x + 20, 32, std::max(50, W - 15 - x - 20), std::max(40, Hc - 65 - 32));
  if (CWnd* s = GetDlgItem(kStatus)) s->MoveWindow(x + 30, Hc - 62, std::max(50, W - x - 45), 18);
  // Shares the room left by three 81-pixel buttons among four gaps. With a width of 760 and the
  // divider at 340, 177 pixels remain, each gap is 44 and the buttons start at 384, 509 and 634.
  const int gap = std::max(0, (W - x - 243) / 4);
  int bx = x + gap;
  for (int id : {57670, static_cast<int>(kSelect), static_cast<int>(kClose)}) {
    if (CWnd* b = GetDlgItem(id)) b->MoveWindow(bx, Hc - 32, 81, 21);
    bx += 81 + gap;
  }
}

void FindFileDialog::OnSize(UINT, int cx, int) {
  if (!created_) return;
  // A narrower window pushes the divider left to keep 280 pixels for the results: at width 600 it
  // moves from 340 to 320, but never below 198. Otherwise the left side is unaffected and only the
  // right is laid out again.
  if (divider_ > cx - kRightRoom) {
    divider_ = std::max(kMinDivider, cx - kRightRoom);
    LayoutOptions();
  } else {
    LayoutResults();
  }
  Invalidate(TRUE);
}

// Each call covers at most 10 pixels, so a fast drag catches up over several mouse moves: from 340
// towards 400 the first stops at 350.
void FindFileDialog::DragDivider(int x) {
  CRect client;
  GetClientRect(&client);
  const int step = std::clamp(x - divider_, -kMaxDividerStep, kMaxDividerStep);
  // The inner maximum keeps the upper limit from falling below the lower one in a narrow window,
  // which std::clamp requires.
  const int next = std::clamp(divider_ + step, kMinDivider, std::max(kMinDivider, static_cast<int>(client.Width()) - kRightRoom));
  // Saves a full layout, including the refilling of the source paths, when the divider stays put.
  if (next == divider_) return;
  divider_ = next;
  LayoutOptions();
}

void FindFileDialog::OnMouseMove(UINT, CPoint point) {
  const bool near = std::abs(point.x - divider_) <= 3 && point.y < optionsHeight_;
  if (dragging_) DragDivider(point.x);
  // While dragging, the sizing cursor stays even when the pointer has run ahead of the divider.
  SetCursor(LoadStandardCursor(near || dragging_ ? IDC_SIZEWE : IDC_ARROW));
}

void FindFileDialog::OnLButtonDown(UINT, CPoint point) {
  // A drag starts only within 3 pixels of the divider and above the bottom of the options area.
  if (std::abs(point.x - divider_) > 3 || point.y >= optionsHeight_) return;
  dragging_ = true;
  // Capture keeps the mouse moves and the button release coming here when the pointer leaves the
  // window.
  SetCapture();
}

void FindFileDialog::OnLButtonUp(UINT, CPoint) {
  // Capture is released only if a drag took it.
  if (!dragging_) return;
  dragging_ = false;
  ReleaseCapture();
}

// Enter runs Find; Close and Esc only hide the dialog, which the browser keeps.
void FindFileDialog::OnOK() { StartFind(); }
void FindFileDialog::OnCancel() { ShowWindow(SW_HIDE); }
