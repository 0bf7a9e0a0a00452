#pragma once
// The run settings group of the main window (not in portable mode): pages 20 (the automatic
// copy start, what follows a run, S&tart), 21 (the date rule and the day change time) and 22
// (the retries of a failed run), with the base they share: the group's title picture, three
// group tabs and the group's own button shown as current. The program's wiring registers them
// with the page factory and hands them the services that live elsewhere in the program.
#include <functional>

#include "base/mycstring.h"
#include "pages/run_settings.h"
#include "settings/program_settings.h"
#include "shell_ui/page_base.h"

inline constexpr int kShutdownPage = 20;
inline constexpr int kDateRulePage = 21;
inline constexpr int kRunRetryPage = 22;

struct RunSettingsServices {
  // The schedule editor's plan of the copy runs over `parent`, on the parameter set's schedule
  // records; TRUE when the user ended it with OK (the records then hold the plan). Empty: the
  // schedule editor in its copy-run mode.
  std::function<BOOL(CWnd* parent)> planCopyRuns;
  // The choice of the jobs of a hand-started run (the job selection dialog, its run masks
  // written) and of log-out or shut-down afterwards; FALSE when the user cancelled. Empty: the
  // job selection dialog over the stored jobs.
  std::function<BOOL(CWnd* parent, BOOL* logOut, BOOL* shutDown)> chooseRunJobs;
  // Hands a hand-started run over (empty: StartImmediateCopy).
  std::function<BOOL(const MyCString& arguments)> startCopy;
  // How the scheduler is reached (empty members: the real event and program start).
  pages::SchedulerCalls scheduler;
};

// The services of the group (set by RegisterRunSettingsPages).
RunSettingsServices& RunSettings();
// Registers pages 20, 21 and 22 with the page factory.
void RegisterRunSettingsPages(RunSettingsServices services);

class CRunSettingsPageBase : public CPageBase {
 public:
  enum : int {
    kGroup = 2,
    kGroupTitleBitmap = 4014,
    kFirstTabBitmap = 4270,
    kTabWidth = 114,
    kFirstTabBubble = 4323,
    kHelpCaptionRow = 6317,
    kCloseCaptionRow = 6309,
  };

  CRunSettingsPageBase(UINT templateId, int pageNumber);

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void OnGroupTab0() override { SwitchToPage(kShutdownPage); }
  void OnGroupTab1() override { SwitchToPage(kDateRulePage); }
  void OnGroupTab2() override { SwitchToPage(kRunRetryPage); }

 protected:
  // Help and Close by their letters, the own tab disabled.
  void InitPageCommon();
  // A message box over the page.
  int Ask(const MyCString& text, UINT type, UINT helpId = 0, int hideNumber = 0);
  BOOL ChangeNotice() const;
  // The Settings values the page edits, as last read.
  EditedProgramSettings stored_;
  // Another page of the group, when it exists.
  CPageBase* GroupPage(int page) const;
};
