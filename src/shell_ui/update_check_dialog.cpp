/*
 * Fetches the list of releases, shows what is newer than the installed one and downloads the
 * installation file. OnCheck runs on the GUI thread and fills list_, from which FillReleaseList
 * derives the text and the newest release for the chosen level. OnDownload starts a worker thread,
 * and OnTimer polls it through running_ and control_ until EvaluateDownload can show the outcome.
 * The window has a compact and an extended shape; their size limits are kept in minTrack_ and
 * maxTrack_ and must be applied before a new size is set.
 */
#include "shell_ui/update_check_dialog.h"

#include <QWidget>
#include <algorithm>
#include <initializer_list>

#include "base/message_box.h"
#include "fileio/program_paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/wait_cursor.h"

namespace {

constexpr int kArena = 3000;
constexpr int kCompactClientHeight = 150;
constexpr int kFirstExtendedHeight = 500;
constexpr int kExtendedMinHeight = 450, kExtendedMaxHeight = 1300;
constexpr int kExtendedMaxWidth = 2000;
constexpr int kFirstMoveLeft = 50, kFirstMoveDown = 100;
constexpr int kPictureLeft = 630, kPictureTop = 5;
constexpr int kListMargin = 13;
constexpr int kWideMessage = 640;
constexpr int kDesktopBottomGap = 40;
constexpr UINT kExpandPictures = 3959, kReducePictures = 3962;

}  // namespace

BEGIN_MESSAGE_MAP(CUpdateCheckDialog, CMyDialog)
  ON_BN_CLICKED(CUpdateCheckDialog::kCheck, OnCheck)
  ON_BN_CLICKED(CUpdateCheckDialog::kExpand, ToggleExtended)
  ON_BN_CLICKED(CUpdateCheckDialog::kUpdate, OnDownload)
  ON_BN_CLICKED(CUpdateCheckDialog::kLevel1, OnLevel1)
  ON_BN_CLICKED(CUpdateCheckDialog::kLevel2, OnLevel2)
  ON_BN_CLICKED(CUpdateCheckDialog::kLevel3, OnLevel3)
  ON_BN_CLICKED(CUpdateCheckDialog::kHelpButton, OnHelpButton)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CUpdateCheckDialog::CUpdateCheckDialog(CWnd* parent)
    : CMyDialog(kUpdateCheckTemplate, parent, kArena),
      server(shell::UpdateServerAddress()),
      publicKey(shell::UpdateListPublicKey()),
      downloadFolder(GetUserDownloadFolder()) {
  RegisterButtonClasses();
}

CUpdateCheckDialog::~CUpdateCheckDialog() {
  // Destroying a joinable std::thread ends the program, and the worker writes to members of this
  // object, so it is told to cancel and then waited for.
  if (worker_.joinable()) {
    control_.cancel = true;
    worker_.join();
  }
}

