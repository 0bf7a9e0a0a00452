/*
 * Covers message boxes with and without a service to show them. With none installed, a box answers
 * at once with a fixed button and its text goes to standard error. An installed service gets each
 * call and its answer is returned to the caller. The service is shared by the whole process, so a
 * test must remove it again.
 */
#include "base/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MessageBox, HeadlessAnswersTheSafeButton) {
  // Where there is a choice, the answer is the button that declines or stops. An icon flag alone
  // leaves the button bits 0, which is MB_OK.
  struct Case { UINT type; int answer; } cases[] = {
      {MB_OK, IDOK}, {MB_OK | MB_ICONSTOP, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO},
      {MB_YESNO | MB_ICONSTOP, IDNO}, {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ICONINFORMATION, IDOK},
  };
  for (auto c : cases) EXPECT_EQ(ShowMessageBox(nullptr, "question", c.type), c.answer) << c.type;
  testing::internal::CaptureStderr();
  ShowAppMessageBox("Communication to ftp.example is possible.", MB_ICONINFORMATION);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Communication to ftp.example is possible."), std::string::npos);
}

TEST(MessageBox, AnInstalledServiceReceivesTheBoxes) {
  struct Recorder : MessageBoxService {
    std::vector<std::string> seen;
    int width = 0;
    int Show(CWnd*, const MyCString& text, UINT type, UINT helpId, int hideNumber) override {
      seen.push_back(text.str() + "/" + std::to_string(type) + "/" + std::to_string(helpId) + "/" +
                     std::to_string(hideNumber));
      return IDYES;
    }
    void SetNextWidth(int w) override { width = w; }
  } recorder;
  SetMessageBoxService(&recorder);
  EXPECT_EQ(ShowMessageBox(nullptr, "Delete?", MB_YESNO | MB_ICONQUESTION, 4620, 33), IDYES);
  EXPECT_EQ(ShowAppMessageBox("Go on?", MB_YESNO, 7), IDYES);
  SetMessageBoxWidth(700);
  // Recorder is a local object, so the pointer to it must go before the test ends.
  SetMessageBoxService(nullptr);
  EXPECT_EQ(ShowMessageBox(nullptr, "after", MB_YESNO), IDNO);
  ASSERT_EQ(recorder.seen.size(), 2u);
  // 36 is MB_YESNO (4) plus MB_ICONQUESTION (32).
  EXPECT_EQ(recorder.seen[0], "Delete?/36/4620/33");
  EXPECT_EQ(recorder.seen[1], "Go on?/4/7/0");
  EXPECT_EQ(recorder.width, 700);
}
