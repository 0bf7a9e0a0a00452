// A program that only reads the registry, run for real: the libraries it has mapped once it has
// read a value must not include the FTP or ZIP libraries (loading libcurl and what it pulls in
// costs a program's start more than all its own work).
#include <cstdio>
#include <fstream>
#include <string>

#include "settings/registry_access.h"

int main() {
  GetAppRegistryInt("Settings", "Probe", 7);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int found = 0;
  while (std::getline(maps, line)) {
    if (line.find("libcurl") != std::string::npos || line.find("libzip") != std::string::npos) {
      std::printf("mapped: %s\n", line.c_str());
      found = 1;
    }
  }
  return found;
}
