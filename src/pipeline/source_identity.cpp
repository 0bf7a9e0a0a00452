/*
 * Remembers which folder a job's source path led to, and compares it with the folder held now.
 * RememberSourceFolder writes device, inode and path as one profile text, which
 * SourceLeadsElsewhere parses and checks on a later run. An empty result means there is no
 * objection.
 */
#include "pipeline/source_identity.h"

#include <cstdio>
#include <string>

#include "base/path_strings.h"
#include "fileio/held_trees.h"
#include "fileio/screen_paths.h"
#include "settings/app_context.h"

namespace {

constexpr const char* kValue = "SourceFolder";

struct Remembered {
  unsigned long long device = 0, inode = 0;
  std::string path;
};

// "<device> <inode> <source path>".
bool Parse(const MyCString& text, Remembered* out) {
  // Stays 0 when the scan stops before %n, which sscanf does not count in its result.
  int used = 0;
  if (std::sscanf(text.str().c_str(), "%llu %llu %n", &out->device, &out->inode, &used) != 2 || used <= 0) return false;
  // The path is cut out by position, so blanks inside it survive. For "2049 77 D:\Data" used is 8.
  out->path = text.str().substr(static_cast<size_t>(used));
  return true;
}

}  // namespace

MyCString SourceLeadsElsewhere(const MyCString& jobSection, const MyCString& sourcePath,
                               const HeldTrees& tree) {
  unsigned long long device = 0, inode = 0;
  if (!tree.ThroughLink() || !tree.Identity(&device, &inode)) return MyCString();
  Remembered kept;
  // A path that differs from the remembered one is accepted, which is how a newly named source
  // folder gets through.
  if (!Parse(MyCString(App().GetProfileString(jobSection, kValue, "")), &kept) || kept.path != sourcePath.str())
    return MyCString();
  if (kept.device == device && kept.inode == inode) return MyCString();
  MyCString text;
  // The numbers go in as the present folder first, then the remembered one.
  text.Format("Source Path >%s< now leads through a link to another folder than the one the last good backup "
              "read (device %llu, inode %llu; then device %llu, inode %llu): nothing is saved. A folder moved on "
              "purpose is taken once the job's source path names it",
              static_cast<LPCTSTR>(ScreenPathOf(sourcePath)), device, inode, kept.device, kept.inode);
  return text;
}

MyCString SourceLeadsElsewhereNotice(const MyCString& sourcePath) {
  MyCString text;
  text.Format("The Source Path >%s< now leads through a symbolic link to another folder than the one the last "
              "good backup read; nothing of it was saved.\nA folder moved on purpose: enter its new place as the "
              "job's Source Path, and the next run backs it up from there.",
              static_cast<LPCTSTR>(ScreenPathOf(GetWithoutTrailingBackslash(sourcePath))));
  return text;
}

void RememberSourceFolder(const MyCString& jobSection, const MyCString& sourcePath, const HeldTrees& tree) {
  unsigned long long device = 0, inode = 0;
  // Without an identity the earlier entry stays as it was.
  if (!tree.Identity(&device, &inode)) return;
  MyCString text;
  text.Format("%llu %llu ", device, inode);
  text += sourcePath;
  // The profile is written only when the text changed.
  if (MyCString(App().GetProfileString(jobSection, kValue, "")) != text) App().WriteProfileString(jobSection, kValue, text);
}
