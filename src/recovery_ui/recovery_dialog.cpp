/*
 * Gives the restore dialogs their common behaviour: closing when the run stops, resize limits, a
 * help context and a folder choice that repeats until the path is accepted. A timer polls the stop
 * flag from the dialog's own message loop, so the stopping side only has to set the flag.
 */
#include "recovery_ui/recovery_dialog.h"

#include "fileio/path_checks.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/ui/messages.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"

namespace {
constexpr UINT kStopWatchMs = 100;
}  // namespace

// Push and pop are paired by the object's lifetime, so scopes must end in reverse order of their
// start, as nested blocks do.
HelpContextScope::HelpContextScope(int context) { AppHelpContexts().PushHelpContext(context, FALSE); }
HelpContextScope::~HelpContextScope() { AppHelpContexts().PopHelpContext(); }

BEGIN_MESSAGE_MAP(RecoveryDialog, KitDialog)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

RecoveryDialog::RecoveryDialog(UINT templateId, CWnd* parent) : KitDialog(templateId, parent, 3000) {
  static std::atomic<int> made{0};
  serial_ = ++made;
  RegisterButtonClasses();
}

BOOL RecoveryDialog::OnInitDialog() {
  const BOOL result = CMyDialog::OnInitDialog();
  // Looked at once: a flag assigned after this point is not watched.
  if (stopFlag) SetTimer(kStopWatchTimer, kStopWatchMs);
  return result;
}

void RecoveryDialog::OnTimer(UINT_PTR id) {
  if (id != kStopWatchTimer || !stopFlag || !stopFlag->load()) return;
  // Stopped before the cancel answer runs, so that a message box opened there can't let the next
  // tick cancel a second time.
  KillTimer(kStopWatchTimer);
  OnStopped();
}

void RecoveryDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  Relayout();
}

void RecoveryDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = MinTrackWidth;
  info->ptMinTrackSize.y = MinTrackHeight;
  info->ptMaxTrackSize.x = MaxTrackWidth;
  info->ptMaxTrackSize.y = MaxTrackHeight;
}

bool BrowseUntilAccepted(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext,
                         const std::function<INT_PTR(MyCString& path)>& showModal) {
  for (;;) {
    // Each round starts from the caller's path again, and a refused choice is dropped.
    MyCString chosen = path;
    INT_PTR result;
    {
      // The block ends before the path check, so a message from the check appears with the help
      // context and bubble setting restored.
      HelpContextScope help(helpContext);
      const BOOL bubbles = EnableBubbleHelp(FALSE);
      result = showModal(chosen);
      EnableBubbleHelp(bubbles);
    }
    if (result != IDOK) return false;
    BOOL cancel = FALSE;
    if (CheckPathInput(chosen, subject, FALSE, cancel, owner)) {
      path = chosen;
      return true;
    }
  }
}

bool BrowseForFolder(CWnd* owner, MyCString& path, const MyCString& subject, const MyCString& description,
                     int helpContext) {
  return BrowseUntilAccepted(owner, path, subject, helpContext, [&](MyCString& chosen) {
    pages::SelectDirectoryDialog select(owner);
    select.path = chosen;
    select.prompt = description;
    const INT_PTR result = select.DoModal();
    // Copied back after a cancel too; the loop ignores it unless the result is IDOK.
    chosen = select.path;
    return result;
  });
}
