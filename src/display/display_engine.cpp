/*
 * Connects a mailbox of named values, shared with the copy program and the scheduler, to the user
 * interface behind DisplayUser. Poll is the heartbeat: it answers the alive check, then follows
 * the run's figures, a shut-down request, a command and a question, and returns false when the
 * program should end. OnMessage handles the password exchange at once and otherwise mostly sets
 * marks for the next Poll. The user's replies come back through Answer and CancelShutdown, which
 * check that the mailbox still holds what was asked. lastActivity_ is the shared sign of life that
 * holds off the idle end.
 */
#include "display/display_engine.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "base/date_time.h"
#include "base/password_text.h"
#include "copyrun/copy_messages_file.h"
#include "display/question_answers.h"
#include "fileio/program_paths.h"
#include "fileio/text_files.h"
#include "interop/archive_handover.h"
#include "interop/companion.h"
#include "interop/display_passwords.h"
#include "interop/session_end.h"
#include "interop/shutdown_plan.h"
#include "interop/system_services.h"
#include "platform/afx/message_box_types.h"
#include "platform/ipc/ipc.h"
#include "platform/service/service.h"
#include "interop/window_messages.h"
#include "settings/registry_access.h"

namespace {

// Message 18 ends the program unless the alive request comes within this time.
constexpr auto kQuitGrace = std::chrono::milliseconds(1000);
constexpr auto kStatusInterval = std::chrono::milliseconds(500);

// Grows the string to its full capacity first, so that remains of a longer earlier text behind the
// present end are overwritten too; explicit_bzero is a write that is not optimised away.
void Wipe(MyCString& text) {
  std::string& s = text.str();
  s.resize(s.capacity());
  explicit_bzero(s.data(), s.size());
  s.clear();
}

std::string Number(int value) { return std::to_string(value); }

// A block of ten commands has one number for each parameter set, 0 to 9. Callers that take the set
// with % 10 need the block's first number to be a multiple of ten.
bool InRange(int command, int first) { return command >= first && command < first + 10; }

}  // namespace

// Splits at the first blank: "36 Go on?" gives flags 36 and the text "Go on?", while "36" alone
// gives an empty text. A missing number or one with other characters behind it, such as "36x",
// returns FALSE and leaves both outputs untouched.
BOOL ParseQuestionValue(const MyCString& value, UINT* flags, MyCString* text) {
  const std::string& v = value.str();
  const size_t blank = v.find(' ');
  const std::string number = v.substr(0, blank);
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0') return FALSE;
  *flags = static_cast<UINT>(parsed);
  *text = blank == std::string::npos ? MyCString() : MyCString(v.substr(blank + 1).c_str());
  return TRUE;
}

DisplayEngine::DisplayEngine(DisplayUser& user, std::FILE* log, int idleSeconds)
    : user_(user), log_(log), idleSeconds_(idleSeconds) {
  starter_ = [](const MyCString& program, const MyCString& arguments) { return StartProgram(program, arguments); };
  lastActivity_ = lastStatus_ = Clock::now();
}

DisplayEngine::~DisplayEngine() { ForgetPasswords(); }

void DisplayEngine::Log(const std::string& text) {
  std::string line = GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S ").str() + text + "\n";
  std::fputs(line.c_str(), log_);
  std::fflush(log_);
}

void DisplayEngine::ForgetPasswords() {
  for (MyCString& p : passwords_) Wipe(p);
  passwords_.clear();
  nextPassword_ = 0;
}

LRESULT DisplayEngine::OnPasswordMessage(UINT msg) {
  switch (msg) {
    case kDisplayTakePassword: {
      MyCString stored = GetParSetRegistryString(0, "DynData", kPasswordToDisplay, "");
      // Removed from the registry before decoding, so the stored form is not left there when the
      // password is refused.
      DeleteParSetRegistryValue(0, "DynData", kPasswordToDisplay, FALSE);
      MyCString password;
      const bool taken = DecodeStoredPassword(password, stored, FALSE) != FALSE;
      Wipe(stored);
      if (!taken) return kPasswordRefuse;
      if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end()) passwords_.push_back(password);
      Wipe(password);
      Log("Recovery passwords kept: " + std::to_string(passwords_.size()));
      return kPasswordAcknowledge;
    }
    case kDisplayForgetPasswords:
      ForgetPasswords();
      Log("Recovery passwords forgotten.");
      return kPasswordAcknowledge;
    case kDisplayFirstPassword:
      nextPassword_ = 0;
      [[fallthrough]];
    case kDisplayNextPassword: {
      // The refusal also marks the end of the list: with two passwords kept, a first and a next
      // request are acknowledged and the following next request is refused. A first request starts
      // again at the front.
      if (nextPassword_ >= passwords_.size()) return kPasswordRefuse;
      MyCString stored = EncodeStoredPassword(passwords_[nextPassword_++], FALSE);
      WriteParSetRegistryString(0, "DynData", kPasswordFromDisplay, stored, FALSE);
      Wipe(stored);
      return kPasswordAcknowledge;
    }
  }
  return 0;
}

