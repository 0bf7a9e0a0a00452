#pragma once
// ChronoDisplay as a terminal program: it holds the endpoint "Chronoarchive Copy" and answers
// the alive request, mirrors AC_Req into AC_Res, takes each Command (writes 0 back), answers
// questions in IText with the configured answers, and writes what it sees to its log: text
// lines, progress, job number and counters at most once a second, the action text and the
// copy messages file of a finished series. It ends on message 18 (unless the alive request
// follows at once, as the copy program's start check sends both) or after its idle time
// without a copy program.
// It also keeps the recovery passwords the configuration program hands over (until the user
// logs out: in memory only, never written anywhere but into the hand-back mailbox) and hands
// them back one by one when a configuration program starts. While it keeps passwords neither
// its idle time nor message 18 ends it.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "copyrun/display_mailbox.h"
#include "display_options.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"

class DisplayProgram {
 public:
  explicit DisplayProgram(const DisplayOptions& options) : options_(options) {}
  ~DisplayProgram();
  // 0 after a normal end, 1 when the log cannot be opened, 3 when another display runs.
  int Run();

 private:
  using Clock = std::chrono::steady_clock;
  LRESULT OnMessage(UINT msg, LPARAM lParam);
  LRESULT OnPasswordMessage(UINT msg);
  void ForgetPasswords();
  void Poll();
  void TakeCommand();
  void AnswerQuestion();
  void LogStatus();
  void ShowSeriesEnd(int parSet);
  void Log(const std::string& text);

  DisplayOptions options_;
  DisplayMailbox mailbox_;
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
  std::FILE* log_ = nullptr;
  bool quitPending_ = false;
  Clock::time_point quitAt_;
  Clock::time_point lastActivity_;
  Clock::time_point lastStatus_;
  std::string lastStatusText_;
  std::vector<MyCString> passwords_;
  std::size_t nextPassword_ = 0;
};
