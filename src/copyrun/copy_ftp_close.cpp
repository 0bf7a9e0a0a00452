#include "copyrun/copy_ftp_close.h"

#include "fileio/server_sessions.h"
#include "fileio/trace.h"

void CloseCopyProgramFtp() {
  DoSpecialTrace(kTraceFtp, "CloseFTP()");
  SetTraceIndent(kTraceFtp, TRUE);
  try {
    CloseFTP();
  } catch (...) {
    // Nothing to report: the next use opens new sessions.
  }
  SetTraceIndent(kTraceFtp, FALSE);
  DoSpecialTrace(kTraceFtp, "CloseFTP() OK");
}
