/*
 * Provides a plain job settings window with three fields: identifier, source and destination. The
 * fields are filled from workingCopy when the dialog starts and written back by TakeFields, on OK
 * or at a session's end. Closing only hides the window and tells the parent, which reads the data
 * and destroys it.
 */
#include "base/message_box.h"
#include "settings/job_configuration.h"
#include "shell_ui/job_settings_window.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

JobSettingsWindow::~JobSettingsWindow() {
  JobConfig().ReleaseScheduleRecords(loadedSchedules);
  JobConfig().ReleaseScheduleRecords(editedSchedules);
}

namespace {

constexpr UINT kTemplate = 9951;
constexpr int kIdentifierId = 1100, kSourceId = 1101, kDestinationId = 1102;
constexpr int kEmptyNameText = 2591;

class JobSettingsStandIn : public CMyDialog, public JobSettingsWindow {
 public:
  JobSettingsStandIn() : CMyDialog(kTemplate, nullptr, 3000) { RegisterButtonClasses(); }

  // The page asked for is ignored: this window has a single page and reports it as 11.
  BOOL Open(CWnd* parent, int) override {
    m_pParentWnd = parent;
    if (!Create(kTemplate, parent)) return FALSE;
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
    return TRUE;
  }
  int ShownJobPage() const override { return 11; }
  BOOL CommitCheck() override { return TakeFields(); }
  CWnd* Window() override { return this; }

  BOOL OnInitDialog() override {
    CMyDialog::OnInitDialog();
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetText(6329);
    cancel_.SetText(6300);
    SetField(kIdentifierId, workingCopy.Bezeichnung);
    SetField(kSourceId, workingCopy.SourcePath);
    SetField(kDestinationId, workingCopy.DestPath);
    if (CWnd* source = GetDlgItem(kSourceId)) source->SetFocus();
    // FALSE tells Windows that the focus was set here; TRUE would move it to the dialog's first
    // control.
    return FALSE;
  }
  // The base class is not called, since it would end the dialog before the parent has taken the
  // data.
  void OnOK() override {
    if (!TakeFields()) {
      ShowMessageBox(this, LoadStr(kEmptyNameText), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    Close(TRUE);
  }
  void OnCancel() override { Close(FALSE); }

 private:
  void SetField(int id, const MyCString& text) {
    if (CWnd* field = GetDlgItem(id)) field->SetWindowText(text);
  }
  CString Field(int id) {
    CString text;
    if (CWnd* field = GetDlgItem(id)) field->GetWindowText(text);
    return text;
  }
  // A job needs its two paths.
  BOOL TakeFields() {
    // Nothing is written until both paths are filled, so a refused check leaves workingCopy as it
    // was. The identifier may stay empty.
    const CString identifier = Field(kIdentifierId), source = Field(kSourceId), destination = Field(kDestinationId);
    if (source.IsEmpty() || destination.IsEmpty()) return FALSE;
    // The flag is only ever set here, so a change taken by an earlier check is not forgotten by a
    // later one.
    if (MyCString(identifier) != workingCopy.Bezeichnung || MyCString(source) != workingCopy.SourcePath ||
        MyCString(destination) != workingCopy.DestPath)
      changed = TRUE;
    workingCopy.Bezeichnung = MyCString(identifier);
    workingCopy.SourcePath = MyCString(source);
    workingCopy.DestPath = MyCString(destination);
    return TRUE;
  }
  void Close(BOOL commit) {
    ShowWindow(SW_HIDE);
    // SendMessage returns after the parent has handled the closing, and by then this object may be
    // gone: no member may be used after it.
    if (m_pParentWnd) m_pParentWnd->SendMessage(kJobWindowClosedMessage, 0, commit);
  }
  OKButton ok_;
  AbbrechenButton cancel_;
};

}  // namespace

std::unique_ptr<JobSettingsWindow> MakeJobSettingsStandIn() { return std::make_unique<JobSettingsStandIn>(); }
