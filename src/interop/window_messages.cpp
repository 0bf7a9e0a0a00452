#include "interop/window_messages.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "settings/program_settings.h"
#include "fileio/screen_paths.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

// A worker waits this long at most for a receiver that never answers, so a hung program does
// not keep threads of ours forever. The request has been delivered by then anyway.
constexpr DWORD kWorkerSendLimitMs = 120000;

// Shared by the caller and its worker; whichever lets go last frees it.
struct TimedRequest {
  std::mutex lock;
  std::condition_variable done;
  LRESULT result = kSendWindowNotValid;
};

// The total wait of the caller's polls: 100 ms each for the first ten, 1000 ms after that;
// time-out / 100 polls up to 1000 ms, else time-out / 1000 + 9.
int PollBudgetMs(int timeoutMs) {
  int polls = timeoutMs <= 1000 ? timeoutMs / 100 : timeoutMs / 1000 + 9;
  if (polls <= 0) return 0;
  int shortPolls = polls < 10 ? polls : 10;
  return shortPolls * 100 + (polls - shortPolls) * 1000;
}

}  // namespace

LRESULT SendMessageWithTimeout(const WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs) {
  if (!IsValidWindow(window)) return kSendWindowNotValid;
  int budgetMs = PollBudgetMs(timeoutMs);
  auto request = std::make_shared<TimedRequest>();
  std::thread([request, window, msg, wParam, lParam] {
    LRESULT result = kSendWindowGone;
    if (IsValidWindow(window)) {
      LRESULT reply = 0;
      result = window->Send(msg, wParam, lParam, &reply, kWorkerSendLimitMs) ? reply : kSendWindowGone;
    }
    std::lock_guard<std::mutex> g(request->lock);
    request->result = result;
    request->done.notify_all();
  }).detach();

  if (budgetMs == 0) return kSendTimedOut;  // no poll at all; the send still happens
  std::unique_lock<std::mutex> g(request->lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
  request->done.wait_until(g, deadline, [&] { return request->result != kSendWindowNotValid; });
  // An answer equal to the "no answer yet" mark cannot be told apart and ends as a time-out.
  return request->result != kSendWindowNotValid ? request->result : kSendTimedOut;
}

std::shared_future<void> SendMessageAsync(const WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> future = finished->get_future().share();
  std::thread([finished, window, msg, wParam, lParam] {
    if (IsValidWindow(window)) {
      LRESULT reply = 0;
      window->Send(msg, wParam, lParam, &reply, kWorkerSendLimitMs);
    }
    finished->set_value();
  }).detach();
  return future;
}

BOOL IsValidObjectPointer(const void* pointer) { return pointer != nullptr; }

BOOL IsValidWindow(const WindowObject& window) {
  return IsValidObjectPointer(window.get()) && window->IsWindow();
}

namespace {

int ProgramSettings::*DialogWord(int messageNumber) {
  return messageNumber < 32 ? &ProgramSettings::hideDialogs : &ProgramSettings::hideDialogs2;
}

}  // namespace

BOOL IsDialogHidden(int messageNumber) {
  if (messageNumber < 1 || messageNumber >= 64) return FALSE;
  DWORD word = static_cast<DWORD>(ReadProgramSetting(DialogWord(messageNumber)));
  return (word >> (messageNumber % 32) & 1) != 0;
}

void SetDialogHidden(int messageNumber) {
  if (messageNumber < 1 || messageNumber >= 64) return;
  int ProgramSettings::*stored = DialogWord(messageNumber);
  DWORD word = static_cast<DWORD>(ReadProgramSetting(stored));
  word |= 1u << (messageNumber % 32);
  // Messages 10, 12 and 14 cannot be switched off; switching off another one of the first word
  // switches them on again.
  if (messageNumber < 32) word &= ~0x5401u;
  WriteProgramSetting(stored, static_cast<int>(word), TRUE);
}

BOOL MinimizeOrRestoreWindow(const WindowObject& window, BOOL minimize) {
  if (!IsValidWindow(window)) return FALSE;
  return window->ShowWindow(minimize ? platform::ipc::SW_MINIMIZE : platform::ipc::SW_SHOWNORMAL);
}

MyCString GetConfigWindowTitle(int parSet, int extraBlanks, BOOL padding) {
  MyCString title = "Chronoarchive ";
  if (parSet != 0) {
    title += " ParSet ";
    title += static_cast<TCHAR>('0' + parSet % 10);
  }
  if (padding) title += MyCString(' ', 13);
  if (extraBlanks > 0) title += MyCString(' ', extraBlanks);
  return title;
}

MyCString GetCopyWindowTitle() { return "Chronoarchive Copy"; }

MyCString GetMaintenanceWindowTitle(int parSet) {
  MyCString title = "CXMaintenance";
  if (parSet > 0) {
    title += " - ParSet ";
    title += static_cast<TCHAR>('0' + parSet % 10);
  }
  return title;
}

MyCString GetViewerWindowTitle(const MyCString& filePath, int parSet) {
  // The file's name as the user knows it (a stored name carries the characters a Windows name
  // cannot hold); the finders ask for the title through this function, so they match it.
  const int cut = std::max(filePath.ReverseFind('\\'), filePath.ReverseFind('/'));
  MyCString title = ScreenNameOf(filePath.Mid(cut + 1));
  title += " - ";
  title += LoadStr(6120);
  if (parSet != 0) {
    title += " (ParSet ";
    title += static_cast<TCHAR>('0' + parSet % 10);
    title += ")";
  }
  return title;
}
