#pragma once
// The rules of the FTP connections dialog without its window: when an edited entry is valid,
// which connection number a new entry gets, the records the dialog edits as copies, and where a
// connection is still used (by a job's destination, by an old job, by the archive destination),
// which decides whether it may be deleted.
#include <functional>
#include <optional>
#include <vector>

#include "base/mycstring.h"
#include "fileio/server_connection_edit.h"

class SourcePathRecord;

namespace pages {

// Paths carry the connection number in two digits: FTP00: to FTP99:.
inline constexpr int kMaxFtpConnections = 100;

// What the user typed for one connection.
struct FtpEntryFields {
  MyCString name, address, user, password;
  bool anonymous = false;
};

enum class FtpEntryCheck {
  kRemoved,       // name and address empty (and not both account fields): the entry goes
  kNeedsAddress,  // message 2873
  kNeedsLogin,    // message 2874
  kValid,
};
FtpEntryCheck CheckFtpEntry(const FtpEntryFields& fields);
// The message of a refused entry (2873, 2874); 0 for the others.
UINT FtpEntryMessage(FtpEntryCheck check);

// Takes the fields into `connection` (Anonymous: user "anonymous" and no password).
void TakeFtpEntry(const FtpEntryFields& fields, ServerConnection* connection);

// The first number from 0 to 99 that no connection of `taken` (indexed by number) holds;
// -1 when all hundred are taken.
int FirstFreeFtpNumber(const std::vector<bool>& taken);
// The internal name of a connection: "FTP" + at least two digits + ":".
MyCString FtpInternalName(int number);

// Who uses a connection.
struct FtpConnectionUse {
  // A job whose destination is on the connection (refuses the deletion, 2879).
  bool byJob = false;
  MyCString jobSource, jobDestination;  // destination without "FTPnn:"
  // Old jobs whose destination is on the connection (2877 + 2878 each).
  std::vector<SourcePathRecord*> oldJobs;
  // The archive destination begins with the connection's label (2881 + 2882).
  bool byArchive = false;
};

struct FtpUseSources {
  // The job the caller edits (both empty: none) and the number it uses.
  MyCString callerSource, callerDestination;
  int callerNumber = -1;
  // The configured jobs (copies) and the old jobs (owned elsewhere).
  std::vector<SourcePathRecord> jobs;
  std::vector<SourcePathRecord*> oldJobs;
  // The destination the job settings window holds for a job that passes its check: the job
  // then counts with that destination instead of its stored one. Empty: none is open.
  std::function<std::optional<MyCString>(const SourcePathRecord&)> editedDestination;
  // The archive destination (the archiving page's entry, else Settings ArchPath).
  MyCString archiveDestination;
};

FtpConnectionUse FindFtpConnectionUse(int number, const FtpUseSources& sources);

// The destination the archiving page stores (Settings ArchPath).
MyCString StoredArchiveDestination();

}  // namespace pages
