#pragma once
// The job selection dialog (template 6238): one modal, resizable list for several purposes of
// the configuration program, by mode:
//   0 the jobs whose backups are archived       1 the jobs a hand-started run copies
//   2 the jobs that receive settings            3 the jobs whose backups are deleted
//   4 the version dates that are deleted        5 the days still to be archived
//   8 the jobs whose database is repaired       9 the files a restore could not bring back
// The caller sets the mode and its inputs, shows the dialog and reads the results from the job
// records (Selected, the archive choice), its own lists and the dialog's public state. Rows are
// found again by the order in which they were added, never by their place on screen.
#include <memory>
#include <set>
#include <vector>

#include "base/arrays.h"
#include "pages/archive_days.h"
#include "pages/job_selection_host.h"
#include "pages_ui/archive_selection_choices.h"
#include "platform/afx/cstringlist.h"
#include "shell/control_notices.h"
#include "toolkit/check_buttons.h"
#include "toolkit/data_list_box.h"
#include "toolkit/edit_controls.h"
#include "toolkit/kit_dialog.h"

class SourcePathRecord;

namespace pages {

class JobSelectionListView;

inline constexpr UINT kJobSelectionTemplate = 6238;

class JobSelectionDialog : public KitDialog {
 public:
  JobSelectionDialog(JobSelectionHost& host, CWnd* parent = nullptr);
  ~JobSelectionDialog() override;

  // Set by the caller before the dialog is shown.
  int mode = 0;
  BOOL checkBoxes = TRUE;         // mode 9 clears it
  int count = 0;                  // mode 9: files recovered
  TimeArray* dates = nullptr;     // mode 4
  CStringList* lines = nullptr;   // mode 9: "file path\terror"

  // Control ids.
  enum : int {
    kPrompt = 1082, kColumnLabel = 1061, kList = 1073, kGroupLabel = 1062, kLogOutLabel = 1063,
    kShutDownLabel = 1064, kLogOutBox = 1248, kShutDownBox = 1249, kGroupBox = 2315, kVolume = 1100,
    kVolumeLabel = 1065, kDeselectAll = 1012, kSelectAll = 1011, kViewLog = 1013, kHelpButton = 57670,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // A check of the list changed: a click or Space on a row's box, as the list reports it to the
  // program's notice table, where the dialog is registered while it is open.
  void Refresh();
  void CheckAll(BOOL value);
  // The open dialog, for the application's routing of list notices; null when none is open.
  static JobSelectionDialog* Current();
  // A route of the list's value changes to the open dialog for a test without the program.
  static void RouteControlNotice(int controlId, int wParam, int lParam);
  // The stored-volume computation ended with `kb` waiting for archiving: the open dialog of the
  // jobs to archive shows it. On the window thread.
  static void ArchiveVolumeChanged(long long kb);

  // Results and state for the caller and for tests.
  BOOL LogOutChecked() const { return logOut_.checked; }
  BOOL ShutDownChecked() const { return shutDown_.checked; }
  WDataListBox& List() { return list_; }
  // Mode 5: the days still to be archived.
  const ArchiveDaysChoice& DaysChoice() const { return archiveDays_; }
  long long VolumeShown() const { return volumeShown_; }
  bool ShutdownForbidden() const { return shutdownForbidden_; }
  static int LastMode();
  static void ResetLastMode();

 protected:
  // Select All and Deselect All.
  void OnCheckAll(UINT id) { CheckAll(static_cast<int>(id) == kSelectAll ? TRUE : FALSE); }
  void OnViewLog();
  // Log out or shut down after the run: at most one of the two.
  void OnShutdownChoice(UINT id);
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Hide(int id);
  // The steps of OnInitDialog.
  void CreateControls();
  void SetMinimumSize();
  void HideGroupsOfOtherModes();
  void SetTitleAndColumns(const std::vector<SourcePathRecord*>& jobs);
  // The modes' own arrangements; the first and last give how much the window grows.
  int ArrangeTwoBoxRows();
  void ArrangeFailedFiles();
  int ArrangeOtherModes(const std::vector<SourcePathRecord*>& jobs);
  void KeepOnScreen();
  void FinishButtonsAndList();
  void Layout(int w, int h);
  void FillJobRows(bool allChecked);
  void ShowVolume(long long kb);
  bool OkRunMasks();

  JobSelectionHost& host_;
  WDataListBox list_;
  CCheckButton logOut_, shutDown_;
  CCheckLabel logOutLabel_, shutDownLabel_;
  bool shutdownForbidden_ = true;
  int extraBottom_ = 0;
  bool withIdentifier_ = false;
  std::vector<SourcePathRecord*> rowJobs_;  // by adding number
  int minWidth_ = 509, minHeight_ = 220;
  bool laidOut_ = false;
  // The list as the archiving choices see it.
  std::unique_ptr<SelectionListView> listView_;
  ArchiveJobsChoice archiveJobs_;
  ArchiveDaysChoice archiveDays_;
  long long volumeShown_ = -1;
  bool inRefresh_ = false;
  ControlNoticeReceivers::Registration checkNotices_;
  std::set<int> hidden_;  // controls this form does not show
  friend class JobSelectionListView;
};

}  // namespace pages
