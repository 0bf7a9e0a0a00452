#pragma once
// The copy program's end of its FTP work: every session of every thread and the program's
// Internet handle are closed (a dial-up line is hung up when GenFlags asks for it), with the
// start and end in the FTP trace. Called before each pause between retry passes, at the start
// of a retry of a job with an FTP destination and when the run ends; any number of times.
// No session may be in use on another thread meanwhile.
void CloseCopyProgramFtp();
