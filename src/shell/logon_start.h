#pragma once
// What a start at log-on (/W) does besides the main window: the resets a new boot needs, the
// companion programs, and the archive handling that waits for a parameter set.
#include <functional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"

// Whether this is the first log-on start of the running boot: a marker in the runtime folder
// names the boot whose resets have run, and is written now when it named another (or none).
// Without a runtime folder or a boot id every start counts as the first.
bool FirstLogonStartOfBoot();

// The resets after a boot (parameter set 0): the copy semaphore freed unless a running process
// holds it (its owner mark), the shove level, the Windows-start date, the shut-down plan and
// its questions, the display bits, the USB drive count, and the maintenance program for every
// set with pending maintenance.
void ResetAfterBoot(const DateValue& startDate);

// The display program (and the ShoveLevel of no copy run reset), and for parameter set 0 the scheduler (with /W at log-on, else only when
// none answers); nothing in portable mode or while no parameter set is used.
void StartCompanionPrograms(int parSet, bool startedAtLogon);

// Starts a program of the installation by name with arguments.
using ProgramStart = std::function<BOOL(const MyCString& name, const std::vector<std::string>& arguments)>;

// Takes over the archive handling that waits for `parSet` (ArchHandlingNextStart 2 or 3: the
// larger of it and `archiveHandling` is answered, the value cleared); set 0 also starts
// Chronoarchive for every other used set with such a request, through `start` (StartProgram
// when empty).
int StartPendingArchiveHandling(int parSet, int archiveHandling, const ProgramStart& start = {});

// The program options that decide whether a log-on start stays (bits of GenFlags).
inline constexpr int kOptionAutoStart = 0;
inline constexpr int kOptionTrayIcon = 1;
