#include "platform/files/work_names.h"

#include <cctype>

namespace platform {
namespace {

constexpr size_t kTagLength = 6;

}  // namespace

std::string TemporaryNameFor(const std::string& name, const std::string& tag) {
  // Room for the dot, the tag and the suffix within a name's 255 bytes; the cut keeps whole
  // UTF-8 characters.
  constexpr size_t kKept = 200;
  std::string kept = name;
  if (kept.size() > kKept) {
    size_t cut = kKept;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return "." + kept + "." + tag + kTemporarySuffix;
}

bool IsTemporaryName(const std::string& name) {
  constexpr size_t kTag = kTagLength;
  const size_t suffix = kTemporarySuffixLength;
  if (name.size() < 1 + 1 + 1 + kTag + suffix || name[0] != '.') return false;
  if (name.compare(name.size() - suffix, suffix, kTemporarySuffix) != 0) return false;
  const size_t tag = name.size() - suffix - kTag;
  if (name[tag - 1] != '.') return false;
  for (size_t i = tag; i < tag + kTag; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string NameOfTemporary(const std::string& workName) {
  if (!IsTemporaryName(workName)) return std::string();
  // "." + name + "." + tag + suffix.
  return workName.substr(1, workName.size() - 1 - 1 - kTagLength - kTemporarySuffixLength);
}

}  // namespace platform
