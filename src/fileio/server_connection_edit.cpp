/*
 * Lets windows edit server connections as plain values, apart from the shared table of records
 * that the transfers use. ServerConnectionsSnapshot copies the table out, and
 * ReplaceServerConnections rebuilds it from the edited list and saves it; both hold the table lock
 * while they touch it. A test runs on a record of its own, so a connection can be tried before it
 * is stored. The functions at the end pass on to the FTP layer.
 */
#include "fileio/server_connection_edit.h"

#include "base/error_texts.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_internal.h"
#include "fileio/ftp/ftp_paths.h"
#include "platform/inet/wininet.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

// FromRecord and ToRecord must name the same fields: the table is rebuilt from these copies, so a
// field left out of either one is lost when an edited list is put back.
ServerConnection FromRecord(const FtpConnectionRecord& r) {
  ServerConnection c;
  c.number = r.Index;
  c.name = r.ConnectionName;
  c.address = r.Address;
  c.user = r.UserName;
  c.password = r.Password;
  c.maxSessions = r.MaxActiveFTPConnections;
  c.plainFtpAllowed = r.PlainFtpAllowed;
  c.checkCertificate = r.CheckCertificate;
  c.registrySlot = r.RegistrySlot;
  c.lowLevelServer = r.LowLevelServer;
  c.undecodedPassword = r.UndecodedPassword;
  return c;
}

void ToRecord(const ServerConnection& c, FtpConnectionRecord* r) {
  r->Index = c.number;
  r->ConnectionName = c.name;
  r->Address = c.address;
  r->UserName = c.user;
  r->Password = c.password;
  r->MaxActiveFTPConnections = c.maxSessions;
  r->PlainFtpAllowed = c.plainFtpAllowed;
  r->CheckCertificate = c.checkCertificate;
  r->RegistrySlot = c.registrySlot;
  r->LowLevelServer = c.lowLevelServer;
  r->UndecodedPassword = c.undecodedPassword;
}

}  // namespace

std::vector<ServerConnection> ServerConnectionsSnapshot() {
  std::vector<ServerConnection> list;
  FtpTableLock lock;
  PointerArray& table = FtpConnectionTable();
  // Empty slots are skipped, so a position in the list is not the connection's number; `number`
  // is.
  for (int i = 0; i < table.GetCount(); ++i)
    if (auto* r = static_cast<FtpConnectionRecord*>(table.GetAt(i))) list.push_back(FromRecord(*r));
  return list;
}

void ReloadServerConnections() { LoadFtpConnections(); }

void ReplaceServerConnections(const std::vector<ServerConnection>& connections) {
  {
    FtpTableLock lock;
    PointerArray& table = FtpConnectionTable();
    // Every record is freed here, so a record pointer taken from the table earlier is no longer
    // valid afterwards.
    for (int i = 0; i < table.GetCount(); ++i) delete static_cast<FtpConnectionRecord*>(table.GetAt(i));
    table.RemoveAll();
    for (const ServerConnection& c : connections) {
      if (c.number < 0) continue;
      auto* r = new FtpConnectionRecord();
      ToRecord(c, r);
      // When two entries have the same number the later one wins, and the earlier record is freed
      // before its slot is overwritten. The size is tested first because the slot may not exist
      // yet: numbers 0 and 3 alone make four slots, two of them empty.
      delete static_cast<FtpConnectionRecord*>(c.number < table.GetCount() ? table.GetAt(c.number) : nullptr);
      table.SetAtGrow(c.number, r);
    }
  }
  // Runs after the block, when the lock has been released.
  SaveFtpConnections();
}

ServerConnectionTest TestServerConnection(const ServerConnection& connection) {
  ServerConnectionTest result;
  // A connection without a registry slot has no stored count of sessions to compare, so the limit
  // is not tested for it.
  if (connection.registrySlot >= 0) {
    const int active = GetParSetRegistryInt(App().parSet, FtpKeyName(connection.registrySlot), "ActiveConnections", 0);
    // With a limit of 2 and 2 sessions active the test is refused before the server is contacted,
    // as it would itself need one more.
    if (active >= connection.maxSessions) {
      result.refusedByLimit = true;
      return result;
    }
  }
  FtpConnectionRecord record;
  ToRecord(connection, &record);
  const int flags = TestFtpConnection(record);
  // Has to follow the test directly, because any later call may change the last error.
  result.error = GetLastError();
  // The low five bits tell which steps succeeded; the encryption flag is taken out separately.
  result.steps = flags & 31;
  result.encrypted = (flags & kFtpTestEncrypted) != 0;
  return result;
}

void CheckServerConnection(const ServerConnection& connection, CWnd* parent) {
  const ServerConnectionTest test = TestServerConnection(connection);
  MyCString text;
  if (test.refusedByLimit) {
    const int active = GetParSetRegistryInt(App().parSet, FtpKeyName(connection.registrySlot), "ActiveConnections", 0);
    text.Format(LoadStr(3084), static_cast<LPCTSTR>(connection.address), active);
    ShowMessageBox(parent, text, 16);
    return;
  }
  if (test.Passed()) {
    // The log-in crossed the network in the clear unless the session ran over TLS: say so.
    text.Format(LoadStr(3085), static_cast<LPCTSTR>(connection.address));
    text += LoadStr(test.encrypted ? 2896 : 2897);
    ShowMessageBox(parent, text, test.encrypted ? 64 : 48);
    return;
  }
  const int f = test.steps;
  // The first missing step, from the lowest bit up, chooses the message: steps = 3 has bits 1 and
  // 2 but not 4, so text 3089 is shown. With the first four present it is 3090.
  const UINT id = !(f & 1) ? 3086 : !(f & 2) ? 3087 : !(f & 4) ? 3089 : !(f & 8) ? 3088 : 3090;
  text.Format(LoadStr(id), static_cast<LPCTSTR>(connection.address));
  // The extended error says only that the server sent a reply of its own, so its number would
  // explain nothing.
  if (test.error != 0 && test.error != ERROR_INTERNET_EXTENDED_ERROR)
    text += "\n\n(" + UIntToString(test.error) + ")  " + GetErrorText(test.error);
  ShowMessageBox(parent, text, 16);
}

void CheckFTPConnection(const FtpConnectionRecord* record, CWnd* parent) {
  // A null record ends quietly, without a message.
  if (record) CheckServerConnection(FromRecord(*record), parent);
}

// The form is tested first, so a drive or network path gives -1 and its text is never read for a
// connection number.
int ServerConnectionOfPath(const MyCString& path) { return IsFTPPath(path) ? FtpConnectionNumber(path) : -1; }

MyCString ServerPathPrefix(int number) { return MakeFTPPathPrefix(number); }

BOOL CheckServerLabel(MyCString& path, int& number, const MyCString& fieldName, CWnd* parent) {
  return CheckFTPServerIdentifier(path, number, fieldName, parent);
}

MyCString ServerConnectionLabel(int number, BOOL withColon) { return GetFTPConnectionLabel(number, withColon); }

BOOL ReachServerConnection(int number) { return FTPHandle(MakeFTPPathPrefix(number), 0, FALSE) != nullptr; }
