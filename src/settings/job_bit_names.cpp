/*
 * Builds each mask's value name from a base and a group number: job 70, in group 70 / 32 = 2, is
 * found under "PathBitsNotActive2".
 */
#include "settings/job_bit_names.h"

#include <string>

namespace {

MyCString Named(const char* base, int group) {
  MyCString name = base;
  if (group > 0) name += std::to_string(group).c_str();
  return name;
}

}  // namespace

MyCString GetPathBitsNotActiveName(int group) { return Named("PathBitsNotActive", group); }
MyCString GetPathBitsForceActiveName(int group) { return Named("PathBitsForceActive", group); }
MyCString GetPathBitsFBName(int group) { return Named("PathBitsFB", group); }
MyCString GetPathBitsNoFBName(int group) { return Named("PathBitsNoFB", group); }
