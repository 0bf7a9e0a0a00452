#include "scheduler/communication_server.h"

#include <unistd.h>

#include <chrono>

#include "base/numbers.h"
#include "fileio/file_queries.h"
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
constexpr int kNoAnswerPauseMs = 1000;
constexpr int kFailedStartPauseMs = 1000;
constexpr std::size_t kLoggedRequest = 200;

MyCString Secret() { return GetParSetRegistryString(0, "Settings", "ClientServiceSecret", ""); }
int Port() { return GetParSetRegistryInt(0, "Settings", "ServerPortNumber", CommunicationServer::kDefaultPort); }
MyCString BindAddress() {
  return GetParSetRegistryString(0, "Settings", "ServerBindAddress", CommunicationServer::kDefaultBindAddress);
}

MyCString Number(int value) { return IntToString(value); }

// A request as it may appear in a log: control characters shown as '?', and cut short.
MyCString Printable(const std::string& text) {
  std::string out = text.substr(0, kLoggedRequest);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return MyCString(out.c_str());
}

bool ValidParSetDigit(char digit) { return digit == '0' || (digit >= '2' && digit <= '9'); }

// A private folder (0700) of the temporary folder for one transfer; removed with the files
// named to it when it goes.
class TransferFolder {
 public:
  BOOL Create() {
    const MyCString temp = GetTempDirectory();
    if (temp.IsEmpty()) return FALSE;
    drive_ = MakeOwnTempSubfolder(temp);
    if (drive_.IsEmpty()) return FALSE;
    if (!platform::ToLinuxPath(drive_.Left(drive_.GetLength() - 1).str(), &linux_)) {
      drive_.Empty();
      return FALSE;
    }
    return TRUE;
  }
  ~TransferFolder() {
    if (linux_.empty()) return;
    for (const std::string& name : files_) ::unlink((linux_ + "/" + name).c_str());
    ::rmdir(linux_.c_str());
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
  char name[101] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return MyCString();
  return MyCString(name);
}

BOOL CommunicationServer::Start() {
  if (thread_.joinable()) return TRUE;
  if (GetRegistryInt(HKEY_LOCAL_MACHINE, kNoClientServicePath, 0) != 0) {
    logs_.WriteDebugLog("...  Communication Server switched off (NoClientService)");
    return FALSE;
  }
  if (Secret().IsEmpty()) {
    logs_.WriteDebugLog("...  Communication Server not started: no client service secret set");
    return FALSE;
  }
  computerName_ = ComputerName();
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return TRUE;
}

void CommunicationServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(pauseLock_);
    stopping_ = true;
  }
  pauseSignal_.notify_all();
  csc_.Interrupt();
  if (thread_.joinable()) thread_.join();
}

bool CommunicationServer::Pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(pauseLock_);
  pauseSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
  return !stopping_;
}

void CommunicationServer::Run() {
  while (Pause(startDelayMs_) && Listen()) {
  }
  csc_.Release();
}

bool CommunicationServer::Listen() {
  int result = csc_.Attach();
  if (result < 0) {
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 115, "1", Number(result));
    logs_.WriteDebugLog("***  Communication Server error %d: cannot attach csc", result);
    running_ = false;
    return false;
  }
  port_ = Port();
  address_ = BindAddress();
  result = csc_.Server(address_.str(), port_, 1);
  if (result < 0) {
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 115, "2", Number(result));
    logs_.WriteDebugLog("***  Communication Server error %d: cannot start server", result);
    running_ = false;
    Pause(kFailedStartPauseMs);
    return false;
  }
  logs_.WriteDebugLog("...  Communication Server listening on %s port %d", address_.str().c_str(), port_);
  while (ShouldRun()) {
    const int waiting = csc_.AwaitConnect(kAwaitConnectMs);
    const int port = Port();
    const MyCString address = BindAddress();
    if (port != port_ || address != address_) {
      logs_.WriteDebugLog("***  PortNumber configuration changed from %d to %d", port_, port);
      ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 128, Number(port_), Number(port));
      csc_.Release();
      return true;
    }
    if (waiting <= 0) continue;
    const int connection = csc_.AcceptConnect();
    if (connection < 0) {
      logs_.WriteDebugLog("***  Communication Server error %d: cscAcceptConnect failed", connection);
      continue;
    }
    Serve(connection);
  }
  return false;
}

void CommunicationServer::Dropped(int position, int result) {
  logs_.WriteDebugLog("***   Connection to client dropped. Pos: %d Error: %d", position, result);
  ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 116, Number(position), Number(result));
}

