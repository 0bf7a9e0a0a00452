/*
 * Builds and runs the part of the main window that surrounds each page's own controls. OnCreate
 * makes the child windows, and OnInitDialog then gives them captions, bubble help and, where a
 * page names one, a title picture. Both read the frame pointer through Portable, so it has to be
 * set before the window is made. Mouse messages feed the hot spots or, during a drag along the
 * group column, turn the pointer's height into a group and ask SwitchToGroup for its page. Help
 * notices arrive as WM_USER and end in the help line.
 */
#include "shell_ui/main_window_base.h"

#include "base/mycstring.h"
#include "base_ui/window_app.h"
#include "interop/system_services.h"
#include "platform/resources/control_styles.h"
#include "platform/ui/menu.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "toolkit/message_box_buttons.h"

namespace {

constexpr int kCloseCaptionRow = 6309;
constexpr int kHelpCaptionRow = 6317;
constexpr int kBrowserMenuText = 3131;
constexpr int kAboutMenuText = 6021;
constexpr int kHelpButtonBubble = 4997;
constexpr int kCloseButtonBubble = 104;


}  // namespace

BEGIN_MESSAGE_MAP(CMainWindowBase, CMyDialog)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_SYSCOMMAND()
  ON_WM_SHOWWINDOW()
  ON_COMMAND(kWebLinkCommand, OnWebLink)
  ON_MESSAGE(WM_USER, OnElementHelp)
END_MESSAGE_MAP()

CMainWindowBase::CMainWindowBase(UINT templateId, int page, CWnd* parent)
    : CMyDialog(templateId, parent, 3000), pageNumber(page) {
  RegisterButtonClasses();
  showPictures = FALSE;
  // The index is the group number. The same index picks the command id in kGroupButtonIds, and
  // OnMouseMove compares it with the page number divided by 10, so the order must stay as it is.
  groupButtons_ = {&startButton_, &jobsButton_, &runButton_, &archivingButton_, &settingsButton_};
}

CMainWindowBase::~CMainWindowBase() = default;

// Without a frame the window counts as not portable.
BOOL CMainWindowBase::Portable() const { return frame && frame->portable; }

// A window that was not made or is already gone answers FALSE without reaching the base class.
BOOL CMainWindowBase::DestroyWindow() { return GetSafeHwnd() ? CMyDialog::DestroyWindow() : FALSE; }

int CMainWindowBase::OnCreate(LPCREATESTRUCT cs) {
  if (CMyDialog::OnCreate(cs) == -1) return -1;
  // 1. The page picture: each page loads its own.
  pagePicture_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, 0, 0), this, kPagePictureId);
  // 2. The portable mark above the group column, which moves down for it.
  groupColumnTop = kGroupColumnTop;
  if (Portable()) {
    if (portableBitmap_.LoadBitmap(kPortableBitmap)) {
      portablePicture_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(14, 1, 14, 1), this,
                              kPortablePictureId);
      portablePicture_.SetBitmap(&portableBitmap_);
    }
    // The column moves down from 54 to 74 even when the bitmap could not be loaded, as the mouse
    // handling reckons from groupColumnTop and not from the picture.
    groupColumnTop = kPortableGroupColumnTop;
  }
  // 3. The group column; in portable mode group 2 shares its slot with group 3 and is hidden.
  for (int group = 0; group < 5; ++group) {
    GroupButton& button = *groupButtons_[static_cast<size_t>(group)];
    // Slots are 55 pixels high: slot 3 begins at 54 + 3 * 55 = 219, or at 239 in portable mode.
    // OnMouseMove does the reverse, so both must use the same top and height.
    const int top = groupColumnTop + kGroupButtonHeight * GetGroupSlot(group, Portable());
    MyCString name;
    name.Format("MainButton%d", group);
    button.Create(nullptr, name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                  CRect(5, top, 97, top + kGroupButtonHeight), this, static_cast<UINT>(kGroupButtonIds[group]));
    button.SetOwner(this);
  }
  if (Portable()) groupButtons_[2]->ShowWindow(SW_HIDE);
  // 4. - 5. The Backup-Browser, Close and Help buttons.
  // No letter of its own: B belongs to the pages (the start page's Backup-Browser command).
  browserButton_.Create(nullptr, "Backup-Browser", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(26, 410, 68, 452), this,
                        kBrowserButtonId);
  closeButton_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(603, 455, 684, 476), this, kCloseButtonId);
  helpButton_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(503, 455, 584, 476), this, kHelpButtonId);
  closeButton_.SetText(kCloseCaptionRow);
  helpButton_.SetText(kHelpCaptionRow);
  // 6. The help line.
  helpLine_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(12, 493, 699, 507), this, kHelpLineId);
  if (app_ && app_->FontNormal) helpLine_.SetFont(app_->FontNormal);
  return 0;
}

