#pragma once
// The files an operation works on away from the destination. Each block gets a private
// subfolder of the program's temporary folder for its work copies, so no two blocks share them
// and wiping one never touches another's. Files are fetched into it with the stop request
// honoured, and a work copy goes back through a sibling of the target that is renamed over it:
// the target is the old or the new file, never missing or half written, so the work copy is
// never the only good copy and may always be wiped with its folder.
//
// Directory listings tell "not there" apart from "cannot be read": only the first may ever make
// an operation treat something as absent.
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"

namespace maintenance {

// How long an operation waits before it tries again a file another program holds.
inline constexpr int kConflictWaitMs = 2000;
// The errors that say a file or folder is not there (rather than cannot be read).
inline bool IsNotFound(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

class CCXMaintenanceApp;

// While it lives, app.Start().tempDir names the block's own subfolder; it is wiped at the end.
class BlockWorkFolder {
 public:
  explicit BlockWorkFolder(CCXMaintenanceApp& app);
  ~BlockWorkFolder();
  BlockWorkFolder(const BlockWorkFolder&) = delete;
  BlockWorkFolder& operator=(const BlockWorkFolder&) = delete;
  // FALSE (with the last error) when no subfolder could be made.
  bool Ok() const { return !path_.IsEmpty(); }

 private:
  CCXMaintenanceApp& app_;
  MyCString saved_;
  MyCString path_;
};

// Copies `source` (local, network or FTP) into app.Start().tempDir under its own file name; `local`
// gets the copy's path. The program's stop request ends a long copy (error 1223). FALSE with the
// last error; no partial copy is left.
BOOL FetchFileToTemp(CCXMaintenanceApp& app, const MyCString& source, MyCString& local);

// Puts `local` in place of `target` through its work copy. FALSE with the last error: the
// target is as it was and the work copy removed.
BOOL SaveOverTarget(const MyCString& local, const MyCString& target);

// The one temporary copy through which a rewrite replaces the file `path`: a new hidden name
// beside it (".<name>.<tag>.cxtmp", platform::TemporaryNameFor). OpenWorkCopy writes it where
// it stands (no second sibling); ReplaceFileWith syncs it before it takes the file's name. What
// a kill leaves of one is removed when the program next takes the job: RemoveLeftWorkCopies in
// the job's database folder each time, RemoveLeftWorkCopiesInDateDirectories in the destination
// after a run of ours was ended while it held the job.
MyCString WorkCopyOf(const MyCString& path);
BOOL OpenWorkCopy(COutFile& out, const MyCString& workCopy, int bufferSize);
// Moves `from` over `to` in one step (the old `to` stays on failure). Local: rename replacing;
// FTP: the server's rename.
BOOL ReplaceFileWith(const MyCString& from, const MyCString& to);
// Deletes the names of that form directly in `folder` (never in a subfolder, never a folder,
// a link only as the link itself). FALSE when the folder could not be listed or a work copy was
// not deleted; a folder that is not there, or that is a link below a guarded destination (where
// nothing of ours is written), holds none.
BOOL RemoveLeftWorkCopies(const MyCString& folder);
// The same in every date directory of `destination`, where the rewrites of ZIP parts, database
// parts and control files write their work copies. FALSE when any of them was not cleaned.
BOOL RemoveLeftWorkCopiesInDateDirectories(const MyCString& destination);

// A directory listing without "." and "..".
enum class Listing { Listed, Missing, Failed };
struct DirEntry {
  std::string name;
  bool directory = false;
};
// Missing only for "not found"; every other failure (no access, a lost connection, an
// unavailable drive) is Failed, with the last error kept.
Listing ListDirectory(const MyCString& directory, std::vector<DirEntry>& entries);

MyCString ErrorText(DWORD code);

}  // namespace maintenance
