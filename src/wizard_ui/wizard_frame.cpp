#include "wizard_ui/wizard_frame.h"

#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "toolkit/help_topics.h"
#include "wizard_ui/destination_pages.h"
#include "wizard_ui/option_pages.h"
#include "wizard_ui/source_pages.h"

namespace wizard {

namespace {

enum : int { kWizardHelp = 241 };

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

std::unique_ptr<EingabeAssistentPage> MakePage(int state, CWnd* parent, EingabeAssistent& controller) {
  switch (state) {
    case 1: return std::make_unique<CSourcePathWizardPage>(parent, controller);
    case 2: return std::make_unique<CSubdirectoriesWizardPage>(parent, controller);
    case 3: return std::make_unique<CDestinationWizardPage>(parent, controller);
    case 4: return std::make_unique<CFtpServerWizardPage>(parent, controller);
    case 5: return std::make_unique<CFtpPathWizardPage>(parent, controller);
    default: break;
  }
  if (state >= 6 && state <= 20) return MakeOptionPage(state, parent, controller);
  return nullptr;
}

}  // namespace

WizardFrame::WizardFrame(CWnd* owner, PageFrame* frame, JobListLink& list) : owner_(owner), frame_(frame), list_(list) {
  controller_ = std::make_unique<EingabeAssistent>(*this, App().parSet, list.TemplateRecord(), list.TemplateSchedules());
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { controller_->OnStepTimer(); });
}

WizardFrame::~WizardFrame() {
  timer_.stop();
  for (auto* page : {&old_, &current_})
    if (*page && (*page)->GetSafeHwnd()) (*page)->DestroyWindow();
}

bool WizardFrame::ShowPage(int state) {
  std::unique_ptr<EingabeAssistentPage> page = MakePage(state, owner_, *controller_);
  if (!page) return false;
  old_ = std::move(current_);
  AppHelpContexts().HelpDialogId = state <= 20 ? static_cast<int>(page->GetTemplateId()) : kWizardHelp;
  if (!page->Create(page->GetTemplateId(), owner_)) return false;
  page->ShowWindow(SW_SHOW);
  current_ = std::move(page);
  return true;
}

void WizardFrame::DestroyOldPage() {
  std::unique_ptr<EingabeAssistentPage> old = std::move(old_);
  if (controller_->state == kFinished && current_) old = std::move(current_);
  if (old && old->GetSafeHwnd()) old->DestroyWindow();
}

void WizardFrame::ArmStepTimer(int milliseconds) { timer_.start(milliseconds); }

void WizardFrame::Ended() {
  timer_.stop();
  AppHelpContexts().PopHelpContext();
  if (frame_) frame_->EndWizard();
  if (OpenRun().get() == this) {
    EndedRun() = std::move(OpenRun());
    QTimer::singleShot(0, [] { EndedRun().reset(); });
  }
}

CWnd* WizardFrame::MessageParent() { return current_ ? static_cast<CWnd*>(current_.get()) : owner_; }

bool WizardFrame::JobAddedThisRun() {
  if (auto* main = dynamic_cast<CMainDialog*>(&list_)) return main->jobAdded != FALSE;
  return JobAddedWithoutMainWindow();
}

void WizardFrame::JobCreated(const SourcePathRecord& job, const PointerArray& schedules) {
  if (auto* main = dynamic_cast<CMainDialog*>(&list_)) main->jobAdded = TRUE;
  JobAddedWithoutMainWindow() = true;
  list_.JobSaved(JobConfig().GetJobCount() - 1, job, schedules);
}

ShellState* WizardFrame::Masks() { return frame_ ? frame_->shell : nullptr; }

bool WizardFrame::Portable() { return frame_ && frame_->portable; }

void OpenWizard(PageFrame& frame, JobListLink& list, CWnd* owner, BOOL /*fromSelection*/) {
  if (OpenRun()) return;
  frame.wizardOpen = TRUE;
  OpenRun() = std::make_unique<WizardFrame>(owner, &frame, list);
  AppHelpContexts().PushHelpContext(kWizardHelp, FALSE);
  OpenRun()->Controller().StartWizard();
}

WizardFrame* OpenWizardFrame() { return OpenRun().get(); }

}  // namespace wizard
