/*
 * Keeps one wizard run alive and links its controller to the main window. OpenWizard creates the
 * frame and starts the controller, which calls back through the host methods to show pages, arm
 * the timer, store results and report the end. Pages change hands in two steps: ShowPage sets the
 * former page aside and DestroyOldPage removes it later. The run settings page may not exist, so
 * the methods that need it either work without it or do nothing.
 */
#include "wizard_ui/wizard_frame.h"

#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/job_window_controller.h"
#include "shell_ui/page_frame.h"
#include "toolkit/help_topics.h"
#include "interop/config_semaphore.h"
#include "pages/run_settings.h"
#include "pages_ui/date_rule_page.h"
#include "pages_ui/shutdown_page.h"
#include "wizard_ui/closing_pages.h"
#include "wizard_ui/deletion_pages.h"
#include "wizard_ui/destination_pages.h"
#include "wizard_ui/option_pages.h"
#include "wizard_ui/source_pages.h"
#include "wizard_ui/start_time_pages.h"

namespace wizard {

namespace {

enum : int { kWizardHelp = 241, kPlanDelay = 300 };

// Holds the open run; while it is filled, OpenWizard refuses to start another.
std::unique_ptr<WizardFrame>& OpenRun() {
  static std::unique_ptr<WizardFrame> run;
  return run;
}

// A run that ended is deleted once the call that ended it has returned.
std::unique_ptr<WizardFrame>& EndedRun() {
  static std::unique_ptr<WizardFrame> run;
  return run;
}

// The program run's "a job was added" where no main window keeps it (a job list stand-in).
bool& JobAddedWithoutMainWindow() {
  static bool added = false;
  return added;
}

// One page class per state, except 6 to 20, which MakeOptionPage serves. An unknown state gives
// null, which ShowPage reports as false.
std::unique_ptr<WizardPage> MakePage(int state, CWnd* parent, WizardController& controller) {
  switch (state) {
    case 1: return std::make_unique<CSourcePathWizardPage>(parent, controller);
    case 2: return std::make_unique<CSubdirectoriesWizardPage>(parent, controller);
    case 3: return std::make_unique<CDestinationWizardPage>(parent, controller);
    case 4: return std::make_unique<CFtpServerWizardPage>(parent, controller);
    case 5: return std::make_unique<CFtpPathWizardPage>(parent, controller);
    case 21: return std::make_unique<CAutoDeletionWizardPage>(parent, controller);
    case 22: return std::make_unique<CDeleteCriteriaWizardPage>(parent, controller);
    case 23: return std::make_unique<CKeepCriteriaWizardPage>(parent, controller);
    case 24: return std::make_unique<CAdditionalInputWizardPage>(parent, controller);
    case 25: return std::make_unique<CNightOffWizardPage>(parent, controller);
    case 26: return std::make_unique<CMorningWizardPage>(parent, controller);
    case 27: return std::make_unique<COnlyOnceWizardPage>(parent, controller);
    case 28: return std::make_unique<CAtShutdownWizardPage>(parent, controller);
    case 29: return std::make_unique<CClockTimeWizardPage>(parent, controller);
    case 30: return std::make_unique<CLogOutWizardPage>(parent, controller);
    case 31: return std::make_unique<CRepeatWizardPage>(parent, controller);
    case 32: return std::make_unique<CImmediateStartWizardPage>(parent, controller);
    default: break;
  }
  if (state >= 6 && state <= 20) return MakeOptionPage(state, parent, controller);
  return nullptr;
}

}  // namespace

WizardFrame::WizardFrame(CWnd* owner, PageFrame* frame, JobListLink& list) : owner_(owner), frame_(frame), list_(list) {
  controller_ = std::make_unique<WizardController>(*this, App().parSet, list.TemplateRecord(), list.TemplateSchedules());
  // One arming gives one OnStepTimer call; a further step has to arm the timer again.
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { controller_->OnStepTimer(); });
}

WizardFrame::~WizardFrame() {
  timer_.stop();
  // The windows are destroyed while their page objects still exist. Afterwards the fields go in
  // reverse order of declaration, so the pages are deleted before the controller they refer to.
  for (auto* page : {&old_, &current_})
    if (*page && (*page)->GetSafeHwnd()) (*page)->DestroyWindow();
}

bool WizardFrame::ShowPage(int state) {
  std::unique_ptr<WizardPage> page = MakePage(state, owner_, *controller_);
  if (!page) return false;
  // The former page is set aside rather than destroyed, since its own handler may still be running
  // further up the call chain. Until the new window exists, Page() gives null.
  old_ = std::move(current_);
  // The help dialog is switched to the new page's template before the window is created.
  AppHelpContexts().HelpDialogId = static_cast<int>(page->GetTemplateId());
  if (!page->Create(page->GetTemplateId(), owner_)) return false;
  page->ShowWindow(SW_SHOW);
  current_ = std::move(page);
  return true;
}

