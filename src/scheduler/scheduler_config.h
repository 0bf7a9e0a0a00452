#pragma once
// The scheduler's export and import of a parameter set's configuration file, for the client
// computers of the communication server. Both use the line format and the value writers and
// readers of config_io.
//
// The export writes what a client needs: a short Settings section, the jobs chosen for the
// client renumbered from 0 with their client paths, the schedules, FTP connections (without
// passwords) and archive media. No password of any kind leaves the machine.
//
// The import takes a client's changed file back into the parameter set. It never takes what
// could run a command or reach beyond the parameter set: scripts, the viewer, log, temporary
// and registry-save paths, passwords, old-destination records and every machine-wide or
// per-user value outside the parameter set are refused and named in the report; the rest is
// loaded. It runs on a copy of the parameter set's keys: when a registry write fails or the file
// cannot be read to its end, everything is put back as it was and the result is FALSE.
#include <vector>

#include "base/mycstring.h"

class SchedulerHost;

// Writes the configuration of `parSet` to `path` (created 0600). `clientIndex` -1: every job;
// 0 or more: the jobs numbered for that client record (SentToClientKey%03d). TRUE when the file
// was written completely.
BOOL SaveSchedulerConfiguration(const MyCString& path, int clientIndex, int parSet, const MyCString& computerName);

struct SchedulerImportReport {
  // "[section] name" of every line refused for safety.
  std::vector<MyCString> refused;
  // Why the whole file was refused (nothing changed); empty otherwise.
  MyCString error;
};

// Loads `path` into `parSet`; `clientIndex` maps the file's jobs to this machine's jobs (-1:
// by their own numbers). At the end the display program is told (command 70 + parSet). FALSE
// (with nothing changed) when the file cannot be opened or read, a write failed, or a schedule
// value lies outside what a rule may hold (report->error says which).
BOOL LoadSchedulerConfiguration(const MyCString& path, int clientIndex, int parSet, const MyCString& computerName,
                                SchedulerHost& host, SchedulerImportReport* report);
