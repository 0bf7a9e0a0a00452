// The window programs' start: fitting fonts, the text calibration with the carried font, and
// the platform's box answering the libraries' message boxes from worker threads.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "base/message_box.h"
#include "base/text_width.h"
#include "base_ui/text_calibration.h"
#include "base_ui/window_app.h"
#include "platform/ui/window_messages.h"
#include "ui/gui_test.h"

namespace {

class WindowAppTest : public ui_test::GuiTest {
 protected:
  void TearDown() override {
    SetTextScaleFactor(1.0);
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  int Measure(CFont* font) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(font);
    return dc.GetTextExtent(kFittingSample).cx;
  }
};

TEST_F(WindowAppTest, FittingFontsMeetTheirWidth) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  for (int width : {120, 190, 300}) {
    std::unique_ptr<CFont> font(CreateFittingFont(&dc, width, FW_NORMAL, "Arial"));
    ASSERT_NE(font, nullptr);
    const int measured = Measure(font.get());
    // At least 0.96 of the width; a step of one pixel may overshoot 1.05 (then it is kept).
    EXPECT_GE(measured, 0.96 * width) << width;
    EXPECT_LE(measured, 1.12 * width) << width;
  }
  // Too wide already at the smallest height: "MS Sans Serif" gives way to "Arial".
  std::unique_ptr<CFont> tiny(CreateFittingFont(&dc, 1, FW_NORMAL, "MS Sans Serif"));
  ASSERT_NE(tiny, nullptr);
  LOGFONT lf;
  tiny->GetLogFont(&lf);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfHeight, 1);
  EXPECT_EQ(CreateFittingFont(&dc, 100, FW_NORMAL, "No Such Face"), nullptr);
}

// With the carried Liberation fonts the start-up values are the same on every machine.
TEST_F(WindowAppTest, TheSixFontsAndTheScaleFactorArePinned) {
  DialogFonts fonts;
  ASSERT_TRUE(CreateDialogFonts(&fonts));
  EXPECT_EQ(fonts.heading, fonts.bold.get());
  const struct {
    const char* name;
    CFont* font;
    const char* face;
    int height;
  } pinned[] = {
      {"normal", fonts.normal.get(), "MS Sans Serif", 11}, {"small", fonts.small.get(), "MS Sans Serif", 10},
      {"bold", fonts.bold.get(), "MS Sans Serif", 12},     {"large", fonts.large.get(), "Arial", 17},
      {"fixed", fonts.fixed.get(), "Courier", 11},
  };
  for (const auto& p : pinned) {
    LOGFONT lf;
    p.font->GetLogFont(&lf);
    EXPECT_STREQ(lf.lfFaceName, p.face) << p.name;
    EXPECT_EQ(lf.lfHeight, p.height) << p.name;
  }
  TextCalibration calibration;
  ASSERT_TRUE(CalibrateTextWidths(fonts.normal.get(), &calibration));
  EXPECT_NEAR(calibration.textScale, 0.939, 0.001);
  EXPECT_EQ(TextScaleFactor(), calibration.textScale);
  EXPECT_EQ(calibration.dialogBorderOffset, CPoint(0, 0)) << "layout sizes are client sizes";
  EXPECT_EQ(calibration.frameWidth, 0);
  EXPECT_EQ(calibration.frameHeight, 0);
  TextCalibration again;
  ASSERT_TRUE(CalibrateTextWidths(fonts.normal.get(), &again));
  EXPECT_EQ(again.textScale, calibration.textScale) << "a second calibration gives the same factor";
}

TEST_F(WindowAppTest, AWorkersBoxAppearsOnTheGuiThreadAndTheWorkerGetsTheAnswer) {
  InstallPlatformMessageBoxes();
  std::atomic<int> answer{0};
  // The box runs its own loop on the GUI thread: it is answered from a timer inside it.
  std::string text;
  bool onGuiThread = false;
  bool workerWaited = false;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    answerer.stop();
    onGuiThread = box->thread() == QApplication::instance()->thread() && QThread::currentThread() == box->thread();
    text = box->text().toStdString();
    workerWaited = answer.load() == 0;
    box->button(QMessageBox::Yes)->click();
  });
  answerer.start(5);
  std::thread worker([&] { answer = ShowMessageBox(nullptr, "Overwrite the older copy?", MB_YESNO | MB_ICONQUESTION); });
  const bool answered = platform::ui::PumpUntil([&] { return answer.load() != 0; }, 10000);
  worker.join();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(onGuiThread);
  EXPECT_TRUE(workerWaited) << "the worker waits for the answer";
  EXPECT_EQ(text, "Overwrite the older copy?");
  EXPECT_EQ(answer.load(), IDYES);
}

TEST_F(WindowAppTest, EscAndTheCloseBoxGiveTheSafeAnswer) {
  InstallPlatformMessageBoxes();
  const struct {
    UINT type;
    int answer;
  } cases[] = {{MB_YESNO, IDNO}, {MB_OKCANCEL, IDCANCEL}, {MB_OK, IDOK}, {MB_YESNOCANCEL, IDCANCEL}};
  for (const auto& c : cases) {
    QMetaObject::invokeMethod(qApp, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    }, Qt::QueuedConnection);
    EXPECT_EQ(ShowMessageBox(nullptr, "Question", c.type), c.answer) << c.type;
  }
}

}  // namespace