void CUpdateCheckDialog::SetText(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

BOOL CUpdateCheckDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  plainKeyHotkeys = TRUE;
  title_.SubclassDlgItem(kTitle, this);
  hint_.SubclassDlgItem(kHint, this);
  listLabel_.SubclassDlgItem(kListLabel, this);
  newest_.SubclassDlgItem(kNewest, this);
  newestLabel_.SubclassDlgItem(1152, this);
  levelLabel_.SubclassDlgItem(2316, this);
  level1Label_.SubclassDlgItem(2361, this);
  level2Label_.SubclassDlgItem(2362, this);
  level3Label_.SubclassDlgItem(2363, this);
  items_.SubclassDlgItem(kItems, this);
  check_.SubclassDlgItem(kCheck, this);
  expand_.SubclassDlgItem(kExpand, this);
  update_.SubclassDlgItem(kUpdate, this);
  close_.SubclassDlgItem(IDCANCEL, this);
  help_.SubclassDlgItem(kHelpButton, this);
  level1_.SubclassDlgItem(kLevel1, this);
  level2_.SubclassDlgItem(kLevel2, this);
  level3_.SubclassDlgItem(kLevel3, this);
  // Placing comes after the subclassing, so the controls are already attached to their objects
  // when they are moved.
  for (int id : std::initializer_list<int>{kTitle, kHint, 1151, 1152, kNewest, kCheck, kExpand, kUpdate, static_cast<int>(IDCANCEL), kHelpButton,
                 kSeparator, 2315, 2316, kLevel1, kLevel2, kLevel3, 2361, 2362, 2363, kListLabel, kItems})
    PlaceControl(id, GetDlgItem(id));

  check_.SetText();
  update_.SetText();
  close_.SetText();
  help_.SetText();
  expand_.SetBitmaps(kExpandPictures, 3, 6349);
  RegisterHotkey(kCheck, 6347, [this] {
    // The hotkey does not depend on the button's state, so the state is tested here; otherwise the
    // letter would start a check that the disabled button refuses.
    if (check_.IsEnabledByRecord()) OnCheck();
  });
  RegisterHotkey(kUpdate, 6371, [this] {
    if (update_.IsEnabledByRecord()) OnDownload();
  });
  RegisterHotkey(IDCANCEL, 6309, [this] { OnCancel(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  help_.SetHelp(this, 7427);  // 4997 is the main window's help bubble
  check_.SetHelp(this, kCheck);
  expand_.SetHelp(this, kExpand);
  update_.SetHelp(this, kUpdate);
  close_.SetHelp(this, 57);

  MyCString title;
  title.Format(LoadStr(2999), "Chronoarchive", shell::kInstalledVersion);
  title_.SetWindowText(title);
  hint_.SetWindowText(LoadStr(3001));
  MyCString label;
  label.Format(LoadStr(3002), shell::kInstalledVersion);
  listLabel_.SetWindowText(label);
  newestLabel_.SetWindowText(LoadStr(3005));
  levelLabel_.SetWindowText(LoadStr(3006));
  level1Label_.SetWindowText(LoadStr(3007));
  level2Label_.SetWindowText(LoadStr(3008));
  level3Label_.SetWindowText(LoadStr(3009));

  level1_.SetGroup(&levels_, 0, TRUE);
  level2_.SetGroup(&levels_, 0, FALSE);
  level3_.SetGroup(&levels_, 0, FALSE);
  level1Label_.SetCheckBox(&level1_);
  level2Label_.SetCheckBox(&level2_);
  level3Label_.SetCheckBox(&level3_);
  level1Label_.SetHelp(this, kLevel1);
  level2Label_.SetHelp(this, kLevel2);
  level3Label_.SetHelp(this, kLevel3);
  items_.SetHelp(this, 2802);

  // The update picture in the top right corner (empty where the bitmap is not carried).
  const bool pictured = pictureBitmap_.LoadBitmap(kPicture);
  // Without the bitmap the control is still created, but with no extent, so it takes up no room.
  const CSize size = pictured ? pictureBitmap_.GetSize() : CSize(0, 0);
  picture_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP,
                  CRect(kPictureLeft, kPictureTop, kPictureLeft + size.cx, kPictureTop + size.cy), this, kPicture);
  if (pictured) picture_.SetBitmap(&pictureBitmap_);

  // Both stay disabled until OnCheck has fetched a list.
  expand_.EnableWindow(FALSE);
  update_.EnableWindow(FALSE);
  if (CWnd* separator = GetDlgItem(kSeparator)) separator->ShowWindow(SW_HIDE);

  // Compact: only the part above the separator, at its own width; moved off its first place.
  CRect window;
  GetWindowRect(&window);
  MeasureCompact();
  // MeasureCompact has to run first, as it computes compactHeight_. A window first placed at 200,
  // 100 moves to 150, 200.
  SetWindowPos(nullptr, window.left - kFirstMoveLeft, window.top + kFirstMoveDown, compactWidth_, compactHeight_,
               SWP_NOZORDER);
  FitItemList();
  check_.SetFocus();
  // FALSE tells the dialog code that the focus was set here; TRUE would move it to the default
  // control.
  return FALSE;
}

BOOL CUpdateCheckDialog::PreTranslateMessage(MSG* msg) {
  if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && expand_.IsEnabledByRecord()) {
    // The button's caption and its letter change with the shape, so the letter is looked up at
    // each key press instead of being registered once like the others.
    const int letter = CaptionHotkey(LoadStr(compact_ ? 6349 : 6350));
    if (letter > 0 && DialogKeyToUpper(static_cast<int>(msg->wParam)) == letter) {
      ToggleExtended();
      return TRUE;
    }
  }
  return CMyDialog::PreTranslateMessage(msg);
}

void CUpdateCheckDialog::OnCancel() {
  if (running_.load()) return;  // the download thread still writes into this dialog
  CMyDialog::OnCancel();
}

void CUpdateCheckDialog::OnCheck() {
  MyCString message;
  {
    CWaitCursor wait;
    check_.EnableWindow(FALSE);
    // Emptied before the request, so a failed check leaves no entries behind. The surrounding
    // block ends the wait cursor before a message box opens.
    list_ = shell::UpdateList();
    const shell::CheckOutcome out = shell::FetchUpdateList(server, publicKey);
    if (out.result != shell::CheckResult::kOk) {
      message = LoadStr(out.result == shell::CheckResult::kNoConnection ? 3010 : 3011);
    } else {
      list_ = out.list;
      checked_ = true;
    }
  }
  // After a failure the check button is enabled again for another try; after a success it stays
  // disabled.
  if (!checked_) {
    ShowMessageBox(this, message, MB_OK | MB_ICONSTOP);
    check_.EnableWindow(TRUE);
    return;
  }
  // Enabled even if nothing newer was found: OnDownload then asks first whether the file is wanted
  // all the same.
  update_.EnableWindow(TRUE);
  FillReleaseList();
  if (newestRelease_.empty()) {
    message = LoadStr(5085);
    hint_.ShowWindow(SW_HIDE);
  } else {
    expand_.EnableWindow(TRUE);
    const CRect moved(30, 36, 590, 82);
    hint_.MoveWindow(&moved);
    hint_.SetWindowText(LoadStr(3013));
    const MyCString release = MyCString("Release ") + newestRelease_.c_str() + LoadStr(3014) + newestDate_.c_str();
    newest_.SetWindowText(release);
    message = LoadStr(5087) + "\n\n    " + release;
  }
  ShowMessageBox(this, message, MB_OK | MB_ICONINFORMATION);
}

void CUpdateCheckDialog::SelectLevel(int level) {
  // Values outside the range move to its nearest end: 0 becomes 1 and 7 becomes 3.
  level_ = std::clamp(level, 1, 3);
  levels_.Select(level_ == 1 ? &level1_ : level_ == 2 ? &level2_ : &level3_);
  FillReleaseList();
}

void CUpdateCheckDialog::FillReleaseList() {
  const shell::ReleaseListView view = shell::BuildReleaseList(list_, level_);
  items_.SetWindowText(MyCString(view.text));
  listLabel_.SetWindowText(MyCString(view.label));
  // Replaced at each level change as well. An empty release means nothing newer, which decides
  // whether OnDownload asks its question.
  newestRelease_ = view.newestRelease;
  newestDate_ = view.newestDate;
}

void CUpdateCheckDialog::ToggleExtended() {
  CRect window;
  GetWindowRect(&window);
  // Flipped first, so the branches below describe the shape the window is about to take.
  compact_ = !compact_;
  CWnd* separator = GetDlgItem(kSeparator);
  int width = compactWidth_, height = compactHeight_;
  if (compact_) {
    // The size the user gave the extended window is kept for the next time it is opened out.
    extendedHeight_ = window.Height();
    extendedWidth_ = window.Width();
    minTrack_.y = maxTrack_.y = compactHeight_;
    expand_.SetBitmaps(kExpandPictures, 3, 6349);
    expand_.SetHelp(this, kExpand);
    if (separator) separator->ShowWindow(SW_HIDE);
  } else {
    // A height of 0 marks that the window has not been extended yet; the branch above stores a
    // real height from then on.
    if (extendedHeight_ == 0) {
      // The first time: the width it has becomes both widths, and it may grow much wider.
      extendedHeight_ = kFirstExtendedHeight;
      extendedWidth_ = compactWidth_ = window.Width();
      maxTrack_.x = kExtendedMaxWidth;
    }
    minTrack_.y = kExtendedMinHeight;
    maxTrack_.y = kExtendedMaxHeight;
    width = extendedWidth_;
    height = extendedHeight_;
    expand_.SetBitmaps(kReducePictures, 3, 6350);
    expand_.SetHelp(this, 2796);
    if (separator) separator->ShowWindow(SW_SHOW);
  }
  // Kept above the desktop's bottom.
  const CRect desktop = GetDesktopRect();
  int top = window.top;
  // With the desktop from 0 to 1080 and a height of 500, a top of 700 would end at 1200, past the
  // limit of 1040, so the top becomes 540. A height of 1300 would give -260, and the desktop's top
  // is used instead.
  if (top + height > desktop.bottom - kDesktopBottomGap)
    top = std::max(static_cast<int>(desktop.top), static_cast<int>(desktop.bottom) - kDesktopBottomGap - height);
  // The limits come before the size, because the widget would otherwise hold the new size within
  // the limits of the old shape.
  ApplyTrackingLimits();
  SetWindowPos(nullptr, window.left, top, width, height, SWP_NOZORDER);
  FitItemList();
}

void CUpdateCheckDialog::MeasureCompact() {
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // The frame's share is the window height less the client height: 430 and 400 give 30, so the
  // compact window becomes 180 high.
  compactHeight_ = window.Height() - client.Height() + kCompactClientHeight;
  if (compact_) minTrack_.y = maxTrack_.y = compactHeight_;
  ApplyTrackingLimits();
}

void CUpdateCheckDialog::OnShowWindow(BOOL show, UINT) {
  Default();
  // The window's frame is known once it shows: the limits and the compact size count it.
  if (show && !shown_) {
    shown_ = true;
    MeasureCompact();
    if (compact_) SetWindowPos(nullptr, 0, 0, compactWidth_, compactHeight_, SWP_NOMOVE | SWP_NOZORDER);
  }
}

void CUpdateCheckDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  // The default handling fills the structure first, so the dialog's own limits written afterwards
  // are the ones that count.
  Default();
  info->ptMinTrackSize.x = minTrack_.x;
  info->ptMinTrackSize.y = minTrack_.y;
  info->ptMaxTrackSize.x = maxTrack_.x;
  info->ptMaxTrackSize.y = maxTrack_.y;
}

