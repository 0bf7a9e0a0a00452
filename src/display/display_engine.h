#pragma once
// The display program's engine, the same for its terminal and its window form. It holds the
// endpoint's answers (the alive request, message 18, the recovery passwords of the
// configuration program) and, on each look at the Display mailbox, mirrors AC_Req into
// AC_Res, takes the command in Command (writes 0 back) and routes an open question in IText to
// its user. It writes what it sees to its log: text lines and the run's progress as the window
// shows it (at most twice a second, and at once when a run begins or ends), commands, questions
// and answers, the notices of a finished series. The progress is read before the command is
// taken: a copy program that waits for its command to be taken knows its figures were seen.
//
// A show request (another program's ShowWindow) brings the window forward on the next look.
// Commands: 40 alive; 90 and 130..139 show the window; 10 + P and 20 + P the action text with its
// icon and the copy messages of set P; 50 + P and 60 + P hand archiving type 2 or 3 of P to the
// configuration program (its running window, else a start with /A2 or /A3 and /P); 70 + P and
// 120 + P a notice; anything else is logged. 20 + P while a shut-down follows the series
// (CurrentShutdownPar 3 or 4) is left untaken while the user may cancel it: the scheduler's own
// shut-down road runs unless the user does. 20 + P with a log-out after the series
// (CurrentShutdownPar 2) is taken, shown and followed by the machine's log-off command. 30, a
// hand-started run that a log-out or shut-down follows, goes on to the scheduler (event 129),
// which starts it from ImmediateCopyPar so that the end of its series comes back here. 100 (a shutdown copy at the session's end) is left to
// the scheduler, which then lets the session end.
//
// The "CX Shutdown" entry's request (this program's own at its start, or handed over by another
// start through the shut-down request message) runs as ShutdownRequest says, one step per look;
// its outcome is logged and, where the user must know it, shown as a notice; a second one while
// it is under way is answered so. 110, the scheduler's word that the session end it tried after
// the series was refused, and a refused log-out of this program's own, are told with the reason
// above the series' notice.
//
// A question stays the user's until answered, or until the copy program withdraws it (IText
// emptied or replaced); the mailbox loop never waits for the user.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "copyrun/display_mailbox.h"
#include "display/run_progress_view.h"
#include "display/shutdown_request.h"

namespace display {
constexpr int kCommandImmediateCopy = 30;
constexpr int kCommandArchiveMessage = 50;  // + P
constexpr int kCommandArchiveRun = 60;      // + P
constexpr int kCommandConfigLoaded = 70;    // + P
constexpr int kCommandCopyStarted = 90;
constexpr int kCommandShutdownCopy = 100;
constexpr int kCommandOnceOnlyUsed = 120;  // + P
constexpr int kCommandStatusFirst = 130;   // 130..139: a copy became visible
constexpr int kCommandStatusLast = 139;
}  // namespace display

struct DisplayQuestion {
  int serial = 0;
  UINT flags = 0;
  MyCString text;
  int helpId = 0;
  int hideNumber = 0;
  int parSet = 0;
};

struct DisplayNotice {
  MyCString text;
  int icon = 0;  // 48 warning, 64 information, 0 none
  std::vector<MyCString> messages;
  int parSet = 0;
};

// What the engine asks of its form (terminal or window). All calls come from Poll.
class DisplayUser {
 public:
  virtual ~DisplayUser() = default;
  // A question for the user; the answer goes to DisplayEngine::Answer with its serial (at once
  // or later).
  virtual void Ask(const DisplayQuestion& question) = 0;
  // The copy program withdrew the question: close it without an answer.
  virtual void Withdraw(int serial) = 0;
  virtual void ShowNotice(const DisplayNotice& notice) = 0;
  // The end of a series that a shut-down follows: the user may cancel the shut-down
  // (DisplayEngine::CancelShutdown); EndShutdownOffer when the scheduler went on meanwhile.
  // Called again while the offer is open, it brings that offer forward.
  virtual void OfferShutdownCancel(const DisplayNotice& notice) = 0;
  virtual void EndShutdownOffer() = 0;
  virtual void ShowWindow() {}
};

class DisplayEngine {
 public:
  using Clock = std::chrono::steady_clock;
  // Starts a program of the system (interop StartProgram unless a test sets another).
  using Starter = std::function<BOOL(const MyCString& program, const MyCString& arguments)>;

  DisplayEngine(DisplayUser& user, std::FILE* log, int idleSeconds);
  ~DisplayEngine();
  DisplayEngine(const DisplayEngine&) = delete;
  DisplayEngine& operator=(const DisplayEngine&) = delete;

  // The endpoint's handler.
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // One look at the mailbox (every 100 ms); false when the program is to end (message 18, or
  // the idle time passed without a copy program).
  bool Poll();
  // The user's answer to question `serial`; a withdrawn or stale question's answer is dropped.
  void Answer(int serial, int answer);
  // The user cancelled the shut-down after the series: the command is taken and
  // CurrentShutdownPar cleared, so the scheduler does not shut the computer down.
  void CancelShutdown();
  // Copies at shut-down, then the session's end (the "CX Shutdown" entry); taken on the next look.
  void RequestShutdownCopies() { shutdownRequested_ = true; }
  void SetStarter(Starter starter) { starter_ = std::move(starter); }
  void Log(const std::string& text);

  const DisplayMailbox& Mailbox() const { return mailbox_; }
  // The run's progress as of the last look.
  const ProgressView& Progress() const { return progress_.View(); }
  // Looks at the progress again (after the user changed the mailbox).
  void FollowProgress() { progress_.Follow(MailboxFigures::Read(mailbox_)); }
  // The serial of the open question, 0 when none.
  int OpenQuestion() const { return question_.serial; }
  bool ShutdownOfferOpen() const { return shutdownCommand_ != 0; }

 private:
  LRESULT OnPasswordMessage(UINT msg);
  void ForgetPasswords();
  void TakeCommand();
  void FollowQuestion();
  void LogStatus(bool now);
  DisplayNotice SeriesNotice(int parSet);
  void HandArchiving(int type, int parSet);
  void LogOut();
  // The session end after the series did not happen: told with the reason, above the series' notice.
  void TellSessionEndRefused(int plan, DWORD error);
  void FollowShutdownRequest(Clock::time_point now);

  DisplayUser& user_;
  std::FILE* log_;
  int idleSeconds_;
  DisplayMailbox mailbox_;
  RunProgressFollower progress_;
  Starter starter_;
  bool quitPending_ = false;
  Clock::time_point quitAt_;
  Clock::time_point lastActivity_;
  Clock::time_point lastStatus_;
  std::string lastStatusText_;
  std::vector<MyCString> passwords_;
  std::size_t nextPassword_ = 0;
  DisplayQuestion question_;   // serial 0: none open
  MyCString questionValue_;    // IText as it was asked
  int lastSerial_ = 0;
  int shutdownCommand_ = 0;    // the 20 + P left untaken while the user may cancel
  DisplayNotice seriesNotice_;  // the last series' end as the user was told it
  int lastUnknownCommand_ = 0;
  std::atomic<bool> showRequested_{false};  // a show request of another program
  std::atomic<bool> shutdownRequested_{false};
  ShutdownRequest shutdownRequest_;
};

// "<flags> <text>" of IText; FALSE for a value without the number.
BOOL ParseQuestionValue(const MyCString& value, UINT* flags, MyCString* text);
