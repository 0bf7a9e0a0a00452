/*
 * Lets the user set when waiting data trigger a reminder or an automatic run, and draws the
 * waiting volume as a bar with a draggable threshold marker. The plans are schedule records shared
 * with the rest of the program: handlers change their Active and ArchState fields, save them, and
 * then tell the scheduler through short timers. Typed sizes also pass through timers, while a drag
 * writes the threshold field at once and the record on release. SetArchiveScheduleEditor has to
 * run before the page opens for the Plan buttons to work from the start.
 */
#include "archiving_ui/archive_size_page.h"

#include <algorithm>

#include "archiving/archive_destination.h"
#include "archiving/archiving_options.h"
#include "archiving/archiving_settings.h"
#include "archiving/disc_options.h"
#include "archiving_ui/archive_media_page.h"
#include "archiving_ui/archiving_source_page.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "base/program_hooks.h"
#include "interop/companion.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/schedule_records.h"
#include "shell_ui/page_frame.h"
#include "toolkit/box_settings.h"
#include "toolkit/button_captions.h"
#include "toolkit/message_beep.h"

namespace {

// DaySelection value of a record that is due by volume; ArchState then holds its limit in MB.
constexpr int kVolumeRule = 6;
constexpr int kWakeTimer = 104;

// Holds the installed editor, null until one is set. It returns a reference so that the setter can
// write through it, and as a function-local static it is ready even for a call during static
// initialisation.
ArchiveScheduleEditor*& Editor() {
  static ArchiveScheduleEditor* editor = nullptr;
  return editor;
}

// Calls f for the records of one kind that belong to the current parameter set, active or not, in
// list order. The view from Lock() lives until the walk ends, so f should be short and must not
// add or remove records.
template <typename F>
void ForEachRecord(int kind, F f) {
  auto view = JobConfig().Lock();
  PointerArray& list = view.Schedules();
  for (int i = 0; i < list.GetCount(); ++i) {
    auto* r = static_cast<TargetRecord*>(list.GetAt(i));
    if (r && r->Target == kind && r->ParSet == App().parSet) f(*r);
  }
}

const ProgramHook kScheduleEditorHook("the archive schedule editor", [] { return Editor() != nullptr; });

}  // namespace

void SetArchiveScheduleEditor(ArchiveScheduleEditor* editor) { Editor() = editor; }

BEGIN_MESSAGE_MAP(CArchiveSizePage, CArchivingPageBase)
  ON_BN_CLICKED(kReminders, OnReminders)
  ON_BN_CLICKED(kDetailed, OnDetailed)
  ON_BN_CLICKED(kPlanReminders, OnPlanReminders)
  ON_BN_CLICKED(kAutomatic, OnAutomatic)
  ON_BN_CLICKED(kPlanAutomatic, OnPlanAutomatic)
  ON_EN_CHANGE(kDisplaySize, OnDisplaySizeChanged)
  ON_EN_CHANGE(kThreshold, OnThresholdChanged)
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CArchiveSizePage::CArchiveSizePage() : CArchivingPageBase(kTemplate, 32), CBubbleHelp(this) {
  // The bubble hangs below the mouse, not below the whole page.
  gapBelow = -1;
  helpWindow = this;
}

CArchiveSizePage::~CArchiveSizePage() = default;

int CArchiveSizePage::OnCreate(LPCREATESTRUCT cs) {
  if (CArchivingPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// An id other than the first two yields the automatic box, so pass only the three check box ids.
CCheckButton& CArchiveSizePage::Check(int id) {
  return id == kReminders ? reminders_ : id == kDetailed ? detailed_ : automatic_;
}

// A missing control reads as empty text, which atoi turns into 0 in the timer handlers.
MyCString CArchiveSizePage::FieldText(int id) const {
  MyCString text;
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

// Setting the text of an edit control sends EN_CHANGE at once, and filling_ makes the handlers
// ignore it. The old value is restored rather than cleared, so a call inside LoadPageData does not
// end that method's own filling.
void CArchiveSizePage::SetField(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) {
    const bool was = filling_;
    filling_ = true;
    w->SetWindowText(text);
    filling_ = was;
  }
}

// SetField mutes the change handler, so the notification is sent by hand afterwards and the
// handler sees the field as typed.
void CArchiveSizePage::TypeField(int id, const MyCString& text) {
  SetField(id, text);
  SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), 0);
}

