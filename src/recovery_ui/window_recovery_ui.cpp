/*
 * Puts the questions and messages of a recovery run to the user as dialogs over the browser
 * window. A question hands a closure to Ask and afterwards reads the answer from an object both
 * sides share; when Ask returns false, the caller gets the cancel, false or empty answer. Messages
 * go through Post and bring nothing back. The closures copy their texts and values, but the
 * overwrite and media dialogs receive a pointer to the run's UserStop flag, so they can see it
 * change while they are open.
 */
#include "recovery_ui/window_recovery_ui.h"

#include "base/message_box.h"
#include "base/text_width.h"
#include "browser_ui/backup_browser_window.h"
#include "fileio/screen_paths.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/afx/cstringlist.h"
#include "platform/ui/window_messages.h"
#include "recovery_ui/media_list_dialog.h"
#include "recovery_ui/media_request_dialog.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "toolkit/box_settings.h"
#include "toolkit/bubble_help.h"
#include "toolkit/message_beep.h"

namespace {
constexpr int kOverwriteTextWidth = 370;
constexpr int kOverwriteTextKeep = 20;
constexpr int kRecoveryErrorHelp = 1279;
constexpr int kMediaListHelp = 1280;
constexpr int kMediumRequestHelp = 289;

// The job list dialog asks nothing of the program but the recovery log.
class FailedFilesHost : public pages::JobSelectionHost {
 public:
  explicit FailedFilesHost(std::function<void()> showLog) : showLog_(std::move(showLog)) {}
  std::vector<SourcePathRecord*> Jobs() override { return {}; }
  void ShowRecoveryLog() override {
    if (showLog_) showLog_();
  }

 private:
  std::function<void()> showLog_;
};
}  // namespace

WindowRecoveryUi::WindowRecoveryUi(BackupBrowserWindow& browser, PasswordSource passwords, LogViewer showLog,
                                   RunEndedHook runEnded)
    : browser_(browser),
      passwords_(std::move(passwords)),
      showLog_(std::move(showLog)),
      runEnded_(std::move(runEnded)),
      questions_(browser) {}

WindowRecoveryUi::~WindowRecoveryUi() = default;

RecoveryUi::OverwriteAnswer WindowRecoveryUi::AskOverwrite(const MyCString& target, bool writeProtected) {
  MyCString text;
  // Only the displayed path is shortened. It is passed to Format as an argument, so a percent sign
  // in a file name is not read as a format code.
  const MyCString shown = AbbreviateText(ScreenPathOf(target), kOverwriteTextWidth, kOverwriteTextKeep);
  // The number of the "already exists" text belongs to Find File's row of the table.
  text.Format(writeProtected ? LoadStr(2391).str().c_str() : "File >%s<\r\nalready exists.", shown.str().c_str());
  // Starts as cancel and is held by shared_ptr, so the closure never refers to a local variable of
  // this call.
  auto answer = std::make_shared<int>(kCancel);
  const std::atomic<bool>* stop = &browser_.Work().State().UserStop;
  CWnd* parent = &browser_;
  if (!Ask([=] {
        OverwriteQueryDialog dialog(parent);
        dialog.MessageText = text;
        dialog.stopFlag = stop;
        // The returned previous state is put back after the dialog, so bubble help that was
        // already off stays off.
        const BOOL bubbles = EnableBubbleHelp(FALSE);
        dialog.DoModal();
        EnableBubbleHelp(bubbles);
        *answer = dialog.Answer;
      }))
    return kCancel;
  // The dialog's Answer is a plain number here, so its values must match those of OverwriteAnswer.
  return static_cast<OverwriteAnswer>(*answer);
}

RecoveryUi::MediumAnswer WindowRecoveryUi::RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound,
                                                         char foundDrive) {
  struct Request {
    RequestedMedium medium;
    MediumAnswer answer = kMediumCancel;
  };
  auto request = std::make_shared<Request>();
  request->medium = {medium.Index, medium.Time, medium.Comment, medium.DatPath};
  const std::atomic<bool>* stop = &browser_.Work().State().UserStop;
  CWnd* parent = &browser_;
  if (!Ask([=] {
        MediaRequestDialog dialog(request->medium, parent);
        dialog.WrongFilesFound = wrongFilesFound;
        dialog.FoundDrive = foundDrive;
        dialog.stopFlag = stop;
        HelpContextScope help(kMediumRequestHelp);
        const BOOL bubbles = EnableBubbleHelp(FALSE);
        const INT_PTR result = dialog.DoModal();
        EnableBubbleHelp(bubbles);
        if (result == IDOK) request->answer = dialog.Result == 1 ? kMediumSkip : kMediumOk;
      }))
    return kMediumCancel;
  // The path the dialog left in the request is taken over for a skipped medium too; only a
  // cancelled request keeps the old one.
  if (request->answer != kMediumCancel) medium.DatPath = request->medium.DatPath;
  if (request->answer == kMediumOk) browser_.Work().Operations().MediumDialogShown = true;
  return request->answer;
}

