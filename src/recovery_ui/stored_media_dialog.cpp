/*
 * Lists the caller's media and lets the user edit one or delete several. Rows and Records must be
 * filled in the same order before the dialog opens, because GetItemNumber turns a list line into
 * the number that indexes Records. An edit changes the caller's record in place and then calls
 * WriteMediaList. A deletion takes the line out of the list and appends the record's pointer to
 * RemovedMedia; Records keeps its entries, so the numbering against it is not shifted here.
 */
#include "recovery_ui/stored_media_dialog.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "interop/window_messages.h"
#include "platform/ui/messages.h"

namespace {
constexpr int kEditHelp = 1272;
constexpr int kRemovalNotice = 19;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 21;  // the buttons' pictures
}  // namespace

// The tab passed as separator puts date and time into columns of their own, so the comment lands
// in column 3 and the path in column 4, which OnInitDialog hides.
MyCString BuildMediumRow(const ArchiveMediumRecord& medium) {
  return MyCString(std::to_string(medium.Index)) + "\t" + FormatDateTimeForDisplay(medium.Time, "\t", FALSE) + "\t" +
         medium.Comment + "\t" + medium.DatPath;
}

BEGIN_MESSAGE_MAP(StoredMediaDialog, RecoveryDialog)
  ON_COMMAND(kEdit, OnEdit)
  ON_COMMAND(kDelete, OnDelete)
  ON_LBN_DBLCLK(kList, OnEdit)
  ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

StoredMediaDialog::StoredMediaDialog(CWnd* parent) : RecoveryDialog(kStoredMediaTemplate, parent) {}

StoredMediaDialog::~StoredMediaDialog() = default;

BOOL StoredMediaDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  // Created in code, and before PlaceControls, which names its id. LBS_EXTENDEDSEL makes it a
  // multiple-selection list, which SetSel and GetSelItems require.
  list_.Create(nullptr, "",
               WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_EXTENDEDSEL,
               CRect(45, 55, 531, 194), this, kList);
  PlaceControls({kCaption, kList, kHelpButton, kDelete, kEdit, IDOK});
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(kEdit, 6307, [this] { OnEdit(); });
  RegisterHotkey(IDOK, 6309, [this] { OnOK(); });
  RegisterHotkey(kDelete, 6321, [this] { OnDelete(); });
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  MinTrackWidth = 440;
  // Window height less client height is the frame, so the client area keeps at least 200 pixels.
  // At that size Relayout ends the list at 200 - 58 = 142 and starts the buttons at 160.
  MinTrackHeight = window.Height() - client.Height() + 200;
  SetButtonCaptions({kHelpButton, kDelete, kEdit, IDOK}, IDOK);
  SetText(kCaption, LoadStr(2441));
  list_.mode = 0;
  list_.FormatId = static_cast<int>(kStoredMediaTemplate);
  list_.SetColumnTitles(LoadStr(2442));
  list_.SetColumnWidth(0, 32);
  list_.SetColumnRightAlign(0, TRUE);
  list_.SetColumnMargin(0, 10);
  const bool german = IsGermanDateDisplay() != FALSE;
  list_.SetColumnWidth(1, german ? 55 : 65);
  if (german) list_.SetColumnNumeric(1, TRUE);
  list_.SetColumnWidth(2, 54);
  list_.SetColumnWidth(3, 150);
  list_.SetColumnWidth(4, 150);
  list_.ShowColumn(4, FALSE);
  for (const MyCString& row : Rows) list_.AddRow(row, FALSE);
  list_.Init(this);
  // Our font is wider than the one these widths were made for: the date and time stay whole.
  for (int c : {1, 2}) list_.FitColumnToCells(c);
  if (list_.GetCount() > 0) list_.SetSel(0, TRUE);
  Relayout();
  return TRUE;
}

