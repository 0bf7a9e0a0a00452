#pragma once
// The orders in which a recovery run visits the media. The default order: the primary disks,
// then each archive medium that answers without a question, then the missing ones asked for,
// those with most pending versions first. The oldest-media order: the first present medium, then
// all media oldest first, round after round, asking for each missing one (which the user may
// skip), until a whole round takes up nothing more.
#include <vector>

#include "recovery/pending_set.h"
#include "recovery/recovery_request.h"
#include "recovery/recovery_selection.h"
#include "recovery/recovery_stop.h"
#include "recovery/recovery_ui.h"

class RecoveryMediaOrder {
 public:
  // What the order has the run do with a medium.
  class Visits {
   public:
    virtual ~Visits() = default;
    // Restores what waits on the medium; TRUE when something was restored.
    virtual bool RestoreFromMedium(int medium) = 0;
    // The user skipped the medium: its pending versions move to their next copies; TRUE when
    // one did.
    virtual bool SkipMedium(ArchiveMediumRecord& medium) = 0;
    // The run breaks off (a fatal error, a stop during a copy).
    virtual bool Aborted() const = 0;
  };

  // `primary`: the primary disks' record; `media` the archive media by number.
  RecoveryMediaOrder(Visits& visits, RecoveryUi& ui, const RecoveryRequest& request, const MediaMap& media,
                     ArchiveMediumRecord& primary, const PendingSet& pending, RecoveryStop& stop);

  // Visits the media in the order the request asks for.
  void Run();
  // An entry was taken up: the oldest-media order goes round once more.
  void Progressed() { passCount_ = 0; }

 private:
  bool Stopped() const { return stop_.Stopped(); }
  void StopByUser() { stop_.StopByUser(); }
  void DefaultOrder();
  // The primary disks, then each archive medium that answers without a question.
  void RestorePresentMedia();
  // The media that still hold pending versions, those with most first.
  std::vector<ArchiveMediumRecord*> MissingMedia();
  // Asks for the first of `missing` (or, for several, for a path to any of them); `chosen`: the
  // path the user chose. FALSE: the user stopped.
  bool AskForMissing(const std::vector<ArchiveMediumRecord*>& missing, bool round, MyCString& chosen);
  // Looks for the medium at `chosen` (when given), where it was, or on the removable drive that
  // holds a medium now; the record keeps the place found. FALSE: not there.
  bool FindMissing(ArchiveMediumRecord& medium, const MyCString& chosen);
  void OldestMediaOrder();
  // The first archive medium with pending versions that answers without a question.
  ArchiveMediumRecord* FirstPresentMedium();
  void SkipMedium(ArchiveMediumRecord& medium);

  Visits& visits_;
  RecoveryUi& ui_;
  const RecoveryRequest& request_;
  const MediaMap& media_;
  ArchiveMediumRecord& primary_;
  const PendingSet& pending_;
  RecoveryStop& stop_;
  int passCount_ = 0;
};
