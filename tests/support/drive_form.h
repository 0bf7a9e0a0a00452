#pragma once
// The drive form of a Linux path, as the system keeps paths inside: Z: is the root folder.
#include <string>

#include "base/mycstring.h"

inline MyCString DriveForm(const std::string& linuxPath) {
  std::string s = "Z:" + linuxPath;
  for (char& c : s)
    if (c == '/') c = '\\';
  return MyCString(s);
}
