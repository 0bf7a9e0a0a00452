/*
 * Puts a question to the user through the mailbox and blocks the calling thread until it is
 * answered or times out. AskDisplayQuestion first checks that a live display can show it, then
 * writes the question, halts the supervisor and polls for an emptied IText. DefaultAnswer supplies
 * the result wherever nobody answers.
 */
#include "copyrun/display_question.h"

#include "settings/program_settings.h"
#include "copyrun/copy_application.h"
#include "copyrun/display_writer.h"
#include "interop/window_messages.h"
#include "settings/app_context.h"

namespace {

constexpr DWORD kAliveGraceMs = 3000;
constexpr DWORD kAnswerPollMs = 1000;
constexpr int kSemaphoreRounds = 10;

}  // namespace

int DefaultAnswer(UINT flags) {
  // The low four bits pick the button set, bits 8 to 11 the default button: 0x124 is set 4 with a
  // default button and gives 7, 0x24 gives 6.
  bool defaultButton = (flags & 0xF00) != 0;
  switch (flags & 0xF) {
    case 0:
      return 1;
    case 1:
      return defaultButton ? 2 : 1;
    case 4:
      return defaultButton ? 7 : 6;
    default:
      return 2;
  }
}

int AskDisplayQuestion(CopyApplication& app, const MyCString& text, UINT flags, int helpTopic, int hideNumber,
                       bool* answeredByUser) {
  if (answeredByUser) *answeredByUser = false;
  DisplayWriterDialog* writer = app.DisplayWriter();
  RunClock& clock = app.Clock();
  bool asked = writer != nullptr && (hideNumber <= 0 || !IsDialogHidden(hideNumber));
  bool alive = false;
  if (asked) {
    alive = app.IsDisplayAlive();
    DWORD since = clock.Now() - writer->StartTick();
    // A display just started gets the rest of its 3000 ms: asked 1200 ms after the start, the wait
    // is 1800 ms.
    if (!alive && since < kAliveGraceMs) {
      clock.Wait(kAliveGraceMs - since);
      alive = app.IsDisplayAlive();
    }
  }
  if (!asked || !alive) return DefaultAnswer(flags);

  const DisplayMailbox& mailbox = app.Mailbox();
  int rememberedTopic = mailbox.GetInt("HelpID");
  if (helpTopic) mailbox.SetHelpId(helpTopic);
  if (hideNumber) mailbox.SetInt("IFutureHide", hideNumber);
  MyCString question;
  question.Format("%u ", flags);
  // Written last, so the help topic and the hide number are in place when the question appears.
  mailbox.SetText("IText", question + text);

  writer->SuspendSupervisor();
  DWORD opened = clock.Now();
  int limitSeconds = ReadProgramSetting(&ProgramSettings::questionTimeout);
  bool answered = false;
  for (int round = 1;; ++round) {
    clock.Wait(kAnswerPollMs);
    if (mailbox.GetText("IText").IsEmpty()) {
      answered = true;
      break;
    }
    if (round % kSemaphoreRounds == 0) app.Semaphore().StepAndRefresh();
    // A negative limit switches the timeout off.
    if (limitSeconds >= 0 && clock.Now() - opened >= static_cast<DWORD>(limitSeconds) * 1000) break;
  }
  int answer = DefaultAnswer(flags);
  if (!answered) {
    // Withdrawn, so a display program that comes back later does not answer a stale question.
    mailbox.SetText("IText", "");
    MyCString line;
    line.Format("No answer to a question within %d seconds; the default answer %d was taken: ", limitSeconds, answer);
    app.WriteErrorLog(line + text);
  }
  // The time the question stood open is handed over so that it does not count as job time.
  writer->ResumeSupervisor(clock.Now() - opened);
  mailbox.SetHelpId(rememberedTopic);
  if (answered) answer = mailbox.GetInt("IResponse");
  if (answeredByUser) *answeredByUser = answered;
  mailbox.SetInt("IResponse", 0);
  return answer;
}
