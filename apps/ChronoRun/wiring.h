#pragma once
// What ChronoRun installs before anything else runs: the time zone, the test date, the logs'
// settings and the hooks the shared libraries expect of the program.
class SchedulerProgram;

void WireChronoRun(SchedulerProgram& program);
