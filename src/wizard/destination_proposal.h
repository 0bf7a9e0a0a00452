#pragma once
// Where the wizard proposes to keep a new job's backups: always a folder this user can make and
// write, never one the job would back up into itself. The home folder, the first job's usual
// source, holds the default prefix ("C:\Chronoarchive\" is ~/Chronoarchive), and an ordinary
// user can seldom write the folder that holds the home.
#include "base/mycstring.h"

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

}  // namespace wizard
