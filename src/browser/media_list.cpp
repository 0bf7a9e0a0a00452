/*
 * Saves the stored archive media to the registry and reads them back, one numbered key per medium.
 * Both directions hold MediaMutex while they work on the media map, so a caller must not hold it
 * already. Writing numbers the keys from 0 without gaps, and reading relies on that, because it
 * stops at the first key without a usable Index.
 */
#include "browser/media_list.h"

#include "base/date_texts.h"
#include "base/path_strings.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

MyCString KeyName(int k) {
  // Three digits are a minimum width: 7 gives M007 and 1000 gives M1000.
  MyCString name;
  name.Format("Media\\M%03d", k);
  return name;
}

}  // namespace

void WriteMediaListToRegistry(BrowserState& state) {
  std::lock_guard<std::mutex> lock(state.MediaMutex);
  int k = 0;
  for (auto& [index, medium] : state.Media) {
    if (!medium || medium->Index <= 0 || !medium->StoredInDataBase) continue;
    const MyCString key = KeyName(k++);
    WriteAppProfileInt(key, "Index", medium->Index, TRUE);
    const MyCString time = medium->Time == MinimumTime ? MyCString("0000-00-00 00:00:00")
                                                        : MyCString(medium->Time.Format("%Y-%m-%d %H:%M:%S"));
    WriteAppProfileString(key, "Time", time, TRUE);
    WriteAppProfileString(key, "DatPath", medium->DatPath, TRUE);
    WriteAppProfileString(key, "Comment", medium->Comment, TRUE);
    WriteAppProfileInt(key, "MediaID", medium->MediaID, TRUE);
  }
  // k now stands just after the last key written. If five media were stored before and three are
  // written now, M003 and M004 are removed here; left in place, they would be loaded as media next
  // time.
  for (;; ++k) {
    const MyCString key = KeyName(k);
    if (GetAppRegistryInt(key, "Index", -1) < 0) break;
    for (const char* value : {"Index", "Time", "DatPath", "Comment", "MediaID"}) DeleteAppRegistryValue(key, value, TRUE);
    DeleteRegistryKey(HKEY_CURRENT_USER, GetParSetKeyPath(App().parSet) + key);
  }
}

void LoadMediaListFromRegistry(BrowserState& state) {
  std::lock_guard<std::mutex> lock(state.MediaMutex);
  for (int k = 0; k <= 9999; ++k) {
    const MyCString key = KeyName(k);
    const int index = GetAppRegistryInt(key, "Index", -1);
    if (index < 0) break;
    auto medium = std::make_unique<ArchiveMediumRecord>();
    medium->Index = index;
    medium->Time = ParseDateTime(GetAppRegistryString(key, "Time", MyCString()));
    MyCString path = GetWithoutTrailingBackslash(GetAppRegistryString(key, "DatPath", MyCString()));
    AppendBackslashToDrive(path);
    medium->DatPath = path;
    medium->Comment = GetAppRegistryString(key, "Comment", MyCString());
    medium->MediaID = GetAppRegistryInt(key, "MediaID", 0);
    // An entry already in the map under the same number is replaced.
    state.Media[index] = std::move(medium);
  }
}
