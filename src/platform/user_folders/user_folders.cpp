/*
 * Reads HOME and the XDG variables anew on each call and joins the system's own folder names below
 * them. A variable that is unset, empty or relative counts as not given. That result is an empty
 * string, which the joins pass on, except that the config folder then falls back to one below the
 * working directory.
 */
#include "platform/user_folders/user_folders.h"

#include <cstdlib>

namespace platform {

namespace {

// The size test keeps the root itself: "/a//" becomes "/a", but "//" stops at "/".
std::string WithoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Absolute(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? WithoutFinalSlash(value) : std::string();
}

// $<variable>, else <home>/<fallback>.
std::string XdgHome(const char* variable, const char* fallback) {
  std::string folder = Absolute(variable);
  if (!folder.empty()) return folder;
  const std::string home = UserHomeFolder();
  // A home of "/" is dropped before joining, which gives "/.config" and not "//.config".
  return home.empty() ? std::string() : (home == "/" ? "" : home) + "/" + fallback;
}

// An empty base must stay empty, or the result would be a folder directly below the root.
std::string Below(const std::string& base, const std::string& rest) {
  return base.empty() ? std::string() : base + "/" + rest;
}

}  // namespace

std::string UserHomeFolder() { return Absolute("HOME"); }
std::string UserConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config"); }
std::string UserDataHome() { return XdgHome("XDG_DATA_HOME", ".local/share"); }
std::string UserStateHome() { return XdgHome("XDG_STATE_HOME", ".local/state"); }
std::string UserCacheHome() { return XdgHome("XDG_CACHE_HOME", ".cache"); }
std::string UserRuntimeFolder() { return Absolute("XDG_RUNTIME_DIR"); }

std::string OwnConfigFolder() {
  const std::string config = UserConfigHome();
  return Below(config.empty() ? std::string("./.config") : config, kOwnFolderName);
}
std::string OwnDataFolder() { return Below(UserDataHome(), std::string(kOwnFolderName) + "/Chronoarchive"); }
std::string OwnLogFolder() { return Below(UserStateHome(), std::string(kOwnFolderName) + "/Chronoarchive"); }
std::string OwnCacheFolder() { return Below(UserCacheHome(), kOwnFolderName); }
std::string OwnRuntimeFolder() { return Below(UserRuntimeFolder(), kOwnFolderName); }
std::string OwnFallbackRuntimeBase() { return Below(UserCacheHome(), kOwnFallbackRuntimeName); }

}  // namespace platform
