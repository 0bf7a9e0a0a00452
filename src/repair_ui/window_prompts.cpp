/*
 * Shows an operation's questions and messages as windows of the browser and gives the answers back
 * to the calling thread. Each prompt packs its box or dialog into a function that holds copies of
 * its arguments and passes it to OnWindow, which runs it on the GUI thread. A worker thread blocks
 * there until the answer is in or the user stops the operation; a stop yields the prompt's safe
 * answer. The prompts that return a choice then record it with Note.
 */
#include "repair_ui/window_prompts.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/date_time.h"
#include "base/message_box.h"
#include "base/text_helpers.h"
#include "browser_ui/backup_browser_window.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/window_messages.h"
#include "recovery_ui/media_list_dialog.h"
#include "repair/operation_texts.h"
#include "repair_ui/repair_options_dialog.h"
#include "toolkit/box_settings.h"
#include "toolkit/bubble_help.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_box_dialog.h"

namespace {

// Help topics of the questions and messages that have one.
int HelpOf(int id) {
  if (id >= 2411 && id <= 2414) return 3117;
  if (id >= 2986 && id <= 2989) return 3116;
  if (id == 2419 || id == 3906) return 1276;
  if (id == 2395) return 1281;
  if (id == 2401) return 2804;
  // 0 stands for no topic; HelpButtonOf then leaves the Help button out.
  return 0;
}

// A box with a help topic shows its Help button.
UINT HelpButtonOf(int id) { return HelpOf(id) ? MB_HELPBUTTON : 0; }

constexpr int kRepairOptionsHelp = 1278;

// The questions that name a row or a path get the wide box.
bool Wide(int id) { return (id >= 2411 && id <= 2414) || (id >= 2986 && id <= 2989); }

// The buttons of a question: OK and Cancel where OK asks again, Yes, No and Cancel where Cancel
// ends the command with nothing changed, Yes and No otherwise.
UINT ButtonsOf(int id) {
  if (id == 5076) return MB_OKCANCEL;
  if (id == 2990 || id == 2994 || id == 2995) return MB_YESNOCANCEL;
  return MB_YESNO;
}

// The safe answer is the default button.
UINT DefaultButton(UINT buttons, OperationPrompts::Answer safe) {
  // The position depends on the button set: No is the second of Yes/No and of Yes/No/Cancel, while
  // Cancel is the second of OK/Cancel but the third of Yes/No/Cancel.
  if (safe == OperationPrompts::kNo) return MB_DEFBUTTON2;
  if (safe == OperationPrompts::kCancel && buttons == MB_OKCANCEL) return MB_DEFBUTTON2;
  if (safe == OperationPrompts::kCancel && buttons == MB_YESNOCANCEL) return MB_DEFBUTTON3;
  return MB_DEFBUTTON1;
}

// The job dialog's jobs are the operation's.
class GivenJobs : public pages::JobSelectionHost {
 public:
  explicit GivenJobs(const std::vector<SourcePathRecord*>& jobs) : jobs_(jobs) {}
  std::vector<SourcePathRecord*> Jobs() override { return jobs_; }

 private:
  std::vector<SourcePathRecord*> jobs_;
};

}  // namespace