void CUpdateCheckDialog::ApplyTrackingLimits() {
  MINMAXINFO info{};
  // Asking by message keeps OnGetMinMaxInfo the one source of the limits; the result is then
  // carried over to the Qt widget.
  SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  QWidget* w = GetWidget();
  if (!w) return;
  // The limits count the frame; the widget's sizes are its client area.
  const int frameWidth = w->frameGeometry().width() - w->width();
  const int frameHeight = w->frameGeometry().height() - w->height();
  // With a frame 30 high, a window minimum of 450 becomes a client minimum of 420. Negative
  // results are raised to 0.
  w->setMinimumSize(std::max(0, static_cast<int>(info.ptMinTrackSize.x) - frameWidth),
                    std::max(0, static_cast<int>(info.ptMinTrackSize.y) - frameHeight));
  w->setMaximumSize(std::max(0, static_cast<int>(info.ptMaxTrackSize.x) - frameWidth),
                    std::max(0, static_cast<int>(info.ptMaxTrackSize.y) - frameHeight));
}

void CUpdateCheckDialog::OnSize(UINT, int, int) {
  Default();
  FitItemList();
}

void CUpdateCheckDialog::FitItemList() {
  // A size message can arrive before OnInitDialog has attached the list, and there is nothing to
  // fit then.
  if (!items_.GetSafeHwnd()) return;
  CRect client, r;
  GetClientRect(&client);
  items_.GetWindowRect(&r);
  ScreenToClient(&r);
  // The list ends 13 short of the client edge, so a client width of 600 puts its right side at
  // 587. It keeps at least 50 in width and 20 in height, so a tiny window cannot turn the
  // rectangle inside out.
  r.right = std::max(static_cast<int>(r.left) + 50, static_cast<int>(client.right) - kListMargin);
  r.bottom = std::max(static_cast<int>(r.top) + 20, static_cast<int>(client.bottom) - kListMargin);
  items_.MoveWindow(&r);
}

