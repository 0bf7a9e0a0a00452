#pragma once
// The wizard's frame over the start page: it owns the engine of one run, makes the page of each
// step (one page per state; a state without a page finishes like Finish), runs the step timer
// and, at the end, gives the start page back. The main window's job list is told of every job
// the run creates.
#include <memory>

#include <QTimer>

#include "wizard/wizard_controller.h"

class CShutdownPage;
class CWnd;
class JobListLink;
class PageFrame;

namespace wizard {

class WizardPage;

class WizardFrame : public WizardHost {
 public:
  WizardFrame(CWnd* owner, PageFrame* frame, JobListLink& list);
  ~WizardFrame() override;

  WizardController& Controller() { return *controller_; }
  // The page shown (null between pages and after the end).
  WizardPage* Page() const { return current_.get(); }

  bool ShowPage(int state) override;
  void DestroyOldPage() override;
  void ArmStepTimer(int milliseconds) override;
  void Ended() override;
  CWnd* MessageParent() override;
  bool JobAddedThisRun() override;
  void JobCreated(const SourcePathRecord& job, const PointerArray& schedules) override;
  ShellState* Masks() override;
  bool Portable() override;
  bool IsCopyRunning() override;
  bool RunSettingsPageExists() override;
  int CopyTimeClass() override;
  void StartSettingsStored() override;
  void PlanDetailedSchedules() override;
  bool StartCopyNow() override;

 private:
  // Page 20 of the main window, when it was made.
  CShutdownPage* RunSettingsPage() const;
  CWnd* owner_;
  PageFrame* frame_;
  JobListLink& list_;
  std::unique_ptr<WizardController> controller_;
  std::unique_ptr<WizardPage> current_, old_;
  QTimer timer_;
};

// Starts a wizard run over `owner` (the start page): the whole wizard, or from the configuration
// choice only its start-time part; the run's frame lives until its end.
void OpenWizard(PageFrame& frame, JobListLink& list, CWnd* owner, BOOL fromSelection);
// Forgets that a job was added where no main window keeps it (a new program run, the tests).
void ForgetJobAdded();
// The run open now (null when none is), for the tests.
WizardFrame* OpenWizardFrame();

}  // namespace wizard
