/*
 * Shows what the index knows of one backed-up file and refreshes it after a rescan. Fill reads the
 * index into the fields, the version list and rows_, and sets older_; OnInitDialog then sizes the
 * window from these results, and Relayout arranges the lower part from the bottom edge up. rows_
 * holds one handle for each list row in the order added, and SelectedRow, OnRecover and the
 * location line depend on that match. OnLoad starts a rescan and a timer, and OnTimer waits for
 * the scan to end before it runs Fill again.
 */
#include "recovery_ui/file_properties_dialog.h"

#include <algorithm>
#include <cstring>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "browser/storage_paths.h"
#include "browser_ui/backup_browser_window.h"
#include "catalog/database_names.h"
#include "fileio/screen_paths.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"

namespace {
constexpr UINT kVersionChangedNotice = WM_USER + 24;
// Height set aside for the question about older versions: taken off the window when the question
// is hidden, added to the minimum height when it is shown.
constexpr int kQuestionExtra = 70;
constexpr int kMinRows = 2, kMaxRows = 4;
constexpr int kPeriodTabStops[] = {27, 46, 65, 108, 123};

// The same day reads 24.12.2023 in the German form and 2023-12-24 otherwise.
MyCString DayText(DayNumber day, bool germanLong) {
  return MyCString(TimeValue(DateFromDay(day)).Format(germanLong ? "%d.%m.%Y" : "%Y-%m-%d"));
}

// Days are compared by the data base part they fall into, so two days of one part count as equal
// however far apart they are.
int PartOf(DayNumber day) { return GetDataBasePartIndex(DateFromDay(day)); }
}  // namespace

BEGIN_MESSAGE_MAP(FilePropertiesDialog, RecoveryDialog)
  ON_COMMAND(kRecover, OnRecover)
  ON_COMMAND(kLoad, OnLoad)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_LBN_DBLCLK(kVersions, OnRecover)
  ON_MESSAGE(kVersionChangedNotice, OnVersionChanged)
  ON_WM_TIMER()
END_MESSAGE_MAP()

FilePropertiesDialog::FilePropertiesDialog(BackupBrowserWindow& browser, std::string filePath, CWnd* parent)
    : RecoveryDialog(kFilePropertiesTemplate, parent ? parent : &browser), browser_(browser), path_(std::move(filePath)) {}

FilePropertiesDialog::~FilePropertiesDialog() = default;

