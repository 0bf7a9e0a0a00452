/*
 * Runs the three wizard pages that settle where a backup goes: a folder, or a server connection
 * and then a folder on that server. Each OnInitDialog fills the controls from the wizard
 * controller; Next and Back read the controls again and pass their values to step functions, and
 * the result of those called by Next decides whether the page may be left. The server and
 * server-folder pages share the connection held behind SelectedFtpConnection(), which is read and
 * assigned in place, so a choice made on one is what the other works with.
 */
#include "wizard_ui/destination_pages.h"

#include <vector>

#include "base/path_strings.h"
#include "fileio/server_connection_edit.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "pages_ui/select_directory_dialog.h"
#include "toolkit/button_captions.h"
#include "toolkit/ftp_field_helpers.h"
#include "toolkit/help_topics.h"
#include "toolkit/path_fields.h"
#include "wizard/path_steps.h"

namespace wizard {

namespace {

enum : int { kFtpConnectionsHelp = 479, kTestCaption = 6345 };

}  // namespace

// ---- Destination

BEGIN_MESSAGE_MAP(CDestinationWizardPage, WizardPage)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kFtpBox, OnFtpToggle)
  ON_EN_CHANGE(kDestination, OnDestinationChange)
END_MESSAGE_MAP()

CDestinationWizardPage::CDestinationWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 2042, parent, controller) {}

BOOL CDestinationWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  SetLabel(1060, 806);
  SetLabel(kDestinationLabel, 807);
  SetLabel(1062, 808);
  SetButtonCaption(kBrowse);
  RegisterHotkey(kBrowse, kBrowseCaption, [this] { OnBrowse(); });
  ftpBox_.SubclassDlgItem(kFtpBox, this);
  const DestinationField field = DestinationInit(Controller());
  // The box gets its state before EnableForFtp runs, because that method reads it back through
  // FtpChecked().
  ftpBox_.SetStyle(field.ftp ? TRUE : FALSE, 0);
  SetPathField(GetDlgItem(kDestination), field.text);
  EnableForFtp();
  Enable(kNext, !field.text.IsEmpty() || field.ftp);
  if (CWnd* edit = GetDlgItem(kDestination)) edit->SetFocus();
  // FALSE tells MFC that the focus is already set; TRUE would let the dialog manager move it to
  // the first control.
  return FALSE;
}

// With the FTP box ticked, the folder field, its label and Browse are all disabled, since the
// folder on the server is asked for on a page of its own.
void CDestinationWizardPage::EnableForFtp() {
  for (int id : {static_cast<int>(kDestinationLabel), static_cast<int>(kDestination), static_cast<int>(kBrowse)})
    Enable(id, !FtpChecked());
}

void CDestinationWizardPage::OnDestinationChange() {
  // A path needs two characters while the FTP box is clear: "C" keeps Next disabled, "C:" enables
  // it. With the box ticked the text does not matter.
  Enable(kNext, FtpChecked() || PathFieldValue(GetDlgItem(kDestination)).GetLength() >= 2);
}

void CDestinationWizardPage::OnBrowse() {
  MyCString start = PathFieldValue(GetDlgItem(kDestination));
  MyCString chosen;
  // Repeats until the chosen folder passes CheckDestinationInput or the dialog is cancelled. A
  // refused folder becomes the next starting point, and the field is written only after the loop,
  // so cancelling leaves it as it was.
  while (true) {
    AppHelpContexts().PushHelpContext(pages::kSelectDirectoryHelp, FALSE);
    pages::SelectDirectoryDialog dialog(this);
    dialog.path = start;
    const bool ok = dialog.DoModal() == IDOK;
    // Popped before the result is examined, so that the early return on cancel cannot leave the
    // help context pushed.
    AppHelpContexts().PopHelpContext();
    if (!ok) return;
    chosen = dialog.path;
    if (CheckDestinationInput(Controller(), chosen)) break;
    start = chosen;
  }
  RemoveTrailingBackslash(chosen);
  SetPathField(GetDlgItem(kDestination), chosen);
}

