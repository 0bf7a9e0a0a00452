#pragma once
// The job options page without its window: which of its controls the user may use, and how the
// boxes go into and come out of the job record (some options are stored inverted in Flags, the
// write protection and the day count are hidden under ZIP packing).
#include <map>

#include "settings/source_path_record.h"

namespace pages {

// Control ids of the job options page (template 630).
enum : int {
  kOptActive = 1147,
  kOptWithoutSubdirs = 1148,
  kOptWithSubdirs = 1149,
  kOptZip = 1179,
  kOptDayCount = 5011,
  kOptPasswordProtect = 1181,
  kOptPasswordButton = 1157,
  kOptReadOnly = 1150,
  kOptVerify = 1180,
  kOptInitialCopy = 1174,
  kOptMissingSourceError = 4643,
  kOptCompare = 3985,
  kOptCompareSelect = 3986,
  kOptArchiveFlag = 1175,
  kOptArchiveFlagSelect = 1156,
  kOptResetArchiveFlag = 1151,
};

// What the page's boxes show.
struct JobOptionBoxes {
  bool active = true;
  bool withSubdirectories = true;
  bool zip = false;
  bool passwordProtect = false;
  bool readOnly = false;
  bool verify = false;
  bool initialCopy = true;
  bool missingSourceIsError = true;
  bool compare = false;
  bool archiveFlag = false;
  bool resetArchiveFlag = false;
  int dayCount = 0;
};

// The boxes as loaded from a record: the archive-flag criterion shows off under the content
// comparison, the write protection off under ZIP packing and the day count 0 without packing.
JobOptionBoxes LoadJobOptionBoxes(const SourcePathRecord& job);

// Which controls are enabled, by id (the day count field always is).
std::map<int, bool> JobOptionEnabling(const JobOptionBoxes& boxes, bool backupsExist, bool passwordInputLocked);

// The leave step: the boxes go into the record; the write protection only without packing, the
// day count only with it (each stays in the record while packing hides it). The two criteria are
// not taken here: they are stored when clicked.
void StoreJobOptionBoxes(const JobOptionBoxes& boxes, SourcePathRecord& job);

// A transfer to another job: every box as shown (the write protection off under packing), the
// day count as shown, and the working job's criterion lists when they are not empty.
void TransferJobOptions(const JobOptionBoxes& boxes, const SourcePathRecord& working, SourcePathRecord& target);

}  // namespace pages