LRESULT DisplayEngine::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The range test needs the password messages to have adjacent numbers, with the take message
  // lowest and the next message highest.
  if (msg >= kDisplayTakePassword && msg <= kDisplayNextPassword) {
    // Only the configuration program's requests, which carry the tag.
    return lParam == kPasswordRequestTag ? OnPasswordMessage(msg) : 0;
  }
  if (msg == platform::ipc::kShowWindowRequest) {
    // The configuration program handed a run to this window and wants it in front; shown on
    // the next look, where the form is called.
    if (static_cast<int>(wParam) != platform::ipc::SW_MINIMIZE) showRequested_ = true;
    return 0;
  }
  if (msg == kDisplayShutdownRequest) {
    if (lParam != kDisplayShutdownRequestTag) return 0;
    shutdownRequested_ = true;
    return kDisplayShutdownReply;
  }
  if (msg == kDisplayAliveRequest) {
    quitPending_ = false;
    lastActivity_ = Clock::now();
    return kDisplayAliveReply;
  }
  // The quit message is ignored while passwords are kept, since the end of the program would wipe
  // them.
  if (msg == kDisplayQuitMessage && passwords_.empty()) {
    quitPending_ = true;
    quitAt_ = Clock::now() + kQuitGrace;
  }
  return 0;
}

bool DisplayEngine::Poll() {
  const auto now = Clock::now();
  if (quitPending_ && now >= quitAt_) return false;
  const int request = mailbox_.GetInt("AC_Req");
  // Copying AC_Req to AC_Res answers an alive check; an unchanged number is not a new check and
  // does not count as activity.
  if (mailbox_.GetInt("AC_Res") != request) {
    mailbox_.SetInt("AC_Res", request);
    lastActivity_ = now;
  }
  if (mailbox_.HasBits("Visible", display::kWriterActive)) lastActivity_ = now;
  if (showRequested_.exchange(false)) user_.ShowWindow();
  // Read before Follow takes in the new figures, so that a change of state is logged at once and
  // does not wait for the 500 ms interval.
  const RunState before = progress_.View().state;
  progress_.Follow(MailboxFigures::Read(mailbox_));
  FollowShutdownRequest(now);
  TakeCommand();
  FollowQuestion();
  const bool runChanged = progress_.View().state != before;
  if (runChanged || now - lastStatus_ >= kStatusInterval) {
    lastStatus_ = now;
    LogStatus(runChanged);
  }
  // Kept passwords or an open question hold the program open however long the mailbox is silent.
  if (passwords_.empty() && question_.serial == 0 && now - lastActivity_ > std::chrono::seconds(idleSeconds_)) {
    Log("No copy program for " + Number(idleSeconds_) + " seconds.");
    return false;
  }
  return true;
}

