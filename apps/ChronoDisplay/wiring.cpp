#include "wiring.h"

#include <string>

#include "base/date_time.h"
#include "fileio/ftp/ftp_connections.h"
#include "interop/system_services.h"

void WireDisplayProgram() {
  UseLocalTimeZoneFile();
  SetFtpAppHooks(StoredPasswordFtpHooks());
  // The session end it starts for the "CX Shutdown" entry is logged under the user's account.
  MyCString user, domain;
  std::string sid;
  if (GetUserAccountSid(user, domain, &sid, TRUE)) SetEventLogUserSid(sid);
}
