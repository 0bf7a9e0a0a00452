#pragma once
// A way for tests to end a program as a power cut or kill -9 would: with the environment value
// TALVO_KILL_AT_FILE_OPERATION=N the process sends itself SIGKILL at its Nth file operation (an
// open, write, flush, rename, delete, new folder or directory entry read of this layer); with
// TALVO_COUNT_FILE_OPERATIONS=<path> it keeps the number of operations made so far in <path>,
// so that a test can spread its kill points over a whole run.
// Without either value an operation costs one check of a flag. The values (these and the stop
// point's below) are taken out of the environment at the start, so the companion programs the
// program starts get none of them.
//
// A way for tests to change the disk at a chosen step of a run: with TALVO_STOP_AT=<name> the
// process reaching PassStep(<name>) creates the file named by TALVO_STOPPED_FILE and stops
// itself (SIGSTOP, every thread) until the test, which waited for that file, sends SIGCONT.
// With TALVO_KILL_AT_STEP=<name>:<n> it sends itself SIGKILL the nth time any of its threads
// passes PassStep(<name>): a kill tied to what the run has done (say, its nth whole copy), which
// the order of work among threads cannot shift as it shifts the file operations.
// With TALVO_HOLD_AT=<name>:<n> the thread passing PassStep(<name>) for the nth, 2nth, 3nth ...
// time creates the file named by TALVO_STOPPED_FILE and waits there until the test deletes it;
// the program's other threads go on (the copy program's supervisor keeps showing the progress
// held, as during a user's pause), which a stop of every thread would freeze wherever it was.
namespace platform {

void PassFileOperation();
// A step of a run a test may stop, hold or end the program at (see above); nothing without
// TALVO_STOP_AT, TALVO_HOLD_AT or TALVO_KILL_AT_STEP.
void PassStep(const char* name);

}  // namespace platform
