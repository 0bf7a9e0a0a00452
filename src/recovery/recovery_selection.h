#pragma once
// Which stored version brings each chosen file back as it was on day D, and from which media.
// The default rule takes the newest accepted version backed up on or before D (loading older
// database parts while the file existed on D but none is found, then content stored later whose
// save time lies on or before D), with every stored copy of that content as one ring. The
// oldest-media rule takes the oldest stored copy of the wanted content; its other copies are
// queued one at a time when it fails (QueueNextCopy). Files that cannot be restored are listed:
// no longer existing on D (older only) or created later or without full backup (newer only).
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browser/version_index.h"
#include "recovery/pending_set.h"
#include "recovery/recovery_request.h"

// Media records by number; 0 is the primary disks.
using MediaMap = std::map<int, ArchiveMediumRecord*>;
// Loads the database part before the index's window; false when nothing older is wanted than
// `limitPart` or nothing could be loaded (IndexScanner::ScanNextOlderPart).
using OlderPartScan = std::function<bool(int limitPart)>;

struct RecoverySelection {
  PendingSet Pending;
  std::vector<std::string> OlderOnlyFiles;
  std::vector<std::string> NewerOnlyFiles;
  bool FullBackupMissing = false;
  bool OtherDateChosen = false;
  bool MediaInfoInconsistent = false;
  bool FolderFound = false;
  int SelectedFileCount = 0;
  FileId LastSelectedFile = kNoNode;
  uint64_t SelectionTotalBytes = 0;
  MyCString DateText;  // D as "%Y-%m-%d"
};

RecoverySelection SelectRecoveryVersions(VersionIndex& index, const RecoveryRequest& request, const MediaMap& media,
                                         const std::atomic<bool>* stop, const OlderPartScan& scanOlder);

// Presence of a file on a day by its ranges. When absent, `later` tells that some range starts
// after the day and `earlier` that some range ends before it; when present both stay as given.
bool CheckPresenceOnDate(const RangeList& ranges, DayNumber day, bool& later, bool& earlier);

// Two save times of one content: the same minute. A version backed up again unchanged (a full
// backup, an archive medium) keeps its save time. Times one hour apart are not joined, although
// a clock change moves a time by that much: the index keeps no size or checksum per version to
// tell such a copy from a file rewritten an hour later, and a restore must give the chosen
// version's own bytes.
inline bool IsSameContent(MinuteNumber a, MinuteNumber b) { return a == b; }
// A version the request may restore from: primary ones while shown, archived ones likewise.
bool IsAcceptedVersion(const CIndexVersion& v, const RecoveryRequest& request);

// Queues the next newer copy of the same content as `version` (oldest-media rule): its medium
// number (even when the medium has no record and nothing was queued), or -1 when there is none.
int QueueNextCopy(const IndexView& view, VersionSlot version, const RecoveryRequest& request, const MediaMap& media,
                  PendingSet& pending);