void CommunicationServer::CloseConnection(int connection, int pauseMs) {
  Pause(pauseMs);
  csc_.Close(connection);
}

void CommunicationServer::Serve(int connection) {
  const std::string challenge = CscMakeChallenge();
  if (challenge.empty()) {
    Dropped(1, CSC_IO);
    CloseConnection(connection);
    return;
  }
  int result = csc_.PutData(connection, challenge.data(), challenge.size());
  if (result < 0) {
    Dropped(1, result);
    CloseConnection(connection);
    return;
  }
  result = csc_.AwaitData(connection, answerMs_);
  if (result <= 0) {
    logs_.WriteDebugLog("***  Client did not respond to challenge request in time");
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 117);
    CloseConnection(connection, kNoAnswerPauseMs);
    return;
  }
  char buffer[kMaxRequest];
  result = csc_.GetData(connection, buffer, sizeof buffer);
  if (result < 0) {
    Dropped(2, result);
    CloseConnection(connection);
    return;
  }
  const std::string request(buffer, static_cast<std::size_t>(result));
  // response (64) | command | parameter-set digit | client name
  const char command = request.size() > kCscResponseLength ? request[kCscResponseLength] : ' ';
  bool correct = false;
  int parSet = 0;
  MyCString client;
  if (request.size() >= kCscResponseLength + 3) {
    const char digit = request[kCscResponseLength + 1];
    const std::string name = request.substr(kCscResponseLength + 2);
    const std::string expected = CscResponse(Secret().str(), challenge, command, digit, name);
    correct = !expected.empty() && CscResponsesEqual(request.substr(0, kCscResponseLength), expected) &&
              ValidParSetDigit(digit) && IsValidClientName(MyCString(name.c_str())) &&
              name.find('\0') == std::string::npos;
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
    const int record = FindOrCreateClient(parSet, client, host_);
    if (record < 0) {
      logs_.WriteDebugLog("***  Client >%s< cannot be entered into the client list", client.str().c_str());
      CloseConnection(connection);
      return;
    }
    UpdateClientLastAccess(parSet, record);
    if (command == '2') {
      SendConfiguration(connection, parSet, record, client);
    } else {
      ReceiveConfiguration(connection, parSet, record, client);
    }
    return;
  }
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
  if (!folder.Create()) {
    MyCString text;
    text.Format("Tempdir not available - Configuration file cannot be created (Error %d)", static_cast<int>(GetLastError()));
    logs_.WriteDebugLog("***  %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 120, text);
  } else {
    name = MyCString("CXClientConfig") + IntToString(parSet) + ".CXC";
    folder.Add(name);
    const MyCString path = folder.Drive() + name;
    NumberJobsForClient(parSet, record);
    WriteParSetRegistryInt(parSet, "Settings", "ClientFlags",
                           GetParSetRegistryInt(parSet, GetClientParKeyName(record), "ClientFlags", 0), FALSE);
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
  csc_.SetString(-1, Csc::kTransferFolder, folder);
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
    if (first) {
      text.Format("Client >%s< did not accept configuration file. Error: %d", who, result);
      logs_.WriteDebugLog("***  %s", text.str().c_str());
      ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 120, text);
    } else {
      logs_.WriteDebugLog("***  File transfer to client >%s< interrupted. Error: %d", who, result);
      ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 116, "4, Client: " + client, Number(result));
    }
    return;
  }
  logs_.WriteDebugLog("    File transfer to client >%s< done", who);
  ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 121, client);
}

void CommunicationServer::ReceiveConfiguration(int connection, int parSet, int record, const MyCString& client) {
  const char* who = client.str().c_str();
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
  folder.Add(Csc::kReceivedFileName);
  csc_.SetString(-1, Csc::kTransferFolder, folder.Linux());
  result = csc_.GetFile(connection, "*");
  if (result < 0) {
    text.Format("Error initializing file transfer from client >%s<. Error: %d", who, result);
    logs_.WriteDebugLog("***  %s", text.str().c_str());
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 122, text);
  } else {
    for (bool first = true;; first = false) {
      result = csc_.GetFile(connection, nullptr);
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
  if (LoadSchedulerConfiguration(path, record, parSet, computerName_, host_, &report)) {
    ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 123);
  } else {
    logs_.WriteDebugLog("***  Configuration from client >%s< not loaded (Error %d)", who,
                        static_cast<int>(GetLastError()));
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 124);
  }
  for (const MyCString& line : report.refused)
    logs_.WriteDebugLog("***  Configuration line from client >%s< refused: %s", who, line.str().c_str());
  CloseConnection(connection);
}
