/*
 * Builds numbered registry names by running a printf-style pattern through one shared helper, and
 * tests whether a parameter set is in use. The test goes from the outside in (number, set key,
 * first job key, source path) and answers FALSE at the first step that fails.
 */
#include "settings/registry_keys.h"

#include "settings/registry_access.h"

namespace {

MyCString Numbered(const char* pattern, int number) {
  MyCString name;
  name.Format(pattern, number);
  return name;
}

}  // namespace

MyCString MakePathName(int number) { return Numbered("Path%03d", number); }

MyCString MakeScheduleName(int number) {
  // Without this test -1 would be formatted as "Schedule-01", which looks like a real key name.
  if (number < 0) return MyCString();
  return Numbered("Schedule%03d", number);
}

MyCString MakeFTPName(int number) { return Numbered("FTP%03d", number); }
MyCString MakeExcludeName(int number) { return Numbered("Exclude%03d", number); }
MyCString MakeForceName(int number) { return Numbered("Force%03d", number); }
MyCString MakeATypeName(int number) { return Numbered("AType%03d", number); }
MyCString MakeCTypeName(int number) { return Numbered("CType%03d", number); }
MyCString MakeOldSourceName(int number) { return Numbered("OldSource%03d", number); }
MyCString MakeOldDestName(int number) { return Numbered("OldDest%03d", number); }
MyCString MakeOldFlagsName(int number) { return Numbered("OldFlags%03d", number); }
MyCString MakeOldArchVolumeName(int number) { return Numbered("OldArchVolume%03d", number); }
MyCString MakeOldLocalDBPathName(int number) { return Numbered("OldLocalDBPath%03d", number); }
MyCString MakeOldIdentifierName(int number) { return Numbered("OldIdentifier%03d", number); }
// Two digits here, three in the other names: 7 gives "EP07" but "Path007".
MyCString MakeEPName(int number) { return Numbered("EP%02d", number); }
MyCString MakeSentToClientKeyName(int number) { return Numbered("SentToClientKey%03d", number); }

BOOL IsParSetUsed(int parSet) {
  // Set 1 is turned away before the registry is read, so it counts as unused even if its key
  // exists.
  if (parSet < 0 || parSet > 9 || parSet == 1) return FALSE;
  MyCString key = GetParSetKeyPath(parSet);
  if (!ExistsRegistryKey(HKEY_CURRENT_USER, key)) return FALSE;
  // The name is appended directly, so GetParSetKeyPath has to return a path ending in a backslash.
  MyCString job = key + MakePathName(0);
  if (!ExistsRegistryKey(HKEY_CURRENT_USER, job)) return FALSE;
  return !GetRegistryString(HKEY_CURRENT_USER, job + "\\SourcePath", "", TRUE).IsEmpty();
}

BOOL IsAnyParSetUsed() {
  // The loop passes 1 as well and relies on IsParSetUsed to reject it.
  for (int parSet = 0; parSet <= 9; ++parSet) {
    if (IsParSetUsed(parSet)) return TRUE;
  }
  return FALSE;
}
