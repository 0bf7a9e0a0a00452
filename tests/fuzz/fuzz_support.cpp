/*
 * Gives the fuzz targets one private folder per process, with the settings databases, XDG
 * directories and HOME redirected into it. The first call of Folder creates it and sets the
 * environment, so it has to come before code that reads those variables. The helpers write inputs
 * there and turn Linux paths into drive paths.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

std::string MakeFolder() {
  std::string tmpl = (fs::temp_directory_path() / "talvo-fuzz-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  for (const char* sub : {"xdg/config", "xdg/data", "xdg/state", "xdg/cache", "xdg/runtime", "home", "tmp"})
    fs::create_directories(tmpl + "/" + sub);
  ::setenv("TALVO_HKCU_DB", (tmpl + "/hkcu.db").c_str(), 1);
  ::setenv("TALVO_HKLM_DB", (tmpl + "/hklm.db").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (tmpl + "/xdg/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (tmpl + "/xdg/data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (tmpl + "/xdg/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (tmpl + "/xdg/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (tmpl + "/xdg/runtime").c_str(), 1);
  ::setenv("HOME", (tmpl + "/home").c_str(), 1);
  return tmpl;
}

// Removes the folder when the process exits normally; the error code keeps the destructor from
// throwing.
struct Remover {
  std::string path;
  ~Remover() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

const std::string& Folder() {
  static Remover folder{MakeFolder()};
  return folder.path;
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = Folder() + "/" + name;
  // The stream closes on return, so the caller can open the finished file at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// For example, /tmp/a becomes Z:\tmp\a.
MyCString DriveForm(const std::string& linuxPath) {
  std::string s = "Z:" + linuxPath;
  for (char& c : s)
    if (c == '/') c = '\\';
  return MyCString(s.c_str());
}

void EmptyFolder(const std::string& name) {
  const fs::path folder = fs::path(Folder()) / name;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
}

// Stops at the first NUL byte: the four bytes "ab", NUL, "c" give "ab".
std::string Text(const std::uint8_t* data, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  return std::string(p, strnlen(p, size));
}

}  // namespace fuzz
