/*
 * Hands configuration files to client computers and takes them back, once a client has proved by
 * challenge and response that it knows the secret. One listening thread accepts connections, sends
 * challenges, collects requests and queues them; worker threads check each response and carry out
 * the command on the same connection. The waiting list belongs to the listening thread, the queue
 * is shared under queueLock_, and changes to client records and settings run under workLock_.
 * Start launches the listening thread; Stop wakes and joins it. A changed address or port makes
 * Listen wind down and begin again.
 */
#include "scheduler/communication_server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "settings/program_settings.h"
#include "base/numbers.h"
#include "fileio/file_queries.h"
#include "fileio/system_paths.h"
#include "fileio/temp_directory.h"
#include "interop/system_services.h"
#include "platform/csc/csc_auth.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "scheduler/client_records.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_config.h"
#include "scheduler/scheduler_logs.h"
#include "settings/registry_access.h"

namespace {

namespace svc = platform::service;

constexpr const char* kNoClientServicePath = "Software\\Talvo\\Chronoarchive\\Settings\\NoClientService";
constexpr DWORD kMaySendBack = 0x2;
constexpr int kBacklog = 64;
constexpr std::size_t kLoggedRequest = 200;

// These three ask for the setting on each call and keep no copy, so a new secret counts from the
// next request on.
MyCString Secret() { return ReadProgramSetting(&ProgramSettings::clientServiceSecret, 0); }
int Port() { return ReadProgramSetting(&ProgramSettings::serverPortNumber, 0); }
MyCString BindAddress() {
  return ReadProgramSetting(&ProgramSettings::serverBindAddress, 0);
}

// A request as it may appear in a log: control characters shown as '?', and cut short.
MyCString Printable(const std::string& text) {
  std::string out = text.substr(0, kLoggedRequest);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return MyCString(out.c_str());
}

// The digit 1 is refused; the accepted ones become the parameter set by subtracting '0'.
bool ValidParSetDigit(char digit) { return digit == '0' || (digit >= '2' && digit <= '9'); }

// At least the least length in characters (UTF-8 sequences), not bytes.
bool SecretLongEnough(const MyCString& secret) {
  int characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are left out, so a letter stored in two
  // bytes counts once.
  for (unsigned char c : secret.str())
    if ((c & 0xC0) != 0x80) ++characters;
  return characters >= CommunicationServer::kMinSecretLength;
}

// A private folder (0700) of the temporary folder for one transfer; removed with the files
// named to it when it goes.
class TransferFolder {
 public:
  BOOL Create() {
    const MyCString temp = GetTempDirectory();
    if (temp.IsEmpty()) return FALSE;
    drive_ = MakeOwnTempSubfolder(temp);
    if (drive_.IsEmpty()) return FALSE;
    // The trailing backslash is cut off for the conversion. A filled linux_ is also the sign for
    // the destructor that the folder was set up completely.
    if (!SystemPathOf(drive_.Left(drive_.GetLength() - 1), &linux_)) {
      drive_.Empty();
      return FALSE;
    }
    return TRUE;
  }
  ~TransferFolder() {
    if (linux_.empty()) return;
    // Just the names given to Add are deleted, so each file placed in the folder has to be
    // announced there.
    for (const std::string& name : files_) DeleteFile_(drive_ + name.c_str(), -1);
    RemoveDir(drive_.Left(drive_.GetLength() - 1));
  }
  // A file that will be in the folder (removed with it).
  void Add(const MyCString& name) { files_.push_back(name.str()); }
  const MyCString& Drive() const { return drive_; }
  const std::string& Linux() const { return linux_; }

 private:
  MyCString drive_;  // with its trailing backslash
  std::string linux_;
  std::vector<std::string> files_;
};

}  // namespace

CommunicationServer::CommunicationServer(SchedulerHost& host, SchedulerLogs& logs, std::atomic<bool>& running)
    : host_(host), logs_(logs), running_(running) {}

CommunicationServer::~CommunicationServer() { Stop(); }

MyCString CommunicationServer::ComputerName() {
  // The buffer starts zeroed and its last byte is withheld from the call, so a name cut short
  // still ends in a zero.
  char name[101] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return MyCString();
  return MyCString(name);
}

