/*
 * Replaces characters in a Linux name by three-byte private-use sequences, and turns them back.
 * Control characters and a fixed set of punctuation are replaced anywhere, a space or dot only at
 * the end. The way back decodes just what the way out could have written at that place, so other
 * private-use characters stay.
 */
#include "platform/volumes/volumes.h"

#include <cstring>
#include <string>

namespace platform {

namespace {

bool IsCarriedChar(unsigned char c) {
  // strchr also finds the string's closing zero, so 0 has to be ruled out first.
  return (c >= 1 && c <= 31) || (c != 0 && std::strchr("\\\"*:<>?|", c) != nullptr);
}

bool IsTrailingChar(unsigned char c) { return c == ' ' || c == '.'; }

// For example ':' (3A) becomes EF 80 BA and '|' (7C) becomes EF 81 BC.
void AppendCarried(std::string* out, unsigned char c) {
  // UTF-8 of U+F000 + c for c below 128: EF, 80 + (c >> 6), 80 + (c & 3F).
  *out += '\xEF';
  *out += static_cast<char>(0x80 | (c >> 6));
  *out += static_cast<char>(0x80 | (c & 0x3F));
}

// The code carried by the three bytes at `at`, 0 when they carry none.
unsigned char CarriedAt(const std::string& s, size_t at) {
  if (at + 3 > s.size() || static_cast<unsigned char>(s[at]) != 0xEF) return 0;
  unsigned char b1 = static_cast<unsigned char>(s[at + 1]), b2 = static_cast<unsigned char>(s[at + 2]);
  if ((b1 != 0x80 && b1 != 0x81) || (b2 & 0xC0) != 0x80) return 0;
  // The low bit of the second byte is bit 6 of the code: EF 81 BC gives 40 + 3C = 7C, '|'.
  return static_cast<unsigned char>(((b1 & 1) << 6) | (b2 & 0x3F));
}

}  // namespace

bool NeedsCarrying(const std::string& linuxName) {
  if (linuxName.empty() || linuxName == "." || linuxName == "..") return false;
  for (char c : linuxName)
    if (IsCarriedChar(static_cast<unsigned char>(c))) return true;
  return IsTrailingChar(static_cast<unsigned char>(linuxName.back()));
}

std::string CarryName(const std::string& linuxName) {
  if (!NeedsCarrying(linuxName)) return linuxName;
  std::string out;
  for (size_t i = 0; i < linuxName.size(); ++i) {
    auto c = static_cast<unsigned char>(linuxName[i]);
    // In "a.." only the last dot is replaced, which is enough for the name to end in neither dot
    // nor space.
    if (IsCarriedChar(c) || (i + 1 == linuxName.size() && IsTrailingChar(c))) AppendCarried(&out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string UncarryName(const std::string& name) {
  if (name.find('\xEF') == std::string::npos) return name;
  std::string out;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = CarriedAt(name, i);
    bool last = i + 3 == name.size();
    if (c != 0 && (IsCarriedChar(c) || (last && IsTrailingChar(c)))) {
      out += static_cast<char>(c);
      i += 3;
    } else {
      out += name[i++];
    }
  }
  // A name that is "." or ".." on the disk was never carried.
  return out == "." || out == ".." ? name : out;
}

}  // namespace platform
