#pragma once
// Test data for copies and checksums: repeatable random bytes and zlib's CRC-32 of them.
#include <zlib.h>

#include <random>
#include <string>

#include "platform/errors/wintypes.h"

inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

inline DWORD ZlibCrc(const std::string& s) {
  return static_cast<DWORD>(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}
