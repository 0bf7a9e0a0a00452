/*
 * Tells the form of a path from its text and turns its root, a drive letter or a share, into a
 * Linux folder. ResolveRoot hands letters to LetterRoot and shares to ShareRoot, and both ask the
 * drive table before the mounts. What follows the root comes back as components with a start
 * index, which RestToLinux joins below the folder. The state is read here without locking or
 * refreshing, so callers do both first.
 */
#include "platform/volumes/path_resolution.h"

#include <sys/stat.h>

#include "platform/errors/errors.h"
#include "platform/volumes/path_text.h"

namespace platform {

using namespace volumes;

namespace {

// A folder a lettered volume that is away was last mounted on; empty when none is known.
std::string SeenFolderOf(const State& s, char letter) {
  // The table is keyed by folder, so one letter can have several; the first in the table's order
  // is taken.
  for (const auto& [folder, l] : s.table.seenAt)
    if (l == letter) return folder;
  return std::string();
}

// The Linux folder of a drive letter. Error: 3 unknown letter, 21 volume not mounted.
// `asSeen`: a volume that is away answers the folder it was last mounted on.
bool LetterRoot(State& s, char letter, std::string* root, const MountEntry** mount, DWORD* error,
                bool asSeen = false) {
  letter = Upper(letter);
  // Cleared first, so that C:, Z:, a user's folder and a remembered folder all succeed with a null
  // mount.
  if (mount) *mount = nullptr;
  if (letter == 'C') {
    *root = HomeOf(s);
    return true;
  }
  if (letter == 'Z') {
    *root = "/";
    return true;
  }
  // Looked up before the volumes, so a folder the user chose wins over a volume with the same
  // letter.
  auto u = s.table.userFolders.find(letter);
  if (u != s.table.userFolders.end()) {
    *root = NormaliseLinux(u->second);
    return true;
  }
  auto a = s.table.autoVolumes.find(letter);
  if (a != s.table.autoVolumes.end()) {
    const MountEntry* m = MountOfKey(s, a->second);
    if (!m && asSeen && !SeenFolderOf(s, letter).empty()) {
      *root = SeenFolderOf(s, letter);
      return true;
    }
    if (!m) {
      *error = ERROR_NOT_READY;
      return false;
    }
    *root = NormaliseLinux(m->mountPoint);
    if (mount) *mount = m;
    return true;
  }
  *error = ERROR_PATH_NOT_FOUND;
  return false;
}

// "\\server\share" -> its Linux folder. Error 53 when it is not mounted.
bool ShareRoot(State& s, const std::string& server, const std::string& share, std::string* root,
               const MountEntry** mount, DWORD* error) {
  if (mount) *mount = nullptr;
  // Table keys are lower case with backslashes, so \\NAS\Data is looked up as \\nas\data.
  std::string key = Lower("\\\\" + server + "\\" + share);
  auto t = s.table.shares.find(key);
  if (t != s.table.shares.end()) {
    *root = NormaliseLinux(t->second);
    return true;
  }
  std::string lserver = Lower(server), lshare = Lower(share);
  for (const auto& m : s.mounts) {
    if (m.driveType != DRIVE_REMOTE) continue;
    std::string src = Lower(m.source);
    bool match = false;
    // Network mounts name their source in two ways: //server/share, compared whole, or
    // server:/path, where only the last folder of the path stands for the share.
    if (src.compare(0, 2, "//") == 0) {
      match = src == "//" + lserver + "/" + lshare;
    } else if (auto colon = src.find(':'); colon != std::string::npos) {
      // For \\nas\data, the source nas:/srv/data/ loses its last slash and matches by "nas" and
      // "data".
      std::string exportPath = src.substr(colon + 1);
      while (exportPath.size() > 1 && exportPath.back() == '/') exportPath.pop_back();
      match = src.substr(0, colon) == lserver &&
              exportPath.substr(exportPath.rfind('/') + 1) == lshare;
    }
    if (match) {
      *root = NormaliseLinux(m.mountPoint);
      // Points into s.mounts, so it holds only until Fresh replaces that list; use it under the
      // lock.
      if (mount) *mount = &m;
      return true;
    }
  }
  *error = ERROR_BAD_NETPATH;
  return false;
}

}  // namespace

namespace volumes {

std::string HomeOf(State& s) {
  std::string h = Source(s).HomeFolder();
  // Without an absolute home folder, C: leads to the same place as Z:.
  if (h.empty() || h[0] != '/') return "/";
  return NormaliseLinux(h);
}

// Empty components are kept, so \a\\b gives "", "a", "", "b". ResolveRoot relies on this to notice
// a missing server or share name by its position.
std::vector<std::string> SplitWindows(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

std::string RestToLinux(const std::string& root, const std::vector<std::string>& parts, size_t first) {
  std::vector<std::string> out;
  for (size_t i = first; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    // A carried name stands for its Linux form, unless a file of that very name exists.
    std::string name = p;
    std::string plain = UncarryName(p);
    if (plain != p) {
      // The earlier components already have their final names, so this is the folder to look in.
      // lstat lets a dangling link count as an existing name.
      std::string dir = root;
      for (const auto& o : out) dir = JoinLinux(dir, o);
      struct stat st {};
      if (::lstat(JoinLinux(dir, p).c_str(), &st) != 0) name = plain;
    }
    out.push_back(name);
  }
  std::string rest;
  for (const auto& o : out) rest = rest.empty() ? o : rest + "/" + o;
  return JoinLinux(root, rest);
}

Form FormOf(const std::string& p) {
  if (p.empty()) return Form::Bad;
  // Must come before the single-slash test, or //server/share would be taken for a Linux path.
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) return Form::Unc;
  if (p[0] == '/') return Form::Linux;
  if (p.size() >= 2 && p[1] == ':') return IsLetter(p[0]) ? Form::Drive : Form::Bad;
  if (p[0] == '\\') return Form::Drive;  // the root of the current drive: C:
  // A colon is refused only in the first component: ab:c\d is Bad, a\b:c is Relative.
  std::string first = p.substr(0, p.find_first_of("\\/"));
  if (first.find(':') != std::string::npos) return Form::Bad;
  return Form::Relative;
}

bool ResolveRoot(State& s, const std::string& p, std::string* root, std::vector<std::string>* parts,
                 size_t* first, const MountEntry** mount, DWORD* error, bool asSeen) {
  Form f = FormOf(p);
  if (f == Form::Drive) {
    char letter = p[0] == '\\' ? 'C' : p[0];
    // The text after the colon may start with a backslash or not; D:\a and D:a both end up as "a"
    // below the drive's folder.
    std::string rest = p[0] == '\\' ? p : p.substr(2);
    if (!LetterRoot(s, letter, root, mount, error, asSeen)) return false;
    *parts = SplitWindows(rest);
    *first = 0;
    return true;
  }
  if (f == Form::Unc) {
    *parts = SplitWindows(p.substr(2));
    if (parts->size() < 2 || (*parts)[0].empty() || (*parts)[1].empty()) {
      *error = ERROR_BAD_NETPATH;
      return false;
    }
    // `asSeen` has no part here: a share that is neither in the table nor mounted fails either
    // way. Components 0 and 1 are the server and share, so the path below starts at 2.
    if (!ShareRoot(s, (*parts)[0], (*parts)[1], root, mount, error)) return false;
    *first = 2;
    return true;
  }
  *error = ERROR_INVALID_NAME;
  return false;
}

}  // namespace volumes

}  // namespace platform