BOOL CArchiveSizePage::OnInitDialog() {
  CArchivingPageBase::OnInitDialog();
  volume_.SubclassDlgItem(kVolumeLabel, this);
  displaySizeEdit_.SubclassDlgItem(kDisplaySize, this);
  thresholdEdit_.SubclassDlgItem(kThreshold, this);
  displaySizeEdit_.digitsOnly = TRUE;
  thresholdEdit_.digitsOnly = TRUE;
  for (int id : {kReminders, kDetailed, kAutomatic}) {
    Check(id).SubclassDlgItem(static_cast<UINT>(id), this);
    Check(id).SetStyle(FALSE, 1);
    Check(id).SetHelp(this, id);
  }
  // The loop walks a copy, so it stays valid even if PlaceControl changes the page's element list.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id)) PlaceControl(e.id, w);
  for (int id : {kPlanReminders, kPlanAutomatic}) {
    if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      b->SetText();
      b->SetHelp(this, id);
    }
  }
  displaySizeEdit_.SetHelp(this, 1098);
  thresholdEdit_.SetHelp(this, kThreshold);
  RegisterHotkey(kPlanReminders, 6331, [this] { OnPlanReminders(); });
  RegisterHotkey(kPlanAutomatic, 6332, [this] { OnPlanAutomatic(); });
  RegisterHotkey(kHelpButtonId, kHelpCaption, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, kCloseCaption, [this] { OnCloseCommand(); }, {}, TRUE);
  if (CWnd* ownTab = GetDlgItem(kFirstGroupTab + 2)) ownTab->EnableWindow(FALSE);
  HotSpots().AddArea(&reminders_, 0, 290, 0, 0);
  HotSpots().AddArea(&automatic_, 0, 260, 0, 0);
  bar_.Create(this, kBarLeft, kBarTop, kBarId, kSegments);
  markerBitmap_.LoadBitmap(kMarkerBitmap);
  markerPicture_.Create("STATIC", "", WS_CHILD | SS_BITMAP,
                        CRect(kMarkerLeft, kMarkerTop, kMarkerLeft + kMarkerWidth, kMarkerTop + kMarkerHeight), this, kMarkerId);
  markerPicture_.SetBitmap(&markerBitmap_);
  // The four pictures start at x = 273, 373, 473 and 573, each 90 wide with a gap of 10. They are
  // created without WS_VISIBLE; UpdateStates shows them in detailed mode.
  for (int i = 0; i < 4; ++i) {
    planningBitmaps_[static_cast<size_t>(i)].LoadBitmap(static_cast<UINT>(kFirstPlanningPicture + i));
    const int x = 273 + 100 * i;
    planning_[static_cast<size_t>(i)].Create("STATIC", "", WS_CHILD | SS_BITMAP, CRect(x, 105, x + 90, 125), this,
                                             static_cast<UINT>(kFirstPlanningPicture + i));
    planning_[static_cast<size_t>(i)].SetBitmap(&planningBitmaps_[static_cast<size_t>(i)]);
  }
  if (!Editor()) {
    for (int id : {kPlanReminders, kPlanAutomatic})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  }
  LoadPageData();
  // Set only after the first load, so changes made while the controls are being set up start no
  // timers and store nothing.
  initialised_ = true;
  return TRUE;
}

// ---- Records

TargetRecord* CArchiveSizePage::FirstActive(int kind, int* count) const {
  TargetRecord* first = nullptr;
  int n = 0;
  ForEachRecord(kind, [&](TargetRecord& r) {
    if (!r.Active) return;
    if (!first) first = &r;
    ++n;
  });
  if (count) *count = n;
  return first;
}

