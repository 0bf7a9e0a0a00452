#pragma once
// The hooks the libraries need in the copy program, installed before anything else runs.
class CopyApplication;

// Time zone file, test date, the FTP table with the job load, the FTP hooks.
void WireCopyProgram();
// What the database part lookup adds for the copy program: a job that keeps its database on
// the local disk never fetches a missing part, a part found on the second look goes to the
// copy log, and a damaged part is repaired from the date directories.
void WireCopyRun(CopyApplication& app);
