#pragma once
// The communication server: client computers fetch the configuration this machine keeps for
// them (command "2") and may send a changed one back (command "3"), over the csc layer.
//
// It is off unless the user set a shared secret (ClientServiceSecret under Settings of
// parameter set 0, in the user's own store) and HKLM Settings\NoClientService is 0. It listens
// on ServerBindAddress (default 127.0.0.1) and ServerPortNumber (default 5001), both under
// Settings of parameter set 0, and follows a change of either. Every connection gets a fresh
// challenge; a request counts only with the right response for it (csc_auth.h), and a client
// is entered into the lists only after that. Replies: "OK" (a file transfer follows), "NOK"
// (wrong response), "NOA" (the client may not send its configuration).
//
// Files go through a private folder (0700) of the temporary folder, made for each transfer and
// removed with its file afterwards; a received file gets a fixed name there, whatever the
// client calls it. One connection is served at a time, each step bounded by a time-out.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/mycstring.h"
#include "platform/csc/csc.h"

class ActionQueue;
class SchedulerHost;
class SchedulerLogs;

class CommunicationServer {
 public:
  static constexpr int kDefaultPort = 5001;
  static constexpr const char* kDefaultBindAddress = "127.0.0.1";
  static constexpr int kStartDelayMs = 5000;
  static constexpr int kAwaitConnectMs = 240000;
  static constexpr int kAnswerMs = 5000;
  static constexpr std::size_t kMaxRequest = 512;

  // `running` is the scheduler's run flag of the server (cleared when the scheduler ends).
  CommunicationServer(SchedulerHost& host, SchedulerLogs& logs, std::atomic<bool>& running);
  ~CommunicationServer();
  CommunicationServer(const CommunicationServer&) = delete;
  CommunicationServer& operator=(const CommunicationServer&) = delete;

  // Starts the server thread when the service is allowed and a secret is set; FALSE (and a
  // debug-log line) when it stays off.
  BOOL Start();
  // Ends the server and waits for its thread.
  void Stop();
  // The settings may have changed: the server looks at its address and port at once.
  void Recheck() { csc_.Interrupt(); }
  // The wait before the server first listens (and again after a change of the port).
  void SetStartDelay(int milliseconds) { startDelayMs_ = milliseconds; }
  // How long a client may take to answer, and each step of a frame or a file to progress.
  void SetAnswerTimeout(int milliseconds) {
    answerMs_ = milliseconds;
    csc_.SetLimits(Csc::kDefaultFrameLimit, Csc::kDefaultFileLimit, milliseconds);
  }

  // This computer's name, as clients reach it.
  static MyCString ComputerName();

 private:
  void Run();
  // One listening period; TRUE when the address or port changed and the server starts over.
  bool Listen();
  void Serve(int connection);
  // The request's command, or a blank.
  void Dispatch(int connection, char command, bool correct, int parSet, const MyCString& client);
  void SendConfiguration(int connection, int parSet, int record, const MyCString& client);
  void ReceiveConfiguration(int connection, int parSet, int record, const MyCString& client);
  void SendFile(int connection, const std::string& folder, const std::string& name, const MyCString& client);
  void Dropped(int position, int result);
  void CloseConnection(int connection, int pauseMs = 100);
  // Waits up to `milliseconds` unless Stop comes first; FALSE when stopping.
  bool Pause(int milliseconds);
  bool ShouldRun() const { return running_.load() && !stopping_.load(); }

  SchedulerHost& host_;
  SchedulerLogs& logs_;
  std::atomic<bool>& running_;
  std::atomic<bool> stopping_{false};
  std::mutex pauseLock_;
  std::condition_variable pauseSignal_;
  Csc csc_;
  std::thread thread_;
  int startDelayMs_ = kStartDelayMs;
  int answerMs_ = kAnswerMs;
  int port_ = kDefaultPort;
  MyCString address_;
  MyCString computerName_;
};