// Command is a slot for one number, 0 when free, and writing 0 marks the command as taken. Two
// kinds are left in place on purpose: the copy at shut-down, and a finished series before a
// shut-down or restart, which stays until the user cancels or the scheduler moves on.
void DisplayEngine::TakeCommand() {
  const int command = mailbox_.GetInt("Command");
  if (shutdownCommand_ != 0) {
    // Left untaken while the user may cancel the shut-down; once the scheduler moved on
    // (its time for the command ran out), the offer goes.
    if (command == shutdownCommand_) return;
    shutdownCommand_ = 0;
    user_.EndShutdownOffer();
    Log("The shut-down was not cancelled.");
  }
  if (command == 0) return;
  lastActivity_ = Clock::now();
  if (command == display::kCommandShutdownCopy) {
    // The scheduler takes the command back itself after a few looks and lets the session end.
    if (lastUnknownCommand_ != command) Log("Command 100 left to the scheduler.");
    lastUnknownCommand_ = command;
    return;
  }
  if (InRange(command, display::kCommandSeriesFinished)) {
    const ShutdownPlan shutdown = ReadShutdownPlan();
    if (shutdown == ShutdownPlan::ShutDown || shutdown == ShutdownPlan::Restart) {
      shutdownCommand_ = command;
      Log("Command " + Number(command) + ": a shut-down follows; the user may cancel it.");
      seriesNotice_ = SeriesNotice(command - display::kCommandSeriesFinished);
      user_.OfferShutdownCancel(seriesNotice_);
      return;
    }
  }
  // Freed before the work is done: clearing it afterwards could wipe out a newer command that
  // arrived meanwhile.
  mailbox_.SetInt("Command", 0);
  lastUnknownCommand_ = 0;
  if (command == display::kCommandAlive) return;
  Log("Command " + Number(command));
  if (command == display::kCommandCopyStarted ||
      (command >= display::kCommandStatusFirst && command <= display::kCommandStatusLast)) {
    user_.ShowWindow();
  } else if (InRange(command, display::kCommandCopyFinished) || InRange(command, display::kCommandSeriesFinished)) {
    DisplayNotice notice = SeriesNotice(command % 10);
    if (notice.text.IsEmpty()) {
      // A run that ended without a word of its own still gets its closing notice; one whose
      // messages say how it ended (a backup error) is not called finished above them.
      if (notice.messages.empty())
        notice.text = InRange(command, display::kCommandSeriesFinished) ? "The backups are finished."
                                                                        : "The backup is finished; another one waits.";
      if (notice.icon == 0) notice.icon = display::kIconInformation;
    }
    user_.ShowNotice(notice);
    // Kept because a refused session end, reported now by LogOut or later by its own command, is
    // shown together with this notice.
    seriesNotice_ = notice;
    if (InRange(command, display::kCommandSeriesFinished) && ReadShutdownPlan() == ShutdownPlan::LogOff) LogOut();
  } else if (command == kDisplaySessionEndRefused) {
    int plan = 0;
    DWORD error = 0;
    if (TakeSessionEndRefusal(&plan, &error)) TellSessionEndRefused(plan, error);
  } else if (command == display::kCommandImmediateCopy) {
    if (SendSchedulerEvent(SC_COPY_COMMAND, SCHEDULER_ROUTE_BOTH)) {
      Log("The hand-started run went to the scheduler.");
    } else {
      Log("The scheduler does not answer (error " + Number(static_cast<int>(GetLastError())) +
          "); the hand-started run waits for it.");
    }
  } else if (InRange(command, display::kCommandArchiveMessage)) {
    HandArchiving(kArchHandlingMessage, command % 10);
  } else if (InRange(command, display::kCommandArchiveRun)) {
    HandArchiving(kArchHandlingRun, command % 10);
  } else if (InRange(command, display::kCommandConfigLoaded)) {
    DisplayNotice notice;
    notice.parSet = command % 10;
    notice.icon = display::kIconInformation;
    notice.text.Format("A configuration of parameter set %d was loaded from a client computer.", notice.parSet);
    user_.ShowNotice(notice);
  } else if (InRange(command, display::kCommandOnceOnlyUsed)) {
    DisplayNotice notice;
    notice.parSet = command % 10;
    notice.icon = display::kIconInformation;
    notice.text.Format("A once-only schedule of parameter set %d was carried out and deleted.", notice.parSet);
    user_.ShowNotice(notice);
  } else {
    Log("Unknown command " + Number(command) + " ignored.");
  }
}

void DisplayEngine::LogOut() {
  // The scheduler takes only shut-down and restart into its own hands; the log-out after a
  // series is the display program's, through the machine's log-off command. The plan goes with
  // this series whatever comes of it: a later series that no one asked to end the session must
  // not find it.
  ClearShutdownPlan();
  if (EndSessionAsPlanned(PlanSessionEnd(ShutdownPlan::LogOff), true)) {
    Log("The series is over: logging the user out.");
    return;
  }
  // Taken before Log, whose own calls could replace the last error.
  const DWORD error = GetLastError();
  Log("The log-out after the series failed (error " + Number(static_cast<int>(error)) + ").");
  TellSessionEndRefused(2, error);
}

