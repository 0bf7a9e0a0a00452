#pragma once
// The hooks the libraries need in the copy program, installed before anything else runs.
#include "fileio/ftp/ftp_connections.h"

class CopyApplication;

// Time zone file, test date, the FTP table with the job load, the FTP hooks.
void WireCopyProgram();
// The FTP layer's hooks of the copy program: stored-password coding, and `hangUp` a dial-up line
// when the sessions close.
FtpAppHooks CopyProgramFtpHooks(BOOL hangUp);
// What the database part lookup adds for the copy program: a job that keeps its database on
// the local disk never fetches a missing part, a part found on the second look goes to the
// copy log, and a damaged part is repaired from the date directories.
void WireCopyRun(CopyApplication& app);