// Returns what `show` answers. On the GUI thread it is called directly, since waiting there for a
// queued call would block the thread that has to run it. `safe` is returned only when a stop ends
// the wait of another thread.
template <class T>
T WindowPrompts::OnWindow(std::function<T()> show, T safe) {
  BackupBrowserWindow& browser = browser_;
  auto shown = [&browser, show] {
    ProgressDialog* progress = browser.Progress();
    // The progress dialog makes way for the question and comes back only if it was visible before
    // and is still the browser's current one, as it may have changed while the question was open.
    const bool hide = progress && progress->GetSafeHwnd() && progress->IsWindowVisible();
    browser.Work().Operations().WorkerDialogOpen = true;
    if (hide) progress->ShowWindow(SW_HIDE);
    T answer = show();
    if (hide && browser.Progress() == progress && progress->GetSafeHwnd()) progress->ShowWindow(SW_SHOW);
    browser.Work().Operations().WorkerDialogOpen = false;
    return answer;
  };
  if (platform::ui::IsGuiThread()) return shown();
  struct Pending {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, abandoned = false;
    T answer{};
  };
  // Shared by the waiting thread and the queued function, so the function still finds valid state
  // when it runs after the wait was given up.
  auto pending = std::make_shared<Pending>();
  browser.Work().Ui().RunOnWindow([pending, shown] {
    {
      std::lock_guard<std::mutex> lock(pending->mutex);
      // The operation was stopped before its question appeared, so it is not shown any more.
      if (pending->abandoned) return;
    }
    // Runs with the mutex released: wait_for must take the mutex again before the waiting thread
    // can look at UserStop, so holding it here would delay a stop until the question is answered.
    T answer = shown();
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->answer = answer;
    pending->done = true;
    pending->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(pending->mutex);
  // `done` is tested before UserStop, so an answer already given wins over a stop that comes after
  // it.
  while (!pending->done) {
    if (browser.Work().State().UserStop) {
      pending->abandoned = true;
      return safe;
    }
    // The stop does not signal `changed`; the 20 ms limit is what makes the loop look at UserStop
    // again.
    pending->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  return pending->answer;
}

// True means that `work` has finished. False means that the wait was given up, and `work` may
// already have begun by then.
bool WindowPrompts::RunOnWindow(std::function<void()> work) {
  return OnWindow<bool>(
      [work] {
        work();
        return true;
      },
      false);
}

// For example, id 2412 with the safe answer No gives a wide Yes/No box with No as default and help
// topic 3117. In boxes other than OK/Cancel, a result that is neither Yes nor No counts as Cancel.
OperationPrompts::Answer WindowPrompts::Ask(int id, const MyCString& text, Answer safe) {
  CWnd* parent = &browser_;
  const Answer answer = OnWindow<Answer>(
      [parent, id, text, safe] {
        if (Wide(id)) SetMessageBoxWidth(600);
        const UINT buttons = ButtonsOf(id);
        const UINT type = buttons | MB_ICONQUESTION | DefaultButton(buttons, safe) | HelpButtonOf(id);
        const int button = ShowMessageBox(parent, text, type, static_cast<UINT>(HelpOf(id)));
        if (buttons == MB_OKCANCEL) return button == IDOK ? kYes : kCancel;
        return button == IDYES ? kYes : button == IDNO ? kNo : kCancel;
      },
      safe);
  Note("ask " + std::to_string(id) + ": " + (answer == kYes ? "yes" : answer == kNo ? "no" : "cancel"));
  return answer;
}

void WindowPrompts::Tell(int id, const MyCString& text, Icon icon, int hideNumber) {
  // The base class handles the message first, on the calling thread, before the box can block it.
  HeadlessPrompts::Tell(id, text, icon, hideNumber);
  CWnd* parent = &browser_;
  OnWindow<int>(
      [parent, id, text, icon, hideNumber] {
        const UINT type = MB_OK | HelpButtonOf(id) |
                          (icon == kError ? MB_ICONSTOP : icon == kQuestion ? MB_ICONQUESTION : MB_ICONINFORMATION);
        return ShowMessageBox(parent, text, type, static_cast<UINT>(HelpOf(id)), hideNumber);
      },
      IDOK);
}

// Yes stands for "all" and No for "only some"; a stop counts as Cancel.
OperationPrompts::Answer WindowPrompts::AskAllOrSome(int id, const MyCString& text) {
  CWnd* parent = &browser_;
  const Answer answer = OnWindow<Answer>(
      [parent, id, text] {
        // The picture buttons "all" and "only some", Cancel the default.
        SetMessageBoxButton1(GetResourceMnemonic(6352), 1304, 1305, 1305, 1306, 1307);
        SetMessageBoxButton2(GetResourceMnemonic(6353), 1308, 1309, 1309, 1310, 1311);
        if (Wide(id)) SetMessageBoxWidth(600);
        const int button = ShowMessageBox(parent, text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3 | HelpButtonOf(id),
                                          static_cast<UINT>(HelpOf(id)));
        return button == IDYES ? kYes : button == IDNO ? kNo : kCancel;
      },
      kCancel);
  Note("ask " + std::to_string(id) + ": " + (answer == kYes ? "all" : answer == kNo ? "some" : "cancel"));
  return answer;
}

bool WindowPrompts::ChooseDates(std::vector<DayNumber>& dates) {
  CWnd* parent = &browser_;
  // A copy, because the queued function may outlive this call after a stop and must not refer to
  // the caller's `dates`.
  const std::vector<DayNumber> offered = dates;
  // The pointer tells a cancelled dialog (null) from one confirmed with an empty list.
  auto marked = OnWindow<std::shared_ptr<std::vector<DayNumber>>>(
      [parent, offered]() -> std::shared_ptr<std::vector<DayNumber>> {
        TimeArray list;
        for (DayNumber d : offered) list.Add(TimeValue(DateFromDay(d)));
        GivenJobs host({});
        pages::JobSelectionDialog dialog(host, parent);
        dialog.mode = 4;
        // The dialog works on `list` itself, and what the list holds after OK is the result. It is
        // declared before the dialog and so outlives it.
        dialog.dates = &list;
        if (dialog.DoModal() != IDOK) return nullptr;
        auto kept = std::make_shared<std::vector<DayNumber>>();
        for (int i = 0; i < list.GetCount(); ++i) kept->push_back(DayFromTime(list.GetAt(i)));
        return kept;
      },
      nullptr);
  Note("dates of " + std::to_string(offered.size()) + ": " + (marked ? std::to_string(marked->size()) + " marked" : "cancelled"));
  if (!marked) return false;
  // Reached only after OK; on cancel or stop the caller's dates stay as they were.
  dates = *marked;
  return true;
}

// Returns only whether the dialog ended with OK; the dialog gets the operation's own job records,
// not copies of them.
bool WindowPrompts::SelectJobs(int mode, const std::vector<SourcePathRecord*>& jobs) {
  CWnd* parent = &browser_;
  const bool ok = OnWindow<bool>(
      [parent, mode, jobs] {
        GivenJobs host(jobs);
        pages::JobSelectionDialog dialog(host, parent);
        dialog.mode = mode;
        return dialog.DoModal() == IDOK;
      },
      false);
  Note("select jobs " + std::to_string(mode) + ": " + (ok ? "ok" : "cancelled"));
  return ok;
}

int WindowPrompts::ChooseRepairMode() {
  CWnd* parent = &browser_;
  const int mode = OnWindow<int>(
      [parent] {
        RepairOptionsDialog dialog(parent);
        dialog.caption = OperationText(5074);
        dialog.question = OperationText(5077);
        dialog.options = {OperationText(5078), OperationText(5079)};
        // The help topic and the bubble help setting hold only for this dialog; both are put back
        // in reverse order after OK and Cancel alike.
        AppHelpContexts().PushHelpContext(kRepairOptionsHelp, FALSE);
        const BOOL bubbles = EnableBubbleHelp(FALSE);
        const bool ok = dialog.DoModal() == IDOK;
        EnableBubbleHelp(bubbles);
        AppHelpContexts().PopHelpContext();
        // 0 or 1 is the dialog's `choice`; -1 means cancelled, the same value a stop gives.
        return ok ? dialog.choice : -1;
      },
      -1);
  Note(std::string("mode: ") + (mode == 0 ? "add missing entries" : mode == 1 ? "reconstruct" : "cancelled"));
  return mode;
}

// Returns zero-based indexes into `rows`: marks on the first and third row give 0 and 2. An empty
// result can mean cancelled, stopped or nothing marked.
std::vector<int> WindowPrompts::ChooseMediaToDelete(const std::vector<MyCString>& rows) {
  CWnd* parent = &browser_;
  const std::vector<int> marked = OnWindow<std::vector<int>>(
      [parent, rows] {
        MediaListDialog dialog(parent);
        dialog.Mode = 1;
        dialog.Rows = rows;
        std::vector<int> chosen;
        if (dialog.DoModal() != IDOK) return chosen;
        for (size_t i = 0; i < dialog.Marks.size(); ++i)
          if (dialog.Marks[i]) chosen.push_back(static_cast<int>(i));
        return chosen;
      },
      {});
  Note("media list of " + std::to_string(rows.size()) + ": " + std::to_string(marked.size()) + " marked");
  return marked;
}