void DisplayEngine::TellSessionEndRefused(int plan, DWORD error) {
  // Above the series' own notice, which the user still sees with it.
  DisplayNotice notice = seriesNotice_;
  const MyCString refusal = SessionEndRefusalText(plan, error);
  notice.text = notice.text.IsEmpty() ? refusal : refusal + "\n\n" + notice.text;
  if (notice.icon != display::kIconError) notice.icon = display::kIconWarning;
  Log("Session end refused: " + refusal.str());
  user_.ShowNotice(notice);
}

// Carries a shut-down request from the mark set by OnMessage to its outcome, over as many Poll
// calls as it needs. Pending returns without a word; another outcome is logged and, if it has a
// text, shown as a notice.
void DisplayEngine::FollowShutdownRequest(Clock::time_point now) {
  using Outcome = ShutdownRequest::Outcome;
  Outcome outcome = Outcome::Pending;
  const bool requested = shutdownRequested_.exchange(false);
  if (requested && ShutdownOfferOpen() && mailbox_.GetInt("Command") == shutdownCommand_) {
    // The series is over and its shut-down waits for the user's last word: a second start
    // brings that offer forward (a notice over it would hide its Cancel, and no copy is made).
    // Once the scheduler took its command back the offer is over and a start is a new request.
    Log("The shut-down is already under way: the offer to cancel it is shown again.");
    lastActivity_ = now;
    user_.OfferShutdownCancel(seriesNotice_);
    return;
  }
  if (requested) {
    Log("Shut-down with the copies due at shut-down requested.");
    outcome = shutdownRequest_.Begin(now);
  } else if (shutdownRequest_.Active()) {
    outcome = shutdownRequest_.Step(now);
  }
  // A request under way counts as activity, so the idle end cannot cut it off between two steps.
  if (shutdownRequest_.Active()) lastActivity_ = now;
  switch (outcome) {
    case Outcome::Pending:
      return;
    case Outcome::CopiesStarted:
      Log("Copies due at shut-down: " + Number(shutdownRequest_.Due()) + "; the scheduler starts them (session end " +
          Number(shutdownRequest_.Plan()) + " after the series).");
      break;
    case Outcome::SessionEnded:
      Log("No copy due at shut-down: the session ends (" + Number(shutdownRequest_.Plan()) + ").");
      break;
    case Outcome::SessionEndFailed:
      Log("No copy due at shut-down; the session end failed (error " + Number(static_cast<int>(shutdownRequest_.Error())) +
          ").");
      break;
    case Outcome::Forbidden:
      Log("Shut-down by the program is forbidden on this computer: nothing done.");
      break;
    case Outcome::NoScheduler:
      Log("The scheduler does not answer (error " + Number(static_cast<int>(shutdownRequest_.Error())) +
          "): nothing done.");
      break;
    case Outcome::AlreadyUnderWay:
      Log("The shut-down is already under way: nothing more done.");
      break;
  }
  lastActivity_ = now;
  const MyCString text = shutdownRequest_.Text(outcome);
  if (text.IsEmpty()) return;
  DisplayNotice notice;
  notice.text = text;
  notice.icon = outcome == Outcome::CopiesStarted || outcome == Outcome::AlreadyUnderWay ? display::kIconInformation
                                                                                        : display::kIconWarning;
  user_.ShowNotice(notice);
}

// Works only while the mailbox still holds the offered command. If the scheduler has moved on, the
// cancel comes too late: the plan stays as it is and only the offer is closed here.
void DisplayEngine::CancelShutdown() {
  if (shutdownCommand_ == 0) return;
  if (mailbox_.GetInt("Command") == shutdownCommand_) {
    // The plan goes first, so that nobody who sees the command taken can still find a plan to
    // carry out.
    ClearShutdownPlan();
    mailbox_.SetInt("Command", 0);
    Log("The user cancelled the shut-down.");
  }
  shutdownCommand_ = 0;
}

