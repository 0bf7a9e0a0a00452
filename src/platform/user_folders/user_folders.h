#pragma once
// The user's folders by the XDG base-directory rules, and the folders the system keeps there for
// itself: each is named here once, so that what writes into them and what a backup of the home
// leaves out agree. Linux paths without a final '/'; "" when the variable is not an absolute
// path and there is no absolute home folder to put the default below.
#include <string>

namespace platform {

// $HOME when it is an absolute path.
std::string UserHomeFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::string UserStateHome();
// $XDG_CACHE_HOME, else ~/.cache.
std::string UserCacheHome();
// $XDG_RUNTIME_DIR; no default.
std::string UserRuntimeFolder();

// The system's own folders below them, and the names they are made of.
inline constexpr const char* kOwnFolderName = "talvo";
inline constexpr const char* kOwnFallbackRuntimeName = "talvo-runtime";
// Settings: the registry store of the user (registry.db) and the drive table (drives.conf);
// without a home folder ./.config/talvo, as the programs always kept them.
std::string OwnConfigFolder();         // <config>/talvo
// Per-user data: job databases kept locally, reports.
std::string OwnDataFolder();           // <data>/talvo/Chronoarchive
// Run logs where no log setting says otherwise.
std::string OwnLogFolder();            // <state>/talvo/Chronoarchive
// Temporary files (ZIP staging, downloads).
std::string OwnCacheFolder();          // <cache>/talvo
// The programs' endpoints (0700).
std::string OwnRuntimeFolder();        // <runtime>/talvo
// The endpoints' folder where there is no runtime folder (cron, su): the user's own cache folder
// holds it, which no other user can create first.
std::string OwnFallbackRuntimeBase();  // <cache>/talvo-runtime

}  // namespace platform
