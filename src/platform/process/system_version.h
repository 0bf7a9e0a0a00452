#pragma once
// The name of the system the programs run on, for the headers of logs, traces and exported
// configuration files: the kernel (uname) and the distribution (os-release's PRETTY_NAME).
#include <string>

namespace platform {

// "Linux 6.1.0-18-amd64 Debian GNU/Linux 12 (bookworm)". The distribution comes from
// `root`/etc/os-release, else `root`/usr/lib/os-release ("" for the machine's own); without one
// only the kernel is named. The text holds no brackets and no control characters, so it fits
// into a bracketed header on one line.
std::string SystemVersionName(const std::string& root = "");

// PRETTY_NAME of an os-release text (quotes and backslash escapes taken off), else NAME and
// VERSION, else "".
std::string OsReleaseName(const std::string& text);

}  // namespace platform
