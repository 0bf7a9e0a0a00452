#pragma once
// The schedule editor (template 467): the start rules of backup runs (mode 1), of one job's full
// backups (mode 2), of the automatic archiving (4) and of the archiving reminders (8), planned in
// detail with their next dates. It edits copies; only OK hands them back, and the caller saves.
#include <memory>
#include <utility>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "pages/schedule_editor_rules.h"
#include "shell/control_notices.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/edit_controls.h"
#include "toolkit/kit_dialog.h"

class CListBox;
class CComboBox;

class QWidget;

namespace pages {

inline constexpr UINT kScheduleEditorTemplate = 467;

class CScheduleEditorDialog : public KitDialog {
 public:
  enum : int {
    kTitle = 1060, kListLabel = 1061, kLabel1 = 1062, kLabel2 = 1063, kLabel3 = 1064, kClockLabel = 1065,
    kDayLabel = 4462, kMomentLabel = 4663, kJobLabel1 = 4669, kJobLabel2 = 4670, kAfterLabel = 4671,
    kBackupsLabel = 4672, kDayCombo = 3660, kMomentCombo = 3661, kDate = 1282, kTime = 1283, kNumber = 3664,
    kBackupCount = 3668, kFirstWeekday = 3669, kFirstWeekdayLabel = 2338, kFrame = 2315, kList = 3676, kNew = 1002,
    kDelete = 1005, kHelpButton = 57670, kWidth = 490,
  };
  enum : UINT { kDeleteQuestion = 3925 };

  CScheduleEditorDialog(int mode, CWnd* parent);
  ~CScheduleEditorDialog() override;

  // Mode 2: the job's records and its title (set before DoModal).
  PointerArray* jobRecords = nullptr;
  TargetRecord** jobFirst = nullptr;
  MyCString jobTitle;
  ControlNoticeReceivers* notices = nullptr;

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The editor open now (null when none).
  static CScheduleEditorDialog* Shown();
  ScheduleEditorModel& Model() { return model_; }
  CListBox* List() const;
  // The lines as shown.
  std::vector<std::string> Lines() const;
  // The dialog's client area is 490 pixels wide and may grow 300 pixels above its template
  // height; the list takes the height, the fields and buttons below it keep their distance to
  // the bottom.
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void LayoutBottomControls();

  void OnNew();
  void OnDelete();
  void OnListSelChange();
  void OnDayKindChanged();
  void OnMomentKindChanged();
  void OnWeekdayToggled(UINT id);
  void OnNumberChanged();
  void OnBackupCountChanged();
  void OnDateChanged();
  void OnTimeChanged();
  CDateEdit& DateField() { return date_; }
  CTimeEdit& TimeField() { return time_; }

 protected:
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void FillKindsAndList();
  void ShowCurrentRecord();
  void LayoutKindFields();
  void RewriteLines();
  void ComputeNextDate();
  CComboBox* Combo(int id) const;
  int mode_;
  ScheduleEditorModel model_;
  std::vector<int> dayKinds_, momentKinds_;
  CDateEdit date_;
  CTimeEdit time_;
  CNumberEdit number_, backupCount_;
  CCheckButton weekdays_[7];
  BOOL initialized_ = FALSE;
  int minHeight_ = 0;  // client heights
  int maxHeight_ = 0;
  int listHeight_ = 0;                                // the list's template height
  std::vector<std::pair<QWidget*, int>> belowList_;   // controls below the list, template tops
  std::vector<std::pair<QWidget*, int>> rowShifts_;   // rows moved up past unused rows above them
  ControlNoticeReceivers::Registration noticeRegistration_;
};

// Opens the editor over `parent` for the parameter set's records of kind `mode` (1, 4 or 8).
// TRUE after OK: the configuration's schedule list holds the edited records (save them with
// JobConfig().SaveScheduleRecords). `notices` carries the date and time fields' changes (null: the
// program's receiver table; without one they are read when the record changes or OK is pressed).
BOOL OpenScheduleEditor(CWnd* parent, int mode, ControlNoticeReceivers* notices = nullptr);
// Opens it for one job's full-backup records (mode 2): on OK `records` holds the edited records
// and `first` the job's first full-backup record; the caller saves the job.
BOOL OpenJobScheduleEditor(CWnd* parent, PointerArray& records, TargetRecord*& first, const MyCString& jobTitle,
                           ControlNoticeReceivers* notices = nullptr);

}  // namespace pages
