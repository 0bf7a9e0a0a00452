#pragma once
// Puts a connection record for the test FTP server into the FTP connection table, and takes it out.
#include <string>

#include "fileio/ftp/ftp_connections.h"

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
