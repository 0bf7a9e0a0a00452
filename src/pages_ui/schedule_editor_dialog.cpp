/*
 * Runs a modal editor over the schedule records of one mode. The model holds the records being
 * edited: the field handlers write into its current record, mostly recompute the next date, and
 * then rewrite the list lines. While initialized_ is FALSE the number, date and time handlers
 * ignore changes, so the code can fill the fields itself. The layout always starts from the
 * template positions noted on its first run. OnOK alone hands the records back; the two open
 * functions at the end set the dialog up and run it under a help context.
 */
#include "pages_ui/schedule_editor_dialog.h"

#include <QWidget>

#include <algorithm>
#include <initializer_list>

#include "base/message_box.h"
#include "base/text_width.h"
#include "platform/ui/list_box.h"
#include "platform/ui/messages.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/config_app.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/control_notify.h"
#include "toolkit/help_topics.h"

namespace pages {

namespace {

constexpr DWORD kScheduleEditedInstInfo = 0x2000;

// The default branch serves the archiving reminders, mode 8, here and in TitleOf.
int HelpContextOf(int mode) {
  switch (mode) {
    case TARGET_COPY: return 1262;
    case TARGET_FULL_BACKUP: return 1263;
    case TARGET_ARCHIVE: return 1265;
    default: return 1264;
  }
}

UINT TitleOf(int mode) {
  switch (mode) {
    case TARGET_COPY: return 2639;
    case TARGET_FULL_BACKUP: return 2640;
    case TARGET_ARCHIVE: return 2641;
    default: return 2642;
  }
}

// Set in OnInitDialog and cleared by the destructor, so it stays set after DoModal returns until
// the dialog object is gone.
CScheduleEditorDialog* g_shown = nullptr;

bool DayFirstDates() { return JobConfig().GetGenFlagOption(GENFLAG_DAY_FIRST_DATES) != FALSE; }

}  // namespace

BEGIN_MESSAGE_MAP(CScheduleEditorDialog, KitDialog)
  ON_BN_CLICKED(kNew, OnNew)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_CONTROL_RANGE(BN_CLICKED, kFirstWeekday, kFirstWeekday + 6, OnWeekdayToggled)
  ON_LBN_SELCHANGE(kList, OnListSelChange)
  ON_CBN_SELCHANGE(kDayCombo, OnDayKindChanged)
  ON_CBN_SELCHANGE(kMomentCombo, OnMomentKindChanged)
  ON_EN_CHANGE(kNumber, OnNumberChanged)
  ON_EN_CHANGE(kBackupCount, OnBackupCountChanged)
  ON_COMMAND(kHelpButton, OnHelpButton)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CScheduleEditorDialog::CScheduleEditorDialog(int mode, CWnd* parent)
    : KitDialog(kScheduleEditorTemplate, parent, 4000), mode_(mode), model_(mode) {
  RegisterButtonClasses();
}

CScheduleEditorDialog::~CScheduleEditorDialog() {
  // Clears the pointer only when it is this dialog's own, so that another editor shown since then
  // stays registered.
  if (g_shown == this) g_shown = nullptr;
}

CScheduleEditorDialog* CScheduleEditorDialog::Shown() { return g_shown; }

CListBox* CScheduleEditorDialog::List() const { return dynamic_cast<CListBox*>(GetDlgItem(kList)); }
CComboBox* CScheduleEditorDialog::Combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

BOOL CScheduleEditorDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  g_shown = this;
  // Walks a copy of the element list, so a change to the list while controls are placed cannot
  // upset the loop.
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id)) PlaceControl(e.id, w);
  plainKeyHotkeys = TRUE;
  RegisterHotkey(kNew, 6327, [this] { OnNew(); });
  RegisterHotkey(kDelete, 6321, [this] { OnDelete(); });
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  for (int id : std::initializer_list<int>{kNew, kDelete, kHelpButton, IDOK, IDCANCEL})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      button->SetText();
      button->SetHelp(this, id == kNew ? 3677 : id == kDelete ? 3678 : id == kHelpButton ? 4997 : id == IDOK ? 105 : 106);
    }
  GetDlgItem(kListLabel)->SetWindowText(LoadStr(2614));
  GetDlgItem(kClockLabel)->SetWindowText(LoadStr(2615));
  GetDlgItem(kDayLabel)->SetWindowText(LoadStr(2616));
  GetDlgItem(kMomentLabel)->SetWindowText(LoadStr(2617));
  date_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(264, 302, 372, 322), this, kDate);
  date_.SetHelp(this, kDate);
  date_.Init(this, TRUE);
  time_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(264, 388, 372, 408), this, kTime);
  time_.SetHelp(this, kTime);
  time_.Init(this, TRUE);
  number_.SubclassDlgItem(kNumber, this);
  number_.CreateSpin(this, FALSE);
  number_.SetMin(1);
  number_.textId = kNumber;
  backupCount_.SubclassDlgItem(kBackupCount, this);
  backupCount_.CreateSpin(this, FALSE);
  backupCount_.SetMin(1);
  backupCount_.SetMax(123);
  backupCount_.textId = kBackupCount;
  for (int i = 0; i < 7; ++i) {
    weekdays_[i].SubclassDlgItem(kFirstWeekday + i, this);
    weekdays_[i].SetStyle(FALSE, 0);
    weekdays_[i].SetHelp(this, kFirstWeekday + i);
    GetDlgItem(kFirstWeekdayLabel + i)->SetWindowText(LoadStr(static_cast<UINT>(2660 + i)));
  }
  // The fields' changes come through the table the caller gave, else the program's: the editor
  // takes them whichever window opened it.
  if (ControlNoticeReceivers* table = notices ? notices : ProgramControlNotices())
    noticeRegistration_ = table->Register(
        kDate, kTime,
        [this](int id, int, int) {
          if (id == kDate) OnDateChanged();
          if (id == kTime) OnTimeChanged();
        },
        [this] {
          // The ids alone do not identify the window, so a notice counts only when one of this
          // dialog's two fields sent it.
          const CWnd* sender = ControlNoticeSender();
          return sender == &date_ || sender == &time_;
        });
  if (mode_ == TARGET_FULL_BACKUP) {
    // Mode 2 works on the records the caller passed in; the other modes load the records of the
    // application.
    if (jobRecords) model_.LoadJob(*jobRecords, jobFirst ? *jobFirst : nullptr);
  } else {
    model_.LoadApplication();
  }
  FillKindsAndList();
  // minHeight_ is still 0 here, so the row shifts are worked out but nothing is moved yet. The
  // first layout has to find the controls at their template places.
  ShowCurrentRecord();
  // One text line more for each listed line after the first, up to ten. The heights are those
  // of the client area: the window manager adds its frame.
  CRect client;
  GetClientRect(&client);
  minHeight_ = client.Height();
  maxHeight_ = minHeight_ + 300;
  const int listed = List() ? List()->GetCount() : 0;
  // With 4 lines the dialog grows by 3 text heights, with 15 lines by 10, and with an empty list
  // by 0. The maximum size set below still limits the result.
  const int grow = std::clamp(listed - 1, 0, 10) * GetMultiLineTextHeight("A");
  if (QWidget* w = GetWidget()) {
    w->setMinimumSize(kWidth, minHeight_);
    w->setMaximumSize(kWidth, maxHeight_);
    w->resize(kWidth, minHeight_ + grow);
  }
  LayoutBottomControls();
  // From here on changes in the fields count as the user's input.
  initialized_ = TRUE;
  return TRUE;
}

