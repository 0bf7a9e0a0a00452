#pragma once
// Files written in place without a flush of their own (new copy targets: nothing old is at
// stake) are made durable together: SyncWrittenFileSystems syncs each file system that holds
// such a file once, with syncfs, instead of one fdatasync per file. A program calls it before it
// writes anything that lists those files (the backup database), so that a crash never leaves a
// list that names a file whose data did not reach the disk.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Notes the file system of the open file `fd` (at `linuxPath`) as holding data still to be
// synced.
void NoteWrittenInPlace(int fd, const std::string& linuxPath);
// The same for a file whose file system's device is known already.
void NoteWrittenOnDevice(int fd, dev_t device);
// Syncs every noted file system; false with the Win32 error as last error when one fails. A file
// system is synced for the files noted before the call, and a failure is this call's alone: a
// later call does not fail again for a file system that failed (pulled or shut down) before it,
// whose writer was told. The syncs started ahead since the last call are waited for first, and
// the failure of any is this call's.
bool SyncWrittenFileSystems();
// Starts syncing the file systems noted so far on a thread of its own, so that a writer can
// make the text of its list meanwhile; SyncWrittenFileSystems waits for it. Files noted after
// this call are synced by that call itself.
void StartSyncingWrittenFileSystems();
// Tells that `bytes` more were written to files noted: once 16 MB were, a sync of the noted file
// systems is started ahead (StartSyncingWrittenFileSystems), or as soon as the one running ended,
// so that a long run of writes reaches the disk while it goes on.
void NoteWrittenBytes(uint64_t bytes);
// Noted file systems not synced yet (those a sync started ahead works on included).
size_t UnsyncedFileSystems();

}  // namespace platform