void CDestinationWizardPage::OnFtpToggle() {
  // Toggled first, because everything below reads the new state through FtpChecked().
  // DestinationFtpToggle receives the old text with the new state and returns the text to show
  // from now on.
  ftpBox_.Toggle();
  EnableForFtp();
  SetPathField(GetDlgItem(kDestination), DestinationFtpToggle(Controller(), PathFieldValue(GetDlgItem(kDestination)), FtpChecked()));
  Enable(kNext, FtpChecked() || !FieldText(kDestination).IsEmpty());
}

BOOL CDestinationWizardPage::Next() {
  return DestinationNext(Controller(), PathFieldValue(GetDlgItem(kDestination)), FtpChecked()) ? TRUE : FALSE;
}

void CDestinationWizardPage::Back() { DestinationBack(Controller(), PathFieldValue(GetDlgItem(kDestination)), FtpChecked()); }

// ---- Server

BEGIN_MESSAGE_MAP(CFtpServerWizardPage, WizardPage)
  ON_CBN_SELCHANGE(kConnections, OnSelectionChange)
  ON_BN_CLICKED(kSettings, OnSettings)
  ON_BN_CLICKED(kTest, OnTest)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CFtpServerWizardPage::CFtpServerWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 4954, parent, controller) {}

// Gives null when the control is missing or its window object is not a CComboBox, so callers test
// the result.
CComboBox* CFtpServerWizardPage::Combo() const { return dynamic_cast<CComboBox*>(GetDlgItem(kConnections)); }

BOOL CFtpServerWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  plainKeyHotkeys = TRUE;
  SetLabel(1060, 809);
  SetButtonCaption(kSettings);
  SetButtonCaption(kTest);
  RegisterHotkey(kSettings, kSettingsCaption, [this] { OpenFtpConnections(); });
  RegisterHotkey(kTest, kTestCaption, [this] { OnTest(); });
  // A negative number means no connection to start with; the connections dialog then opens by
  // itself one second later, once the page has been set up.
  if (FtpServerInitialConnection(Controller()) < 0) SetTimer(kOpenConnectionsTimer, 1000, nullptr);
  Refill();
  return TRUE;
}

// Rebuilds the list from the shared selection and enables Next and Test only when a connection is
// selected. Call it after each change of SelectedFtpConnection(), or the buttons keep their old
// state.
void CFtpServerWizardPage::Refill() {
  const int selected = SelectedFtpConnection();
  if (CComboBox* combo = Combo()) FillFtpConnectionCombo(combo, TRUE, selected);
  Enable(kNext, selected >= 0);
  Enable(kTest, selected >= 0);
}

void CFtpServerWizardPage::OnSelectionChange() {
  CComboBox* combo = Combo();
  if (!combo) return;
  const std::vector<ServerConnection> connections = ServerConnectionsSnapshot();
  if (connections.empty()) return;
  const int index = combo->GetCurSel();
  // The list position is turned into a connection number. Anything outside 1 to size - 1 falls
  // back to the first entry, including the -1 of an empty selection: with three connections,
  // position 2 takes the third, while -1 and 3 take the first.
  SelectedFtpConnection() = connections[index < 1 || index >= static_cast<int>(connections.size()) ? 0 : index].number;
  Refill();
}

void CFtpServerWizardPage::OnTimer(UINT_PTR id) {
  if (id != kOpenConnectionsTimer) return;
  // Stopped before the dialog opens: a modal dialog keeps dispatching messages, so a timer still
  // running would fire again and open a second one.
  KillTimer(kOpenConnectionsTimer);
  OpenFtpConnections();
}

void CFtpServerWizardPage::OpenFtpConnections() {
  AppHelpContexts().PushHelpContext(kFtpConnectionsHelp, FALSE);
  pages::FtpConnectionsDialog dialog(this);
  dialog.callerNumber = SelectedFtpConnection();
  dialog.DoModal();
  AppHelpContexts().PopHelpContext();
  // Whichever way the dialog closed, its current connection is the page's.
  SelectedFtpConnection() = dialog.resultNumber;
  Refill();
}