void CUpdateCheckDialog::OnDownload() {
  if (running_.load()) return;
  if (newestRelease_.empty()) {
    MyCString question;
    question.Format(LoadStr(3025), shell::kInstalledVersion);
    // The second button is the default, so pressing Enter without reading declines the download.
    if (ShowMessageBox(this, question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return;
  }
  // A finished thread stays joinable until it is joined, and assigning a new one over it would end
  // the program.
  if (worker_.joinable()) worker_.join();
  close_.EnableWindow(FALSE);
  update_.EnableWindow(FALSE);
  control_.cancel = false;
  control_.fraction = 0.0;
  outcome_ = shell::DownloadOutcome();  // nothing stale is ever evaluated
  progressMade_ = false;
  // Set before the thread exists. If it were set afterwards, a quick worker could clear it first,
  // and the timer would wait for a download that had already ended.
  running_ = true;
  // The address, list and folder are copied into the thread, so it does not read members the GUI
  // may change meanwhile. Only outcome_, control_ and running_ are shared.
  worker_ = std::thread([this, s = server, list = list_, folder = downloadFolder] {
    outcome_ = shell::DownloadInstallationFile(s, list, folder, control_);
    // Cleared last: once the timer sees FALSE here, outcome_ has been written completely.
    running_ = false;
  });
  SetTimer(kDownloadTimer, 300);
}

void CUpdateCheckDialog::OnTimer(UINT_PTR id) {
  if (id != kDownloadTimer) {
    Default();
    return;
  }
  if (!progressMade_) {
    // The mark is set before the window is made, so a tick that arrives during its creation does
    // not make a second one.
    progressMade_ = true;
    progress_ = std::make_unique<ProgressDialog>(this, 6300);
    progress_->Create(this, LoadStr(3045), MyCString(), MyCString());
  }
  if (running_.load()) {
    // Cancelling only raises a flag. The worker ends by itself, and the timer keeps polling until
    // running_ is cleared.
    if (progress_ && progress_->GetSafeHwnd() && progress_->SetProgress(control_.fraction.load())) control_.cancel = true;
    return;
  }
  // Stopped before the result is shown, as the message box runs its own message loop and further
  // ticks would evaluate the download again.
  KillTimer(kDownloadTimer);
  if (progress_) {
    if (progress_->GetSafeHwnd()) progress_->DestroyWindow();
    progress_.reset();
  }
  if (worker_.joinable()) worker_.join();
  EvaluateDownload();
}

void CUpdateCheckDialog::EvaluateDownload() {
  update_.EnableWindow(TRUE);
  close_.EnableWindow(TRUE);
  bool isError = false;
  const MyCString text = shell::DownloadMessage(outcome_, &isError);
  // An outcome without a text shows no box; the buttons are already usable again by then.
  if (text.IsEmpty()) return;
  SetMessageBoxWidth(kWideMessage);  // a whole path on one line
  ShowMessageBox(this, text, MB_OK | (isError ? MB_ICONSTOP : MB_ICONINFORMATION));
}
