#pragma once
// The worker of a copy run: the pre-run scripts, every active job, the jobs whose removable
// destination was not ready, the retry passes with the pause between them, the jobs'
// maintenance commands and the post-run scripts; then it clears the run-active flag and the
// display writer's supervisor finishes the run on the main thread.
//
// A job that the maintenance program holds (AppBusy 0x4 in its job key) is never run in a
// retry pass: it waits for a later pass, and when no pass is left it ends not done (event 318
// and a copy message). A stop request that the job run left pending ends the run like an
// honoured abort.
class CopyApplication;
class JobRunner;

struct JobLoopOptions {
  int instance = 0;  // this run's ActualCopyInstance
};

// FALSE when the display writer never came up: the semaphore is then free, the messages file
// holds "Dialog Initialization Error", and the run-active flag stays set.
bool RunJobs(CopyApplication& app, JobRunner& runner, const JobLoopOptions& options);

// Up to 10 looks, 1000 ms apart, for the display writer's window.
bool WaitForDisplayWriter(CopyApplication& app);
