#include "platform/volumes/volumes.h"

#include <dirent.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/volumes/mount_table.h"

namespace platform {

using namespace volumes;

namespace {

// The mount points of an fstab file: the second field of each line that is no comment.
void ReadFstab(const std::string& file, std::vector<std::string>* points) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point) || device[0] == '#') continue;
    point = Unescape(point);
    if (!point.empty() && point[0] == '/') points->push_back(point);
  }
}

// The "Where=" folders of the mount units in a folder.
void ReadMountUnits(const std::string& folder, std::vector<std::string>* points) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".mount") != 0) continue;
    std::ifstream in(folder + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Where=", 0) != 0) continue;
      std::string point = line.substr(6);
      while (!point.empty() && std::isspace(static_cast<unsigned char>(point.back()))) point.pop_back();
      if (!point.empty() && point[0] == '/') points->push_back(point);
    }
  }
  ::closedir(d);
}

}  // namespace

std::vector<std::string> VolumeSource::ListedMountPoints() {
  // A test that gives its own mounts gives its own fstab and units, or none.
  const char* fstab = std::getenv("TALVO_FSTAB_FILE");
  const char* units = std::getenv("TALVO_MOUNT_UNITS_DIR");
  const bool own = MountsFile() != nullptr || (fstab && *fstab) || (units && *units);
  std::vector<std::string> points;
  if (fstab && *fstab) {
    ReadFstab(fstab, &points);
  } else if (!own) {
    ReadFstab("/etc/fstab", &points);
  }
  if (units && *units) {
    ReadMountUnits(units, &points);
  } else if (!own) {
    ReadMountUnits("/etc/systemd/system", &points);
  }
  return points;
}

}  // namespace platform
