// The number parsers: none may read past its text or wrap where it promises to check, and what
// the checked parser reads is what the formatter writes back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/numbers.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Text(data, size);
  const MyCString t(text.c_str());
  ParseInt(text.c_str());
  ParseIntN(text.c_str(), static_cast<int>(size % 24));
  ParseIntStr(t);
  ParseIntStrAt(t, static_cast<int>(size % 7) - 2);
  ParseDigitsAt(t, static_cast<int>(size % 5) - 1);
  UINT u = 0;
  ParseUnsignedExact(t, u);
  BOOL error = FALSE;
  ParseIntChecked(error, t);
  ParseInt64(text.c_str());
  ParseHex(text.c_str());
  ParseDouble(error, t);
  BYTE bytes[33];
  ParseHexDump(bytes, t, 32);
  for (int base : {10, 16}) {
    for (ULONGLONG maximum : {ULONGLONG{0xFFFFFFFFu}, ULONGLONG{32767}, ~ULONGLONG{0}}) {
      ULONGLONG value = 0;
      size_t used = 0;
      if (!ParseBoundedNumber(text.data(), text.size(), maximum, value, used, base)) continue;
      if (value > maximum || used == 0 || used > text.size()) {
        std::fprintf(stderr, "checked parser: %llu used %zu\n", static_cast<unsigned long long>(value), used);
        std::abort();
      }
      if (base == 10 && value <= 0x7FFFFFFF) {
        // The digits read give the value again once their leading zeros are gone.
        std::string digits = text.substr(0, used);
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (IntToString(static_cast<int>(value)).str() != digits) {
          std::fprintf(stderr, "read %s as %llu\n", digits.c_str(), static_cast<unsigned long long>(value));
          std::abort();
        }
      }
    }
  }
  return 0;
}
