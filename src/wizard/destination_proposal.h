#pragma once
// Where the wizard proposes to keep a new job's backups: always a folder this user can make and
// write, never one the job would back up into itself. The home folder, the first job's usual
// source, holds the default prefix ("C:\Chronoarchive\" is ~/Chronoarchive), and an ordinary
// user can seldom write the folder that holds the home.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

class SourcePathRecord;

namespace wizard {

struct DestinationProposal {
  MyCString path;             // empty: no folder fits, and the destination page asks for one
  bool insideSource = false;  // the job must leave it out of its scan by an exclusion
};

// `prefix` + `name` while that lies outside `source` and can be made; a path that leads nowhere
// (an unknown drive, a server) is taken as it is. Otherwise the prefix's own folder name and
// `name` in the first place outside the source where this user can make it: each removable drive,
// then the folder that holds the source. Otherwise `prefix` + `name` inside the source, or the
// same in the home folder, when the user can make it there; else nothing.
DestinationProposal ProposeDestination(const MyCString& source, const MyCString& prefix, const MyCString& name);

// The destination of the job being built, as the wizard's pages propose and check it: reads the
// job and the destination prefix (both outlive it) and shows nothing.
class JobDestination {
 public:
  JobDestination(const SourcePathRecord& job, const MyCString& prefix) : job_(job), prefix_(prefix) {}

  // The prefix and the folder name of the job's source path.
  MyCString Default() const;
  // The destination the pages propose: a folder this user can make, outside the job's source
  // path where there is one; empty when there is none.
  MyCString Proposed() const;
  // A destination inside the source that the job leaves out of its scan: its exclusions do, or
  // it is the proposal (whose exclusion the job gets).
  bool IsLeftOut(const MyCString& path) const;
  // Adds the exclusion of the job's destination to `list` when the destination lies inside the
  // source and nothing in the list leaves it out yet.
  void ExcludeFrom(CStringList& list) const;
  // Why `path` (its form already checked) cannot be the job's destination: the message, 0 when
  // it can. Another job writes there.
  UINT UseRefusal(const MyCString& path) const;
  // That, or it is the source.
  UINT InputRefusal(const MyCString& path) const;
  // Those and, for a folder that is no server's, the source holds it (while the scan does not
  // leave it out) or it holds the source.
  UINT Refusal(const MyCString& path) const;

 private:
  const SourcePathRecord& job_;
  const MyCString& prefix_;
};

}  // namespace wizard