BOOL CommunicationServer::Start() {
  // The thread stays joinable until Stop joins it, so a second call starts no second server.
  if (thread_.joinable()) return TRUE;
  if (GetRegistryInt(HKEY_LOCAL_MACHINE, kNoClientServicePath, 0) != 0) {
    logs_.WriteDebugLog("...  Communication Server switched off (NoClientService)");
    return FALSE;
  }
  const MyCString secret = Secret();
  if (secret.IsEmpty()) {
    logs_.WriteDebugLog("...  Communication Server not started: no client service secret set");
    return FALSE;
  }
  if (!SecretLongEnough(secret)) {
    MyCString text;
    text.Format("The client service secret (ClientServiceSecret) is shorter than %d characters", kMinSecretLength);
    logs_.WriteDebugLog("***  Communication Server not started: %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 115, "3", text);
    return FALSE;
  }
  computerName_ = ComputerName();
  // Both flags are set before the thread exists; a stopping_ left over from an earlier Stop would
  // end Run at its first pause.
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return TRUE;
}

void CommunicationServer::Stop() {
  {
    // The flag changes under the lock of the waiting side. Otherwise it could change between that
    // side's check and its sleep, and the notification would be lost.
    std::lock_guard<std::mutex> lock(pauseLock_);
    stopping_ = true;
  }
  pauseSignal_.notify_all();
  // The signal reaches a thread sleeping in Pause or AwaitOtherAddress; one waiting for
  // connections in csc_ needs this interrupt instead.
  csc_.Interrupt();
  if (thread_.joinable()) thread_.join();
}

void CommunicationServer::Recheck() {
  {
    std::lock_guard<std::mutex> lock(pauseLock_);
    // A counter rather than a flag: each waiter compares it with the value it saw, and nobody has
    // to reset it.
    ++rechecks_;
  }
  pauseSignal_.notify_all();
  csc_.Interrupt();
}

// Returns false once the server is stopping, and then without waiting out the time, so that Stop
// is not held up by pauses.
bool CommunicationServer::Pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(pauseLock_);
  pauseSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
  return !stopping_;
}

void CommunicationServer::Run() {
  // Listen returns true when it should be set up again, for instance on a new port; each attempt
  // is preceded by the start delay.
  while (Pause(startDelayMs_) && Listen()) {
  }
  csc_.Release();
}

bool CommunicationServer::SettingsChanged() const { return Port() != port_ || BindAddress() != address_; }

bool CommunicationServer::AwaitOtherAddress() {
  logs_.WriteDebugLog("...  Communication Server waits for another address or port than %s port %d",
                      address_.str().c_str(), port_);
  while (ShouldRun() && !SettingsChanged()) {
    std::unique_lock<std::mutex> lock(pauseLock_);
    const unsigned seen = rechecks_;
    // The wait also ends after kAwaitConnectMs, so a setting changed without a call of Recheck is
    // noticed as well.
    pauseSignal_.wait_for(lock, std::chrono::milliseconds(kAwaitConnectMs),
                          [&] { return stopping_.load() || rechecks_ != seen; });
  }
  return ShouldRun();
}

