#pragma once
// The text of paths as the drive table compares them: letters, case and the normal form of a
// Linux path.
#include <string>

namespace platform::volumes {

char Upper(char c);
bool IsLetter(char c);
std::string Lower(std::string s);
// "/a/b/../c/./" -> "/a/c"; keeps a leading '/', never climbs above the root.
std::string NormaliseLinux(const std::string& path);
// True when `path` is `root` or lies below it (both normalised, absolute).
bool Under(const std::string& path, const std::string& root);
std::string JoinLinux(const std::string& root, const std::string& rest);

}  // namespace platform::volumes
