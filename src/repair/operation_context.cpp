/*
 * Provides the shared steps of the browser's operations: taking the copy semaphore with a message
 * on refusal, binding the engines together, and passing collected log lines to the copy log or
 * dropping them.
 */
#include "repair/operation_context.h"

#include "settings/program_settings.h"
#include "interop/companion.h"
#include "repair/operation_texts.h"
#include "settings/registry_access.h"

bool AcquireOperationSemaphore(OperationContext& ctx) {
  const SemaphoreTake take = ctx.Semaphore.Take();
  if (take == SemaphoreTake::Taken) return true;
  // A run of another parameter set is refused too: our own copy runs would take the semaphore as
  // soon as it ends, under the running operation.
  if (take == SemaphoreTake::HeldByOwnSet) ctx.Semaphore.IsCopyRunning(true, true);
  // The message follows a refusal by any holder, so callers just return on false and need no text
  // of their own.
  ctx.Prompts.Tell(5075, OperationText(5075), OperationPrompts::kInformation);
  return false;
}

OperationContext::OperationContext(VersionIndex& index, BrowserState& state, IndexScanner& scanner,
                                   DatabaseWriter& writer, BrowserUi& ui, OperationPrompts& prompts, int parSet)
    : Index(index),
      State(state),
      Scanner(scanner),
      Writer(writer),
      Ui(ui),
      Prompts(prompts),
      Semaphore(parSet),
      ParSet(parSet),
      StartMaintenance([](int set) { return StartMaintenanceProgram(set, MyCString()); }) {}

void OperationContext::WriteLog(int kind) {
  const int flags = ReadProgramSetting(&ProgramSettings::runLogFlags, ParSet);
  const int disabled = ReadProgramSetting(&ProgramSettings::loggingDisabled, ParSet);
  // A set bit in the flags suppresses its kind: 0x20 with flags 0x21 gives 0x20, so the lines are
  // discarded. They are removed so that they do not turn up in a later operation's log.
  if ((kind & flags) != 0 || (disabled & 1) != 0) {
    PendingLog.RemoveAll();
    return;
  }
  State.Host.WriteToCopyLog(PendingLog);
}

MyCString LogSeparator() { return MyCString("\r\n") + MyCString(std::string(67, '=').c_str()); }

// `blanks` must not be negative, since the cast would turn it into a huge length.
MyCString LogIndented(const MyCString& text, int blanks) {
  return MyCString(std::string(static_cast<size_t>(blanks), ' ').c_str()) + text;
}
