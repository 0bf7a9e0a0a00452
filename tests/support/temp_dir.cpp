/*
 * Creates a uniquely named folder for a test, offers helpers that write and read files, and
 * deletes the folder in the destructor. The isolation functions build home and registry paths
 * inside such a folder and put them into the environment, where child processes inherit them. The
 * TempDir therefore has to outlive whatever uses those paths.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X in this string itself, which is then the folder's path.
  std::string tmpl = (fs::temp_directory_path() / "talvo-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give write access back first, so read-only leftovers do not stop the removal.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows a link and would alter its target, perhaps outside the folder,
    // so links are skipped. A folder gets its rights before the iterator steps into it.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::WriteFile(const std::string& name, const std::string& content) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string TempDir::WriteRecorder(const std::string& name, const std::string& record) const {
  // The .part file collects all lines and the rename puts a full copy in place: after calls with a
  // and b the record holds both lines. The path stands in single quotes, so it must contain none.
  const std::string script = WriteFile(name, "#!/bin/sh\necho \"$1\" >> '" + record + ".part' && cp '" + record +
                                                 ".part' '" + record + ".new' && mv '" + record + ".new' '" + record + "'\n");
  fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
  return script;
}

std::string TempDir::ReadFile(const std::string& fullPath) {
  std::ifstream in(fullPath, std::ios::binary);
  if (!in) return std::string();
  // Read at its size in one piece (some tests read whole programs); then whatever has no size to
  // tell (/proc, a pipe) or was added while it was read.
  std::error_code error;
  const auto size = std::filesystem::file_size(fullPath, error);
  std::string data;
  if (!error && size > 0) {
    data.resize(static_cast<size_t>(size));
    in.read(data.data(), static_cast<std::streamsize>(size));
    // Cuts the string to what was really read, in case the file shrank after its size was taken.
    data.resize(static_cast<size_t>(in.gcount()));
  }
  std::stringstream rest;
  // Reads from the buffer directly, so an end-of-file state left by the read above does not
  // matter.
  rest << in.rdbuf();
  return data + rest.str();
}

void IsolateHome(const TempDir& dir) {
  const std::string& d = dir.path();
  fs::create_directories(d + "/xdg/config");
  fs::create_directories(d + "/xdg/data");
  fs::create_directories(d + "/xdg/state");
  fs::create_directories(d + "/xdg/cache");
  fs::create_directories(d + "/xdg/runtime");
  // Replaces the mode instead of adding to it, as a runtime folder must be open to its owner
  // alone.
  fs::permissions(d + "/xdg/runtime", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(d + "/home");
  ::setenv("XDG_CONFIG_HOME", (d + "/xdg/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (d + "/xdg/data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (d + "/xdg/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (d + "/xdg/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (d + "/xdg/runtime").c_str(), 1);
  ::setenv("HOME", (d + "/home").c_str(), 1);
}

void IsolateEnvironment(const TempDir& dir) {
  const std::string& d = dir.path();
  IsolateHome(dir);
  ::setenv("TALVO_HKCU_DB", (d + "/hkcu.db").c_str(), 1);
  ::setenv("TALVO_HKLM_DB", (d + "/hklm.db").c_str(), 1);
  // Event-log entries of this process and its children land here, not in syslog.
  ::setenv("TALVO_EVENT_LOG", (d + "/events.log").c_str(), 1);
}
