// Every table of stored values goes through the same code: each value comes back as saved, a
// missing one gives its default, a number outside its range gets its default back, and each
// name is stored in one table only (the archiving and restore tables take theirs from the
// program settings).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "archiving/archiving_settings.h"
#include "recovery/restore_choices.h"
#include "settings/job_settings.h"
#include "settings/program_settings.h"
#include "support/temp_dir.h"

namespace {

template <class Values>
int ValueFor(const StoredValue<Values>& v, int n) {
  const long long wanted = static_cast<long long>(v.fallback) + 7 * n + 1;
  return static_cast<int>(std::clamp<long long>(wanted, v.low, v.high));
}

template <class Values>
void ExpectTableRoundTrips(const StoredValueKey& key, std::span<const StoredValue<Values>> table) {
  std::set<std::string> names;
  for (const StoredValue<Values>& v : table) {
    if (!v.flag) {
      EXPECT_TRUE(names.insert(v.name).second) << v.name << " named twice";
    }
    EXPECT_EQ((v.number != nullptr) + (v.text != nullptr) + (v.flag != nullptr), 1) << v.name;
    EXPECT_LE(v.low, v.fallback) << v.name;
    EXPECT_GE(v.high, v.fallback) << v.name;
  }

  // Missing values give their defaults.
  const Values fresh = LoadStoredValues(key, table);
  for (const StoredValue<Values>& v : table) {
    if (v.number) {
      EXPECT_EQ(fresh.*v.number, v.fallback) << v.name;
    }
    if (v.text) {
      EXPECT_EQ(fresh.*v.text, v.textFallback) << v.name;
    }
    if (v.flag) {
      EXPECT_FALSE(fresh.*v.flag) << v.name;
    }
  }

  // Every value comes back as saved.
  Values saved;
  int n = 0;
  for (const StoredValue<Values>& v : table) {
    ++n;
    if (v.number) saved.*v.number = ValueFor(v, n);
    if (v.text) saved.*v.text = MyCString("X:\\value ") + v.name;
    if (v.flag) saved.*v.flag = true;
  }
  EXPECT_TRUE(SaveStoredValues(key, saved, table));
  const Values back = LoadStoredValues(key, table);
  for (const StoredValue<Values>& v : table) {
    if (v.number) {
      EXPECT_EQ(back.*v.number, saved.*v.number) << v.name;
      EXPECT_EQ(ReadStoredInt(key, v.name, -12345), saved.*v.number) << v.name;
    }
    if (v.text) {
      EXPECT_EQ(back.*v.text, saved.*v.text) << v.name;
      EXPECT_EQ(ReadStoredText(key, v.name, "<none>"), saved.*v.text) << v.name;
    }
    if (v.flag) {
      EXPECT_TRUE(back.*v.flag) << v.name;
      EXPECT_NE(static_cast<unsigned>(ReadStoredInt(key, v.name, 0)) & v.mask, 0u) << v.name;
    }
  }

  // One value saved alone leaves the others as they are.
  for (const StoredValue<Values>& v : table) {
    if (!v.number && !v.text) continue;
    Values edited = back;
    if (v.number) edited.*v.number = v.fallback;
    else edited.*v.text = "Y:\\alone";
    EXPECT_TRUE(v.number ? SaveStoredValueOf(key, edited, table, v.number) : SaveStoredValueOf(key, edited, table, v.text))
        << v.name;
    const Values after = LoadStoredValues(key, table);
    for (const StoredValue<Values>& other : table) {
      if (&other == &v) continue;
      if (other.number) {
        EXPECT_EQ(after.*other.number, back.*other.number) << v.name << " changed " << other.name;
      }
      if (other.text) {
        EXPECT_EQ(after.*other.text, back.*other.text) << v.name << " changed " << other.name;
      }
    }
    SaveStoredValue(key, back, v);
  }

  // A number outside its range gets its default back; one inside stays.
  Values checked = back;
  for (const StoredValue<Values>& v : table) {
    if (!v.number) continue;
    if (v.low > INT_MIN) checked.*v.number = v.low - 1;
    else if (v.high < INT_MAX) checked.*v.number = v.high + 1;
  }
  CheckStoredValues(checked, table);
  for (const StoredValue<Values>& v : table) {
    if (!v.number) continue;
    const bool ranged = v.low > INT_MIN || v.high < INT_MAX;
    EXPECT_EQ(checked.*v.number, ranged ? v.fallback : back.*v.number) << v.name;
  }
}

TEST(StoredValueTables, EveryTableLoadsSavesAndChecksThroughTheSameCode) {
  TempDir dir;
  IsolateEnvironment(dir);
  ExpectTableRoundTrips<JobSettings>({.subkey = "Path000"}, JobSettingValues());
  ExpectTableRoundTrips<ProgramSettings>({.parSet = 3}, ProgramSettingValues());
  ExpectTableRoundTrips<ProgramSettings>({}, ProgramSettingValues());
  ExpectTableRoundTrips<archiving::ArchivingSettings>({.parSet = 2}, archiving::ArchivingSettingValues());
  ExpectTableRoundTrips<recovery::RestoreChoices>({.parSet = 4}, recovery::RestoreChoiceValues());
}

TEST(StoredValueTables, TheArchivingAndRestoreValuesAreProgramSettings) {
  std::set<std::string> program;
  for (const ProgramSettingValue& v : ProgramSettingValues()) program.insert(v.name);
  for (const archiving::ArchivingSettingValue& v : archiving::ArchivingSettingValues())
    EXPECT_TRUE(program.count(v.name)) << v.name;
  for (const recovery::RestoreChoiceValue& v : recovery::RestoreChoiceValues())
    EXPECT_TRUE(program.count(v.name)) << v.name;
}

// Nothing stored reads as the values a program starts with: a fresh store loads, whole and value
// by value, what a ProgramSettings holds before anything is read, so code that starts from one
// (the date rule's migration, a window before its first load) sees a fresh installation.
TEST(StoredValueTables, AFreshStoreReadsAsTheValuesAProgramStartsWith) {
  TempDir dir;
  IsolateEnvironment(dir);
  const ProgramSettings start;
  for (const int parSet : {3, StoredValueKey::kRunningSet}) {
    const ProgramSettings loaded = LoadProgramSettings(parSet);
    for (const ProgramSettingValue& v : ProgramSettingValues()) {
      if (v.number) {
        EXPECT_EQ(loaded.*v.number, start.*v.number) << v.name;
        EXPECT_EQ(ReadProgramSetting(v.number, parSet), start.*v.number) << v.name;
      }
      if (v.text) {
        EXPECT_EQ(loaded.*v.text, start.*v.text) << v.name;
        EXPECT_EQ(ReadProgramSetting(v.text, parSet), start.*v.text) << v.name;
      }
    }
    EXPECT_EQ(ReadDateRule(parSet), EffectiveDateRule(start));
  }
}

// A date rule not yet stored is dating back unless the older Vortagsdatum was 0.
TEST(StoredValueTables, ADateRuleNotYetSetFollowsTheOlderValue) {
  ProgramSettings s;
  EXPECT_EQ(EffectiveDateRule(s), 2);
  s.vortagsdatum = 0;
  EXPECT_EQ(EffectiveDateRule(s), 0);
  s.dateRule = 2;
  EXPECT_EQ(EffectiveDateRule(s), 2);
  s.dateRule = 0;
  s.vortagsdatum = 1;
  EXPECT_EQ(EffectiveDateRule(s), 0);
}

}  // namespace
