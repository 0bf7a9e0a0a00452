#pragma once
// A destination in a temporary folder (drive C: on its "home" folder, the program's temporary
// folder below it) for the tests of the destination's names, the part search and the local copy
// of a job's parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/temp_directory.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "support/temp_dir.h"
#include "zipfile/zip_archive_interface.h"

namespace destination_test {

namespace fs = std::filesystem;

inline std::string Complete(const std::string& body) {
  return "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
         "# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n" +
         body + "\r\n# <EOF>\r\n";
}

inline std::string Name(int part) { return static_cast<LPCTSTR>(MakeDataBaseFileName(part)); }

class DestinationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    App().parSet = 0;
    fs::create_directories(dir_ / "home/dest");
    fs::create_directories(dir_ / "home/tmp");
    SetAppTempDir(W("tmp\\"));
    ResetDataBaseSearchMemory();
  }
  void TearDown() override {
    SetTestDateSource({});
    SetAppTempDir(MyCString());
    ResetDataBaseSearchMemory();
  }
  std::string L(const std::string& rel) const { return dir_ / ("home/" + rel); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\" + rel).c_str()); }
  void Write(const std::string& rel, const std::string& content) const { dir_.WriteFile("home/" + rel, content); }
  std::string Read(const std::string& rel) const { return TempDir::ReadFile(L(rel)); }
  // A ZIP part 000 in `dateDir` holding the given files (name, content) under their bare names.
  void WriteZipCopy(const std::string& dateDir, const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(L(dateDir));
    CZipArchiveInterface zip(W("tmp"));
    ASSERT_EQ(zip.OpenForUpdate(W(dateDir + "\\") + kZipDataBaseCopyName), 0);
    for (const auto& [name, content] : files) {
      Write("stage/" + name, content);
      ASSERT_TRUE(zip.AddFile(W("stage\\" + name), name.c_str()));
    }
    ASSERT_TRUE(zip.Close());
    fs::remove_all(L("stage"));
  }

  TempDir dir_;
};

}  // namespace destination_test