void StoredMediaDialog::Relayout() {
  // A layout request that comes before OnInitDialog has created the list is ignored; OnInitDialog
  // calls Relayout itself at its end.
  if (!GetDlgItem(IDOK) || !list_.GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  // The buttons keep their distance from the right edge: at a client width of 500 they start at
  // 394, 298, 202 and 106, and being 81 wide they leave gaps of 15.
  const int lefts[] = {w - 106, w - 202, w - 298, w - 394};
  const int ids[] = {IDOK, kEdit, kDelete, kHelpButton};
  for (int i = 0; i < 4; ++i)
    MoveControl(ids[i], CRect(lefts[i], h - 40, lefts[i] + kButtonWidth, h - 40 + kButtonHeight));
  SetRightEdge(kList, w - 20);
  CRect list = ControlRect(kList);
  list.bottom = h - 58;
  MoveControl(kList, list);
  SetRightEdge(kCaption, w - 5);
  Invalidate(TRUE);
}

// List box errors come back as -1, so a failed count or fetch ends as an empty vector, which the
// callers take as nothing selected. The ascending order is what OnDelete relies on when it walks
// backwards.
std::vector<int> StoredMediaDialog::SelectedLines() const {
  const int count = list_.GetSelCount();
  if (count <= 0) return {};
  std::vector<int> lines(static_cast<size_t>(count));
  const int got = list_.GetSelItems(count, lines.data());
  lines.resize(static_cast<size_t>(std::max(got, 0)));
  std::sort(lines.begin(), lines.end());
  return lines;
}

MyCString StoredMediaDialog::Describe(const ArchiveMediumRecord& medium) {
  MyCString text = FormatDateTimeForDisplay(medium.Time, "  ", FALSE);
  if (!medium.Comment.IsEmpty()) text += MyCString("   ") + medium.Comment;
  return text;
}

void StoredMediaDialog::OnEdit() {
  const std::vector<int> lines = SelectedLines();
  if (lines.empty()) return;
  if (lines.size() > 1) {
    ShowMessageBox(this, LoadStr(2443), MB_OK | MB_ICONINFORMATION);
    return;
  }
  const int row = list_.GetItemNumber(lines[0]);
  if (row < 0 || row >= static_cast<int>(Records.size())) return;
  ArchiveMediumRecord& medium = *Records[static_cast<size_t>(row)];
  // The dialog works on a copy, so Cancel leaves the caller's record untouched, and OK without a
  // change is recognised by comparing the two.
  ArchiveMediumRecord copy;
  copy.CopyValues(medium);
  copy.ScanIncomplete = medium.ScanIncomplete;
  ExternalMediaDialog dialog(copy, this);
  dialog.Mode = 3;
  dialog.PortableMode = PortableMode;
  if (KnownMedia) dialog.KnownMedia = KnownMedia();
  INT_PTR result;
  {
    HelpContextScope help(kEditHelp);
    result = dialog.DoModal();
  }
  if (result != IDOK || (copy.IsEqual(medium) && copy.ScanIncomplete == medium.ScanIncomplete)) return;
  medium.CopyValues(copy);
  list_.UpdateRow(lines[0], BuildMediumRow(medium));
  if (WriteMediaList) WriteMediaList();
}

void StoredMediaDialog::OnDelete() {
  const std::vector<int> lines = SelectedLines();
  if (lines.empty()) return;
  // Filled only for a single selection, and before its row is deleted, because the notice after
  // the removal names the medium again.
  MyCString description;
  MyCString question;
  if (lines.size() == 1) {
    const int row = list_.GetItemNumber(lines[0]);
    if (row < 0 || row >= static_cast<int>(Records.size())) return;
    description = Describe(*Records[static_cast<size_t>(row)]);
    question.Format(LoadStr(2444).str().c_str(), description.str().c_str());
  } else {
    question = LoadStr(2445);
  }
  if (ShowMessageBox(this, question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return;
  // Bottom up, so that the lines still to go keep their positions.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    // The number has to be read before DeleteRow, while the line still stands for this medium.
    const int row = list_.GetItemNumber(*line);
    if (row >= 0 && row < static_cast<int>(Records.size())) RemovedMedia.push_back(Records[static_cast<size_t>(row)]);
    list_.DeleteRow(*line);
  }
  if (IsDialogHidden(kRemovalNotice)) return;
  MyCString notice;
  if (lines.size() == 1)
    notice.Format(LoadStr(2446).str().c_str(), description.str().c_str());
  else
    notice = LoadStr(2447);
  ShowMessageBox(this, notice + LoadStr(2448), MB_OK | MB_ICONINFORMATION, 0, kRemovalNotice);
}
