#pragma once
// The pause before a retry pass: the job loop has released the semaphore; this waits the
// retry delay with a countdown (or waits for the maintenance program to delete old backups),
// notices a newer copy run and the user's pause and stop, runs the scripts around the pass,
// and takes the semaphore back when another run holds it meanwhile.
class CopyApplication;

struct RetryPauseState {
  int retriesLeft = 0;         // the retry-pass counter; below 0 for a forced pass
  bool retrySwitch = true;     // files that fail again go back to the retry list
  int instance = 0;            // this run's ActualCopyInstance
  int maintenanceBudget = 900; // seconds of maintenance waits left for the whole run
  bool inPause = false;        // the countdown runs
};

// TRUE when the retry pass is to run, FALSE when the run is to end (a newer copy run, the
// user's stop, or a maintenance program that could not be started).
bool RetryPause(CopyApplication& app, RetryPauseState& state);

// The "(ParSet n)" text of the event-log entries; empty for parameter set 0.
const char* ParSetEventText(int parSet);