bool CommunicationServer::Listen() {
  int result = csc_.Attach();
  if (result < 0) {
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 115, "1", IntToString(result));
    logs_.WriteDebugLog("***  Communication Server error %d: cannot attach csc", result);
    running_ = false;
    return false;
  }
  // Remembered before the attempt, so that SettingsChanged compares with the values tried even
  // when the server could not be opened on them.
  port_ = Port();
  address_ = BindAddress();
  result = csc_.Server(address_.str(), port_, kBacklog);
  if (result < 0) {
    // An address that is no literal or not this machine's: the server stays and tries again once
    // the user changed the address or the port.
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 115, "2", IntToString(result));
    logs_.WriteDebugLog("***  Communication Server error %d: cannot start server", result);
    // Released here because the next round of Listen attaches again.
    csc_.Release();
    return AwaitOtherAddress();
  }
  logs_.WriteDebugLog("...  Communication Server listening on %s port %d", address_.str().c_str(), port_);
  for (std::size_t i = 0; i < kMaxServed; ++i) workers_.emplace_back([this] { Work(); });
  bool again = false;
  while (ShouldRun()) {
    int timeoutMs = kAwaitConnectMs;
    std::vector<int> connections;
    const auto now = std::chrono::steady_clock::now();
    for (const Waiting& w : waiting_) {
      connections.push_back(w.connection);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count();
      // Wakes for the earliest deadline: with 250 and 900 ms left the wait is at most 251 ms. The
      // cast drops fractions, so the added millisecond makes sure the deadline has passed on
      // waking; one already past gives 1.
      timeoutMs = std::min<int>(timeoutMs, static_cast<int>(std::max<long long>(left, 0) + 1));
    }
    std::vector<int> readable;
    const int result = csc_.AwaitAny(connections, timeoutMs, &readable);
    // Arrived data is read before the deadlines are checked, so a request that is complete at the
    // last moment still counts.
    for (int connection : readable) ReadRequest(connection);
    ExpireWaiting(false);
    if (result == 1) Accept();
    // The settings are compared after a new connection, an interrupt or an idle timeout, but not
    // in rounds that merely read requests.
    if (result == 1 || result == CSC_INTERRUPTED || (result == 0 && readable.empty())) {
      if (SettingsChanged()) {
        const int port = Port();
        logs_.WriteDebugLog("***  PortNumber configuration changed from %d to %d", port_, port);
        ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 128, IntToString(port_), IntToString(port));
        again = true;
        break;
      }
    }
    if (result < 0 && result != CSC_INTERRUPTED) Pause(100);  // a failing wait must not spin
  }
  // The order matters: waiting connections are closed and the workers joined while csc_ is still
  // attached, since a worker may be in the middle of a transfer.
  ExpireWaiting(true);
  StopWorkers();
  csc_.Release();
  return again;
}

void CommunicationServer::Accept() {
  // Everything waiting at the listener, a bounded number per round.
  for (int round = 0; round < 64; ++round) {
    const int connection = csc_.AcceptConnect();
    if (connection == CSC_TIMEOUT) return;  // none left
    if (connection < 0) {
      logs_.WriteDebugLog("***  Communication Server error %d: cscAcceptConnect failed", connection);
      return;
    }
    const std::string challenge = CscMakeChallenge();
    // The server speaks first. Without a challenge there is nothing the client could answer, so an
    // empty one is treated like a failed send.
    const int result = challenge.empty() ? CSC_IO : csc_.PutData(connection, challenge.data(), challenge.size());
    if (result < 0) {
      Dropped(1, result);
      csc_.Close(connection);
      continue;
    }
    // New entries go to the back with the same time allowance, so the front one has waited
    // longest; it gives way to the newcomer.
    if (waiting_.size() >= kMaxWaiting) GiveUpWaiting(waiting_.front().connection);
    waiting_.push_back(
        {connection, challenge, std::chrono::steady_clock::now() + std::chrono::milliseconds(requestMs_)});
  }
}

void CommunicationServer::ReadRequest(int connection) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.connection == connection; });
  if (it == waiting_.end()) return;
  std::string text;
  const int result = csc_.ReadFrame(connection, kMaxRequest, &text);
  // Zero means that the frame is not complete yet. The connection keeps its place and its
  // deadline, and `heard` later decides which timeout report is written.
  if (result == 0) {
    it->heard = true;
    return;
  }
  // Copied first, because erasing the entry makes `it` invalid.
  const std::string challenge = it->challenge;
  waiting_.erase(it);
  if (result < 0) {
    Dropped(2, result);
    csc_.Close(connection);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (queue_.size() < kMaxWaiting) {
      // From here the connection belongs to the queue and then to the worker that takes it, which
      // must close it.
      queue_.push_back({connection, challenge, std::move(text)});
      queueSignal_.notify_one();
      return;
    }
  }
  // A full queue turns the client away without an answer; the listening thread does not wait for a
  // free worker.
  logs_.WriteDebugLog("***  Communication Server busy: request of a client dropped");
  csc_.Close(connection);
}

