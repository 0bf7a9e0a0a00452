#pragma once
// The Update Check dialog (template 493): Check fetches the signed release list, the dialog
// shows the newest release and, extended, what the newer releases bring at three levels of
// detail; Update downloads the installation file on a thread of its own under a progress dialog
// and keeps it only when it is the one the list names (shell/update_check.h). Nothing downloaded
// is started: the message names the verified package and how to install it, and the program
// runs on. While the download runs, Escape and the close box are ignored.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/mycstring.h"
#include "shell/update_check.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/image_button.h"
#include "toolkit/my_dialog.h"
#include "toolkit/progress_dialog.h"

inline constexpr UINT kUpdateCheckTemplate = 493;

class CUpdateCheckDialog : public CMyDialog {
 public:
  enum : int {
    kTitle = 1060, kHint = 1061, kListLabel = 1062, kNewest = 2798, kCheck = 2794, kExpand = 2795,
    kUpdate = 2797, kHelpButton = 57670, kSeparator = 2318, kLevel1 = 2799, kLevel2 = 2800, kLevel3 = 2801,
    kItems = 3656, kPicture = 4875,
  };
  static constexpr UINT_PTR kDownloadTimer = 135;

  explicit CUpdateCheckDialog(CWnd* parent = nullptr);
  ~CUpdateCheckDialog() override;

  // Where it asks and what it trusts; set before the window is made (defaults: the machine's
  // setting, the build's key, the user's download folder).
  std::string server;
  std::string publicKey;
  MyCString downloadFolder;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}

  void OnCheck();
  void ToggleExtended();
  void OnDownload();
  void SelectLevel(int level);

  // What the dialog shows (tests).
  bool Compact() const { return compact_; }
  bool Downloading() const { return running_.load(); }
  int Level() const { return level_; }
  const std::string& NewestRelease() const { return newestRelease_; }
  const shell::DownloadOutcome& LastDownload() const { return outcome_; }
  ProgressDialog* Progress() const { return progress_.get(); }
  shell::DownloadControl& Control() { return control_; }

 protected:
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnShowWindow(BOOL show, UINT status);
  void OnLevel1() { SelectLevel(1); }
  void OnLevel2() { SelectLevel(2); }
  void OnLevel3() { SelectLevel(3); }
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void FillReleaseList();
  void FitItemList();
  void EvaluateDownload();
  void SetText(int id, const MyCString& text);
  // Hands the tracking limits to the window, so that the user's resizing keeps to them.
  void ApplyTrackingLimits();
  // The compact size from the window's frame and the compact client height.
  void MeasureCompact();

  bool compact_ = true;
  int level_ = 1;
  int compactHeight_ = 0, extendedHeight_ = 0, extendedWidth_ = 0, compactWidth_ = 710;
  CPoint minTrack_{710, 0}, maxTrack_{730, 0};
  bool shown_ = false;
  shell::UpdateList list_;
  bool checked_ = false;
  std::string newestRelease_, newestDate_;

  std::thread worker_;
  std::atomic<bool> running_{false};
  shell::DownloadControl control_;
  shell::DownloadOutcome outcome_;       // written by the worker before running_ clears
  std::unique_ptr<ProgressDialog> progress_;
  bool progressMade_ = false;

  CLabelEdit title_, hint_, listLabel_, newest_, newestLabel_, levelLabel_;
  CCheckLabel level1Label_, level2Label_, level3Label_;
  CHelpEdit items_;
  PruefenButton check_;
  CImageSetButton expand_;
  UpdateButton update_;
  CloseButton close_;
  HelpButton help_;
  CRadioButton level1_, level2_, level3_;
  CRadioGroup levels_;
  CBitmap pictureBitmap_;
  CStatic picture_;
};