bool WindowRecoveryUi::ChooseMediaPath(const std::vector<MyCString>& rows, int mode, char foundDrive,
                                       const MyCString& preset, MyCString& chosen) {
  // `chosen` is written only after OK. The path is copied out of the dialog on Cancel as well, but
  // is then dropped.
  struct Choice {
    bool ok = false;
    MyCString path;
  };
  auto choice = std::make_shared<Choice>();
  const std::atomic<bool>* stop = &browser_.Work().State().UserStop;
  CWnd* parent = &browser_;
  if (!Ask([=] {
        MediaListDialog dialog(parent);
        dialog.Rows = rows;
        dialog.Mode = mode;
        dialog.FoundDrive = foundDrive;
        dialog.PathText = preset;
        dialog.stopFlag = stop;
        HelpContextScope help(kMediaListHelp);
        choice->ok = dialog.DoModal() == IDOK;
        choice->path = dialog.PathText;
      }))
    return false;
  // Set as soon as the dialog was shown, even if the user cancelled it, whereas RequestMedium sets
  // it only for kMediumOk.
  browser_.Work().Operations().MediumDialogShown = true;
  if (!choice->ok) return false;
  chosen = choice->path;
  return true;
}

MyCString WindowRecoveryUi::AskZipPassword(const MyCString& archive) {
  if (!passwords_) return MyCString();
  // Tells the source whether the question concerns another archive than the last one: asked for
  // a.zip, a.zip and b.zip in turn, the second call passes false and the third true.
  const bool restart = archive != lastArchive_;
  lastArchive_ = archive;
  auto password = std::make_shared<MyCString>();
  CWnd* parent = &browser_;
  PasswordSource source = passwords_;
  if (!Ask([=] { *password = source(parent, restart); })) return MyCString();
  return *password;
}

// Messages do not hold the run up, and they reach the user after a stop too.
void WindowRecoveryUi::ShowMessage(const MyCString& text, bool error) {
  CWnd* parent = &browser_;
  Post([=] { ShowMessageBox(parent, text, MB_OK | (error ? MB_ICONSTOP : MB_ICONINFORMATION)); });
}

// The run-ended hook is posted ahead of the message. The outcome is copied because the posted
// closure may run after the caller's object is gone.
void WindowRecoveryUi::ShowFinalMessage(const MyCString& text, bool error, const RecoveryOutcome& outcome) {
  if (runEnded_) Post(runEnded_);
  CWnd* parent = &browser_;
  LogViewer showLog = showLog_;
  const RecoveryOutcome totals = outcome;
  Post([=] {
    // With 5 copied and 2 failed the list replaces `text`; with none copied, the plain message
    // below is used, whatever the number of failures.
    if (totals.Failed > 0 && totals.Copied > 0) {
      // Some came back: the list of those that did not.
      MessageBeep(MB_ICONHAND);
      // The dialog gets only a pointer to these lines and a reference to the host, so both must
      // live until DoModal returns.
      CStringList lines;
      for (const std::string& line : totals.FailedFiles) lines.AddTail(CString(line.c_str()));
      FailedFilesHost host(showLog);
      pages::JobSelectionDialog dialog(host, parent);
      dialog.mode = 9;
      dialog.checkBoxes = FALSE;
      dialog.count = totals.Copied;
      dialog.lines = &lines;
      HelpContextScope help(kRecoveryErrorHelp);
      dialog.DoModal();
      return;
    }
    if (error) {
      // "View Log" first, "OK" the default.
      SetMessageBoxButton1('L', 3983, 3984, 3983, 3983, 3984);
      SetMessageBoxButton2('O', 203, 204, 205, 206, 207);
      // IDOK belongs to the first button, here View Log. The button that reads OK returns
      // IDCANCEL, so closing the message that way opens no log.
      if (ShowMessageBox(parent, text, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONSTOP, kRecoveryErrorHelp) == IDOK &&
          showLog)
        showLog();
      return;
    }
    ShowMessageBox(parent, text, MB_OK | MB_ICONINFORMATION);
  });
}