void WizardFrame::DestroyOldPage() {
  // Taking the page out of the field first means that a call arriving during DestroyWindow no
  // longer finds it there; the object itself lives until this method returns.
  std::unique_ptr<WizardPage> old = std::move(old_);
  // At the end no new page has pushed the last one aside, so the current page is the one to
  // remove.
  if (controller_->State() == kFinished && current_) old = std::move(current_);
  if (old && old->GetSafeHwnd()) old->DestroyWindow();
}

void WizardFrame::ArmStepTimer(int milliseconds) { timer_.start(milliseconds); }

void WizardFrame::Ended() {
  timer_.stop();
  // Counterpart of the PushHelpContext in OpenWizard.
  AppHelpContexts().PopHelpContext();
  if (frame_) frame_->EndWizard();
  if (OpenRun().get() == this) {
    // The controller calls this from inside its own methods, so deleting the frame here would pull
    // the controller away beneath them. The run is parked instead and deleted by a zero timer from
    // the event loop. OpenRun() is empty from here on, so a new wizard can already be opened.
    EndedRun() = std::move(OpenRun());
    QTimer::singleShot(0, [] { EndedRun().reset(); });
  }
}

CWnd* WizardFrame::MessageParent() { return current_ ? static_cast<CWnd*>(current_.get()) : owner_; }

bool WizardFrame::JobAddedThisRun() {
  // Where the list is the main window's controller, its own flag decides; the static flag serves
  // other lists.
  if (auto* jobs = dynamic_cast<JobWindowController*>(&list_)) return jobs->jobAdded != FALSE;
  return JobAddedWithoutMainWindow();
}

void WizardFrame::JobCreated(const SourcePathRecord& job, const PointerArray& schedules) {
  if (auto* jobs = dynamic_cast<JobWindowController*>(&list_)) jobs->jobAdded = TRUE;
  JobAddedWithoutMainWindow() = true;
  // The new job is expected to be the last in the configuration already: with three jobs its index
  // is 2.
  list_.JobSaved(JobConfig().GetJobCount() - 1, job, schedules);
}

ShellState* WizardFrame::Masks() { return frame_ ? frame_->shell : nullptr; }

bool WizardFrame::Portable() { return frame_ && frame_->portable; }

CShutdownPage* WizardFrame::RunSettingsPage() const {
  return frame_ ? dynamic_cast<CShutdownPage*>(frame_->pages[kShutdownPage]) : nullptr;
}

bool WizardFrame::IsCopyRunning() { return ConfigSemaphore(App().parSet).IsCopyRunning(true, true); }

// The start settings live in the main copy record whether or not the run settings page was
// opened; only a portable system has none.
bool WizardFrame::RunSettingsPageExists() { return !Portable(); }

int WizardFrame::CopyTimeClass() {
  // The view stays locked until the schedules have been classified.
  JobConfiguration::View view = JobConfig().Lock();
  return pages::ClassifyCopyTime(view.Schedules());
}

void WizardFrame::StartSettingsStored() {
  if (CShutdownPage* page = RunSettingsPage()) {
    // The open page is reloaded first, so that it holds the stored settings before it wakes the
    // scheduler. Without the page, the scheduler is woken directly from the locked schedules.
    page->LoadPageData();
    page->WakeScheduler();
  } else {
    JobConfiguration::View view = JobConfig().Lock();
    pages::WakeScheduler(view.Schedules(), Portable());
  }
  // The start-time steps can change the date rule as well, so an existing page for it is reloaded
  // too.
  if (frame_ && frame_->pages[kDateRulePage]) frame_->pages[kDateRulePage]->LoadPageData();
}

void WizardFrame::PlanDetailedSchedules() {
  CShutdownPage* page = RunSettingsPage();
  if (!page) return;
  page->suppressDateRuleHint = TRUE;
  // The timer belongs to the page, not to this frame, so it still fires after 300 ms when the run
  // has ended meanwhile. The hint is suppressed beforehand.
  page->SetTimer(CShutdownPage::kPlanTimer, kPlanDelay);
}

bool WizardFrame::StartCopyNow() {
  CShutdownPage* page = RunSettingsPage();
  // False tells the caller that no copy was started.
  if (!page) return false;
  page->StartCopyNow();
  return true;
}

void OpenWizard(PageFrame& frame, JobListLink& list, CWnd* owner, BOOL fromSelection) {
  if (OpenRun()) return;
  frame.wizardOpen = TRUE;
  // The run must be in OpenRun() and the help context pushed before the controller starts: Ended
  // compares against OpenRun() and pops that context, even if the run ends during its start.
  OpenRun() = std::make_unique<WizardFrame>(owner, &frame, list);
  AppHelpContexts().PushHelpContext(kWizardHelp, FALSE);
  if (fromSelection)
    OpenRun()->Controller().StartStartTimeSettings();
  else
    OpenRun()->Controller().StartWizard();
}

WizardFrame* OpenWizardFrame() { return OpenRun().get(); }

void ForgetJobAdded() { JobAddedWithoutMainWindow() = false; }

}  // namespace wizard