void CommunicationServer::GiveUpWaiting(int connection) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.connection == connection; });
  if (it == waiting_.end()) return;
  const bool heard = it->heard;
  waiting_.erase(it);
  // A client that sent part of a request is reported as a dropped connection (event 116), a silent
  // one as not answering the challenge (event 117).
  if (heard) {
    Dropped(2, CSC_TIMEOUT);
  } else {
    logs_.WriteDebugLog("***  Client did not respond to challenge request in time");
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 117);
  }
  csc_.Close(connection);
}

void CommunicationServer::ExpireWaiting(bool all) {
  if (all) {
    for (const Waiting& w : waiting_) csc_.Close(w.connection);  // the server ends: no more reports
    waiting_.clear();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // Collected first, because GiveUpWaiting erases from waiting_ and would upset a walk over it.
  std::vector<int> late;
  for (const Waiting& w : waiting_)
    if (w.deadline <= now) late.push_back(w.connection);
  for (int connection : late) GiveUpWaiting(connection);
}

void CommunicationServer::Work() {
  for (;;) {
    Request request;
    {
      std::unique_lock<std::mutex> lock(queueLock_);
      queueSignal_.wait(lock, [this] { return workersEnd_ || !queue_.empty(); });
      // Checked before the queue, so requests still queued at the end are not begun; StopWorkers
      // closes their connections.
      if (workersEnd_) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without queueLock_, so a long transfer blocks neither the other workers nor the
    // listening thread.
    Serve(request);
  }
}

void CommunicationServer::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    workersEnd_ = true;
  }
  queueSignal_.notify_all();
  // Joining waits for the requests in progress. The flag is cleared afterwards because the next
  // round of Listen starts new workers.
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  std::lock_guard<std::mutex> lock(queueLock_);
  for (const Request& r : queue_) csc_.Close(r.connection);
  queue_.clear();
  workersEnd_ = false;
}

void CommunicationServer::Dropped(int position, int result) {
  logs_.WriteDebugLog("***   Connection to client dropped. Pos: %d Error: %d", position, result);
  ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 116, IntToString(position), IntToString(result));
}

void CommunicationServer::CloseConnection(int connection, int pauseMs) {
  // The delay before closing is cut short when the server stops.
  Pause(pauseMs);
  csc_.Close(connection);
}

void CommunicationServer::Serve(const Request& r) {
  const int connection = r.connection;
  const std::string& request = r.text;
  // response (64) | command | parameter-set digit | client name
  const char command = request.size() > kCscResponseLength ? request[kCscResponseLength] : ' ';
  bool correct = false;
  int parSet = 0;
  MyCString client;
  // The shortest request is 66 characters if the response has 64: one for the command, one for the
  // digit, and then at least one more for the name, so 67 in all.
  if (request.size() >= kCscResponseLength + 3) {
    const char digit = request[kCscResponseLength + 1];
    const std::string name = request.substr(kCscResponseLength + 2);
    const MyCString secret = Secret();
    // The response covers the challenge, command, digit and name together, so it fits no other
    // command or client. A secret that has become too short gives an empty expectation, which
    // refuses every request.
    const std::string expected =
        SecretLongEnough(secret) ? CscResponse(secret.str(), r.challenge, command, digit, name) : std::string();
    // The check for a zero byte works on the full name: the conversion stops at that byte, so
    // "pc1", zero, "x" would otherwise be taken for "pc1".
    correct = !expected.empty() && CscResponsesEqual(request.substr(0, kCscResponseLength), expected) &&
              ValidParSetDigit(digit) && IsValidClientName(MyCString(name.c_str())) &&
              name.find('\0') == std::string::npos;
    // May be out of range for a refused request; Dispatch uses it just after checking `correct`.
    parSet = digit - '0';
    client = MyCString(name.c_str());
  }
  if (correct) {
    logs_.WriteDebugLog("... Request from client computer. Correct Challenge Response. Command: %c", command);
  } else {
    const MyCString shown = Printable(request);
    logs_.WriteDebugLog("***  Wrong challenge response from client: >%s<", shown.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 118, shown);
  }
  Dispatch(connection, command, correct, parSet, client);
}

