#include "display_program.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "base/date_time.h"
#include "base/password_text.h"
#include "copyrun/copy_messages_file.h"
#include "fileio/program_paths.h"
#include "fileio/text_files.h"
#include "interop/companion.h"
#include "interop/display_passwords.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "settings/registry_access.h"

namespace {

constexpr UINT kPollTimer = 1;
constexpr DWORD kPollMs = 100;
// Message 18 ends the program unless the alive request comes within this time.
constexpr auto kQuitGrace = std::chrono::milliseconds(1000);
constexpr auto kStatusInterval = std::chrono::milliseconds(1000);

}  // namespace

DisplayProgram::~DisplayProgram() {
  ForgetPasswords();
  if (log_ && log_ != stdout) std::fclose(log_);
}

namespace {

void Wipe(MyCString& text) {
  std::string& s = text.str();
  s.resize(s.capacity());
  explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace

void DisplayProgram::ForgetPasswords() {
  for (MyCString& p : passwords_) Wipe(p);
  passwords_.clear();
  nextPassword_ = 0;
}

LRESULT DisplayProgram::OnPasswordMessage(UINT msg) {
  switch (msg) {
    case kDisplayTakePassword: {
      MyCString stored = GetParSetRegistryString(0, "DynData", kPasswordToDisplay, "");
      DeleteParSetRegistryValue(0, "DynData", kPasswordToDisplay, FALSE);
      MyCString password;
      const bool taken = DecodeStoredPassword(password, stored, FALSE) != FALSE;
      Wipe(stored);
      if (!taken) return kPasswordRefuse;
      if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end()) passwords_.push_back(password);
      Wipe(password);
      Log("Recovery passwords kept: " + std::to_string(passwords_.size()));
      return kPasswordAcknowledge;
    }
    case kDisplayForgetPasswords:
      ForgetPasswords();
      Log("Recovery passwords forgotten.");
      return kPasswordAcknowledge;
    case kDisplayFirstPassword:
      nextPassword_ = 0;
      [[fallthrough]];
    case kDisplayNextPassword: {
      if (nextPassword_ >= passwords_.size()) return kPasswordRefuse;
      MyCString stored = EncodeStoredPassword(passwords_[nextPassword_++], FALSE);
      WriteParSetRegistryString(0, "DynData", kPasswordFromDisplay, stored, FALSE);
      Wipe(stored);
      return kPasswordAcknowledge;
    }
  }
  return 0;
}

void DisplayProgram::Log(const std::string& text) {
  std::string line = GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S ").str() + text + "\n";
  std::fputs(line.c_str(), log_);
  std::fflush(log_);
}

LRESULT DisplayProgram::OnMessage(UINT msg, LPARAM lParam) {
  if (msg >= kDisplayTakePassword && msg <= kDisplayNextPassword) {
    // Only the configuration program's requests, which carry the tag.
    return lParam == kPasswordRequestTag ? OnPasswordMessage(msg) : 0;
  }
  if (msg == kDisplayAliveRequest) {
    quitPending_ = false;
    lastActivity_ = Clock::now();
    return kDisplayAliveReply;
  }
  if (msg == kDisplayQuitMessage && passwords_.empty()) {
    quitPending_ = true;
    quitAt_ = Clock::now() + kQuitGrace;
  }
  return 0;
}

int DisplayProgram::Run() {
  log_ = stdout;
  if (!options_.logFile.empty()) {
    log_ = std::fopen(options_.logFile.c_str(), "a");
    if (!log_) {
      std::fprintf(stderr, "ChronoDisplay: cannot open the log %s\n", options_.logFile.c_str());
      return 1;
    }
  }
  if (!endpoint_.Create(GetCopyWindowTitle().str(), [this](UINT msg, WPARAM, LPARAM lParam) { return OnMessage(msg, lParam); })) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      Log("The display program runs already.");
      return 3;
    }
    Log("The display window could not be opened (error " + std::to_string(GetLastError()) + ").");
    return 1;
  }
  if (options_.details) mailbox_.SetBits("Visible", display::kShowsDetails);
  Log("Display program started.");
  lastActivity_ = lastStatus_ = Clock::now();
  loop_.AddEndpoint(endpoint_);
  loop_.SetTimerHandler([this](UINT) { Poll(); });
  loop_.SetTimer(kPollTimer, kPollMs);
  int code = loop_.Run();
  if (options_.details) mailbox_.ClearBits("Visible", display::kShowsDetails);
  Log("Display program ended.");
  return code;
}

