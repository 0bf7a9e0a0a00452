/*
 * Sets up time zone and FTP hooks before the first question.
 */
#include "wiring.h"

#include "base/date_time.h"
#include "fileio/ftp/ftp_connections.h"

void WireDeinstaller() {
  UseLocalTimeZoneFile();
  SetFtpAppHooks(StoredPasswordFtpHooks());
}