// Without an active reminder this is only a proposal, 80 % of the display size: 560 for 700 MB.
int CArchiveSizePage::Threshold() const {
  TargetRecord* reminder = FirstActive(kReminderKind, nullptr);
  return reminder ? reminder->ArchState : static_cast<int>(displaySize_ * 0.8);
}

// The value goes into the first active reminder and is saved at once; with none active it is
// dropped, and Threshold() keeps giving its proposal.
void CArchiveSizePage::SetThreshold(int mb) {
  if (TargetRecord* reminder = FirstActive(kReminderKind, nullptr)) {
    reminder->ArchState = mb;
    SaveSchedules();
  }
}

void CArchiveSizePage::SaveSchedules() { JobConfig().SaveScheduleRecords(FALSE, FALSE); }

// Setting a running timer again restarts it, so a burst of changes ends in one scheduler event.
void CArchiveSizePage::NotifyLater() { SetTimer(kNotifyTimer, kNotifyMs); }

// A negative delay means the default of 10 seconds, and shorter ones are raised to half a second:
// -1 gives 10000 and 0 gives 500. There is one timer, so the latest request replaces a pending
// one.
void CArchiveSizePage::RequestWakeUp(int delayMs) {
  SetTimer(kWakeTimer, static_cast<UINT>(delayMs < 0 ? 10000 : std::max(delayMs, 500)));
}

// ---- Showing

void CArchiveSizePage::LoadPageData() {
  filling_ = true;
  int reminders = 0;
  FirstActive(kReminderKind, &reminders);
  reminders_.SetCheck(reminders > 0);
  detailed_.SetCheck(reminders > 1);
  automatic_.SetCheck(FirstActive(kAutomaticKind, nullptr) != nullptr);
  const archiving::ArchivingSettings& stored = stored_.Reload(App().parSet);
  displaySize_ = stored.displaySizeMB;
  // An unset display size falls back to the medium size and then to 700. This keeps displaySize_
  // above 0 for the ratio and the 80 % proposal.
  if (displaySize_ <= 0) displaySize_ = stored.mediaSizeMB;
  if (displaySize_ <= 0) displaySize_ = 700;
  MyCString text;
  text.Format("%d", displaySize_);
  SetField(kDisplaySize, text);
  const int threshold = Threshold();
  text.Format("%d", threshold);
  SetField(kThreshold, text);
  marker_.Show(threshold, displaySize_);
  PlaceMarker();
  filling_ = false;
  UpdateStates();
  ShowWaitingVolume();
}

bool CArchiveSizePage::MarkerShown() const { return markerPicture_.GetSafeHwnd() && markerPicture_.IsWindowVisible(); }

// Called after each change of the marker's position or of the detailed box, since either can hide
// it. In detailed mode there is no single threshold to point at.
void CArchiveSizePage::PlaceMarker() {
  if (!markerPicture_.GetSafeHwnd()) return;
  if (!marker_.OnBar() || detailed_.checked) {
    markerPicture_.ShowWindow(SW_HIDE);
    return;
  }
  const CPoint at = marker_.Point();
  markerPicture_.SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  markerPicture_.ShowWindow(SW_SHOW);
}

void CArchiveSizePage::ShowBar(double ratio) {
  const int count = ThresholdMarker::SegmentsFor(ratio);
  // An unchanged segment count ends here, so repeated polling neither redraws the bar nor sends
  // another event to the scheduler.
  if (count == bar_.Shown()) return;
  bar_.Show(count);
  PlaceMarker();
  NotifyLater();
}

