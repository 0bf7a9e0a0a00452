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
// The secret must have at least kMinSecretLength characters, else the server stays off and
// says why. An address or port that cannot be listened on is reported, and the server tries
// again as soon as either value changes.
//
// Files go through a private folder (0700) of the temporary folder, made for each transfer and
// removed with its file afterwards; a received file gets a fixed name there, whatever the
// client calls it.
//
// No peer can hold up another: the server thread accepts every connection, sends its challenge
// and collects the requests of all waiting peers at once, each within one deadline from the
// challenge to the complete request (kRequestMs), however slowly it trickles. A complete request
// goes to one of kMaxServed worker threads, which answer and transfer the files, each step
// bounded by a time-out. At most kMaxWaiting peers wait for their request; one more pushes out
// the one that has waited longest.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/mycstring.h"
#include "platform/csc/csc.h"

class ActionQueue;
class SchedulerHost;
class SchedulerLogs;

class CommunicationServer {
 public:
  static constexpr int kStartDelayMs = 5000;
  static constexpr int kAwaitConnectMs = 240000;
  static constexpr int kAnswerMs = 5000;
  static constexpr int kRequestMs = 10000;
  static constexpr std::size_t kMaxRequest = 512;
  static constexpr int kMinSecretLength = 16;
  static constexpr std::size_t kMaxServed = 8;
  static constexpr std::size_t kMaxWaiting = 256;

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
  void Recheck();
  // The wait before the server first listens (and again after a change of the port).
  void SetStartDelay(int milliseconds) { startDelayMs_ = milliseconds; }
  // How long a client may take to answer, and each step of a frame or a file to progress.
  void SetAnswerTimeout(int milliseconds) {
    answerMs_ = milliseconds;
    csc_.SetLimits(Csc::kDefaultFrameLimit, Csc::kDefaultFileLimit, milliseconds);
  }
  // How long a peer has from the challenge to its complete request.
  void SetRequestDeadline(int milliseconds) { requestMs_ = milliseconds; }

  // This computer's name, as clients reach it.
  static MyCString ComputerName();

 private:
  // A peer that got its challenge and has not sent its whole request yet.
  struct Waiting {
    int connection = 0;
    std::string challenge;
    std::chrono::steady_clock::time_point deadline;
    bool heard = false;  // part of a request came
  };
  // A complete request, for a worker.
  struct Request {
    int connection = 0;
    std::string challenge;
    std::string text;
  };

  void Run();
  // One listening period; TRUE when the address or port changed and the server starts over.
  bool Listen();
  // Waits until the address or the port differs from the one that failed; FALSE when stopping.
  bool AwaitOtherAddress();
  bool SettingsChanged() const;
  void Accept();
  void ReadRequest(int connection);
  void ExpireWaiting(bool all);
  // The peer's deadline passed (or a newer one needs its place): nothing came (117), or a
  // request that never became whole (116, as a read that timed out).
  void GiveUpWaiting(int connection);
  void Work();
  // Ends the workers once the requests handed to them are answered.
  void StopWorkers();
  void Serve(const Request& request);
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
  unsigned rechecks_ = 0;  // under pauseLock_: Recheck calls so far
  Csc csc_;
  std::thread thread_;
  std::vector<Waiting> waiting_;  // the server thread's own, oldest first
  std::mutex queueLock_;
  std::condition_variable queueSignal_;
  std::deque<Request> queue_;
  bool workersEnd_ = false;
  std::vector<std::thread> workers_;
  std::mutex workLock_;  // the client lists and the configuration export and import, one at a time
  int startDelayMs_ = kStartDelayMs;
  int answerMs_ = kAnswerMs;
  int requestMs_ = kRequestMs;
  int port_ = 0;
  MyCString address_;
  MyCString computerName_;
};
