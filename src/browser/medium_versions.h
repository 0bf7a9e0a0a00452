#pragma once
// The versions of one archive medium in the index: whether a freshly scanned medium brings
// anything new, which known medium holds the very same content (its twin), and the passes that
// take a medium's versions out of the index or collect them.
//
// The content of a medium is compared by (save time, backup date, ZIP part, file): a hash set
// of one side answers each version of the other, so two large media compare in linear time.
#include <vector>

#include "browser/version_index.h"

// Same original save time, backup date and ZIP part; the medium is not compared.
bool IsSameStoredVersion(const CIndexVersion& a, const CIndexVersion& b);

struct TwinSearch {
  bool NewContent = false;  // some version of the medium lies on no other medium
  int Twin = -1;            // a known medium with exactly this content; -1 when none
};

// Looks at the working versions of `medium` against the other media of `media` (the numbers of
// the media set in slot order; 0 and `medium` itself are passed over). A candidate without a
// working list gets it collected from the index first.
TwinSearch FindTwinMedium(IndexEditor& ed, int medium, const std::vector<int>& media);

// Up to ten date directories (relative to the medium's root) that hold versions of `medium`,
// taken spread over its working versions into an empty SampleDirs: by them the recovery knows
// the medium again when it carries no label file.
void BuildMediumSamples(const IndexView& view, ArchiveMediumRecord& medium);

// The node's folder on medium `k` (relative to the medium's root), replacing an older one.
void SetMediaPath(SourcePathIndexRecord& node, int k, const MyCString& relative);
// Forgets the node's folder on medium `k`.
void RemoveMediaPath(SourcePathIndexRecord& node, int k);

// The passes over the versions of one medium. An editor hands them out (IndexEditor::Media());
// they work under its lock.
class MediumVersions {
 public:
  explicit MediumVersions(IndexEditor& ed);

  // Deletes every version on the medium below the directory; file records and subdirectories
  // left empty go too. The database nodes of the deleted versions are added to `touched` (once).
  // Date sets are left as they are (RebuildExternalDates).
  void RemoveMediumVersions(DirId dir, int medium, std::vector<SourcePathIndexRecord*>* touched);
  // Adds every version on the medium below the directory to the medium's working list.
  void CollectMediumVersions(DirId dir, int medium);
  // The external backup dates of every directory, from the versions on media 1 and above.
  void RebuildExternalDates();

 private:
  IndexEditor& ed_;
  IndexData& w_;
};