void CArchiveSizePage::ShowWaitingVolume() {
  if (!GetSafeHwnd()) return;
  // -1 stands for a volume not known yet, and also for a missing service; both show the wait text
  // and poll again. 0 means that nothing is waiting.
  const long long kb = ArchivingServices().waitingVolumeKB ? ArchivingServices().waitingVolumeKB() : -1;
  MyCString text;
  if (kb < 0) {
    text = LoadStr(kPleaseWait);
  } else if (kb == 0) {
    text = LoadStr(kNoVolumeText);
  } else {
    // FormatSizeKB is given an int, so a larger volume is capped at 0x7FFFFFFF KB, about 2 TB,
    // instead of overflowing.
    text.Format(static_cast<LPCTSTR>(LoadStr(kVolumeText)),
                static_cast<LPCTSTR>(FormatSizeKB(kb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(kb))));
  }
  // Not known yet: asked again until it is (the program's browser computes it once it is
  // there, and it is made when the main window is on screen).
  if (kb < 0) SetTimer(kVolumeTimer, kVolumePollMs);
  volume_.SetWindowText(text);
  // KB over MB over 1024 gives the filled share: 358400 KB on a display size of 700 MB is 0.5.
  ShowBar(displaySize_ < 1 || kb <= 0 ? 0.0 : static_cast<double>(kb) / displaySize_ / 1024.0);
}

// Derives the enabled controls from the boxes and the active records together, so it has to run
// after both have changed. A Plan button needs an installed editor, an active record and its box
// on; the threshold can be edited only for plain reminders.
void CArchiveSizePage::UpdateStates() {
  if (!GetSafeHwnd()) return;
  const bool automatic = FirstActive(kAutomaticKind, nullptr) != nullptr;
  const bool reminder = FirstActive(kReminderKind, nullptr) != nullptr;
  const bool editor = Editor() != nullptr;
  if (CWnd* w = GetDlgItem(kPlanReminders)) w->EnableWindow(editor && reminder && reminders_.checked && detailed_.checked);
  detailed_.EnableWindow(reminders_.checked);
  if (CWnd* w = GetDlgItem(kPlanAutomatic)) w->EnableWindow(editor && automatic && automatic_.checked);
  thresholdEdit_.EnableWindow(reminders_.checked && !detailed_.checked);
  thresholdEdit_.readOnly = detailed_.checked;
  PlaceMarker();
  for (CStatic& picture : planning_)
    if (picture.GetSafeHwnd()) picture.ShowWindow(detailed_.checked ? SW_SHOW : SW_HIDE);
}

// ---- Commands

void CArchiveSizePage::OnReminders() {
  // The handler flips the box itself, so from here on `checked` is the new state.
  reminders_.Toggle();
  if (reminders_.checked) {
    TargetRecord* current = nullptr;
    ForEachRecord(kReminderKind, [&](TargetRecord& r) {
      if (!current) current = &r;
    });
    if (!current) {
      // Reminders on without a plan: one at 80 % of the display size.
      TargetRecord* record = JobConfig().NewScheduleRecord(kReminderKind, App().parSet);
      record->ArchState = static_cast<int>(displaySize_ * 0.8);
      record->DaySelection = kVolumeRule;
      record->Active = 1;
      JobConfig().Lock().Schedules().Add(record);
    } else {
      // The comparison acts as an exclusive or. With records A, B and C, plain mode activates only
      // A, the first one, and detailed mode activates B and C but not A.
      ForEachRecord(kReminderKind, [&](TargetRecord& r) { r.Active = (&r == current) != (detailed_.checked != FALSE); });
    }
    ShowWaitingVolume();
  } else {
    // The records are only switched off, not removed, so turning reminders on again finds the old
    // plan and its threshold.
    ForEachRecord(kReminderKind, [](TargetRecord& r) { r.Active = 0; });
  }
  SaveSchedules();
  // The toggle can change which record is the first active one, so the threshold is read again.
  // filling_ keeps this from counting as typing.
  filling_ = true;
  MyCString text;
  text.Format("%d", Threshold());
  SetField(kThreshold, text);
  filling_ = false;
  UpdateStates();
  RequestWakeUp(-1);
  NotifyLater();
}

