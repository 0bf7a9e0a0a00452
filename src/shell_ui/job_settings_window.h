#pragma once
// What the job list needs of the job settings window: a modeless window over the main dialog
// that edits a working copy of one job (a new one, or a copy of a job of the list) and its
// full-backup schedules, as loaded and as edited. When it closes it sends
// kJobWindowClosedMessage to its parent with lParam TRUE when its data are to be taken over,
// FALSE when they are dropped; the main dialog takes the data, then destroys the window.
#include <functional>
#include <memory>
#include <optional>

#include "base/arrays.h"
#include "platform/ui/wnd.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

inline constexpr UINT kJobWindowClosedMessage = 0x0400 + 3;

class JobSettingsWindow {
 public:
  JobSettingsWindow() = default;
  virtual ~JobSettingsWindow();
  JobSettingsWindow(const JobSettingsWindow&) = delete;
  JobSettingsWindow& operator=(const JobSettingsWindow&) = delete;

  SourcePathRecord workingCopy;
  // The job's run values as the list held them when the copy was taken (none for a new job).
  std::optional<StoredRunValues> storedRunValues;
  PointerArray loadedSchedules;  // TargetRecord*, owned: the job's full-backup rules as loaded
  PointerArray editedSchedules;  // TargetRecord*, owned: as the user left them
  BOOL changed = FALSE;

  // Creates the window over `parent`, showing job page `jobPage` (11-16).
  virtual BOOL Open(CWnd* parent, int jobPage) = 0;
  // The job page shown (11-16).
  virtual int ShownJobPage() const = 0;
  // At the end of a session: takes the data of the controls and asks the job page shown whether
  // it may be left; FALSE keeps the session from ending.
  virtual BOOL CommitCheck() = 0;
  // After WM_USER+9: reads the job's LocalDBPath and FullBackupNext again.
  virtual void RefreshDataPath() {}
  // The window itself (to show, hide and destroy it).
  virtual CWnd* Window() = 0;
};

// Makes a job settings window that the job list commits itself (the tests' windows); without
// a maker the list opens the program's job settings window through OpenJobWindow
// (shell_ui/job_list_link.h), which saves the job itself and reports back through JobListLink.
using JobSettingsWindowMaker = std::function<std::unique_ptr<JobSettingsWindow>()>;
