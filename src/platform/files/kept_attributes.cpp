/*
 * Turns the kept bits and the modification time they were set at into text and back, and merges
 * them with an entry's mode; a stamp that no longer matches marks a file as changed.
 */
#include "platform/files/kept_attributes.h"

#include <sys/stat.h>

#include <cstdio>

namespace platform {

KeptAttributes ParseKeptAttributes(const std::string& value) {
  KeptAttributes k;
  unsigned bits = 0;
  long long sec = 0;
  long nsec = 0;
  const int got = std::sscanf(value.c_str(), "%x %lld.%ld", &bits, &sec, &nsec);
  if (got < 1) return k;
  k.present = true;
  k.bits = bits & kKeptAttributeBits;
  // Bits without a complete stamp still count, but a file lacking the archive bit then reads as
  // archive.
  if (got == 3) {
    k.hasStamp = true;
    k.sec = sec;
    k.nsec = nsec;
  }
  return k;
}

std::string FormatKeptAttributes(DWORD bits, long long mtimeSec, long mtimeNsec) {
  char value[96];
  std::snprintf(value, sizeof value, "%x %lld.%09ld", static_cast<unsigned>(bits & kKeptAttributeBits), mtimeSec, mtimeNsec);
  return value;
}

DWORD FileAttributesOf(mode_t mode, bool isLink, const KeptAttributes& kept, long long mtimeSec, long mtimeNsec) {
  DWORD a = 0;
  const bool dir = S_ISDIR(mode);
  if (dir) a |= FILE_ATTRIBUTE_DIRECTORY;
  if ((mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  if (isLink) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (kept.present) {
    a |= kept.bits;
    // Any difference counts, even an older time: hidden stamped at second 100 gains archive at 99.
    if (!dir && !(kept.bits & FILE_ATTRIBUTE_ARCHIVE) &&
        (!kept.hasStamp || kept.sec != mtimeSec || kept.nsec != mtimeNsec))
      a |= FILE_ATTRIBUTE_ARCHIVE;
  } else if (!dir) {
    a |= FILE_ATTRIBUTE_ARCHIVE;
  }
  // Left empty only for a writable, unchanged file with no kept bits set.
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

}  // namespace platform
