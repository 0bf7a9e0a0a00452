/*
 * Passes message boxes to an installed service, or to a headless one that writes the text to
 * standard error and picks an answer. The installed pointer is shared by all threads, while a
 * preset answer belongs to the thread that set it and lasts for one box.
 */
#include "base/message_box.h"

#include <atomic>
#include <cstdio>

namespace {

thread_local int t_nextHeadlessAnswer = 0;

class HeadlessMessageBox : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    // 0 stands for "no preset", so 0 itself cannot be preset as an answer.
    const int answer = t_nextHeadlessAnswer != 0 ? t_nextHeadlessAnswer : HeadlessMessageBoxAnswer(type);
    std::fprintf(stderr, "[message box, answered %d] %s\n", answer, static_cast<LPCTSTR>(text));
    return answer;
  }
};

HeadlessMessageBox& Headless() {
  static HeadlessMessageBox headless;
  return headless;
}

std::atomic<MessageBoxService*>& Installed() {
  static std::atomic<MessageBoxService*> installed{nullptr};
  return installed;
}

MessageBoxService& Service() {
  MessageBoxService* s = Installed().load();
  return s ? *s : Headless();
}

}  // namespace

void SetMessageBoxService(MessageBoxService* service) { Installed().store(service); }

int HeadlessMessageBoxAnswer(UINT type) {
  // The mask drops icon and default-button flags, so MB_YESNO with an icon still gives IDNO.
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
  }
}

void SetNextHeadlessAnswer(int answer) { t_nextHeadlessAnswer = answer; }

int ShowMessageBox(CWnd* parent, LPCTSTR text, UINT type, UINT helpId, int hideNumber) {
  int answer = Service().Show(parent, MyCString(text), type, helpId, hideNumber);
  // Cleared whichever service answered, so a preset that a visible box did not use cannot answer a
  // later one.
  t_nextHeadlessAnswer = 0;
  return answer;
}

int ShowAppMessageBox(LPCTSTR text, UINT type, UINT helpId) {
  int answer = Service().ShowApp(MyCString(text), type, helpId);
  t_nextHeadlessAnswer = 0;
  return answer;
}

void SetMessageBoxWidth(int width) { Service().SetNextWidth(width); }
