/*
 * Passes a due archiving to a running configuration program by window messages, or records it in
 * the registry for later. The asking takes two requests in order, each with a time limit: the
 * instance request carrying the set, then the archiving itself. Any unexpected reply ends it with
 * FALSE before the window is touched.
 */
#include "interop/archive_handover.h"

#include "interop/companion.h"
#include "interop/window_messages.h"
#include "settings/registry_access.h"

namespace {

constexpr int kConfigAnswerMs = 3000;

}  // namespace

BOOL AskConfigProgramToArchive(int type, int parSet) {
  WindowObject window = platform::ipc::FindWindow(GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str());
  if (!window) return FALSE;
  if (SendMessageWithTimeout(window, kConfigInstanceRequest, static_cast<WPARAM>(parSet), 0, kConfigAnswerMs) !=
      kConfigInstanceReply)
    return FALSE;
  const LPARAM request = type == kArchHandlingMessage ? kConfigArchiveMessageRequest : kConfigArchiveRunRequest;
  if (SendMessageWithTimeout(window, kConfigArchiveHandlingRequest, 0, request, kConfigAnswerMs) != kConfigCommonReply)
    return FALSE;
  MinimizeOrRestoreWindow(window, FALSE);
  return TRUE;
}

// Type 3 with set 2 gives "/A3 /2"; with set 0 it gives "/A3".
MyCString ArchiveHandlingArguments(int type, int parSet) {
  MyCString args;
  args.Format("/A%d", type);
  if (parSet != 0) {
    MyCString set;
    set.Format(" /%d", parSet);
    args += set;
  }
  return args;
}

void RememberArchiveHandling(int type, int parSet) {
  const int now = GetParSetRegistryInt(parSet, "DynData", kArchHandlingNextStart, 0);
  // A stored 3 survives a later 2, while a stored 2 is raised to 3.
  if (type > now) WriteParSetRegistryInt(parSet, "DynData", kArchHandlingNextStart, type, FALSE);
}
