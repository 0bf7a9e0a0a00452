// The user's folders by the XDG rules, and the system's own below them, for the environments
// programs meet: a desktop session, variables pointing elsewhere, relative or empty ones (which
// the rules ignore), and no home at all (cron, su).
#include "platform/user_folders/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets up one environment after another and compares the folder functions' answers with literal
// paths. This list drives the saving, setting and restoring alike, so a variable left out of it
// would keep the value of the machine the test runs on. The fixture puts the former environment
// back after the test.
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR"};

class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values are copied into strings because a later setenv may invalidate what getenv
    // returned. A variable that is not set gets no entry, which tells TearDown to unset it.
    for (const char* name : kVariables)
      if (const char* value = std::getenv(name)) saved_[name] = value;
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      if (saved_.count(name)) ::setenv(name, saved_[name].c_str(), 1);
      else ::unsetenv(name);
    }
  }
  // A variable that is missing from the map, or has no value in it, is unset, so nothing remains
  // from the row before. An empty string counts as a value and is set as such.
  static void Set(const std::map<std::string, std::optional<std::string>>& values) {
    for (const char* name : kVariables) {
      const auto it = values.find(name);
      if (it != values.end() && it->second) ::setenv(name, it->second->c_str(), 1);
      else ::unsetenv(name);
    }
  }
  std::map<std::string, std::string> saved_;
};

TEST_F(UserFolders, FollowTheXdgRulesAndPutTheSystemsOwnFoldersBelowThem) {
  struct Row {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    // The expected answers, in the order of the checks below. The data and log folders have one
    // level more than the others. The fallback runtime folder follows the cache setting:
    // /var/tmp/ann gives /var/tmp/ann/talvo for the cache and /var/tmp/ann/talvo-runtime beside
    // it. A final slash is not doubled, so /srv/cfg/ gives /srv/cfg/talvo.
    std::string config, data, state, cache, runtime, fallbackRuntime;
  } rows[] = {
      {"a desktop session", {{"HOME", "/home/ann"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/home/ann/.config/talvo", "/home/ann/.local/share/talvo/Chronoarchive", "/home/ann/.local/state/talvo/Chronoarchive",
       "/home/ann/.cache/talvo", "/run/user/1000/talvo", "/home/ann/.cache/talvo-runtime"},
      {"variables elsewhere, with final slashes",
       {{"HOME", "/home/ann/"}, {"XDG_CONFIG_HOME", "/srv/cfg/"}, {"XDG_DATA_HOME", "/srv/data"},
        {"XDG_STATE_HOME", "/srv/state"}, {"XDG_CACHE_HOME", "/var/tmp/ann"}, {"XDG_RUNTIME_DIR", "/run/user/1000/"}},
       "/srv/cfg/talvo", "/srv/data/talvo/Chronoarchive", "/srv/state/talvo/Chronoarchive", "/var/tmp/ann/talvo",
       "/run/user/1000/talvo", "/var/tmp/ann/talvo-runtime"},
      {"relative and empty variables are ignored",
       {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_CACHE_HOME", ""}, {"XDG_RUNTIME_DIR", "run"}},
       "/home/ann/.config/talvo", "/home/ann/.local/share/talvo/Chronoarchive", "/home/ann/.local/state/talvo/Chronoarchive",
       "/home/ann/.cache/talvo", "", "/home/ann/.cache/talvo-runtime"},
      {"the root's home", {{"HOME", "/"}}, "/.config/talvo", "/.local/share/talvo/Chronoarchive",
       "/.local/state/talvo/Chronoarchive", "/.cache/talvo", "", "/.cache/talvo-runtime"},
      {"no home", {{"HOME", "relative"}}, "./.config/talvo", "", "", "", "", ""},
  };
  for (const Row& r : rows) {
    // Names the row in a failure message, as the same six checks run for each row.
    SCOPED_TRACE(r.name);
    // The functions must read the environment anew at each call; an answer kept from the first row
    // would fail in the second.
    Set(r.env);
    EXPECT_EQ(platform::OwnConfigFolder(), r.config);
    EXPECT_EQ(platform::OwnDataFolder(), r.data);
    EXPECT_EQ(platform::OwnLogFolder(), r.state);
    EXPECT_EQ(platform::OwnCacheFolder(), r.cache);
    EXPECT_EQ(platform::OwnRuntimeFolder(), r.runtime);
    EXPECT_EQ(platform::OwnFallbackRuntimeBase(), r.fallbackRuntime);
  }
}

}  // namespace
