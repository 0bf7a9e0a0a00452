// A setting's default is named once, in the program settings' table: the pages and the programs
// read a missing value as the table gives it, and no reader passes a default of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "pages/copy_run_settings.h"
#include "pages/log_settings.h"
#include "pages/run_settings.h"
#include "settings/app_context.h"
#include "settings/program_settings.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace {

struct Reader {
  int ProgramSettings::*field;
  std::function<int()> read;
};

const Reader kReaders[] = {
    {&ProgramSettings::runStartDelay, [] { return pages::ReadCopyRunSettings().runStartDelay; }},
    {&ProgramSettings::performanceRatio, [] { return pages::ReadCopyRunSettings().performanceRatio; }},
    {&ProgramSettings::zipUpdateLevel, [] { return pages::ReadCopyRunSettings().zipUpdateLevel; }},
    {&ProgramSettings::dialogAutoCloseTime, [] { return pages::ReadCopyRunSettings().dialogAutoCloseTime; }},
    {&ProgramSettings::errorLogSize, [] { return pages::ReadLogSettings().copyLogKB; }},
    {&ProgramSettings::limitSize, [] { return pages::ReadLogSettings().recoveryLogKB; }},
    {&ProgramSettings::archLogSize, [] { return pages::ReadLogSettings().archiveLogKB; }},
    {&ProgramSettings::loggingDisabled, [] { return static_cast<int>(pages::ReadLogSettings().loggingDisabled); }},
    {&ProgramSettings::runRetryCount, [] { return pages::ReadRunRetryCount(); }},
    {&ProgramSettings::runRetryDelay, [] { return pages::ReadRunRetryDelay(); }},
};

class SettingDefaultsTest : public ::testing::Test {
 protected:
  SettingDefaultsTest() {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
  }
  TempDir dir_;
};

TEST_F(SettingDefaultsTest, TheReadersGiveTheTablesDefaultAndTheStoredValue) {
  for (const Reader& r : kReaders) {
    const char* name = ProgramSettingName(r.field);
    SCOPED_TRACE(name);
    DeleteProgramSetting(r.field, FALSE);
    EXPECT_EQ(r.read(), ProgramSettingDefault(r.field));
    const int stored = ProgramSettingDefault(r.field) + 3;
    WriteProgramSetting(r.field, stored, FALSE);
    EXPECT_EQ(r.read(), stored);
  }
}

TEST_F(SettingDefaultsTest, TheDocumentedDefaults) {
  // The copy messages close after 22 hours; the logs are on unless the user switched them off.
  EXPECT_EQ(ProgramSettingDefault(&ProgramSettings::dialogAutoCloseTime), 79200);
  EXPECT_EQ(ProgramSettingDefault(&ProgramSettings::loggingDisabled), 0);
  EXPECT_EQ(LoadProgramSettings().dialogAutoCloseTime, 79200);
}

TEST_F(SettingDefaultsTest, TheLoggingPageStoresAMissingSwitchAsZero) {
  struct Case {
    const char* what;
    bool present;
    int stored, shown;
  };
  const Case cases[] = {
      {"missing", false, 0, 0},
      {"stored -1, as earlier versions left it unset", true, -1, 0},
      {"stored 3", true, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteProgramSetting(&ProgramSettings::loggingDisabled, FALSE);
    if (c.present) WriteProgramSetting(&ProgramSettings::loggingDisabled, c.stored, FALSE);
    EXPECT_EQ(static_cast<int>(pages::ReadLogSettings().loggingDisabled), c.shown);
    EXPECT_TRUE(ExistsProgramSetting(&ProgramSettings::loggingDisabled));
    EXPECT_EQ(ReadProgramSetting(&ProgramSettings::loggingDisabled), c.shown);
  }
}

// A reader that asks with a default of its own passes something computed when read, never a
// number, an empty text or a named constant that restates the table's row.
TEST(SettingDefaults, NoReaderRestatesATableDefault) {
  const std::regex restated(R"(ReadProgramSettingOr\(\s*&ProgramSettings::(\w+)\s*,\s*)"
                            R"((-?\d+|MyCString\(\)|"[^"]*"|(\w+::)?k[A-Z]\w*)\s*[,)])");
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree::Source("/src"))) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    for (std::sregex_iterator m(content.begin(), content.end(), restated), end; m != end; ++m)
      ADD_FAILURE() << entry.path().string() << ": " << m->str();
  }
  EXPECT_GT(files, 100);
}

}  // namespace
