#include "repair/operation_context.h"

#include "interop/companion.h"
#include "repair/operation_texts.h"
#include "settings/registry_access.h"

namespace {
HKEY SemaphoreRoot() { return TestRegistryWriteAccess() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
}  // namespace

OperationSemaphore::OperationSemaphore(int parSet) : parSet_(parSet) { semaphore_.SetRoot(SemaphoreRoot()); }

bool OperationSemaphore::Acquire(OperationPrompts& prompts) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int value = semaphore_.Value();
    if (value == 0) {
      if (semaphore_.Take(parSet_)) return true;
      continue;  // lost to another program: look again
    }
    if (semaphore_.IsOwn()) return true;
    const std::string mark = semaphore_.OwnerMark();
    if (CopySemaphore::OwnerGone(mark, static_cast<DWORD>(value))) {
      if (semaphore_.TakeOver(parSet_, static_cast<DWORD>(value), mark)) return true;
      continue;
    }
    break;
  }
  // A run holds it: ask it to hurry, and refuse. A run of another parameter set is refused too,
  // since our own copy runs would otherwise take the semaphore as soon as it ends.
  semaphore_.AddShoveLevel(100);
  prompts.Tell(5075, OperationText(5075), OperationPrompts::kInformation);
  semaphore_.AddShoveLevel(-100);
  return false;
}

void OperationSemaphore::Refresh() {
  if (semaphore_.IsOwn()) semaphore_.StepAndRefresh();
}

void OperationSemaphore::Release() { semaphore_.Release(); }

bool OperationSemaphore::Held() const { return semaphore_.IsOwn(); }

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
  const int flags = GetParSetRegistryInt(ParSet, "Settings", "RunLogFlags", 0);
  const int disabled = GetParSetRegistryInt(ParSet, "Settings", "LoggingDisabled", 0);
  if ((kind & flags) != 0 || (disabled & 1) != 0) {
    PendingLog.RemoveAll();
    return;
  }
  State.Host.WriteToCopyLog(PendingLog);
}

MyCString LogSeparator() { return MyCString("\r\n") + MyCString(std::string(67, '=').c_str()); }

MyCString LogIndented(const MyCString& text, int blanks) {
  return MyCString(std::string(static_cast<size_t>(blanks), ' ').c_str()) + text;
}
