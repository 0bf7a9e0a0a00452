/*
 * Pure text work on paths, without a look at the disk. Comparisons are byte by byte, so callers
 * normalise Linux paths before Under and lower the case of share names themselves.
 */
#include "platform/volumes/path_text.h"

#include <cctype>

namespace platform::volumes {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// tolower is undefined for negative values, which bytes above 127 can be as plain char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string NormaliseLinux(const std::string& path) {
  std::string out;
  out.reserve(path.size() + 1);
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    size_t len = j - i;
    if (len == 0 || (len == 1 && path[i] == '.')) {
      // nothing
    } else if (len == 2 && path[i] == '.' && path[i + 1] == '.') {
      // Cuts the last component with its slash: "/a/b" becomes "/a". With nothing left to cut,
      // `out` stays empty.
      size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else {
      out += '/';
      out.append(path, i, len);
    }
    i = j + 1;
  }
  return out.empty() ? "/" : out;
}

bool Under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  if (path.compare(0, root.size(), root) != 0) return false;
  // The next character must be a slash, or /media/ab would count as lying under /media/a.
  return path.size() == root.size() || path[root.size()] == '/';
}

std::string JoinLinux(const std::string& root, const std::string& rest) {
  if (rest.empty()) return root;
  if (root.empty()) return rest;
  if (root.back() == '/') return root + rest;
  return root + "/" + rest;
}

}  // namespace platform::volumes
