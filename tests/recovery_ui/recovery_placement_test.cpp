// Every dialog of the restore, opened twice over the Backup-Browser, lies over the browser's
// centre: the size a dialog takes for its form (a settings dialog without lists is shorter) does
// not leave it where its template's size was centred; a size kept for its lists is only a size.
#include <cstdlib>
#include <string>
#include <vector>

#include "every_recovery_dialog.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "ui/gui_test.h"

namespace recovery_ui_test {
namespace {

TEST_F(RecoveryDialogsTest, EveryRecoveryDialogOpensOverTheBrowsersCentreEachTime) {
  OpenOn(1, false);
  ui_test::ProcessEvents();
  CRect browser;
  window->GetWindowRect(&browser);
  const CPoint centre = browser.CenterPoint();
  std::vector<std::string> off;
  const auto check = [&](CDialog& dialog, const std::string& name) {
    CRect r;
    answer = [&](CWnd* w) {
      ui_test::ProcessEvents();
      w->GetWindowRect(&r);
      w->SendMessage(WM_CLOSE, 0, 0);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
    const CPoint at = r.CenterPoint();
    if (r.IsRectEmpty() || std::abs(at.x - centre.x) > 10 || std::abs(at.y - centre.y) > 10)
      off.push_back(name + ": centre " + std::to_string(at.x) + "," + std::to_string(at.y));
  };
  for (int opening = 0; opening < 2; ++opening) {
    ForEveryRecoveryDialog(*window, "Recover the file >a.txt< with version date 2024-05-17", check);
    FilePropertiesDialog properties(*window, "C:\\Data\\a.txt");
    check(properties, "recovery_file_properties");
  }
  EXPECT_TRUE(off.empty()) << "the browser's centre is " << centre.x << "," << centre.y << ":\n"
                           << [&] {
                                std::string all;
                                for (const std::string& line : off) all += line + "\n";
                                return all;
                              }();
}

}  // namespace
}  // namespace recovery_ui_test
