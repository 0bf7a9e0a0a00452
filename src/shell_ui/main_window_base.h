#pragma once
// CMainWindowBase: the frame every page of the main window shares: the column of five group
// buttons on the left (dragging the mouse along it switches groups), the Backup-Browser, Help
// and Close buttons, the help line at the bottom that shows the long help text of the control
// under the mouse, the hot-spot list, the page picture and an optional title picture. There is
// no system menu: its two entries, About (16) and Backup-Browser (17), are a context menu on
// the page's pictures and reach OnSysCommand as they would from a system menu.
#include <array>

#include "platform/ui/gdi.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/edit_controls.h"
#include "toolkit/hot_spots.h"
#include "toolkit/my_dialog.h"

class PageFrame;

class CMainWindowBase : public CMyDialog, public GroupColumnOwner {
 public:
  enum : int {
    kPagePictureId = 500,
    kTitlePictureId = 4007,
    kPortablePictureId = 4889,
    kPortableBitmap = 4890,
    kHelpLineId = 1100,
    kBrowserButtonId = 1018,
    kHelpButtonId = 57670,
    kCloseButtonId = 60,
    kWebLinkCommand = 510,
    kAboutCommand = 16,
    kBrowserCommand = 17,
    kGroupColumnTop = 54,
    kPortableGroupColumnTop = 74,
    kGroupButtonHeight = 55,
  };
  // The group buttons' command ids, by group.
  static constexpr std::array<int, 5> kGroupButtonIds{1012, 1014, 1015, 1016, 1017};

  CMainWindowBase(UINT templateId, int pageNumber, CWnd* parent = nullptr);
  ~CMainWindowBase() override;

  PageFrame* frame = nullptr;  // set by the page factory before the window is made
  int pageNumber;
  int groupColumnTop = kGroupColumnTop;
  UINT titleBitmapId = 0;  // 0: no title picture

  BOOL DestroyWindow() override;
  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;

  // GroupColumnOwner: the drag along the group column.
  BOOL DraggingGroups() const override { return dragging_; }
  // Shows the group's page; the bare frame has none (CPageBase switches).
  void SwitchToGroup(int /*group*/) override {}
  BOOL Dragging() const { return dragging_; }
  void SetDragging(BOOL dragging) { dragging_ = dragging; }

  // Shows the long half of help text `id` in the help line (0 empties it).
  void ShowElementHelp(int id);
  int ShownHelpId() const { return shownHelpId_; }
  // The pages call it after creating their pictures; nothing here.
  virtual void SetElementPosition(int /*elementId*/, int /*x*/, int /*y*/) {}
  // The context menu of the pictures (About, Backup-Browser) at a screen point.
  void ShowFrameMenu(CPoint screenPoint);

  GroupButton& GroupButtonOf(int group) { return *groupButtons_[static_cast<size_t>(group)]; }
  BackupBrowserButton& BrowserButton() { return browserButton_; }
  CLabelEdit& HelpLine() { return helpLine_; }
  CHotSpotList& HotSpots() { return hotSpots_; }
  CStatic& PagePicture() { return pagePicture_; }
  CBitmap& PageBitmap() { return pageBitmap_; }
  // Shows bitmap `id` as the page's background picture.
  void ShowPageBitmap(UINT id) {
    if (pageBitmap_.LoadBitmap(id)) pagePicture_.SetBitmap(&pageBitmap_);
  }

 protected:
  BOOL Portable() const;
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnShowWindow(BOOL show, UINT status);
  void OnWebLink();
  LRESULT OnElementHelp(WPARAM, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL dragging_ = FALSE;
  StartGroupButton startButton_;
  JobsGroupButton jobsButton_;
  RunGroupButton runButton_;
  ArchivingGroupButton archivingButton_;
  SettingsGroupButton settingsButton_;
  std::array<GroupButton*, 5> groupButtons_{};
  BackupBrowserButton browserButton_;
  FrameHelpButton helpButton_;
  FrameCloseButton closeButton_;
  CLabelEdit helpLine_;
  int shownHelpId_ = 0;
  CHotSpotList hotSpots_;
  CStatic pagePicture_, titlePicture_, portablePicture_;
  CBitmap pageBitmap_, titleBitmap_, portableBitmap_;
};
