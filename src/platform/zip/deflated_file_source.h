#pragma once
// How the ZIP layer packs one file. A file is looked at when it is added: when its first block
// does not shrink (pictures, archives, encrypted data) it is stored, as Info-ZIP's zip does, and
// costs no compression time. Any other file is deflated by the layer itself when the archive is
// written: whole files up to kWholeFileLimit in one call of libdeflate (much faster than zlib at
// the same level), larger ones streamed through zlib. libzip copies the deflated data as it is.
#include <zip.h>

#include <string>

namespace platform::zip {

// The level of zip's default, which libzip's default (9) would otherwise replace: level 9 costs
// several times the time for archives under one percent smaller.
constexpr int kDefaultDeflateLevel = 6;
constexpr size_t kProbeBytes = 65536;
constexpr size_t kWholeFileLimit = size_t(16) << 20;

// True when the first kProbeBytes of the open file shrink when deflated (an empty file: false).
bool FirstBlockShrinks(int fd);

// A source that hands libzip the deflated data of the open file `file` (level 1..9), which it
// owns from here on (closed with the source, or at once when none could be made). Errors reach
// libzip as ZIP_ER_OPEN or ZIP_ER_READ with the system's errno. Null when out of memory.
zip_source_t* NewDeflatedFileSource(zip_t* za, int file, int level);

}  // namespace platform::zip
