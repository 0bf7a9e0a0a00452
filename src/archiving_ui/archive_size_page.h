#pragma once
// Page 32, the Archive Size page: the volume waiting for archiving on a bar of 47 segments
// measured against a display size, the reminder threshold as a marker dragged along the bar or
// typed, and the plans of the reminders (kind 8) and of the automatic archiving runs (kind 4).
// Every change of a plan is saved at once; the scheduler hears of it (event 141) 5 seconds after
// the last change. The bar and the marker have bubble help of their own (the page is their
// bubble help's control).
#include <array>

#include "archiving/archiving_settings.h"
#include "archiving_ui/archiving_page_base.h"
#include "archiving_ui/threshold_marker.h"
#include "toolkit/bubble_help.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/segment_bar.h"

class TargetRecord;

// The schedule editor of the archiving plans; TRUE when the user confirmed a change of the
// records of `kind` (8 reminder, 4 automatic archiving).
class ArchiveScheduleEditor {
 public:
  virtual ~ArchiveScheduleEditor() = default;
  virtual bool Edit(CWnd* parent, int kind, int helpContext) = 0;
};
// Installed by the program's wiring; without one the Plan buttons are disabled.
void SetArchiveScheduleEditor(ArchiveScheduleEditor* editor);

class CArchiveSizePage : public CArchivingPageBase, public CBubbleHelp {
 public:
  enum : int {
    kTemplate = 732,
    kPageBitmap = 365,
    kVolumeLabel = 1101, kDisplaySize = 1073, kReminders = 2340, kThreshold = 1254, kDetailed = 2345,
    kPlanReminders = 2339, kAutomatic = 2342, kPlanAutomatic = 2341,
    kBarId = 1256, kMarkerId = 1255, kMarkerBitmap = 1255, kFirstPlanningPicture = 1259,
    kBarLeft = 276, kBarTop = 142, kMarkerLeft = ThresholdMarker::kLeft, kMarkerTop = ThresholdMarker::kTop,
    kMarkerWidth = 5, kMarkerHeight = ThresholdMarker::kHeight,
    kMarkerRange = ThresholdMarker::kRange, kSegments = ThresholdMarker::kSegments,
    // The bubble help of the bar (string 80) and of the marker.
    kBarHelp = 80, kMarkerHelp = 1255, kBarRight = 659, kBarHelpBottom = 154,
    // Timers.
    kDisplaySizeTimer = 117, kThresholdTimer = 118, kNotifyTimer = 149, kVolumeTimer = 606, kVolumePollMs = 1000,
    kDisplaySizeMs = 1500, kThresholdMs = 1000, kNotifyMs = 5000,
    kReminderKind = 8, kAutomaticKind = 4, kReminderHelp = 1264, kAutomaticHelp = 1265,
    kUpdateArchiveReferences = 141,
    // Texts.
    kVolumeText = 2509, kNoVolumeText = 2510, kPleaseWait = 4665, kAutomaticLimit = 4644, kAutomaticAlready = 4645,
  };

  CArchiveSizePage();
  ~CArchiveSizePage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void ShowBar(double ratio);
  void ShowWaitingVolume();
  void UpdateStates();

  void OnReminders();
  void OnDetailed();
  void OnPlanReminders();
  void OnAutomatic();
  void OnPlanAutomatic();
  void OnDisplaySizeChanged();
  void OnThresholdChanged();

  // For the tests.
  int DisplaySize() const { return displaySize_; }
  const ThresholdMarker& Marker() const { return marker_; }
  bool MarkerShown() const;
  int SegmentsShown() const { return bar_.Shown(); }
  CCheckButton& Check(int id);
  MyCString FieldText(int id) const;
  void TypeField(int id, const MyCString& text);
  // The element under the mouse whose bubble help the page shows (0 none).
  int HelpElement() const { return helpElement_; }

  // The bubble help's timer is the page's own.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override { return CWnd::SetTimer(id, elapse); }
  BOOL KillTimer(UINT_PTR id) override { return CWnd::KillTimer(id); }

 protected:
  void OnTimer(UINT_PTR id);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // The first active record of `kind` and the number of them.
  TargetRecord* FirstActive(int kind, int* count) const;
  int Threshold() const;
  void SetThreshold(int mb);
  void PlaceMarker();
  void SaveSchedules();
  void NotifyLater();
  void RequestWakeUp(int delayMs);
  void CheckAutomaticVolume();
  void SetField(int id, const MyCString& text);
  // The marker's threshold in its field while it is moved.
  void ShowMarkerThreshold();
  // The element of the bar under a mouse at rest (kMarkerHelp, kBarHelp or 0).
  int ElementAt(CPoint point) const;

  CLabelEdit volume_;
  CHelpEdit displaySizeEdit_, thresholdEdit_;
  CCheckButton reminders_, detailed_, automatic_;
  SegmentBar bar_;
  CStatic markerPicture_;
  CBitmap markerBitmap_;
  std::array<CStatic, 4> planning_;
  std::array<CBitmap, 4> planningBitmaps_;
  int displaySize_ = 700;
  archiving::EditedArchivingSettings stored_;  // as last read; the page edits and saves its values
  bool filling_ = false;
  bool initialised_ = false;
  ThresholdMarker marker_;
  int helpElement_ = 0;
};
