#pragma once
// A message box service for tests: answers each box with the next of `answers`, then with
// `answer`, and keeps what was asked.
#include <string>
#include <vector>

#include "base/message_box.h"

class RecordingBoxes : public MessageBoxService {
 public:
  explicit RecordingBoxes(int answer = IDOK) : answer(answer) {}
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    texts.push_back(text.str());
    types.push_back(type);
    if (answers.empty()) return answer;
    const int next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  int answer;
  std::vector<int> answers;
  std::vector<std::string> texts;
  std::vector<UINT> types;
};