void CArchiveSizePage::OnDetailed() {
  detailed_.Toggle();
  TargetRecord* current = nullptr;
  int others = 0;
  ForEachRecord(kReminderKind, [&](TargetRecord& r) {
    if (!current) current = &r;
    else ++others;
  });
  // The next dates are worked out before the records are activated and saved, so a record does not
  // become active with its old date.
  if (detailed_.checked) JobConfig().UpdateScheduleNextDates(kReminderKind, TRUE);
  ForEachRecord(kReminderKind, [&](TargetRecord& r) { r.Active = (&r == current) != (detailed_.checked != FALSE); });
  SaveSchedules();
  UpdateStates();
  RequestWakeUp(-1);
  // With a single record detailed mode leaves nothing active, so the editor opens at once. If
  // there is still no active reminder afterwards, OnPlanReminders clears the detailed box.
  if (detailed_.checked && others == 0) OnPlanReminders();
  NotifyLater();
}

void CArchiveSizePage::OnPlanReminders() {
  if (!Editor()) return;
  JobConfig().LoadScheduleRecords();
  if (Editor()->Edit(this, kReminderKind, kReminderHelp)) {
    // An accepted edit is saved first, then the dates are updated and the scheduler is woken after
    // 500 ms. When OnDetailed led here, this replaces its pending 10 second request.
    SaveSchedules();
    JobConfig().UpdateArchiveScheduleDates();
    RequestWakeUp(0);
    NotifyLater();
  }
  if (!FirstActive(kReminderKind, nullptr)) detailed_.SetCheck(FALSE);
  UpdateStates();
}

void CArchiveSizePage::OnAutomatic() {
  automatic_.Toggle();
  if (automatic_.checked) JobConfig().UpdateScheduleNextDates(kAutomaticKind, TRUE);
  bool any = false;
  // Unlike the reminders, automatic records are switched together. `any` tells whether a plan
  // exists at all; without one the editor is opened below.
  ForEachRecord(kAutomaticKind, [&](TargetRecord& r) {
    r.Active = automatic_.checked ? 1 : 0;
    any = true;
  });
  SaveSchedules();
  UpdateStates();
  RequestWakeUp(-1);
  if (automatic_.checked) {
    if (any) CheckAutomaticVolume();
    else OnPlanAutomatic();
    // Runs that start by themselves need a destination of their own each time: on a multi
    // session disc a numbered subdirectory, elsewhere a numbered path.
    const unsigned flags = GenFlags();
    const bool disc = (flags & archiving::kGenDiskDestination) != 0;
    const archiving::DiscOptions options = archiving::LoadDiscOptions(App().parSet);
    const bool multiSession = (options.pars & archiving::kMediaMultiSession) != 0;
    bool changed = false;
    if (disc && multiSession) {
      const MyCString stored = stored_.Reload(App().parSet).externMediaPath;
      if (archiving::DiscSubdirectoryShown(stored).IsEmpty()) {
        // A stored drive letter is kept and only the subdirectory is filled in; without one the
        // letter of the burner is used.
        const char letter = stored.GetLength() >= 2 && stored.GetAt(1) == ':' ? stored.GetAt(0)
                                                                              : archiving::BurnerDriveLetter(options.burner);
        stored_.Save(App().parSet, &archiving::ArchivingSettings::externMediaPath,
                     archiving::DiscMediaPath(letter, CArchiveMediaPage::kRunSubdirectory));
        changed = true;
      }
    }
    // Leaves out just one kind of destination, a disc without multi session. Folders, servers and
    // multi session discs get the number option unless it is already on, and the user is told.
    if (!(disc && !multiSession) && !(flags & archiving::kGenNumberedDestination)) {
      StoreGenFlags(archiving::kGenNumberedDestination, 0);
      changed = true;
      ShowMessageBox(this, LoadStr(4652), MB_OK | MB_ICONINFORMATION);
    }
    // The media page may already exist and show the old values, so it loads the stored ones again.
    // Its entry is null when there is no such page.
    if (changed && frame && frame->pages[31]) frame->pages[31]->LoadPageData();
  }
  NotifyLater();
}

