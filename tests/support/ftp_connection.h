#pragma once
// Puts a connection record for the test FTP server into the FTP connection table, and takes it out.
#include <string>

#include "base/password_text.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "platform/inet/wininet.h"
#include "support/ftp_server.h"

// The FTP layer as the tests use it: passwords taken as they stand, the file functions routed to
// FTP paths, a stall time-out of 15 s, the test authority trusted (TALVO_FTP_CA_FILE).
inline void InstallTestFtpAccess() {
  platform::inet::HonourTestAuthorityVariable();
  platform::inet::SetStallTimeout(15000);
  FtpAppHooks hooks;
  hooks.encodePassword = [](const MyCString& pw) { return pw; };
  hooks.decodePassword = [](MyCString& pw, const MyCString& text) {
    pw = text;
    return TRUE;
  };
  SetFtpAppHooks(hooks);
  InstallFtpFileAccess();
}

// The same with the program's stored-password form, as the configuration program writes it.
inline void InstallTestFtpAccessWithStoredPasswords() {
  InstallTestFtpAccess();
  FtpAppHooks hooks;
  hooks.encodePassword = [](const MyCString& pw) { return EncodeStoredPassword(pw, FALSE); };
  hooks.decodePassword = [](MyCString& pw, const MyCString& text) { return DecodeStoredPassword(pw, text, FALSE); };
  SetFtpAppHooks(hooks);
}

// `plainAllowed`: the connection's TLS mode "plain FTP allowed", which a server without TLS needs.
inline FtpConnectionRecord* PutTestFtpConnection(int index, const std::string& address, const std::string& user,
                                                 const std::string& password, bool plainAllowed) {
  auto* r = new FtpConnectionRecord();
  r->Index = index;
  r->Address = address.c_str();
  r->UserName = user.c_str();
  r->Password = password.c_str();
  r->PlainFtpAllowed = plainAllowed ? TRUE : FALSE;
  platform::inet::HonourTestAuthorityVariable();  // a TLS test server's authority is trusted
  FtpTableLock lock;
  delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(index));
  FtpConnectionTable().SetAtGrow(index, r);
  return r;
}

// A connection to a test server with its account; plain FTP allowed only for a server without TLS.
inline FtpConnectionRecord* PutTestFtpConnection(int index, const FtpServer& server) {
  return PutTestFtpConnection(index, server.address(), server.user(), server.password(), !server.options().tls);
}

// A copy of `record` into the table at its own number.
inline void PutFtpConnectionRecord(const FtpConnectionRecord& record) {
  FtpTableLock lock;
  delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(record.Index));
  FtpConnectionTable().SetAtGrow(record.Index, new FtpConnectionRecord(record));
}

inline void RemoveTestFtpConnection(int index) {
  FtpTableLock lock;
  delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(index));
  FtpConnectionTable().SetAt(index, nullptr);
}

// Every value a connection record keeps in the store, as one line, for comparing two records.
inline std::string StoredFtpConnectionText(const FtpConnectionRecord& r) {
  return "Index=" + std::to_string(r.Index) + " ConnectionName=" + r.ConnectionName.str() + " Address=" + r.Address.str() +
         " UserName=" + r.UserName.str() + " Password=" + r.Password.str() +
         " MaxActiveFTPConnections=" + std::to_string(r.MaxActiveFTPConnections) +
         " CheckCertificate=" + std::to_string(r.CheckCertificate) + " PlainFtpAllowed=" + std::to_string(r.PlainFtpAllowed);
}

// The connection with number `index` as the store holds it now (loaded afresh); "<none>" without one.
inline std::string StoredFtpConnectionText(int index) {
  LoadFtpConnections();
  FtpTableLock lock;
  auto* r = index < FtpConnectionTable().GetCount() ? static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(index))
                                                     : nullptr;
  return r ? StoredFtpConnectionText(*r) : std::string("<none>");
}
