// A day's archived-file list alone: the names an earlier medium took are read back (names that
// leave the day are ignored) and carried into the new list, which waits beside the day to replace
// the old one when the medium succeeded; a day that replaces its copy on the medium starts afresh;
// without marking the list is neither read nor kept.
#include <gtest/gtest.h>

#include "archiving/archived_file_list.h"
#include "archiving/run_context.h"
#include "archiving_fixture.h"
#include "catalog/destination_files.h"
#include "fileio/system_paths.h"

namespace archtest {
namespace {

class ArchivedFileListTest : public ArchivingTest {
 protected:
  void SetUp() override {
    ArchivingTest::SetUp();
    dateDir_ = DriveForm(dir_ / "dest/Job/2008-11-10");
    dir_.WriteFile(std::string("dest/Job/2008-11-10/") + kArchivedFilesName,
                   (dateDir_ + "\\a.txt\r\n" + dateDir_ + "\\..\\2008-11-12\\b.txt\r\n" +
                    DriveForm(dir_ / "elsewhere") + "\\c.txt\r\n").str());
  }

  MyCString dateDir_;
};

TEST_F(ArchivedFileListTest, AnEarlierMediumsNamesAreCarriedIntoTheNewList) {
  struct Case {
    const char* name;
    unsigned genFlags;
    bool replaced;
    bool aEarlier;  // a.txt counts as archived on an earlier medium
    bool kept;      // the new list waits to replace the old one
  };
  const Case cases[] = {
      {"part of the day on an earlier medium", 0, false, true, true},
      {"the day replaced on the medium", 0, true, false, false},
      {"no marking: every day, no list", archiving::kGenNoMarking | archiving::kGenAllDays, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options_.genFlags = c.genFlags;
    archiving::RunContext run(options_, Jobs(), ui_, browser_);
    archiving::ArchivedFileList list(run);
    list.Open(dateDir_, "Job", c.replaced);
    EXPECT_EQ(list.OpenError(), 0u);
    EXPECT_EQ(list.ArchivedEarlier(dateDir_ + "\\a.txt"), c.aEarlier);
    EXPECT_EQ(list.SomeArchivedEarlier(), c.aEarlier);
    // Names that leave the day are data, not files of the day.
    EXPECT_FALSE(list.ArchivedEarlier(dateDir_ + "\\..\\2008-11-12\\b.txt"));
    EXPECT_FALSE(list.ArchivedEarlier(DriveForm(dir_ / "elsewhere") + "\\c.txt"));
    list.Add(dateDir_ + "\\d.txt");
    const archiving::ListOutcome out = list.Finish();
    EXPECT_EQ(out.markingError, 0u);
    ASSERT_EQ(!out.replacement.first.IsEmpty(), c.kept);
    if (!c.kept) continue;
    EXPECT_FALSE(out.byCopy);
    const archiving::Pair& pair = out.replacement;
    EXPECT_EQ(pair.second, dateDir_ + "\\" + kArchivedFilesName);
    EXPECT_EQ(out.oldList, pair.second);
    EXPECT_EQ(out.tempFile, pair.first);
    std::string newList;
    ASSERT_TRUE(SystemPathOf(pair.first, &newList));
    const std::string text = TempDir::ReadFile(newList);
    EXPECT_NE(text.find("a.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("d.txt"), std::string::npos) << text;
    EXPECT_EQ(text.find("c.txt"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace archtest