BOOL FilePropertiesDialog::OnInitDialog() {
  RecoveryDialog::OnInitDialog();
  // The list is created in code and must exist before PlaceControls, which names it.
  versions_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY,
                   CRect(16, 248, 452, 368), this, kVersions);  // its column header above it, under the label
  PlaceControls({kFileBlock, kNameLabel, kName, kDirLabel, kDir, kSizeLabel, kSize, kCrcLabel, kCrc, kPeriodsLabel,
                 kPeriods, kVersionsBlock, kVersionsLabel, kVersions, kLocationBlock, kLocationLabel, kLocation,
                 kQuestionBlock, kQuestion, kLoad, kHelpButton, kRecover, kClose});
  RegisterHotkey(kLoad, 6320, [this] { OnLoad(); });
  RegisterHotkey(kRecover, 6341, [this] { OnRecover(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(kClose, 6309, [this] { OnCancel(); });
  SetText(kNameLabel, LoadStr(2557));
  SetText(kDirLabel, LoadStr(2044));
  SetText(kSizeLabel, LoadStr(2848));
  SetText(kCrcLabel, "CRC:");
  SetText(kPeriodsLabel, LoadStr(2849));
  SetText(kLocationLabel, LoadStr(2850));
  SetText(kVersionsLabel, LoadStr(2559));
  SetText(kQuestion, LoadStr(2561));
  SetButtonCaptions({kLoad, kRecover, kHelpButton, kClose}, kRecover);
  if (auto* periods = dynamic_cast<COwnerListBox*>(GetDlgItem(kPeriods)))
    periods->SetTabStops(static_cast<int>(std::size(kPeriodTabStops)), kPeriodTabStops);
  versions_.SetColumnTitles(LoadStr(2560));
  // Width, margin and right alignment of the five cells that Fill joins with tabs: backup date,
  // change time, ZIP part, medium number and medium description. A change to the cells there needs
  // the same change here.
  const struct {
    int width, margin;
    bool right;
  } columns[] = {{69, 10, true}, {93, 5, true}, {25, 7, true}, {44, 15, true}, {130, 6, false}};
  for (int c = 0; c < 5; ++c) {
    versions_.SetColumnWidth(c, columns[c].width);
    versions_.SetColumnMargin(c, columns[c].margin);
    versions_.SetColumnRightAlign(c, columns[c].right);
  }
  if (IsGermanDateDisplay())
    for (int c : {0, 1, 4}) versions_.SetColumnNumeric(c, TRUE);
  // Ending the dialog while it is still being initialised means that it is never shown. The layout
  // below is skipped, since it needs the results of Fill.
  if (!Fill()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  versions_.Init(this);
  // Our font is wider than the one these widths were made for: the dates and times stay whole.
  for (int c : {0, 1}) versions_.FitColumnToCells(c);
  if (versions_.GetCount() > 0) versions_.SetCurSel(0);
  // The periods' list shows 2 to 4 rows; the blocks below follow it.
  size_t periods = 0;
  {
    // Fill has already released its view, so the file is looked up again and may be missing by
    // now; the count then stays 0. The inner block ends the read access before the layout starts.
    auto view = browser_.Work().Index().Read();
    const FileId file = view.FindFile(path_);
    if (file != kNoNode) periods = view.File(file).PresenceRanges.size();
  }
  auto* periodList = dynamic_cast<CListBox*>(GetDlgItem(kPeriods));
  // The floor of 10 covers a missing list and an error result from GetItemHeight, either of which
  // would spoil the height change below.
  const int rowHeight = std::max(periodList ? periodList->GetItemHeight(0) : 0, 10);
  const int rows = std::clamp(static_cast<int>(periods), kMinRows, kMaxRows);
  // Zero or negative, because the list starts out at four rows. One period with a row height of 13
  // gives two rows and a change of -26.
  heightDelta_ = (rows - kMaxRows) * rowHeight;
  GrowControl(kPeriods, heightDelta_);
  for (int id : {kVersionsLabel, kVersions, kLocationLabel, kLocationBlock, kLocation, kQuestionBlock, kQuestion, kLoad})
    MoveBy(id, 0, heightDelta_);
  // Only the top edge follows the shorter periods list; Relayout sets the bottom edge from the
  // window height.
  CRect block = ControlRect(kVersionsBlock);
  block.top += heightDelta_;
  MoveControl(kVersionsBlock, block);
  // Must be taken before HideQuestion, which shrinks the block to one pixel.
  questionHeight_ = ControlRect(kQuestionBlock).Height();
  extraHeight_ = older_ ? kQuestionExtra : 0;
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  const int border = window.Height() - client.Height();
  MinTrackWidth = window.Width() - client.Width() + 376;
  // The track limits are for the outer window, so the border is added to the client height needed.
  // It depends on heightDelta_ and extraHeight_, which must both be set by now.
  MinTrackHeight = border + heightDelta_ + extraHeight_ + 380;
  MaxTrackWidth = 800;
  if (!older_) HideQuestion();
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + heightDelta_ - (older_ ? 0 : kQuestionExtra),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Relayout();
  return TRUE;
}

// Runs at the start and again after a rescan, so the periods, the list and rows_ are emptied
// before they are filled. A file that is unknown or no longer live gives false before any field is
// touched.
bool FilePropertiesDialog::Fill() {
  auto view = browser_.Work().Index().Read();
  const FileId fileId = view.FindFile(path_);
  if (fileId == kNoNode || !view.File(fileId).Live) return false;
  const CIndexFileNode& file = view.File(fileId);
  std::string dirPath = view.Dir(file.Parent).Path;
  std::string name = file.Name;
  if (name.empty()) {
    // The record of a folder: its name is the last part of the path.
    std::string without = dirPath;
    while (!without.empty() && without.back() == '\\') without.pop_back();
    // For "C:\Data\Photos\" the stripped path splits into the name "Photos" and the folder
    // "C:\Data\". For "C:\" no backslash is left: npos + 1 wraps to 0, so the name is "C:" and the
    // folder is empty.
    const size_t slash = without.rfind('\\');
    name = without.substr(slash + 1);
    dirPath = slash == std::string::npos ? std::string() : without.substr(0, slash + 1);
  }
  SetText(kName, ScreenNameOf(MyCString(name)));
  SetText(kDir, ScreenPathOf(MyCString(dirPath)));
  // A checksum of 0 stands for no known content, so the size is left out along with the CRC.
  if (file.Checksum != 0) {
    MyCString number, unit;
    FormatSizeParts(static_cast<LONGLONG>(file.Size), number, unit);
    SetText(kSize, number + " " + unit);
    BYTE bytes[4];
    std::memcpy(bytes, &file.Checksum, sizeof bytes);
    MyCString crc = FormatHexDump(bytes, 4, TRUE, FALSE);
    crc.MakeUpper();
    SetText(kCrc, crc);
  } else {
    Show(kSizeLabel, false);
    Show(kCrcLabel, false);
    for (int id : {kSize, kCrc})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  }
  const bool german = IsGermanDateDisplay();
  auto* periods = dynamic_cast<CListBox*>(GetDlgItem(kPeriods));
  if (periods) periods->ResetContent();
  // kLastDay doubles as the mark for "none found", which the test for older versions relies on.
  DayNumber earliestPresence = kLastDay;
  for (size_t i = 0; i < file.PresenceRanges.size(); ++i) {
    const CDateRangeLink& r = file.PresenceRanges[i];
    earliestPresence = std::min(earliestPresence, r.From);
    // The first period opens with a different word from those that follow it.
    const MyCString row = LoadStr(i == 0 ? 2851 : 2852) + " " + DayText(r.From, german) + " " + LoadStr(2853) +
                          " " + DayText(r.To, german);
    if (periods) periods->AddString(row);
  }
  versions_.RemoveAllRows();
  rows_.clear();
  DayNumber earliestVersion = kLastDay;
  bool first = true;
  // Held to the end of the function, since both the loop and ShowLocation read the media map.
  std::lock_guard<std::mutex> lock(browser_.Work().State().MediaMutex);
  // Walks the versions from the back, so that the newest becomes row 0.
  for (auto it = file.Versions.rbegin(); it != file.Versions.rend(); ++it) {
    const CIndexVersion& v = view.Version(*it);
    // A version without a medium gets no row and no location, and it does not count towards the
    // earliest version either.
    if (v.Medium < 0) continue;
    // The row keeps a handle, not the reference: v belongs to the view, which ends with this
    // function, while a handle can be resolved again later.
    const VersionHandle handle = view.HandleOf(*it);
    // The location line starts with the first row added, the one that the callers select
    // afterwards.
    if (first) ShowLocation(&handle);
    first = false;
    earliestVersion = std::min(earliestVersion, v.BackupDate);
    MyCString row = FormatDateForDisplay(TimeValue(DateFromDay(v.BackupDate))) + "\t";
    row += MyCString(TimeFromMinute(v.SaveTime).Format(german ? "%d.%m.%y %H:%M" : "%Y-%m-%d %H:%M")) + "\t";
    row += v.ZipPart < 0 ? MyCString("--") : MyCString(std::to_string(v.ZipPart));
    row += MyCString("\t") + MyCString(std::to_string(v.Medium)) + "\t";
    // Medium 0 has a fixed text and needs no entry in the media map. Any other number is looked up
    // there, and a number that is not found gets a text of its own.
    if (v.Medium == 0) {
      row += LoadStr(2736);
    } else if (auto m = browser_.Work().State().Media.find(v.Medium); m != browser_.Work().State().Media.end()) {
      row += MyCString("  ") + FormatDateTimeForDisplay(m->second->Time, " ", FALSE);
      if (!m->second->Comment.IsEmpty()) row += MyCString("  ") + m->second->Comment;
    } else {
      row += LoadStr(2737);
    }
    // The list row and its handle are added together; skipping one of them would shift every later
    // selection to the wrong version.
    versions_.AddRow(row, FALSE);
    rows_.push_back(handle);
  }
  if (first) ShowLocation(nullptr);
  // True when the file existed in an earlier data base part than its oldest listed version, for
  // example presence from part 3 but versions only from part 5. Without any period or any listed
  // version it is false.
  older_ = earliestPresence != kLastDay && earliestVersion != kLastDay && PartOf(earliestPresence) < PartOf(earliestVersion);
  return true;
}

// Called with the media lock held or from the window thread while nothing changes the media.
void FilePropertiesDialog::ShowLocation(const VersionHandle* version) {
  auto view = browser_.Work().Index().Read();
  // A handle that no longer resolves is treated like no selection and empties the line. This
  // function must not lock the media itself: std::mutex is not recursive, and its callers here
  // already hold it.
  const CIndexVersion* v = version ? view.Resolve(*version) : nullptr;
  if (!v || v->Medium < 0) {
    SetText(kLocation, MyCString());
    return;
  }
  MyCString text;
  // Medium 0 is represented by a local record with index 0. For a higher number the record comes
  // from the map, or is null when the medium is not listed there.
  ArchiveMediumRecord primary;
  primary.Index = 0;
  const ArchiveMediumRecord* record = &primary;
  if (v->Medium > 0) {
    text = LoadStr(2854) + " " + MyCString(std::to_string(v->Medium)) + ":  ";
    auto m = browser_.Work().State().Media.find(v->Medium);
    record = m == browser_.Work().State().Media.end() ? nullptr : m->second.get();
  }
  text += ScreenPathOf(v->ZipPart >= 0 ? GetVersionZipPath(view, version->Slot, record)
                                        : GetVersionFilePath(view, version->Slot, record));
  SetText(kLocation, text);
}

// Translates the selected line into an index for rows_. The result is -1 without a selection or
// when the number lies outside rows_, so callers need only test for a negative value.
int FilePropertiesDialog::SelectedRow() const {
  const int line = versions_.GetCurSel();
  if (line < 0) return -1;
  const int row = versions_.GetItemNumber(line);
  return row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

LRESULT FilePropertiesDialog::OnVersionChanged(WPARAM, LPARAM) {
  const int row = SelectedRow();
  std::lock_guard<std::mutex> lock(browser_.Work().State().MediaMutex);
  ShowLocation(row < 0 ? nullptr : &rows_[static_cast<size_t>(row)]);
  return 0;
}

void FilePropertiesDialog::OnRecover() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The handle is passed on before the dialog closes, because rows_ goes away with the dialog.
  browser_.Commands().recover.RecoverVersionLater(path_, rows_[static_cast<size_t>(row)]);
  EndDialog(IDOK);
}

void FilePropertiesDialog::OnLoad() {
  if (CWnd* load = GetDlgItem(kLoad)) load->EnableWindow(FALSE);
  // The flag is set before the scan is started, so that it already holds when the scan begins.
  browser_.Work().State().StoredVolumeUpdateNeeded = true;
  browser_.Commands().scans.Start(true, true);
  // The scan's end is found by polling every 300 milliseconds; OnTimer does the rest, and the
  // window stays usable meanwhile.
  SetTimer(kLoadWatchTimer, 300);
}

void FilePropertiesDialog::OnTimer(UINT_PTR id) {
  if (id != kLoadWatchTimer) {
    RecoveryDialog::OnTimer(id);
    return;
  }
  if (browser_.Work().State().InternalScanRunning) return;
  // Stopped before anything else: the message box below runs its own message loop, in which a live
  // timer would call this function again.
  KillTimer(kLoadWatchTimer);
  // The rescan rebuilt the index: the file is looked up again by its path.
  if (!Fill()) {
    ShowMessageBox(this, MyCString("The file ") + MyCString(path_) + " is no longer in the backup index.",
                   MB_OK | MB_ICONINFORMATION);
    EndDialog(IDCANCEL);
    return;
  }
  versions_.Init(this);
  // Our font is wider than the one these widths were made for: the dates and times stay whole.
  for (int c : {0, 1}) versions_.FitColumnToCells(c);
  if (versions_.GetCount() > 0) versions_.SetCurSel(0);
  // Overrides what Fill has just worked out, so the question is not asked a second time after the
  // rescan. It must therefore stay after Fill.
  older_ = false;
  HideQuestion();
  // Relayout reads this as "no question" and gives the freed height to the version list; the
  // window keeps its size.
  extraHeight_ = 0;
  Relayout();
}

void FilePropertiesDialog::HideQuestion() {
  for (int id : {kQuestion, kQuestionBlock}) {
    MoveControl(id, CRect(0, 0, 1, 1));
    Show(id, false);
  }
  Show(kLoad, false);
}

void FilePropertiesDialog::Relayout() {
  // A call that comes before the controls exist does nothing.
  if (!GetDlgItem(kClose) || !versions_.GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  // Name and folder end inside their frame (w - 10).
  SetRightEdge(kName, w - 12);
  SetRightEdge(kDir, w - 12);
  SetRightEdge(kLocation, w - 22);
  SetRightEdge(kLocationBlock, w - 18);
  // From the bottom up: the buttons, the question (while shown), the location block; the
  // versions take the rest, so that no block covers another at any size.
  const bool question = extraHeight_ > 0;
  const int locationHeight = ControlRect(kLocationBlock).Height();
  // With a client height of 400 and a question 60 high, the question spans 295 to 355 and the
  // location block ends at 291; without a question it ends at 359, above the buttons at 367.
  const int locationBottom = question ? h - 45 - questionHeight_ - 4 : h - 41;
  const int locationTop = locationBottom - locationHeight;
  const CRect location = ControlRect(kLocationBlock);
  // All three move by the same distance, which keeps the label and text in place within their
  // block.
  for (int id : {kLocationBlock, kLocationLabel, kLocation}) MoveBy(id, 0, locationTop - location.top);
  CRect block = ControlRect(kVersionsBlock);
  block.right = w - 18;
  block.bottom = locationTop - 4;
  MoveControl(kVersionsBlock, block);
  CRect list = ControlRect(kVersions);
  list.right = w - 34;
  list.bottom = block.bottom - 12;
  MoveControl(kVersions, list);
  if (question) {
    MoveControl(kQuestionBlock, CRect(8, h - 45 - questionHeight_, w - 18, h - 45));
    MoveControl(kQuestion, CRect(16, h - 45 - questionHeight_ + 5, w - 120, h - 50));
    MoveControl(kLoad, CRect(w - 110, h - 84, w - 24, h - 63));
  }
  // The gap grows with the window. At a width of 463 it is 55, which puts the buttons at 55 to
  // 136, 191 to 277 and 332 to 413.
  const int gap = (w - 243) / 4;
  MoveControl(kHelpButton, CRect(gap, h - 33, gap + 81, h - 12));
  MoveControl(kRecover, CRect(2 * gap + 81, h - 33, 2 * gap + 167, h - 12));
  MoveControl(kClose, CRect(3 * gap + 167, h - 33, 3 * gap + 248, h - 12));
  Invalidate(TRUE);
}

void ShowFilePropertiesDialog(BackupBrowserWindow& browser, const std::string& filePath) {
  HelpContextScope help(static_cast<int>(kFilePropertiesTemplate));
  FilePropertiesDialog dialog(browser, filePath);
  dialog.DoModal();
}
