/*
 * Hands queued commands to the display program through one registry word, in which 0 means free.
 * Queue appends under the lock and sees to it that a sending action exists; Step writes the front
 * command once the word is free or the looks have run out. The command last written stays in
 * current_, so that its call-back can still run.
 */
#include "scheduler/display_commands.h"

#include "settings/registry_access.h"

namespace {

int ReadCommandWord() { return GetRegistryInt(HKEY_CURRENT_USER, DisplayCommandQueue::kCommandPath, 0); }

}  // namespace

void DisplayCommandQueue::Queue(DisplayCommand command) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(command));
  }
  // A sending action that still waits for the display takes this one too.
  if (ReadCommandWord() != 0 && actions_.HasAction(AT_DISPLAY_COMMAND)) return;
  CAction* action = actions_.NewAction(AT_DISPLAY_COMMAND, kLookMs);
  action->Repeat = kLooks;
  actions_.QueueAction(action);
}

void DisplayCommandQueue::Step(CAction& action) {
  const int current = ReadCommandWord();
  if (current != 0) {
    if (action.Repeat > 0) return;  // look again in 500 ms
    logs_.WriteDebugLog("*    Display did not process message %d", current);
    std::unique_ptr<DisplayCommand> ignored;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Taken out under the lock but called after its release, because a call-back may call Queue,
      // which locks the same mutex.
      ignored = std::move(current_);
    }
    if (ignored && ignored->Callback) ignored->Callback(*ignored);
  } else {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty()) {
      action.Repeat = 0;
      return;
    }
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Reached with an empty queue only after a time-out: the untaken command is withdrawn.
  if (queue_.empty()) {
    WriteRegistryInt(HKEY_CURRENT_USER, kCommandPath, 0);
    current_.reset();
    return;
  }
  current_ = std::make_unique<DisplayCommand>(std::move(queue_.front()));
  queue_.pop_front();
  WriteRegistryInt(HKEY_CURRENT_USER, kCommandPath, current_->Code);
  action.Period = kLookMs;
  action.Repeat = kLooks;
}

std::vector<int> DisplayCommandQueue::QueuedCodes() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<int> codes;
  for (const DisplayCommand& c : queue_) codes.push_back(c.Code);
  return codes;
}