void DisplayProgram::Poll() {
  auto now = Clock::now();
  if (quitPending_ && now >= quitAt_) {
    loop_.Quit(0);
    return;
  }
  int request = mailbox_.GetInt("AC_Req");
  if (mailbox_.GetInt("AC_Res") != request) {
    mailbox_.SetInt("AC_Res", request);
    lastActivity_ = now;
  }
  if (mailbox_.HasBits("Visible", display::kWriterActive)) lastActivity_ = now;
  TakeCommand();
  AnswerQuestion();
  if (now - lastStatus_ >= kStatusInterval) {
    lastStatus_ = now;
    LogStatus();
  }
  if (passwords_.empty() && now - lastActivity_ > std::chrono::seconds(options_.idleSeconds)) {
    Log("No copy program for " + std::to_string(options_.idleSeconds) + " seconds.");
    loop_.Quit(0);
  }
}

void DisplayProgram::TakeCommand() {
  int command = mailbox_.GetInt("Command");
  if (command == 0) return;
  mailbox_.SetInt("Command", 0);
  lastActivity_ = Clock::now();
  if (command == display::kCommandAlive) return;
  Log("Command " + std::to_string(command));
  if (command >= display::kCommandSeriesFinished && command < display::kCommandSeriesFinished + 10) {
    ShowSeriesEnd(command - display::kCommandSeriesFinished);
  }
}

void DisplayProgram::ShowSeriesEnd(int parSet) {
  MyCString action = mailbox_.GetText("AText");
  if (!action.IsEmpty()) Log("Action: " + action.str());
  MyCString path = CopyMessagesFile::PathFor(GetCopyLogPath(FALSE, parSet), parSet);
  CInFile in;
  if (!in.Init(path)) return;
  while (!in.m_bEOF) {
    MyCString line;
    in.ReadLine(line);
    if (!line.IsEmpty()) Log("Message: " + line.str());
  }
  in.Close();
}

void DisplayProgram::AnswerQuestion() {
  MyCString question = mailbox_.GetText("IText");
  if (question.IsEmpty()) return;
  const std::string& q = question.str();
  size_t blank = q.find(' ');
  unsigned flags = static_cast<unsigned>(std::strtoul(q.substr(0, blank).c_str(), nullptr, 10));
  int answer = AnswerFor(options_, flags);
  Log("Question: " + (blank == std::string::npos ? std::string() : q.substr(blank + 1)));
  Log("Answer: " + std::to_string(answer));
  mailbox_.SetInt("IResponse", answer);
  mailbox_.SetText("IText", "");
}

void DisplayProgram::LogStatus() {
  std::string status;
  for (int line = 1; line <= 3; ++line) status += "[" + mailbox_.GetTextLine(line).str() + "] ";
  if (mailbox_.HasBits("Visible", display::kShowsDetails)) {
    status += "job " + std::to_string(mailbox_.GetInt("ANrIst")) + "/" + std::to_string(mailbox_.GetInt("ANrGes"));
    status += " job " + std::to_string(mailbox_.GetInt("EinzelProgress") / 10) + "%";
    status += " run " + std::to_string(mailbox_.GetInt("GesamtProgress") / 10) + "%";
    status += " files " + std::to_string(mailbox_.GetInt("AnzFilesProc")) + "/" +
              std::to_string(mailbox_.GetInt("AnzFilesToProc")) + " of " + std::to_string(mailbox_.GetInt("AnzFilesKat"));
    status += " errors " + std::to_string(mailbox_.GetInt("AnzErrors"));
    status += " left " + std::to_string(mailbox_.GetInt("ASecondsRest")) + " s";
  }
  if (status == lastStatusText_) return;
  lastStatusText_ = status;
  Log(status);
}
