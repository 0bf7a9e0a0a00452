#pragma once
// The label file in the root of an archive medium ("ArchMark.dat"): a first line naming the
// file, then "MediaID:", "Time:" and "Comment:" lines. The medium is recognised by its MediaID
// when the label is valid; a damaged label leaves the medium to be matched by its content.
#include "base/mycstring.h"
#include "catalog/index_records.h"

inline constexpr const char* kMediumLabelName = "ArchMark.dat";
inline constexpr const char* kMediumLabelHeading = "#0 Chronoarchive Archive Media";
// Longest comment taken from a label.
inline constexpr int kMaxLabelComment = 250;

// Reads `scanPath`\ArchMark.dat into the medium: its MediaID only when the whole label is valid
// (0 otherwise); Time and Comment keep what was read even then. The comment is text from a
// foreign disk: control characters become blanks and it is cut to kMaxLabelComment.
bool ReadMediumLabel(const MyCString& scanPath, ArchiveMediumRecord& medium);
