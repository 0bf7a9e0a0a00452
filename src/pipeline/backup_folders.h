#pragma once
// The folders a scan of a job's source never enters because backups live there: the local
// destination and database folder of every job of the parameter set. A job whose source holds
// another job's destination (the home folder holds every proposed destination) would otherwise
// store that job's parts, database and control file again at every run, whichever job was made
// first and by whatever window.
#include <vector>

#include "base/mycstring.h"

class SourcePathRecord;

// The destination and database folders of `jobs` that lie below `source` (not `source` itself,
// nor a folder holding it), each in the form a scan of `source` meets it: below the source's
// own drive and names, whatever letter the job names it by ("Z:\home\ann\Backups" is
// "C:\Backups" to a scan of "C:\" when C: is /home/ann). Folders on a server or on no known
// drive are left out.
std::vector<MyCString> BackupFoldersIn(const MyCString& source, const std::vector<const SourcePathRecord*>& jobs);
