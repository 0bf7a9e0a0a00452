// Every dialog of the restore that draws a default button, opened as the program opens it, with
// the keyboard where the dialog puts it: Return clicks the button drawn as the default one (never
// another button that happens to hold the keyboard, such as View Log), Escape ends the dialog as
// its cancel button does (a dialog without one is closed).
#include <QAbstractButton>
#include <QTest>

#include <map>
#include <string>

#include "every_recovery_dialog.h"
#include "pages/job_selection_host.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/host.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "toolkit/image_button.h"

namespace recovery_ui_test {
namespace {

// "Recovery Error": the files a restore could not copy, with View Log beside OK.
struct FailedFilesHost : pages::JobSelectionHost {
  std::vector<SourcePathRecord*> Jobs() override { return {}; }
  void ShowRecoveryLog() override { ++logShown; }
  int logShown = 0;
};

// What happened to one dialog under one key.
struct Outcome {
  int drawnDefault = 0;  // the id of the button drawn as the default one
  int clicked = 0;       // the id of the button the key clicked (0: none)
  bool endedByKey = false;
  INT_PTR result = 0;
  int answer = 0;  // the overwrite question's answer
};

constexpr int kCancelIds[] = {IDCANCEL, OverwriteQueryDialog::kCancelButton, FilePropertiesDialog::kClose};

class DefaultButtonKeysTest : public RecoveryDialogsTest {
 protected:
  // Shows `dialog` modally; once it is up, `act` works it (a key, or a click). A dialog the act
  // did not end is cancelled.
  Outcome Run(CDialog& dialog, const std::function<void(CDialog&)>& act) {
    Outcome o;
    answer = [&](CWnd*) {
      ui_test::ProcessEvents();
      for (QObject* child : dialog.GetWidget()->children()) {
        auto* host = dynamic_cast<platform::ui::WndHostBase*>(child);
        CWnd* control = host ? host->owner() : nullptr;
        if (!control) continue;
        const int id = control->GetDlgCtrlID();
        if (auto* image = dynamic_cast<CImageButton*>(control); image && image->alternate && image->IsWindowVisible())
          o.drawnDefault = id;
        if (auto* button = qobject_cast<QAbstractButton*>(child))
          QObject::connect(button, &QAbstractButton::clicked, [&o, id] { o.clicked = id; });
      }
      act(dialog);
      ui_test::ProcessEvents();
      o.endedByKey = dialog.GetResult() != 0;
      if (!o.endedByKey) Command(&dialog, IDCANCEL);
    };
    poll.start();
    o.result = dialog.DoModal();
    poll.stop();
    answered.clear();
    if (auto* overwrite = dynamic_cast<OverwriteQueryDialog*>(&dialog)) o.answer = overwrite->Answer;
    return o;
  }
  static void Key(CDialog& dialog, Qt::Key key) {
    QWidget* focus = dialog.GetWidget()->focusWidget();
    QTest::keyClick(focus ? focus : dialog.GetWidget(), key);
  }
  static void ClickCancel(CDialog& dialog) {
    for (int id : kCancelIds)
      if (CWnd* cancel = dialog.GetDlgItem(id); cancel && cancel->IsWindowVisible()) {
        ui_test::Click(cancel->GetWidget());
        return;
      }
  }

  // Every dialog once, each visited by `visit` with its name.
  void ForEveryDialog(const std::function<void(CDialog&, const std::string&)>& visit) {
    ForEveryRecoveryDialog(*window, "Recover the file >a.txt< with version date 2024-05-17", visit);
    FilePropertiesDialog properties(*window, "C:\\Data\\a.txt");
    visit(properties, "File Properties");
    ArchiveMediumRecord medium;
    ExternalMediaDialog external(medium, window.get());
    visit(external, "external medium");
    ScanExternalMediaDialog scan(window.get());
    visit(scan, "scan external media");
    FailedFilesHost host;
    CStringList lines;
    lines.AddTail(CString("C:\\Data\\a.txt\tAccess denied"));
    pages::JobSelectionDialog failed(host, window.get());
    failed.mode = 9;
    failed.checkBoxes = FALSE;
    failed.count = 3;
    failed.lines = &lines;
    visit(failed, "Recovery Error");
    EXPECT_EQ(host.logShown, 0) << "a key opened the recovery log";
  }
};

TEST_F(DefaultButtonKeysTest, ReturnClicksTheButtonDrawnAsDefaultAndEscapeCancels) {
  OpenOn(1, false);
  std::map<std::string, Outcome> onReturn, onEscape, onCancel;
  ForEveryDialog([&](CDialog& d, const std::string& name) { onReturn[name] = Run(d, [](CDialog& d) { Key(d, Qt::Key_Return); }); });
  ForEveryDialog([&](CDialog& d, const std::string& name) { onEscape[name] = Run(d, [](CDialog& d) { Key(d, Qt::Key_Escape); }); });
  ForEveryDialog([&](CDialog& d, const std::string& name) { onCancel[name] = Run(d, ClickCancel); });
  ASSERT_GE(onReturn.size(), 13u);
  for (const auto& [name, o] : onReturn) {
    SCOPED_TRACE(name);
    ASSERT_NE(o.drawnDefault, 0) << "no button drawn as the default one";
    EXPECT_EQ(o.clicked, o.drawnDefault) << "Return clicked another button";
    const Outcome& esc = onEscape[name];
    EXPECT_TRUE(esc.endedByKey) << "Escape left the dialog open";
    EXPECT_EQ(esc.clicked, 0) << "Escape clicked a button";
    // A dialog with a cancel button on screen ends as that button ends it; one without (a
    // list that only informs, a question with one answer) is closed.
    const Outcome& cancel = onCancel[name];
    if (cancel.endedByKey) {
      EXPECT_EQ(esc.result, cancel.result);
      EXPECT_EQ(esc.answer, cancel.answer);
    }
  }
}

}  // namespace
}  // namespace recovery_ui_test