void CArchiveSizePage::OnPlanAutomatic() {
  if (!Editor()) return;
  JobConfig().LoadScheduleRecords();
  if (Editor()->Edit(this, kAutomaticKind, kAutomaticHelp)) {
    SaveSchedules();
    JobConfig().UpdateArchiveScheduleDates();
    RequestWakeUp(0);
    NotifyLater();
    CheckAutomaticVolume();
  }
  if (!FirstActive(kAutomaticKind, nullptr)) automatic_.SetCheck(FALSE);
  UpdateStates();
}

// Tells the user when an automatic run is already due by volume. Only the smallest limit among the
// active volume records matters: with 500 and 300 MB it is 300, or 307200 KB, and the message
// appears only if the reference volume is larger than that.
void CArchiveSizePage::CheckAutomaticVolume() {
  long long smallest = -1;
  ForEachRecord(kAutomaticKind, [&](TargetRecord& r) {
    if (r.Active && r.DaySelection == kVolumeRule && (smallest < 0 || r.ArchState < smallest)) smallest = r.ArchState;
  });
  if (smallest < 0) return;
  const long long kb = smallest * 1024;
  if (kb >= archiving::StoredArchiveReferenceVolumeKB(App().parSet)) return;
  MyCString text;
  text.Format(static_cast<LPCTSTR>(LoadStr(kAutomaticLimit)),
              static_cast<LPCTSTR>(FormatSizeKB(kb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(kb))));
  ShowMessageBox(this, text + LoadStr(kAutomaticAlready), MB_OK | MB_ICONINFORMATION);
}

// Each keystroke restarts the timer, so a half-typed number is not taken while the user goes on
// typing.
void CArchiveSizePage::OnDisplaySizeChanged() {
  if (filling_ || !initialised_) return;
  SetTimer(kDisplaySizeTimer, kDisplaySizeMs);
  NotifyLater();
}

void CArchiveSizePage::OnThresholdChanged() {
  // While dragging, the mouse drives the field and OnLButtonUp stores the result, so the typing
  // timer must not run as well.
  if (filling_ || !initialised_ || marker_.Dragging()) return;
  SetTimer(kThresholdTimer, kThresholdMs);
  NotifyLater();
}

void CArchiveSizePage::OnTimer(UINT_PTR id) {
  switch (id) {
    case kDisplaySizeTimer: {
      // Windows timers repeat, so each case that should act once stops its timer first.
      KillTimer(id);
      // A size of 0 would measure nothing: it is not taken and the old size comes back.
      const int typed = atoi(FieldText(kDisplaySize));
      if (typed > 0) {
        displaySize_ = typed;
        MyCString text;
        // The marker keeps its place on the bar and its threshold is worked out for the new size.
        // displaySize_ therefore has to be set before this line, and the reminder takes the new MB
        // value below.
        text.Format("%d", marker_.ThresholdMb(displaySize_));
        SetField(kThreshold, text);
        stored_.Save(App().parSet, &archiving::ArchivingSettings::displaySizeMB, displaySize_);
        SetThreshold(atoi(text));
        ShowWaitingVolume();
      }
      MyCString shown;
      shown.Format("%d", displaySize_);
      SetField(kDisplaySize, shown);
      MessageBeep(0);
      return;
    }
    case kThresholdTimer: {
      KillTimer(id);
      const int threshold = atoi(FieldText(kThreshold));
      // The other direction of the link: here the typed MB value moves the marker, whereas a drag
      // writes the field.
      marker_.Show(threshold, displaySize_);
      PlaceMarker();
      SetThreshold(threshold);
      return;
    }
    case kNotifyTimer:
      KillTimer(id);
      SendSchedulerEvent(SC_UPDATE_ARCH_REFS, SCHEDULER_ROUTE_BOTH);
      return;
    case kWakeTimer:
      KillTimer(id);
      SendSchedulerEvent(SC_WAKEUP, SCHEDULER_ROUTE_BOTH);
      return;
    case kBubbleTimerId:
      CBubbleHelp::OnTimer();
      return;
    case kVolumeTimer:
      KillTimer(id);
      // Starts the timer again if the volume is still unknown, so polling ends by itself once a
      // value is there.
      ShowWaitingVolume();
      UpdateStates();
      return;
    default:
      CArchivingPageBase::OnTimer(id);
  }
}

