/*
 * Builds the one-line system name that goes into headers. SystemVersionName joins "Linux", the
 * kernel release from uname and the distribution that OsReleaseName picks out of an os-release
 * text. Each part goes through Tidy, so the result holds no brackets or control characters. A part
 * that cannot be had is left out, down to plain "Linux".
 */
#include "platform/process/system_version.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace platform {
namespace {

// One value of an os-release line: quoted with " or ', backslash escapes inside double quotes.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      // The bound keeps the closing quote out of reach of an escape: in "a\" (four characters with
      // the quotes) the backslash is the last inner character and is kept as it is.
      if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return value;
}

// Brackets would end the header early and line breaks would split it.
std::string Tidy(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '[' || c == ']') out += c == '[' ? '(' : ')';
    else if (u < 32 || u == 127) out += ' ';
    else out += c;
  }
  size_t from = out.find_first_not_of(' ');
  // Text of nothing but blanks becomes "", which the callers take as missing.
  if (from == std::string::npos) return {};
  out = out.substr(from, out.find_last_not_of(' ') - from + 1);
  if (out.size() > 120) out.resize(120);
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string OsReleaseName(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    // A key given twice keeps its last value.
    values[line.substr(0, eq)] = Unquote(line.substr(eq + 1));
  }
  if (!Tidy(values["PRETTY_NAME"]).empty()) return Tidy(values["PRETTY_NAME"]);
  // With both names missing the joined text is a single blank, which Tidy turns into "".
  return Tidy(values["NAME"] + " " + values["VERSION"]);
}

std::string SystemVersionName(const std::string& root) {
  std::string name = "Linux";
  struct utsname u {};
  if (::uname(&u) == 0) {
    const std::string release = Tidy(u.release);
    if (!release.empty()) name += " " + release;
  }
  std::string text = ReadText(root + "/etc/os-release");
  if (text.empty()) text = ReadText(root + "/usr/lib/os-release");
  const std::string distribution = OsReleaseName(text);
  if (!distribution.empty()) name += " " + distribution;
  return name;
}

}  // namespace platform