void CommunicationServer::Dispatch(int connection, char command, bool correct, int parSet, const MyCString& client) {
  if (command == '2' || command == '3') {
    if (!correct) {
      const int result = csc_.PutData(connection, "NOK", 3);
      if (result < 0) Dropped(4, result);
      CloseConnection(connection);
      return;
    }
    int record;
    {
      // Several workers run at once; without the lock two new clients could pick the same free
      // entry or record.
      std::lock_guard<std::mutex> lock(workLock_);
      record = FindOrCreateClient(parSet, client, host_);
      if (record >= 0) UpdateClientLastAccess(parSet, record);
    }
    if (record < 0) {
      logs_.WriteDebugLog("***  Client >%s< cannot be entered into the client list", client.str().c_str());
      CloseConnection(connection);
      return;
    }
    if (command == '2') {
      SendConfiguration(connection, parSet, record, client);
    } else {
      ReceiveConfiguration(connection, parSet, record, client);
    }
    return;
  }
  // The commands 1, 4 and 5 are accepted in silence: the connection is closed with no answer and
  // no report of a wrong command.
  if (command != '1' && command != '4' && command != '5') {
    logs_.WriteDebugLog("***  Wrong command from client: %c", command);
    const char text[2] = {command, 0};
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 119, Printable(text));
  }
  CloseConnection(connection);
}

void CommunicationServer::SendConfiguration(int connection, int parSet, int record, const MyCString& client) {
  TransferFolder folder;
  MyCString name;
  // A failure here or in the save leaves `name` empty. The exchange still goes on with "OK", and
  // SendFile then reports that there is no file to transfer.
  if (!folder.Create()) {
    MyCString text;
    text.Format("Tempdir not available - Configuration file cannot be created (Error %d)", static_cast<int>(GetLastError()));
    logs_.WriteDebugLog("***  %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 120, text);
  } else {
    name = MyCString("CXClientConfig") + IntToString(parSet) + ".CXC";
    folder.Add(name);
    const MyCString path = folder.Drive() + name;
    // Held to the end of this block, so numbering, flags and save belong together for one client,
    // while the transfer below runs without the lock.
    std::lock_guard<std::mutex> lock(workLock_);
    NumberJobsForClient(parSet, record);
    WriteProgramSetting(&ProgramSettings::clientFlags, GetParSetRegistryInt(parSet, GetClientParKeyName(record), "ClientFlags", 0), FALSE, parSet);
    if (SaveSchedulerConfiguration(path, record, parSet, computerName_)) {
      logs_.WriteDebugLog("     Konfigurationsdatei >%s< wurde erzeugt", path.str().c_str());
    } else {
      MyCString text;
      text.Format("Configuration file cannot be created (Error %d)", static_cast<int>(GetLastError()));
      logs_.WriteDebugLog("***  %s", text.str().c_str());
      ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 120, text);
      name.Empty();
    }
  }
  int result = csc_.PutData(connection, "OK", 2);
  if (result < 0) {
    Dropped(3, result);
    CloseConnection(connection);
    return;
  }
  char go[kMaxRequest];
  // The client's message serves as the signal to begin; its content is not looked at. Timeout and
  // failure of the wait are both reported as -1.
  result = csc_.AwaitData(connection, answerMs_);
  if (result <= 0) {
    Dropped(5, -1);
    CloseConnection(connection);
    return;
  }
  result = csc_.GetData(connection, go, sizeof go);
  if (result < 0) {
    Dropped(6, result);
    CloseConnection(connection);
    return;
  }
  SendFile(connection, folder.Linux(), name.str(), client);
  // Waits for a closing message of the client before the connection goes. `folder` lives until the
  // function returns, so the file exists throughout the transfer.
  result = csc_.AwaitData(connection, answerMs_);
  if (result <= 0) {
    Dropped(7, -1);
  } else {
    result = csc_.GetData(connection, go, sizeof go);
    if (result < 0) Dropped(8, result);
  }
  CloseConnection(connection);
}

