#pragma once
// Puts a connection record for the test FTP server into the FTP connection table, and takes it out.
#include <string>

#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "platform/inet/wininet.h"

// The FTP layer as the tests use it: passwords taken as they stand, the file functions routed to
// FTP paths, a stall time-out of 15 s.
inline void InstallTestFtpAccess() {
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

inline FtpConnectionRecord* PutTestFtpConnection(int index, const std::string& address,
                                                 const std::string& user = "talvo",
                                                 const std::string& password = "secret") {
  auto* r = new FtpConnectionRecord();
  r->Index = index;
  r->Address = address.c_str();
  r->UserName = user.c_str();
  r->Password = password.c_str();
  FtpTableLock lock;
  delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(index));
  FtpConnectionTable().SetAtGrow(index, r);
  return r;
}

inline void RemoveTestFtpConnection(int index) {
  FtpTableLock lock;
  delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(index));
  FtpConnectionTable().SetAt(index, nullptr);
}
