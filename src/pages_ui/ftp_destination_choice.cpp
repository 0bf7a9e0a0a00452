/*
 * Keeps the FTP connection and the local root of a destination field and converts the shown path
 * between its server and local forms. ForJobs and ForArchive return separate static objects, so a
 * change to one never shows in the other. TakeRoot has to fill localRoot before Local can put a
 * root back, while OnServer uses the connection that ChooseFirst, AskNew or ChooseRow has set.
 */
#include "pages_ui/ftp_destination_choice.h"

#include <vector>

#include "fileio/server_connection_edit.h"
#include "pages/job_settings_rules.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "toolkit/ftp_field_helpers.h"
#include "toolkit/help_topics.h"

namespace pages {

namespace {

// The connections dialog's help page.
constexpr int kConnectionsDialogHelp = 479;

}  // namespace

FtpDestinationChoice& FtpDestinationChoice::ForJobs() {
  static FtpDestinationChoice jobs;
  return jobs;
}

FtpDestinationChoice& FtpDestinationChoice::ForArchive() {
  static FtpDestinationChoice archive;
  return archive;
}

bool FtpDestinationChoice::ChooseFirst() {
  if (connection >= 0) return true;
  const std::vector<ServerConnection> connections = ServerConnectionsSnapshot();
  connection = connections.empty() ? 0 : connections.front().number;
  return !connections.empty();
}

bool FtpDestinationChoice::AskNew(CWnd* parent) {
  AppHelpContexts().PushHelpContext(kConnectionsDialogHelp, FALSE);
  FtpConnectionsDialog dialog(parent);
  dialog.callerNumber = -1;
  const bool ok = dialog.DoModal() == IDOK && dialog.resultNumber >= 0;
  AppHelpContexts().PopHelpContext();
  if (ok) connection = dialog.resultNumber;
  return ok;
}

bool FtpDestinationChoice::TakeRoot(MyCString& path) {
  if (path.GetLength() <= 2 || (path.GetAt(1) != ':' && path.Left(2) != "\\\\")) return false;
  const int cut = path.Find('\\', 2);
  localRoot = cut < 0 ? path : path.Left(cut + 1);
  path = cut < 0 ? MyCString() : path.Mid(cut + 1);
  return true;
}

bool FtpDestinationChoice::ChooseRow(int row) {
  const std::vector<ServerConnection> connections = ServerConnectionsSnapshot();
  if (row < 0 || row >= static_cast<int>(connections.size())) return false;
  // A row is a position, not a number: with connections 0, 3 and 7, row 1 selects 3.
  connection = connections[static_cast<size_t>(row)].number;
  return true;
}

void FtpDestinationChoice::FillList(CComboBox* combo) const {
  if (combo) FillFtpConnectionCombo(combo, TRUE, connection);
}

MyCString FtpDestinationChoice::OnServer(const MyCString& shown) const {
  return ServerDisplayForm(connection, StripServerLabel(shown));
}

MyCString FtpDestinationChoice::Local(const MyCString& shown) const { return localRoot + StripServerLabel(shown); }

}  // namespace pages
