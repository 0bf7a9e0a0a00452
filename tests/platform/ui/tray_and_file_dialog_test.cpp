// The tray icon's recording stand-in and the file dialog.
#include <QFileDialog>
#include <QTimer>
#include <fstream>

#include "platform/afx/message_box_types.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/tray_icon.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"

namespace {

constexpr UINT kTrayMessage = WM_USER + 20;

class TrayOwner : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> clicks;
  // The first parameter carries the icon's uID and the second the mouse message. The message still
  // goes on to the base class after it is recorded.
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == kTrayMessage) clicks.emplace_back(w, l);
    return CWnd::WindowProc(message, w, l);
  }
};

class TrayTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    platform::ui::ForceTrayStandIn(true);
    platform::ui::ClearTrayRecord();
  }
  void TearDown() override {
    platform::ui::ClearTrayRecord();
    platform::ui::ForceTrayStandIn(false);
    GuiTest::TearDown();
  }
};

TEST_F(TrayTest, TheStandInRecordsTheIconAndDeliversClicks) {
  TrayOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, "Tray", "Tray", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  NOTIFYICONDATA data;
  data.hWnd = owner.m_hWnd;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.iconId = 128;
  std::snprintf(data.szTip, sizeof data.szTip, "Chronoarchive");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data)) << "the same icon twice";
  // The flags name the fields that count, so this change replaces the tip and leaves the icon at
  // 128.
  data.uFlags = NIF_TIP;
  std::snprintf(data.szTip, sizeof data.szTip, "Backup running");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
  const auto icons = platform::ui::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, "Backup running");
  EXPECT_EQ(icons[0].iconId, 128u);

  EXPECT_TRUE(platform::ui::SimulateTrayClick(owner.m_hWnd, 1, WM_LBUTTONDBLCLK));
  // The click reaches the window as an event, so events must run before the record is read.
  ui_test::ProcessEvents();
  ASSERT_EQ(owner.clicks.size(), 1u);
  EXPECT_EQ(owner.clicks[0], std::make_pair(WPARAM{1}, LPARAM{WM_LBUTTONDBLCLK}));

  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_FALSE(platform::ui::SimulateTrayClick(owner.m_hWnd, 1, WM_LBUTTONUP));
  // The refused second add leaves no entry in the list.
  EXPECT_EQ(platform::ui::TrayCalls(), (std::vector<std::string>{"add 1", "modify 1", "delete 1"}));
}

class FileDialogTest : public ui_test::GuiTest {};

TEST_F(FileDialogTest, AnswersTheChosenFileOrCancel) {
  TempDir dir;
  const std::string file = dir.WriteFile("settings.cxc", "x");
  CFileDialog open(TRUE, "cxc", nullptr, OFN_FILEMUSTEXIST, "Configurations (*.cxc)|*.cxc|All files (*.*)|*.*||");
  open.m_initialDir = dir.path();
  QTimer::singleShot(0, [&] {
    QFileDialog* shown = CFileDialog::Active();
    ASSERT_NE(shown, nullptr);
    // The pipe-separated pairs become Qt name filters. The pattern *.* turns into *, since in Qt
    // the former would leave out names without a dot.
    EXPECT_EQ(shown->nameFilters(), (QStringList{"Configurations (*.cxc)", "All files (*)"}));
    shown->selectFile(QString::fromStdString(file));
    // QFileDialog::accept is protected, so it is invoked by name.
    QMetaObject::invokeMethod(shown, "accept");
  });
  EXPECT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetPathName(), file.c_str());
  EXPECT_EQ(open.GetFileName(), "settings.cxc");
  EXPECT_EQ(open.GetFileExt(), "cxc");

  CFileDialog save(FALSE);
  QTimer::singleShot(0, [] { CFileDialog::Active()->reject(); });
  EXPECT_EQ(save.DoModal(), IDCANCEL);
}

}  // namespace
