#pragma once
// The order of the backup jobs in the store. A job's number is its place in the job list and
// names its key Path%03d, which holds its values, rules and full-backup schedules. Inserting,
// removing and moving a job rename the job keys (whole trees) and move the jobs' bits in every
// job mask in one store transaction, so that no job ever gets another job's keys, whatever ends
// the program meanwhile; the job list in memory follows only once the store took the change.
//
// Each command answers FALSE with the last error (and a trace line) when the store refused:
// then nothing changed, stored or in memory. The caller writes the jobs afterwards
// (SaveJobParameters), as after any change of a job.
#include "platform/registry/registry.h"
#include "settings/source_path_record.h"
#include "shell/shell_state.h"

// Inserts `job` at `position` (0 .. jobs; the jobs from there move down by one). Its values are
// written first under a staging key, which the transaction turns into the job's key. On TRUE the
// job list owns the record.
BOOL InsertJobAt(ShellState& state, SourcePathRecord* job, int position);
// Removes the job at `position`; `removed` receives the record, which the caller owns then.
BOOL RemoveJobAt(ShellState& state, int position, SourcePathRecord** removed);
// Moves the job at `from` to `to`; the jobs between move by one towards `from`.
BOOL MoveJob(ShellState& state, int from, int to);

// The key steps of the commands, inside a transaction on the application key. `jobs` counts
// the jobs before the command. A job whose key was never written is passed over.
inline constexpr const char* kStagedJobKey = "PathNew";
LONG InsertJobKey(platform::RegValueTransaction& values, int position, int jobs);
LONG RemoveJobKey(platform::RegValueTransaction& values, int position, int jobs);
LONG MoveJobKey(platform::RegValueTransaction& values, int from, int to);
