#pragma once
// The end of a copy run on the main thread, after the worker is done: the semaphore is freed
// first of all, the scheduler (or the display program) learns that the run ended, the copy log
// gets the run's messages, the maintenance program gets the deferred work, and the user the
// result: a display text, an entry in the copy messages file and the event-log entry.
class CopyApplication;

// Answers the program's exit status: 0 when the run ended without error, 1 with errors or
// when it was stopped.
int FinishRun(CopyApplication& app);

// The hand-over: LastCopyTime and CopyFinishedParN, event 133 to the scheduler, or, when no
// scheduler takes it, Display\Command := 20 + the parameter set once the display program
// emptied Command (at most 10 looks, 300 ms apart).
void NotifyRunFinished(CopyApplication& app);

// Starts the maintenance program for the run's parameter set when work waits for it; a start
// that fails is an "AE" entry in the copy messages file and a line of the run's messages.
void StartPendingMaintenance(CopyApplication& app);