// Looks the selected number up among the current connections; if none matches, nothing is tested.
void CFtpServerWizardPage::OnTest() {
  for (const ServerConnection& c : ServerConnectionsSnapshot())
    if (c.number == SelectedFtpConnection()) CheckServerConnection(c, this);
}

BOOL CFtpServerWizardPage::Next() { return FtpServerNext(Controller()) ? TRUE : FALSE; }

void CFtpServerWizardPage::Back() { FtpServerBack(Controller()); }

// ---- Folder on the server

BEGIN_MESSAGE_MAP(CFtpPathWizardPage, WizardPage)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_EN_CHANGE(kPath, OnPathChange)
END_MESSAGE_MAP()

CFtpPathWizardPage::CFtpPathWizardPage(CWnd* parent, WizardController& controller)
    : WizardPage(kTemplate, 4955, parent, controller) {}

BOOL CFtpPathWizardPage::OnInitDialog() {
  WizardPage::OnInitDialog();
  // The line is put together from text 813, the label of the selected connection and text 814.
  SetFieldText(1060, LoadStr(813) + ServerConnectionLabel(SelectedFtpConnection(), FALSE) + LoadStr(814));
  SetLabel(1061, 815);
  SetButtonCaption(kBrowse);
  RegisterHotkey(kBrowse, kBrowseCaption, [this] { OnBrowse(); });
  SetFieldText(kPath, FtpPathInit(Controller()));
  if (CWnd* edit = GetDlgItem(kPath)) edit->SetFocus();
  return FALSE;
}

void CFtpPathWizardPage::OnPathChange() { Enable(kNext, FieldText(kPath).GetLength() >= 2); }

void CFtpPathWizardPage::OnBrowse() {
  MyCString start = FieldText(kPath);
  MyCString chosen;
  while (true) {
    AppHelpContexts().PushHelpContext(pages::kSelectDirectoryHelp, FALSE);
    pages::SelectDirectoryDialog dialog(this);
    // Built anew in each round, because the previous round may have changed both the connection
    // and the starting folder.
    dialog.path = ServerDestination(SelectedFtpConnection(), start);
    dialog.connection = SelectedFtpConnection();
    const bool ok = dialog.DoModal() == IDOK;
    AppHelpContexts().PopHelpContext();
    if (!ok) return;
    // The user can switch to another connection inside the dialog. The switch is kept even if the
    // folder is refused below; a negative number leaves the selection alone.
    if (dialog.connection >= 0) SelectedFtpConnection() = dialog.connection;
    chosen = dialog.path;
    // Reduces the choice to a folder relative to the server: a path that names a connection loses
    // its first six characters, then all leading backslashes go. A remainder of "\web\site"
    // becomes "web\site".
    if (ServerConnectionOfPath(chosen) >= 0) chosen = chosen.Mid(6);
    while (!chosen.IsEmpty() && chosen.GetAt(0) == '\\') chosen = chosen.Mid(1);
    if (CheckFtpSubdirectory(Controller(), chosen)) break;
    start = chosen;
  }
  RemoveTrailingBackslash(chosen);
  SetFieldText(kPath, chosen);
}

BOOL CFtpPathWizardPage::Next() {
  MyCString text = FieldText(kPath);
  if (!CheckFtpSubdirectory(Controller(), text)) return FALSE;
  // When this check returns true, the text goes back into the field and the page stays, so the
  // user sees it and has to press Next again.
  if (CheckFtpPathBlanks(this, text)) {
    SetFieldText(kPath, text);
    return FALSE;
  }
  return FtpPathNext(Controller(), text) ? TRUE : FALSE;
}

void CFtpPathWizardPage::Back() { FtpPathBack(Controller(), FieldText(kPath)); }

}  // namespace wizard