// The tracking sizes are outer sizes, so the frame is added to the client sizes. Minimum and
// maximum width are equal, which leaves only the height to drag.
void CScheduleEditorDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  CMyDialog::OnGetMinMaxInfo(info);
  CRect outer, inner;
  GetWindowRect(&outer);
  GetClientRect(&inner);
  const int frameWidth = outer.Width() - inner.Width(), frameHeight = outer.Height() - inner.Height();
  info->ptMinTrackSize.x = kWidth + frameWidth;
  info->ptMinTrackSize.y = minHeight_ + frameHeight;
  info->ptMaxTrackSize.x = kWidth + frameWidth;
  info->ptMaxTrackSize.y = maxHeight_ + frameHeight;
}

void CScheduleEditorDialog::OnSize(UINT, int, int) {
  // Size messages can arrive before OnInitDialog has measured the template height; a layout then
  // would note its positions too early.
  if (minHeight_ > 0 && GetDlgItem(IDOK)) LayoutBottomControls();
}

void CScheduleEditorDialog::LayoutBottomControls() {
  QWidget* dialog = GetWidget();
  CWnd* list = GetDlgItem(kList);
  if (!dialog || !list || !list->GetWidget()) return;
  QWidget* listWidget = list->GetWidget();
  // True only on the first run; later runs reuse the noted places, because by then the controls
  // may have been moved.
  if (belowList_.empty() && listHeight_ == 0) {
    // The template's places: what lies below the list keeps its distance to the bottom.
    listHeight_ = listWidget->height();
    const int listBottom = listWidget->y() + listWidget->height();
    for (QWidget* c : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (c != listWidget && c->y() >= listBottom) belowList_.emplace_back(c, c->y());
  }
  // With a template height of 480 and a dialog height of 530, dy is 50: the list becomes 50 taller
  // and the controls below it move down by 50. A control in a row shifted up by 31 ends only 19
  // lower.
  const int dy = std::max(dialog->height() - minHeight_, 0);
  listWidget->resize(listWidget->width(), listHeight_ + dy);
  // Positions come from the noted template tops, not from the current ones, so repeated calls do
  // not add up.
  for (const auto& [child, top] : belowList_) {
    int up = 0;
    for (const auto& [moved, by] : rowShifts_)
      if (moved == child) up = by;
    child->move(child->x(), top + dy - up);
  }
  Invalidate();
}

void CScheduleEditorDialog::FillKindsAndList() {
  GetDlgItem(kTitle)->SetWindowText(LoadStr(TitleOf(mode_)));
  // The combo boxes are filled in the order of these vectors, and the change handlers use the
  // selected index to look the kind up in them. Sorting or filtering one side alone would store
  // the wrong kind.
  dayKinds_ = ScheduleDayKinds(mode_);
  momentKinds_ = ScheduleMomentKinds(mode_);
  if (CComboBox* c = Combo(kDayCombo)) {
    c->ResetContent();
    for (int kind : dayKinds_) c->AddString(DayKindText(kind));
  }
  // A job's full backups have no choice of the moment; the two job lines, the second with the
  // job's title, are shown instead.
  const bool full = mode_ == TARGET_FULL_BACKUP;
  Show(kMomentCombo, !full);
  Show(kJobLabel1, full);
  Show(kJobLabel2, full);
  if (full) {
    GetDlgItem(kMomentLabel)->ShowWindow(SW_HIDE);
    GetDlgItem(kJobLabel1)->SetWindowText(LoadStr(2657));
    GetDlgItem(kJobLabel2)->SetWindowText(LoadStr(2656) + jobTitle);
  } else if (CComboBox* c = Combo(kMomentCombo)) {
    c->ResetContent();
    for (int kind : momentKinds_) c->AddString(MomentKindText(kind));
  }
  model_.EnsureListed();
  RewriteLines();
}

// Rebuilds the whole list from the model, numbered from 1, and takes the selection from the model
// as well, since clearing the list loses it. Delete is enabled by the same rule that OnDelete
// checks: one record has to remain.
void CScheduleEditorDialog::RewriteLines() {
  CListBox* list = List();
  if (!list) return;
  list->ResetContent();
  const std::vector<TargetRecord*> listed = model_.Listed();
  for (size_t i = 0; i < listed.size(); ++i) {
    MyCString line;
    line.Format("%d: ", static_cast<int>(i + 1));
    list->AddString(line + ScheduleLineText(*listed[i], DayFirstDates()));
  }
  list->SetCurSel(model_.CurrentLine());
  GetDlgItem(kDelete)->EnableWindow(listed.size() > 1);
}

std::vector<std::string> CScheduleEditorDialog::Lines() const {
  std::vector<std::string> lines;
  if (CListBox* list = List())
    for (int i = 0; i < list->GetCount(); ++i) {
      CString text;
      list->GetText(i, text);
      lines.push_back(text.str());
    }
  return lines;
}

void CScheduleEditorDialog::ShowCurrentRecord() {
  TargetRecord* r = model_.current;
  if (!r) return;
  // Keeps the former state instead of setting TRUE at the end, because the call from OnInitDialog
  // has to leave the flag FALSE.
  const BOOL was = initialized_;
  initialized_ = FALSE;
  // A kind that this mode does not offer stays at -1, which leaves the combo box without a
  // selection.
  int day = -1, moment = -1;
  for (size_t i = 0; i < dayKinds_.size(); ++i)
    if (dayKinds_[i] == r->DaySelection) day = static_cast<int>(i);
  for (size_t i = 0; i < momentKinds_.size(); ++i)
    if (momentKinds_[i] == r->TimeSelection) moment = static_cast<int>(i);
  Combo(kDayCombo)->SetCurSel(day);
  if (mode_ != TARGET_FULL_BACKUP) Combo(kMomentCombo)->SetCurSel(moment);
  // Bit i stands for check box i: a WeekDays value of 5 checks boxes 0 and 2.
  for (int i = 0; i < 7; ++i) weekdays_[i].SetCheck((r->WeekDays >> i) & 1);
  // Corrects the record itself, so that it agrees with the field's minimum of 1.
  if (r->FBCounter < 1) r->FBCounter = 1;
  // The former record's kind may have left a low limit such as 31, so the limit is opened before
  // the value is set. LayoutKindFields then sets the limit of the new kind.
  number_.SetMax(999999);
  // One field serves three members of the record, chosen by the day kind; OnNumberChanged uses the
  // same choice to write back.
  number_.SetValue(r->DaySelection == kDayMonthly ? r->DayInMonth : r->DaySelection == kDayVolume ? r->ArchState : r->Separation);
  backupCount_.SetValue(r->FBCounter);
  if (r->DaySelection == kDayWeekdays || r->DaySelection == kDayMonthly) ComputeNextDate();
  date_.value = r->NextDate;
  date_.UpdateText();
  time_.value = r->Time;
  time_.UpdateText();
  LayoutKindFields();
  RewriteLines();
  initialized_ = was;
}

// Hides all the fields that depend on the kind and then shows those the current record needs, so
// nothing is left over from the former kind. At the end it works out how far each remaining row
// moves up.
void CScheduleEditorDialog::LayoutKindFields() {
  const TargetRecord* r = model_.current;
  for (int id : {kLabel1, kLabel2, kLabel3, kClockLabel, kAfterLabel, kBackupsLabel, kNumber, kBackupCount}) Show(id, false);
  for (int i = 0; i < 7; ++i) {
    Show(kFirstWeekday + i, false);
    Show(kFirstWeekdayLabel + i, false);
  }
  date_.ShowWindow(SW_HIDE);
  time_.ShowWindow(SW_HIDE);
  number_.ShowWindow(SW_HIDE);
  backupCount_.ShowWindow(SW_HIDE);
  if (!r) return;
  number_.ShowSpin(TRUE);
  number_.textId = kNumber;
  // A label id of 0 leaves the text before the number empty, as the kind after archiving needs.
  const auto numberRow = [this](UINT before, UINT after, int maximum) {
    GetDlgItem(kLabel2)->SetWindowText(before ? LoadStr(before) : MyCString());
    GetDlgItem(kLabel3)->SetWindowText(LoadStr(after));
    Show(kLabel2, true);
    Show(kLabel3, true);
    number_.SetMax(maximum);
    number_.ShowWindow(SW_SHOW);
  };
  const auto dateRow = [this](UINT label) {
    GetDlgItem(kLabel1)->SetWindowText(LoadStr(label));
    Show(kLabel1, true);
    date_.ShowWindow(SW_SHOW);
  };
  switch (r->DaySelection) {
    case kDayOnce: dateRow(2625); break;
    case kDayInterval:
      dateRow(2626);
      numberRow(2627, 2628, 999);
      break;
    case kDayBackupInterval:
      numberRow(2049, 2630, 999);
      GetDlgItem(kAfterLabel)->SetWindowText(LoadStr(2631));
      GetDlgItem(kBackupsLabel)->SetWindowText(LoadStr(2632));
      Show(kAfterLabel, true);
      Show(kBackupsLabel, true);
      backupCount_.ShowWindow(SW_SHOW);
      break;
    case kDayWeekdays:
      for (int i = 0; i < 7; ++i) {
        Show(kFirstWeekday + i, true);
        Show(kFirstWeekdayLabel + i, true);
      }
      break;
    case kDayMonthly:
      numberRow(2633, 2634, 31);
      number_.textId = 3665;
      break;
    case kDayVolume:
      numberRow(2635, 2636, 999999);
      // The volume number is typed without spin buttons; the reset above brings them back for the
      // other kinds.
      number_.ShowSpin(FALSE);
      number_.textId = 3667;
      break;
    case kDayAfterArchiving:
      numberRow(0, 2638, 999);
      number_.textId = 3666;
      break;
    default: break;
  }
  // The clock time appears only for a record that starts at a clock time, and not in mode 2, where
  // the moment cannot be chosen.
  if (r->TimeSelection == TIME_CLOCK && mode_ != TARGET_FULL_BACKUP) {
    Show(kClockLabel, true);
    time_.ShowWindow(SW_SHOW);
  }
  // A row below an unused row moves up by one row (31 pixels); the weekdays use the date row
  // and, with their labels, the number row.
  const int kind = r->DaySelection;
  const bool datesUsed = kind == kDayOnce || kind == kDayInterval || kind == kDayWeekdays;
  const bool numbersUsed = kind != kDayOnce && kind != kDayEvery;
  const bool countsUsed = kind == kDayBackupInterval;
  // The shifts add up from row to row. kDayOnce uses only the date row, so the number, count and
  // time rows move by 0, 31 and 62; kDayEvery uses none of them and gives 31, 62 and 93.
  const int numberUp = datesUsed ? 0 : 31;
  const int countUp = numberUp + (numbersUsed ? 0 : 31);
  const int timeUp = countUp + (countsUsed ? 0 : 31);
  rowShifts_.clear();
  const auto shift = [this](CWnd* w, int up) {
    if (w && w->GetWidget()) rowShifts_.emplace_back(w->GetWidget(), up);
  };
  // The spin buttons are windows of their own and have to be listed beside their fields, or they
  // would stay behind when the row moves.
  for (CWnd* w : {GetDlgItem(kLabel2), GetDlgItem(kLabel3), static_cast<CWnd*>(&number_), static_cast<CWnd*>(&number_.Spin())})
    shift(w, numberUp);
  for (CWnd* w : {GetDlgItem(kAfterLabel), GetDlgItem(kBackupsLabel), static_cast<CWnd*>(&backupCount_), static_cast<CWnd*>(&backupCount_.Spin())})
    shift(w, countUp);
  for (CWnd* w : {GetDlgItem(kClockLabel), static_cast<CWnd*>(&time_)}) shift(w, timeUp);
  if (minHeight_ > 0) LayoutBottomControls();
}

// Takes the starting date from the date field and the rest from the record, so a handler has to
// write its change into the record before calling this.
void CScheduleEditorDialog::ComputeNextDate() {
  TargetRecord* r = model_.current;
  if (!r) return;
  ComputeScheduleNextDate(*r, DateValue(date_.value), JobConfiguration::LastArchiveDay());
  // For these kinds the computed date also goes back into the date field; for the others it stays
  // in the record alone.
  if (r->DaySelection == kDayOnce || r->DaySelection == kDayEvery || r->DaySelection == kDayInterval ||
      r->DaySelection == kDayVolume) {
    date_.value = r->NextDate;
    date_.UpdateText();
  }
}

void CScheduleEditorDialog::OnDayKindChanged() {
  TargetRecord* r = model_.current;
  const int chosen = Combo(kDayCombo)->GetCurSel();
  if (!r || chosen < 0) return;
  // Setting the date and number below would otherwise run their change handlers in the middle of
  // the switch.
  initialized_ = FALSE;
  r->DaySelection = dayKinds_[static_cast<size_t>(chosen)];
  const DateValue today(GetCurrentDateTime());
  // A one-time or interval schedule does not start from a date that has passed: the field is moved
  // up to today first, and ComputeNextDate then works from it.
  if ((r->DaySelection == kDayOnce || r->DaySelection == kDayInterval) && DateValue(date_.value).GetTime() < today.GetTime()) {
    date_.value = today;
    date_.UpdateText();
  }
  number_.SetMax(999999);
  const int value = r->DaySelection == kDayMonthly ? r->DayInMonth : r->DaySelection == kDayVolume ? r->ArchState : r->Separation;
  number_.SetValue(std::max(1, value));
  ComputeNextDate();
  LayoutKindFields();
  // Set after ComputeNextDate, so that the minimum time stands whatever that call left in
  // NextDate.
  if (r->DaySelection == kDayAfterArchiving) r->NextDate = DateValue(MinimumTime);
  initialized_ = TRUE;
  // Comes last so that the line shows the final kind and date.
  RewriteLines();
}

void CScheduleEditorDialog::OnMomentKindChanged() {
  TargetRecord* r = model_.current;
  const int chosen = Combo(kMomentCombo)->GetCurSel();
  if (!r || chosen < 0) return;
  r->TimeSelection = momentKinds_[static_cast<size_t>(chosen)];
  LayoutKindFields();
  ComputeNextDate();
  RewriteLines();
}

void CScheduleEditorDialog::OnWeekdayToggled(UINT id) {
  TargetRecord* r = model_.current;
  // The distance from the first id is also the bit number: id 3671 gives i = 2 and the bit value
  // 4.
  const int i = static_cast<int>(id) - kFirstWeekday;
  if (!r || i < 0 || i > 6) return;
  // The box does not change by itself on a click; it is toggled first so that checked holds the
  // new state when the bit is set or cleared.
  weekdays_[i].Toggle();
  r->WeekDays = weekdays_[i].checked ? (r->WeekDays | (1 << i)) : (r->WeekDays & ~(1 << i));
  ComputeNextDate();
  RewriteLines();
}

void CScheduleEditorDialog::OnNumberChanged() {
  TargetRecord* r = model_.current;
  // A number outside the range, for instance while it is still being typed, is not taken; the
  // record keeps its last valid value.
  if (!initialized_ || !r || !number_.CheckRange()) return;
  const int value = number_.GetValue();
  if (r->DaySelection == kDayMonthly) r->DayInMonth = value;
  else if (r->DaySelection == kDayVolume) r->ArchState = value;
  else r->Separation = value;
  ComputeNextDate();
  if (r->DaySelection == kDayAfterArchiving) r->NextDate = DateValue(MinimumTime);
  RewriteLines();
}

void CScheduleEditorDialog::OnBackupCountChanged() {
  TargetRecord* r = model_.current;
  if (!initialized_ || !r || !backupCount_.CheckRange()) return;
  // Only the count and the list text change here; the next date is not recomputed.
  r->FBCounter = backupCount_.GetValue();
  RewriteLines();
}

void CScheduleEditorDialog::OnDateChanged() {
  if (!initialized_) return;
  // The date is not written into the record directly; it gets there through ComputeNextDate, which
  // reads the field.
  ComputeNextDate();
  RewriteLines();
}

void CScheduleEditorDialog::OnTimeChanged() {
  if (!initialized_ || !model_.current) return;
  // Written first, because ComputeNextDate reads only the date from the fields.
  model_.current->Time = time_.value;
  ComputeNextDate();
  RewriteLines();
}

void CScheduleEditorDialog::OnListSelChange() {
  CListBox* list = List();
  if (!list) return;
  model_.SelectLine(list->GetCurSel());
  ShowCurrentRecord();
}

void CScheduleEditorDialog::OnNew() {
  model_.New();
  ShowCurrentRecord();
}

void CScheduleEditorDialog::OnDelete() {
  // Needed besides the disabled button, because the Del key and the hotkey call this function
  // directly. The last record cannot be deleted.
  if (model_.Listed().size() <= 1) return;
  // No is the default button, so pressing Enter keeps the record.
  if (ShowMessageBox(this, LoadStr(kDeleteQuestion), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  model_.Delete();
  ShowCurrentRecord();
}

BOOL CScheduleEditorDialog::PreTranslateMessage(MSG* msg) {
  // Del deletes the shown record, also while a field has the focus.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    // The key is consumed even when OnDelete does nothing, so it never reaches an edit field to
    // remove a character.
    OnDelete();
    return TRUE;
  }
  return CMyDialog::PreTranslateMessage(msg);
}

void CScheduleEditorDialog::OnOK() {
  // CheckForOk returns 0 when the records are accepted, otherwise the string id of the reason. The
  // fields are refreshed from the model before the message appears, and the dialog stays open.
  if (const UINT refused = model_.CheckForOk()) {
    ShowCurrentRecord();
    ShowMessageBox(this, LoadStr(refused), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (mode_ == TARGET_FULL_BACKUP) {
    // Both pointers refer to the caller's own variables, so the job's records and its first record
    // are updated in place.
    if (jobRecords && jobFirst) model_.HandBackJob(*jobRecords, *jobFirst);
  } else {
    model_.HandBackApplication();
  }
  SetInstInfoBits(kScheduleEditedInstInfo);
  // The registered functions hold a pointer to this dialog, so the registration ends before the
  // dialog closes.
  noticeRegistration_.Release();
  CMyDialog::OnOK();
}

namespace {

// The help context is pushed before the dialog runs and popped after it however it was closed, so
// the caller's context is current again.
BOOL RunEditor(CScheduleEditorDialog& editor, int mode) {
  AppHelpContexts().PushHelpContext(HelpContextOf(mode), FALSE);
  const bool ok = editor.DoModal() == IDOK;
  AppHelpContexts().PopHelpContext();
  return ok;
}

}  // namespace

BOOL OpenScheduleEditor(CWnd* parent, int mode, ControlNoticeReceivers* notices) {
  CScheduleEditorDialog editor(mode, parent);
  editor.notices = notices;
  return RunEditor(editor, mode);
}

BOOL OpenJobScheduleEditor(CWnd* parent, PointerArray& records, TargetRecord*& first, const MyCString& jobTitle,
                           ControlNoticeReceivers* notices) {
  CScheduleEditorDialog editor(TARGET_FULL_BACKUP, parent);
  // OnInitDialog loads through these pointers, so they have to be set before the dialog runs. They
  // point to the caller's variables, which outlive this modal call.
  editor.jobRecords = &records;
  editor.jobFirst = &first;
  editor.jobTitle = jobTitle;
  editor.notices = notices;
  return RunEditor(editor, TARGET_FULL_BACKUP);
}

}  // namespace pages
