/*
 * Passes a plan edit on to the program's schedule editor dialog and returns true for any nonzero
 * result.
 */
#include "archiving_ui/archive_schedule_editor.h"

#include "pages_ui/schedule_editor_dialog.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"

bool ScheduleEditorForArchiving::Edit(CWnd* parent, int kind, int) {
  // The editor pushes the help context of the kind itself (1264 reminders, 1265 automatic).
  ControlNoticeReceivers* notices = nullptr;
  // A parent that is no page, or has no frame or shell, still gets the editor, just without
  // notices.
  if (auto* page = dynamic_cast<CMainWindowBase*>(parent); page && page->frame && page->frame->shell)
    notices = &page->frame->shell->controlNotices;
  return pages::OpenScheduleEditor(parent, kind, notices) != FALSE;
}

ArchiveScheduleEditor& ProgramArchiveScheduleEditor() {
  static ScheduleEditorForArchiving editor;
  return editor;
}
