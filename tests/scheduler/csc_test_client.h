#pragma once
// A client computer as the tests play it: it connects to the communication server, answers the
// challenge with the secret it is given and fetches or sends a configuration file.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/csc/csc.h"
#include "platform/csc/csc_auth.h"

class CscTestClient {
 public:
  // The server flushes what it writes (client records, the exported file) before it answers; on
  // a disk busy with other writers that can take seconds.
  static constexpr int kReplyWaitMs = 30000;

  struct Result {
    std::string challenge;
    std::string reply;  // "OK", "NOK", "NOA", or empty when none came
    std::string file;   // the configuration received
    int error = 0;      // the first negative csc result
  };

  CscTestClient(int port, std::string folder) : port_(port), folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }

  // Connects and reads the challenge; the connection number, negative on failure.
  int Open(Result& result) {
    csc_.Release();
    csc_.Attach();
    csc_.SetString(-1, Csc::kTransferFolder, folder_);
    // The server may still be starting (a program's server waits seconds before it listens, longer
    // on a busy machine): a refused connection is tried again for up to two minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int c = csc_.Connect("127.0.0.1", port_, 5000);
    while (c == CSC_IO && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c = csc_.Connect("127.0.0.1", port_, 5000);
    }
    if (c < 0) return Fail(result, c);
    char buffer[128];
    if (csc_.AwaitData(c, kReplyWaitMs) <= 0) return Fail(result, CSC_TIMEOUT);
    const int n = csc_.GetData(c, buffer, sizeof buffer);
    if (n < 0) return Fail(result, n);
    result.challenge.assign(buffer, static_cast<std::size_t>(n));
    return c;
  }
  static std::string Request(const std::string& secret, const std::string& challenge, char command, char parSet,
                             const std::string& name) {
    return CscResponse(secret, challenge, command, parSet, name) + command + parSet + name;
  }
  // Sends the request and reads a reply of up to 3 characters (none within the time-out: "").
  void Ask(int c, const std::string& request, Result& result) {
    int r = csc_.PutData(c, request.data(), request.size());
    if (r < 0) {
      Fail(result, r);
      return;
    }
    char buffer[16];
    if (csc_.AwaitData(c, kReplyWaitMs) <= 0) return;
    r = csc_.GetData(c, buffer, sizeof buffer);
    if (r < 0) {
      Fail(result, r);
      return;
    }
    result.reply.assign(buffer, static_cast<std::size_t>(r));
  }

  // Command "2": the configuration of `parSet` for the client `name`.
  Result Fetch(const std::string& secret, char parSet, const std::string& name) {
    Result result;
    const int c = Open(result);
    if (c < 0) return result;
    Ask(c, Request(secret, result.challenge, '2', parSet, name), result);
    if (result.reply == "OK") {
      csc_.PutData(c, "go", 2);
      std::filesystem::remove(folder_ + "/" + Csc::kReceivedFileName);
      int r = csc_.GetFile(c, "*");
      while (r > 0) r = csc_.GetFile(c, nullptr);
      if (r < 0) Fail(result, r);
      std::ifstream in(folder_ + "/" + Csc::kReceivedFileName, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      result.file = text.str();
      csc_.PutData(c, "ack", 3);
    }
    csc_.Close(c);
    return result;
  }

  // Command "3": sends `content` under the file name `name` given to the server.
  Result Send(const std::string& secret, char parSet, const std::string& clientName, const std::string& content) {
    Result result;
    const int c = Open(result);
    if (c < 0) return result;
    Ask(c, Request(secret, result.challenge, '3', parSet, clientName), result);
    if (result.reply == "OK") {
      std::ofstream(folder_ + "/upload.CXC", std::ios::binary) << content;
      int r = csc_.PutFile(c, "upload.CXC");
      while (r > 0) r = csc_.PutFile(c, nullptr);
      if (r < 0) Fail(result, r);
      // The server closes once it has loaded the file.
      char buffer[4];
      if (csc_.AwaitData(c, 20000) > 0) csc_.GetData(c, buffer, sizeof buffer);
    }
    csc_.Close(c);
    return result;
  }

  Csc& csc() { return csc_; }

 private:
  int Fail(Result& result, int error) {
    if (result.error == 0) result.error = error;
    return error;
  }

  int port_;
  std::string folder_;
  Csc csc_;
};
