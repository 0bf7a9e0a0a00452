#pragma once
// Inside the files layer: the attributes Linux has no place for (hidden, system, archive) as they
// are kept in the extended attribute user.talvo.attrib, "<hex bits> <mtime seconds>.<nanoseconds>"
// (see files.h), and the attribute bits a file reads as.
#include <sys/types.h>

#include <string>

#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

namespace platform {

inline constexpr const char* kKeptAttributeName = "user.talvo.attrib";
inline constexpr DWORD kKeptAttributeBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct KeptAttributes {
  bool present = false;
  DWORD bits = 0;  // hidden, system and archive only
  bool hasStamp = false;
  long long sec = 0;
  long nsec = 0;
};

// The value of the extended attribute; not present when it cannot be read.
KeptAttributes ParseKeptAttributes(const std::string& value);
// The value for `bits`, stamped with the modification time they are set at.
std::string FormatKeptAttributes(DWORD bits, long long mtimeSec, long mtimeNsec);
// The attributes of an entry of `mode` (a link itself with `isLink`) with these kept bits and
// modification time: read-only without a write bit; the archive bit set for a file without
// kept bits, and for one whose content changed since the bit was cleared.
DWORD FileAttributesOf(mode_t mode, bool isLink, const KeptAttributes& kept, long long mtimeSec, long mtimeNsec);

}  // namespace platform
