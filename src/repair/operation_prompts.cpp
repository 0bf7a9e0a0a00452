/*
 * Answers the operations' questions without a window and records what was asked and told. Each
 * answer goes through Note, which traces the line and appends it to a log under the mutex, so
 * another thread can read the log meanwhile.
 */
#include "repair/operation_prompts.h"

#include "fileio/trace.h"

namespace {
const char* AnswerName(OperationPrompts::Answer a) {
  return a == OperationPrompts::kYes ? "yes" : a == OperationPrompts::kNo ? "no" : "cancel";
}
}  // namespace

// The trace is written before the lock is taken, so no reader waits for it.
void HeadlessPrompts::Note(const std::string& line) {
  DoSpecialTrace(kTraceDelete, MyCString(line.c_str()));
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(line);
}

OperationPrompts::Answer HeadlessPrompts::Ask(int id, const MyCString&, Answer safe) {
  Note("ask " + std::to_string(id) + ": " + AnswerName(safe));
  return safe;
}

// The inner block releases the mutex before Note locks it again; a std::mutex held twice by one
// thread would deadlock.
void HeadlessPrompts::Tell(int id, const MyCString& text, Icon, int) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    told_.push_back(id);
  }
  Note("tell " + std::to_string(id) + ": " + text.str());
}

int HeadlessPrompts::ChooseRepairMode() {
  Note("mode: add missing entries");
  return 0;
}

bool HeadlessPrompts::SelectJobs(int mode, const std::vector<SourcePathRecord*>&) {
  Note("select jobs " + std::to_string(mode) + ": kept");
  return true;
}

std::vector<int> HeadlessPrompts::ChooseMediaToDelete(const std::vector<MyCString>& rows) {
  Note("media list of " + std::to_string(rows.size()) + ": none marked");
  return {};
}

OperationPrompts::Answer HeadlessPrompts::AskAllOrSome(int id, const MyCString&) {
  Note("ask " + std::to_string(id) + ": cancel");
  return kCancel;
}

// The list stays unchanged; the false result is what makes the caller give up the deletion.
bool HeadlessPrompts::ChooseDates(std::vector<DayNumber>& dates) {
  Note("dates of " + std::to_string(dates.size()) + ": cancelled");
  return false;
}

std::vector<std::string> HeadlessPrompts::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

// The copy is made under the lock, so the caller can walk it while further messages arrive.
std::vector<int> HeadlessPrompts::ToldIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return told_;
}