// Joins the text and icon from the mailbox with the lines of the set's messages file. If that file
// cannot be opened the notice has no messages, and TakeCommand then fills in a default text if the
// mailbox gave none either.
DisplayNotice DisplayEngine::SeriesNotice(int parSet) {
  DisplayNotice notice;
  notice.parSet = parSet;
  notice.text = mailbox_.GetText("AText");
  notice.icon = mailbox_.GetInt("AIcon");
  if (!notice.text.IsEmpty()) Log("Action: " + notice.text.str());
  const MyCString path = CopyMessagesFile::PathFor(GetCopyLogPath(FALSE, parSet), parSet);
  CInFile in;
  if (!in.Init(path)) return notice;
  while (!in.m_bEOF) {
    MyCString line;
    in.ReadLine(line);
    if (line.IsEmpty()) continue;
    Log("Message: " + line.str());
    notice.messages.push_back(line);
  }
  in.Close();
  return notice;
}

// Tries three ways in turn: the running configuration program, then a new start of it, and if that
// fails a note for its next start. A way that succeeds ends the function, so the task is not
// handed over twice.
void DisplayEngine::HandArchiving(int type, int parSet) {
  if (AskConfigProgramToArchive(type, parSet)) {
    Log("Archiving " + Number(type) + " of parameter set " + Number(parSet) + " handed to the configuration program.");
    return;
  }
  const MyCString arguments = ArchiveHandlingArguments(type, parSet);
  if (starter_("Chronoarchive.exe", arguments)) {
    Log("Starting Chronoarchive.exe " + arguments.str());
    return;
  }
  Log("Start of Chronoarchive.exe " + arguments.str() + " failed (error " + Number(static_cast<int>(GetLastError())) +
      "); the archiving waits for its next start.");
  RememberArchiveHandling(type, parSet);
}

// Compares the raw IText with the one last asked. The same value means the question is still open;
// a different one withdraws it, and if the new value is not empty it is looked at in the same
// call.
void DisplayEngine::FollowQuestion() {
  const MyCString value = mailbox_.GetText("IText");
  if (question_.serial != 0) {
    if (value == questionValue_) return;
    Log("Question withdrawn.");
    const int serial = question_.serial;
    question_ = DisplayQuestion();
    user_.Withdraw(serial);
  }
  if (value.IsEmpty()) return;
  DisplayQuestion q;
  if (!ParseQuestionValue(value, &q.flags, &q.text)) {
    // Not a question of the copy program's form: answered at once with the safe answer.
    Log("Malformed question ignored.");
    mailbox_.SetInt("IResponse", IDCANCEL);
    mailbox_.SetText("IText", "");
    return;
  }
  lastActivity_ = Clock::now();
  // A new serial for each question keeps a late answer to an earlier one from being taken for this
  // one; 0 means that none is open.
  q.serial = ++lastSerial_;
  q.helpId = mailbox_.GetInt("HelpID");
  q.hideNumber = mailbox_.GetInt("IFutureHide");
  // A number outside the range is brought to its nearest end: 12 gives 9, -1 gives 0.
  q.parSet = std::clamp(mailbox_.GetInt("ParN"), 0, 9);
  question_ = q;
  questionValue_ = value;
  Log("Question: " + q.text.str());
  user_.Ask(q);
}

// Drops an answer whose serial is not that of the open question, as after a withdrawal or a second
// click.
void DisplayEngine::Answer(int serial, int answer) {
  if (serial == 0 || serial != question_.serial) return;
  const UINT flags = question_.flags;
  question_ = DisplayQuestion();
  if (mailbox_.GetText("IText") != questionValue_) return;  // withdrawn meanwhile
  answer = AnswerOfSet(flags, answer);
  Log("Answer: " + Number(answer));
  // The answer is in place before IText is emptied, so whoever waits for the text to go finds the
  // response already there.
  mailbox_.SetInt("IResponse", answer);
  mailbox_.SetText("IText", "");
}

// A regular call writes nothing while the status is unchanged; `now`, set on a change of the run's
// state, forces the line even with the same text.
void DisplayEngine::LogStatus(bool now) {
  std::string status;
  for (int line = 1; line <= 3; ++line) status += "[" + ScreenTextLine(mailbox_.GetTextLine(line)).str() + "] ";
  status += progress_.View().StatusLine().str();
  if (!now && status == lastStatusText_) return;
  lastStatusText_ = status;
  Log(status);
}