BOOL CMainWindowBase::OnInitDialog() {
  CMyDialog::OnInitDialog();
  // The pages place their controls once, at fixed places: the window has no sizing border.
  KeepFromUserResizing(this);
  // 1. Captions of the buttons from their classes.
  for (GroupButton* button : groupButtons_) button->SetText();
  browserButton_.SetText();
  closeButton_.SetText();
  helpButton_.SetText();
  // 2. Group 2 does not exist in portable mode.
  if (Portable()) groupButtons_[2]->ShowWindow(SW_HIDE);
  // 3. The hot spots tell this page which help text to show.
  hotSpots_.ownerWindow = this;
  // Id 0 stands for the empty help line, so a first notice with 0 has nothing to do.
  shownHelpId_ = 0;
  // 4. Bubble help.
  for (int group = 0; group < 5; ++group) groupButtons_[static_cast<size_t>(group)]->SetHelp(this, kGroupButtonIds[group]);
  browserButton_.SetHelp(this, kBrowserButtonId);
  helpButton_.SetHelp(this, kHelpButtonBubble);
  closeButton_.SetHelp(this, kCloseButtonBubble);
  // 7. The title picture, when the page has one.
  if (titleBitmapId != 0 && titleBitmap_.LoadBitmap(titleBitmapId)) {
    titlePicture_.Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(144, 18, 144, 18), this, kTitlePictureId);
    titlePicture_.SetBitmap(&titleBitmap_);
  }
  return TRUE;
}

void CMainWindowBase::OnLButtonDown(UINT flags, CPoint point) {
  HideBubbleHelp();
  hotSpots_.OnLButtonDown(point.x, point.y);
  // A drag starts only in a narrow band over the buttons' right part. It ends 20 pixels above the
  // column's end: five slots are 275 pixels and give 255, four portable ones are 220 and give 200.
  const int columnEnd = groupColumnTop + (Portable() ? 200 : 255);
  if (point.x >= 81 && point.x <= 109 && point.y >= groupColumnTop + 19 && point.y <= columnEnd) {
    dragging_ = TRUE;
    return;
  }
  (void)flags;
  Default();
}

void CMainWindowBase::OnLButtonUp(UINT, CPoint point) {
  hotSpots_.OnLButtonUp(point.x, point.y);
  dragging_ = FALSE;
  if (GetCapture() == this) ReleaseCapture();
  Default();
}

void CMainWindowBase::OnMouseMove(UINT, CPoint point) {
  if (!dragging_) {
    // The hot spots follow the mouse only while no drag runs.
    hotSpots_.OnMouseMove(point.x, point.y);
    Default();
    return;
  }
  const int offset = point.y - groupColumnTop;
  // The limits are wider than the 81 to 109 where a drag may start, so a slightly unsteady hand
  // does not end it. Leaving them, or rising above the column, ends the drag without a switch.
  if (point.x <= 60 || point.x >= 130 || offset < 0) {
    dragging_ = FALSE;
    return;
  }
  // With the column at 54, a pointer at y = 170 has the offset 116, and 116 / 55 gives slot 2.
  const int group = GroupAtSlot(offset / kGroupButtonHeight, Portable());
  // Pages 10 to 19 belong to group 1. Without this test every mouse move inside the shown group's
  // button would ask for a switch again.
  if (group != pageNumber / 10) SwitchToGroup(group);
}

void CMainWindowBase::ShowFrameMenu(CPoint screenPoint) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  const MyCString browser = LoadStr(kBrowserMenuText), about = LoadStr(kAboutMenuText);
  const bool browserThere = frame && frame->hooks.showBackupBrowser;
  if (!browser.IsEmpty()) menu.AppendMenu(browserThere ? UINT{MF_STRING} : UINT{MF_STRING | MF_GRAYED}, kBrowserCommand, browser);
  if (!about.IsEmpty()) menu.AppendMenu(MF_STRING, kAboutCommand, about);
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu was dismissed, instead
  // of posting a command.
  const UINT command = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD, screenPoint.x, screenPoint.y, this));
  if (command != 0) SendMessage(WM_SYSCOMMAND, command, 0);
}

void CMainWindowBase::OnSysCommand(UINT id, LPARAM) {
  if (id == kAboutCommand) {
    if (frame && frame->hooks.showAbout) frame->hooks.showAbout(this);
    return;
  }
  if (id == kBrowserCommand) {
    if (frame && frame->hooks.showBackupBrowser) frame->hooks.showBackupBrowser();
    return;
  }
  Default();
}

void CMainWindowBase::OnShowWindow(BOOL, UINT) {
  Default();
  if (frame) frame->mainVisible = TRUE;
}

void CMainWindowBase::OnWebLink() { OpenUrlInBrowser(kMakerSite, this); }

LRESULT CMainWindowBase::OnElementHelp(WPARAM, LPARAM lParam) {
  ShowElementHelp(static_cast<int>(lParam));
  return 0;
}

void CMainWindowBase::ShowElementHelp(int id) {
  // A repeated notice for the same control leaves the line alone. The id is kept even when its
  // text is missing, so the marker text is not written again either.
  if (id == shownHelpId_) return;
  if (id == 0) HideBubbleHelp();
  shownHelpId_ = id;
  if (id == 0) {
    helpLine_.SetWindowText("");
    return;
  }
  MyCString text;
  if (!text.LoadString(static_cast<UINT>(id), TRUE)) text.Format("***** Help for element %d missing.", id);
  helpLine_.SetWindowText(text);
}
