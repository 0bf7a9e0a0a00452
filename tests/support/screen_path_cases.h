#pragma once
// Paths in their stored and their screen form, for the tests of every place that shows or takes
// a path: the home folder, the root, a folder below a mounted stick, names with the characters a
// Windows name cannot hold (carried as U+F000 + the character), a trailing blank, a name that is
// no UTF-8 (shown as U+F000 + the byte).
#include <memory>
#include <string>
#include <vector>

#include "platform/volumes/volumes.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"

struct ScreenPathCase {
  std::string stored;
  std::string shown;
  const char* what;
};

// The UTF-8 of U+F000 + `code` (a carried character below 128, a shown byte above).
inline std::string PrivateUse(unsigned char code) {
  const unsigned cp = 0xF000u + code;
  return {'\xEF', static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// The drive table of the cases: the home folder `dir`/home and a stick labelled USB-STICK at
// `dir`/media/ann/USB-STICK. Installs the source; the caller resets it with SetVolumeSource(nullptr).
inline std::shared_ptr<StickSource> InstallScreenPathDrives(const TempDir& dir) {
  auto source = std::make_shared<StickSource>(dir / "home");
  platform::MountEntry stick = Stick(dir / "media/ann/USB-STICK", "1234-ABCD", 0x1234ABCD);
  stick.label = "USB-STICK";
  source->Set({stick});
  platform::SetVolumeSource(source);
  return source;
}

inline std::vector<ScreenPathCase> ScreenPathCases(const TempDir& dir) {
  const std::string home = dir / "home";
  const std::string media = dir / "media/ann/USB-STICK";
  std::string stick;
  platform::ToWindowsPath(media, &stick);  // the letter the stick was given: "D:\"
  return {
      {"C:\\", home, "the home folder"},
      {"C:\\Documents", home + "/Documents", "below home"},
      {"Z:\\", "/", "the root"},
      {"Z:\\etc\\ssh", "/etc/ssh", "below the root"},
      {stick + "backup\\2026", media + "/backup/2026", "below a mounted stick"},
      {"C:\\a" + PrivateUse('\\') + "b", home + "/a\\b", "a backslash in a name"},
      {"C:\\x" + PrivateUse(':') + "y" + PrivateUse('*') + "\\f", home + "/x:y*/f", "a colon and a star"},
      {"C:\\dir" + PrivateUse(' ') + "\\name" + PrivateUse(' '), home + "/dir /name ", "trailing blanks"},
      {"C:\\caf\xE9\\Stra\xDF" "e", home + "/caf" + PrivateUse(0xE9) + "/Stra" + PrivateUse(0xDF) + "e", "no UTF-8"},
      {"C:\\Gr\xC3\xBC\xC3\x9F" "e", home + "/Gr\xC3\xBC\xC3\x9F" "e", "UTF-8 as it is"},
  };
}