void CommunicationServer::SendFile(int connection, const std::string& folder, const std::string& name,
                                   const MyCString& client) {
  const char* who = client.str().c_str();
  csc_.SetString(connection, Csc::kTransferFolder, folder);
  // A call with a name opens the transfer, and calls with nullptr carry it on until one returns 0.
  // An empty name becomes an error without calling PutFile.
  int result = name.empty() ? CSC_BAD_ARGUMENT : csc_.PutFile(connection, name.c_str());
  MyCString text;
  if (result < 0) {
    text.Format("Error initializing file transfer to client >%s<. Error: %d", who, result);
    logs_.WriteDebugLog("***  %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 120, text);
    return;
  }
  for (bool first = true;; first = false) {
    result = csc_.PutFile(connection, nullptr);
    if (result == 0) break;
    if (result > 0) continue;
    // A failure of the very first step means that the client refused the file; a later one is an
    // interrupted transfer and gets a different event.
    if (first) {
      text.Format("Client >%s< did not accept configuration file. Error: %d", who, result);
      logs_.WriteDebugLog("***  %s", text.str().c_str());
      ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 120, text);
    } else {
      logs_.WriteDebugLog("***  File transfer to client >%s< interrupted. Error: %d", who, result);
      ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 116, "4, Client: " + client, IntToString(result));
    }
    return;
  }
  logs_.WriteDebugLog("    File transfer to client >%s< done", who);
  ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 121, client);
}

void CommunicationServer::ReceiveConfiguration(int connection, int parSet, int record, const MyCString& client) {
  const char* who = client.str().c_str();
  // Being authenticated is not enough: the client's record must carry the 0x2 bit, else the answer
  // is "NOA" and nothing is received.
  if ((GetParSetRegistryInt(parSet, GetClientParKeyName(record), "ClientFlags", 0) & kMaySendBack) == 0) {
    const int result = csc_.PutData(connection, "NOA", 3);
    if (result < 0) Dropped(21, result);
    CloseConnection(connection);
    return;
  }
  int result = csc_.PutData(connection, "OK", 2);
  if (result < 0) {
    Dropped(3, result);
    CloseConnection(connection);
    return;
  }
  TransferFolder folder;
  MyCString text;
  if (!folder.Create()) {
    text.Format("Tempdir not available - Configuration file cannot be re-loaded (Error %d)",
                static_cast<int>(GetLastError()));
    logs_.WriteDebugLog("***  %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 122, text);
    CloseConnection(connection);
    return;
  }
  // Announced before the transfer starts, so that a partly received file is removed with the
  // folder too.
  folder.Add(Csc::kReceivedFileName);
  csc_.SetString(connection, Csc::kTransferFolder, folder.Linux());
  result = csc_.GetFile(connection, "*");
  if (result < 0) {
    text.Format("Error initializing file transfer from client >%s<. Error: %d", who, result);
    logs_.WriteDebugLog("***  %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 122, text);
  } else {
    for (bool first = true;; first = false) {
      result = csc_.GetFile(connection, nullptr);
      // A positive result asks for another step, 0 ends the transfer, and a negative one reports
      // the error and leaves the loop.
      if (result >= 0) {
        if (result == 0) break;
        continue;
      }
      if (first) {
        text.Format("Client >%s< did not send configuration file. Error: %d", who, result);
        logs_.WriteDebugLog("***  %s", text.str().c_str());
        ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 122, text);
      } else {
        logs_.WriteDebugLog("***  File transfer to client >%s< interrupted. Error: %d", who, result);
        ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 122, "5, Client: " + client);
      }
      break;
    }
  }
  std::string received;
  csc_.GetString(connection, Csc::kReceivedName, &received);
  // A failed transfer leaves no file, so the load below fails and reports it.
  const MyCString path = folder.Drive() + MyCString(received.c_str());
  SchedulerImportReport report;
  // Loading changes settings and so excludes the other workers; the lock is given back before the
  // reports are written.
  std::unique_lock<std::mutex> work(workLock_);
  const BOOL loaded = LoadSchedulerConfiguration(path, record, parSet, computerName_, host_, &report);
  work.unlock();
  if (loaded) {
    ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 123);
  } else {
    logs_.WriteDebugLog("***  Configuration from client >%s< not loaded (Error %d)%s%s", who,
                        static_cast<int>(GetLastError()), report.error.IsEmpty() ? "" : ": ",
                        report.error.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 124);
  }
  // Refused lines are logged whether or not the load succeeded.
  for (const MyCString& line : report.refused)
    logs_.WriteDebugLog("***  Configuration line from client >%s< refused: %s", who, line.str().c_str());
  CloseConnection(connection);
}
