/*
 * Translates stored drive paths to Linux paths for display and back again. Outwards, the platform
 * layer finds the Linux path and ShowBytes then replaces what is not valid UTF-8; inwards,
 * TakeBytes restores the bytes before the platform layer sees the path, and that order must hold
 * for a name to survive the round trip. ScreenFolders gives the same result for many files while
 * remembering one folder, and ScreenPathsIn applies the translation inside running text.
 */
#include "fileio/screen_paths.h"

#include <string>

#include "base/utf8.h"
#include "fileio/drive_queries.h"
#include "fileio/server_paths.h"
#include "platform/volumes/volumes.h"

namespace {

// ASCII bytes are valid by themselves, so just 0x80 to 0xFF are ever added to this.
constexpr char32_t kShownByte = 0xF000;

// Length of the valid UTF-8 sequence at `at`, 0 when none starts there.
size_t ValidSequenceAt(const std::string& s, size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return 1;
  size_t n = 0;
  char32_t cp = 0;
  // C0 and C1 could only start overlong forms, so they are left out here and the check at the end
  // needs no case for two bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not valid, and the loop below may not read past
  // it.
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points beyond Unicode are no valid text.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Bytes that start no valid sequence become U+F000 + the byte.
std::string ShowBytes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = ValidSequenceAt(s, i);
    if (n == 0) {
      AppendUtf8(out, kShownByte + static_cast<unsigned char>(s[i]));
      // Moves on by one byte only, so a valid character right behind a bad byte is still found.
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

// The reverse of ShowBytes: U+F080..U+F0FF (EF 82/83 xx) back to the byte.
std::string TakeBytes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    // Fewer than three bytes left give zeros, which cannot match the pattern.
    const auto b1 = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    const auto b2 = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0;
    if (static_cast<unsigned char>(s[i]) == 0xEF && (b1 == 0x82 || b1 == 0x83) && (b2 & 0xC0) == 0x80) {
      // The lowest bit of the second byte and six bits of the third make up the offset from 0x80:
      // EF 83 A9 gives 0x40 + 0x29 + 0x80 = 0xE9.
      out += static_cast<char>(((b1 & 1) << 6 | (b2 & 0x3F)) + 0x80);
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

bool IsDriveOrShare(const std::string& s) { return NamesDriveOrShare(MyCString(s)); }

}  // namespace

MyCString ScreenPathOf(const MyCString& path) {
  if (!IsDriveOrShare(path.str())) return path;
  std::string linux;
  // A volume that is away is named by the folder it was last mounted on.
  if (!platform::ToLinuxPath(path.str(), &linux) && !platform::ToLinuxPathAsSeen(path.str(), &linux)) return path;
  return MyCString(ShowBytes(linux));
}

MyCString ScreenNameOf(const MyCString& name) { return MyCString(ShowBytes(platform::UncarryName(name.str()))); }

const std::string& ScreenFolders::Folder(const std::string& folder) {
  // The empty test forces a lookup on first use. The reference returned is to a member, which a
  // call for another folder overwrites.
  if (folder != folder_ || shown_.empty()) {
    folder_ = folder;
    shown_ = ScreenPathOf(MyCString(folder)).str();
  }
  return shown_;
}

std::string ScreenFolders::PathOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  const std::string name = cut == std::string::npos ? std::string() : path.substr(cut + 1);
  // A name that is carried, or that is no plain name, is translated with its whole path.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      platform::UncarryName(name) != name || !IsDriveOrShare(path))
    return ScreenPathOf(MyCString(path)).str();
  const std::string folder = path.substr(0, cut + 1);
  const std::string& shown = Folder(folder);
  if (shown == folder) return path;  // a drive that leads nowhere now: the path stays as stored
  // A root such as "/" already ends in a slash, so one is added only where it is missing.
  return shown + (shown.back() == '/' ? "" : "/") + ShowBytes(name);
}

std::string ScreenFolders::FolderOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  if (cut == std::string::npos) return std::string();
  const std::string folder = path.substr(0, cut + 1);
  std::string shown = IsDriveOrShare(folder) ? Folder(folder) : folder;
  if (shown != folder && !shown.empty() && shown.back() != '/') shown += '/';
  return shown;
}

MyCString ScreenPathsIn(const MyCString& text) {
  const std::string& s = text.str();
  std::string out;
  size_t done = 0;
  for (size_t open = s.find('>'); open != std::string::npos; open = s.find('>', open + 1)) {
    const size_t close = s.find('<', open + 1);
    if (close == std::string::npos) break;
    const std::string path = s.substr(open + 1, close - open - 1);
    // The search resumes just behind this ">", so in "a > b >C:\x<" the first one is passed over
    // and the second finds the path.
    if (!IsDriveOrShare(path)) continue;
    out.append(s, done, open + 1 - done);
    out += ScreenPathOf(MyCString(path)).str();
    // The "<" is not copied yet; it goes out with the next stretch of text. As it lies behind a
    // ">", `done` is 0 only when nothing was replaced.
    done = open = close;
  }
  if (done == 0) return text;
  out.append(s, done, std::string::npos);
  return MyCString(out);
}

BOOL StoredPathOf(const MyCString& shown, MyCString* path, const MyCString& known) {
  if (!known.IsEmpty()) {
    const MyCString knownShown = ScreenPathOf(known);
    if (shown == knownShown) {
      *path = known;
      return TRUE;
    }
    // Below the known path: its root stays, the names below are carried.
    const std::string& s = shown.str();
    const std::string& head = knownShown.str();
    // The match must end at a slash, or "/mnt/ab" would count as lying below "/mnt/a".
    if (!head.empty() && head[0] == '/' && s.size() > head.size() && s.compare(0, head.size(), head) == 0 &&
        (head.back() == '/' || s[head.size()] == '/')) {
      std::string out = known.str();
      // With "D:\Docs" shown as "/mnt/d/Docs", the text "/mnt/d/Docs/a/b" gives an empty name, "a"
      // and "b", hence "D:\Docs\a\b". Empty names from leading, double or final slashes are
      // dropped; `i` may equal the size so that a final slash still reaches the return.
      for (size_t i = head.size(); i <= s.size();) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        const std::string name = TakeBytes(s.substr(i, j - i));
        if (name == "." || name == "..") break;  // leaves the known path: translated as a whole below
        if (!name.empty()) {
          if (out.empty() || out.back() != '\\') out += '\\';
          out += platform::CarryName(name);
        }
        if (j == s.size()) {
          *path = MyCString(out);
          return TRUE;
        }
        i = j + 1;
      }
    }
  }
  if (shown.IsEmpty() || shown.str()[0] != '/') {
    *path = shown;
    return TRUE;
  }
  std::string windows;
  // On failure `*path` keeps its value, so the caller must look at the result first.
  if (!platform::ToWindowsPath(TakeBytes(shown.str()), &windows)) return FALSE;
  *path = MyCString(windows);
  return TRUE;
}

MyCString ShownPath(const MyCString& path) { return IsFTPPath(path) ? GetDisplayPath(path) : ScreenPathOf(path); }

// Goes through the root of the drive, so a letter that leads nowhere comes back as "D:\".
MyCString ScreenDriveOf(char letter) { return ScreenPathOf(MyCString(std::string(1, letter).c_str()) + ":\\"); }