// ---- Dragging the marker

void CArchiveSizePage::ShowMarkerThreshold() {
  MyCString text;
  text.Format("%d", marker_.ThresholdMb(displaySize_));
  SetField(kThreshold, text);
}

void CArchiveSizePage::OnLButtonDown(UINT flags, CPoint point) {
  // A drag starts only with plain reminders on, as detailed plans have no single threshold. A
  // press anywhere in the band counts, not just one on the marker.
  if (detailed_.checked || !reminders_.checked || !ThresholdMarker::InBand(point)) {
    CArchivingPageBase::OnLButtonDown(flags, point);
    return;
  }
  HideBubbleHelp();
  marker_.Press(point);
  PlaceMarker();
  // With the capture the page keeps getting moves and the button release when the mouse leaves it,
  // so the drag can end properly.
  SetCapture();
  ShowMarkerThreshold();
  NotifyLater();
}

BOOL CArchiveSizePage::PreTranslateMessage(MSG* msg) {
  // The bar and the marker are pictures lying on the page: the mouse over them is the page's,
  // so the marker can be grabbed and the bar explains itself.
  const bool mouse = msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP || msg->message == WM_MOUSEMOVE;
  if (mouse && msg->hwnd != m_hWnd) {
    CWnd* picture = CWnd::FromHandle(msg->hwnd);
    const int id = picture && picture->GetParent() == this ? picture->GetDlgCtrlID() : 0;
    if (id == kBarId || id == kMarkerId) {
      // The message's own coordinates are relative to the picture, so the screen position is
      // converted to the page's. Returning TRUE keeps the original message from reaching the
      // picture too.
      CPoint point(msg->pt.x, msg->pt.y);
      ScreenToClient(&point);
      SendMessage(msg->message, msg->wParam, MAKELPARAM(point.x, point.y));
      return TRUE;
    }
  }
  return CArchivingPageBase::PreTranslateMessage(msg);
}

int CArchiveSizePage::ElementAt(CPoint point) const {
  // The marker is tested before the bar because the two can overlap. 0 means neither is under the
  // mouse.
  if (MarkerShown() && !detailed_.checked && marker_.Under(point)) return kMarkerHelp;
  if (point.x >= kBarLeft && point.x <= kBarRight && point.y >= kBarTop && point.y <= kBarHelpBottom) return kBarHelp;
  return 0;
}

void CArchiveSizePage::OnMouseMove(UINT flags, CPoint point) {
  if (!marker_.Dragging()) {
    CArchivingPageBase::OnMouseMove(flags, point);
    const int element = ElementAt(point);
    // Acts only on a change of element; otherwise every small move would close the bubble and
    // write the help line again.
    if (element != helpElement_) {
      // Another element: its own bubble, and its text in the help line.
      ShowBubble(FALSE);
      helpElement_ = element;
      textId = element;
      if (element) ShowElementHelp(element);
    }
    // Set before the base handler is called, so that it works with the state for this point and
    // not for the previous one.
    mouseInside = element != 0;
    CBubbleHelp::OnMouseMove(flags, point);
    return;
  }
  if (marker_.Drag(point)) PlaceMarker();
  ShowMarkerThreshold();
}

void CArchiveSizePage::OnLButtonUp(UINT flags, CPoint point) {
  if (!marker_.Dragging()) {
    CArchivingPageBase::OnLButtonUp(flags, point);
    return;
  }
  ReleaseCapture();
  if (marker_.Release()) {
    // The field holds the threshold of the last move, so it is read back here and saved once per
    // drag instead of on every move.
    SetThreshold(atoi(FieldText(kThreshold)));
    NotifyLater();
  }
}
