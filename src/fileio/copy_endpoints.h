#pragma once
// Inside the file layer: the two ends of a file copy. The copy of one file is one loop
// (CopyBetween) over a source and a target, each local or on a server; what differs between
// them (sessions, listed sizes, a sibling for a local rewrite, the confirmation of a server)
// stays inside the endpoints.
#include <functional>
#include <memory>

#include "base/error_texts.h"
#include "base/mycstring.h"
#include "fileio/copy_state.h"
#include "fileio/file_system.h"
#include "platform/errors/wintypes.h"

// A failed read's error: the system's, or the general read error where the system named none.
inline DWORD ReadError(DWORD system) { return system ? system : static_cast<DWORD>(CXERR_READ); }
// A failed write's error: the system's, or the drive's access error where it named none (or only a
// missing file).
DWORD WriteError(DWORD system);

class CopySource : public FileEnd {
 public:
  // Opens the file; `*size` gets the size known now. FALSE with the error.
  virtual bool Open(ULONGLONG* size) = 0;
  // Reads up to `count` bytes; fewer at the end (and only there for a local file).
  virtual bool Read(BYTE* buffer, DWORD count, DWORD* got) = 0;
  // The size came from a listing: the file ends where its transfer ends, which may be before
  // or after that size.
  virtual bool EndsWithTransfer() const { return false; }
  virtual void Close() = 0;
  // The times and attributes a copy takes over; false when the source gives none.
  virtual bool Status(FileStatus*) { return false; }
};

class CopyTarget : public FileEnd {
 public:
  // Told before Open what the source is, for a target that can create the file with its final
  // mode and owner.
  virtual void WillOpen(const FileStatus&) {}
  // Opens for writing; a failed open leaves nothing behind. FALSE with the error.
  virtual bool Open() = 0;
  virtual bool Write(const BYTE* data, DWORD count) = 0;
  // TRUE only when all the data arrived (on the disk, or confirmed by the server).
  virtual bool Close() = 0;
  // After a failure or a stop: no partial target stays; an older local file stays as it was.
  virtual void Discard() = 0;
  // Gives the complete copy the source's times and attributes (plus read-only with `readOnly`).
  virtual void Finish(const FileStatus&, BOOL /*readOnly*/) {}
  // Told before Close what Finish will give, for a target that sets it on the open file instead
  // (then its Finish does nothing).
  virtual void WillFinish(const FileStatus&, BOOL /*readOnly*/) {}
};

// The ends of a local copy, as the file system that serves the path hands them out
// (FileSystem::OpenRead for a copy source, FileSystem::OpenWrite for a copy target): a local source; a local target written
// as the local copy writes it (`newInPlace`: a file that did not exist is written where it stands,
// one that did is replaced through a sibling; `bufferSize` 0: unbuffered).
std::unique_ptr<CopySource> MakeLocalSource(const MyCString& path);
// A copy takes the source's permission bits (read-only clears the write bits) and, when the program
// runs as root, its owner and group; folders it creates take those of the source's folders
// (`source`, empty: none known).
std::unique_ptr<CopyTarget> MakeLocalTarget(const MyCString& path, bool newInPlace, int bufferSize,
                                            const MyCString& source = MyCString());

// A local target at a name that must be free, given that name only once it is whole and
// `mayName` (asked last) allows: written without a name where the file system that serves the
// path makes such files, else under the hidden free name `written` beside it and renamed. A name
// that stands fails with 80 (ERROR_FILE_EXISTS) and is left as it is; `mayName` refusing fails
// with 32.
std::unique_ptr<CopyTarget> MakeNamedWhenWholeTarget(const MyCString& path, const MyCString& written,
                                                     const MyCString& source, int bufferSize,
                                                     std::function<bool()> mayName);

// The ends of a copy through the plain reads and writes of `fs` (the file interface's defaults,
// for a file system without ends of its own): the source reads the file as it comes; the target
// writes a file at a name that must be free (80 when it is taken), gathering writes smaller than
// `bufferSize`.
std::unique_ptr<CopySource> MakeSourceThrough(FileSystem& fs, const MyCString& path);
std::unique_ptr<CopyTarget> MakeTargetThrough(FileSystem& fs, const MyCString& path, int bufferSize);

// A target whose Open fails with `error` and touches nothing: a name that is taken (80), a kind
// of file a file system does not make (50).
std::unique_ptr<CopyTarget> MakeRefusedTarget(DWORD error);

// One pass of a copy on the calling thread's copy state: blocks of `block` bytes from the source
// to the target with the CRC, byte counter, progress value, activity flag and the stop requests.
// FALSE with the error; `*stopped` when a stop ended it (error 1223, stop request 2). A failed
// side is noted in the state's failedSide.
BOOL CopyBetween(CopySource& source, CopyTarget& target, BYTE* buffer, DWORD block, ULONGLONG* counter,
                 BOOL readOnly, bool* stopped);
