#include "archiving/archiving_ports.h"

namespace archiving {

Answer SafeAnswer(Question question) {
  switch (question) {
    case Question::LabelExists:
      return Answer::Cancel;  // the box's default button: nothing is added to an old medium
    case Question::SkipLargeFile:
      return Answer::Ok;      // skip it; the result log names it
    case Question::AllowSplit:
      return Answer::No;      // the configured choice stays; the run ends
    case Question::DiscNotReady:
    case Question::NoMultiSession:
    case Question::NextDisc:
      return Answer::Cancel;  // nobody can change the disc; the settings stay
  }
  return Answer::Cancel;
}

Answer HeadlessArchiveUi::Ask(Question question, const MyCString& text) {
  Answer a = SafeAnswer(question);
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(MyCString("? ") + text);
  return a;
}

void HeadlessArchiveUi::Show(const MyCString& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(MyCString("! ") + text);
}

std::vector<MyCString> HeadlessArchiveUi::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace archiving
