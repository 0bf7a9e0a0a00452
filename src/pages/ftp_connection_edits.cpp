/*
 * Judges and stores edited FTP connections, finds free numbers and collects who still uses a
 * connection. An entry goes through CheckFtpEntry before TakeFtpEntry, which copies the fields
 * without checking them. FindFtpConnectionUse works on the sources its caller gathers, for which
 * StoredArchiveDestination can supply the archive destination.
 */
#include "pages/ftp_connection_edits.h"

#include "settings/program_settings.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace pages {

namespace {

bool UsesConnection(const MyCString& destination, int number) {
  return ServerConnectionOfPath(destination) == number;
}

}  // namespace

FtpEntryCheck CheckFtpEntry(const FtpEntryFields& f) {
  // Tested first, as an emptied entry would otherwise be refused for its missing address. With
  // only a user left it still counts as removed; with user and password both filled it needs an
  // address.
  if (f.name.IsEmpty() && f.address.IsEmpty() && (f.user.IsEmpty() || f.password.IsEmpty()))
    return FtpEntryCheck::kRemoved;
  if (f.address.IsEmpty()) return FtpEntryCheck::kNeedsAddress;
  if (!f.anonymous && f.user != "anonymous" && (f.user.IsEmpty() || f.password.IsEmpty()))
    return FtpEntryCheck::kNeedsLogin;
  return FtpEntryCheck::kValid;
}

UINT FtpEntryMessage(FtpEntryCheck check) {
  switch (check) {
    case FtpEntryCheck::kNeedsAddress: return 2873;
    case FtpEntryCheck::kNeedsLogin: return 2874;
    default: return 0;
  }
}

void TakeFtpEntry(const FtpEntryFields& f, ServerConnection* c) {
  c->name = f.name;
  c->address = f.address;
  if (f.anonymous) {
    c->user = "anonymous";
    c->password.Empty();
  } else {
    c->user = f.user;
    c->password = f.password;
  }
  // A password typed now replaces the stored form kept from a load without the password hooks.
  if (!c->password.IsEmpty()) c->undecodedPassword.Empty();
}

// Numbers past the end of `taken` count as free: {true, false, true} gives 1, {true, true} gives 2
// and an empty list 0.
int FirstFreeFtpNumber(const std::vector<bool>& taken) {
  for (int n = 0; n < kMaxFtpConnections; ++n)
    if (n >= static_cast<int>(taken.size()) || !taken[static_cast<size_t>(n)]) return n;
  return -1;
}

MyCString FtpInternalName(int number) {
  MyCString s;
  // Number 7 gives "FTP07:". For 0 to 99 the name has six characters, the length that Mid(6) cuts
  // off the destinations below.
  s.Format("FTP%02d:", number);
  return s;
}

FtpConnectionUse FindFtpConnectionUse(int number, const FtpUseSources& sources) {
  FtpConnectionUse use;
  // The caller's own job comes first; when it matches, the loop over the configured jobs ends at
  // once.
  if (!sources.callerSource.IsEmpty() && !sources.callerDestination.IsEmpty() && sources.callerNumber == number) {
    use.byJob = true;
    use.jobSource = sources.callerSource;
    use.jobDestination = sources.callerDestination.Mid(6);
  }
  for (const SourcePathRecord& job : sources.jobs) {
    // One job is enough to refuse the deletion, so the first match is the one reported. Old jobs
    // and the archive destination are still looked at afterwards.
    if (use.byJob) break;
    MyCString destination = job.DestPath;
    if (sources.editedDestination) {
      if (std::optional<MyCString> entered = sources.editedDestination(job)) {
        // The job open in the settings window counts with what is entered there.
        if (UsesConnection(*entered, number)) {
          use.byJob = true;
          use.jobSource = job.SourcePath;
          use.jobDestination = entered->Mid(6);
        }
        // What is entered replaces the stored destination even when it does not match: a job just
        // moved away from FTP03: in the window no longer holds number 3.
        continue;
      }
    }
    if (UsesConnection(destination, number)) {
      use.byJob = true;
      use.jobSource = job.SourcePath;
      use.jobDestination = destination.Mid(6);
    }
  }
  // Null entries are skipped. The result holds the caller's own pointers, so it must not outlive
  // those records.
  for (SourcePathRecord* old : sources.oldJobs)
    if (old && UsesConnection(old->DestPath, number)) use.oldJobs.push_back(old);
  const MyCString label = ServerConnectionLabel(number, TRUE);
  // An empty label would match every destination, because Left(0) is empty too.
  if (!label.IsEmpty() && sources.archiveDestination.GetLength() >= label.GetLength() &&
      sources.archiveDestination.Left(label.GetLength()).CompareNoCase(label) == 0)
    use.byArchive = true;
  // The internal form of the archive destination names the connection as well.
  if (UsesConnection(sources.archiveDestination, number)) use.byArchive = true;
  return use;
}

MyCString StoredArchiveDestination() { return ReadProgramSetting(&ProgramSettings::archPath, App().parSet); }

}  // namespace pages
