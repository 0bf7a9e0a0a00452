#pragma once
// The program's main window as the tests of the program's wiring open and close it: on its start
// page, with the Backup-Browser and closing hooks of the program's wiring.
#include <memory>

#include <QApplication>

#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "platform/ui/host.h"
#include "recovery_ui/external_media_dialog.h"
#include "closing_wiring.h"
#include "ui/gui_test.h"
#include "pages_ui/shared_backup_passwords.h"
#include "wiring.h"

namespace programtest {

struct MainWindow {
  std::unique_ptr<PageFrame> frame;
  std::shared_ptr<void> link;
  CMainDialog* main = nullptr;
};

// FALSE when the window could not be made.
inline bool OpenMainWindow(ConfigProgram& program, MainWindow& window) {
  RegisterStartPage();
  window.frame = std::make_unique<PageFrame>();
  window.frame->shell = &program.shell;
  window.link = ProgramMainWindowHooks(program, std::make_shared<pages::SharedBackupPasswords>())(*window.frame);
  window.main = new CMainDialog(program, nullptr);
  window.main->frame = window.frame.get();
  if (!window.main->Create(window.main->GetTemplateId(), nullptr)) return false;
  window.frame->pageWindowPlaced = TRUE;
  ui_test::TestApp().m_pMainWnd = window.main;
  window.frame->pageIsAppWindow = TRUE;
  window.main->SwitchToPage(kStartPage);
  ui_test::ProcessEvents();
  return true;
}

// The main window's end: the browser goes with it.
inline void CloseMainWindow(MainWindow& window) {
  window.link.reset();
  if (window.frame) window.frame->DestroyPages();
  window.frame.reset();
  window.main = nullptr;
  ui_test::TestApp().m_pMainWnd = nullptr;
  ui_test::ProcessEvents();
}

// Answers the External Media dialog that a user's archiving start shows when it opens: the
// medium's information stored (Yes), then OK. `mode`: where the dialog's mode goes, when given.
inline void AnswerArchivingMedium(int* mode = nullptr) {
  ui_test::WhenReady([mode] {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(QApplication::activeModalWidget());
    auto* dialog = host ? dynamic_cast<ExternalMediaDialog*>(host->owner()) : nullptr;
    if (!dialog) return false;
    if (mode) *mode = dialog->Mode;
    if (dialog->Mode == 2) dialog->SendMessage(WM_COMMAND, MAKEWPARAM(ExternalMediaDialog::kYes, BN_CLICKED), 0);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  });
}

}  // namespace programtest
