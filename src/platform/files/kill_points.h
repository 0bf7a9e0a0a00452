#pragma once
// A way for tests to end a program as a power cut or kill -9 would: with the environment value
// TALVO_KILL_AT_FILE_OPERATION=N the process sends itself SIGKILL at its Nth file operation (an
// open, write, flush, rename, delete, new folder or directory entry read of this layer); with
// TALVO_COUNT_FILE_OPERATIONS=<path> it keeps the number of operations made so far in <path>,
// so that a test can spread its kill points over a whole run.
// Without either value an operation costs one check of a flag.
namespace platform {

void PassFileOperation();

}  // namespace platform
