// FTP directory listings as servers send them: MLSD facts and "ls -l" lines (first byte picks).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/inet/wininet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const WIN32_FIND_DATAA& fd : platform::inet::ParseListingText(text, data[0] & 1)) {
    // Every name handed out is terminated inside its field and is never empty.
    const size_t n = strnlen(fd.cFileName, sizeof fd.cFileName);
    if (n == 0 || n == sizeof fd.cFileName) {
      std::fprintf(stderr, "listing entry with a name of %zu bytes\n", n);
      std::abort();
    }
  }
  return 0;
}
