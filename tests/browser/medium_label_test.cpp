// The label file of an archive medium: MediaID only from a whole valid label; time and comment
// as read; a comment from a foreign disk loses its control characters.
#include <gtest/gtest.h>

#include "browser/medium_label.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The other fields are the label's whole text and what the record must hold after reading it.
struct LabelCase {
  const char* name;
  std::string text;
  bool valid;
  int mediaId;
  const char* time;
  const char* comment;
};

class MediumLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MediumLabelTest, Table) {
  const LabelCase& c = GetParam();
  TempDir dir;
  dir.WriteFile("ArchMark.dat", c.text);
  ArchiveMediumRecord m;
  // A value from before the call shows that a bad label resets the ID to 0 instead of leaving it.
  m.MediaID = 5;
  EXPECT_EQ(ReadMediumLabel(DriveForm(dir.path()), m), c.valid);
  EXPECT_EQ(m.MediaID, c.mediaId);
  EXPECT_EQ(m.Time.Format("%Y-%m-%d %H:%M:%S"), MyCString(c.time));
  EXPECT_EQ(m.Comment, MyCString(c.comment));
}

const std::string kHead = "#0 Chronoarchive Archive Media\r\n";

// Control characters each become a space, so the last case gives "a b [2Jc". Its literal is split
// after \x01 because the following b would otherwise be read as another hex digit. An invalid
// label yields no comment either, even where its Comment line is well formed.
INSTANTIATE_TEST_SUITE_P(
    Labels, MediumLabelTest,
    ::testing::Values(
        LabelCase{"Valid", kHead + "MediaID: 42\r\nTime:    2008-11-21 10:00:05\r\nComment: Box 7 \r\nOther: x\r\n", true, 42,
                  "2008-11-21 10:00:05", "Box 7"},
        LabelCase{"DateOnlyTime", kHead + "MediaID: 42\r\nTime: 2008-11-21\r\n", true, 42, "2008-11-21 00:00:00", ""},
        LabelCase{"WrongFirstLine", "#0 Some Other Media\r\nMediaID: 42\r\nComment: Box\r\n", false, 0,
                  "1980-01-01 00:00:00", ""},
        LabelCase{"IdWithLetters", kHead + "MediaID: 42a\r\nComment: Box\r\n", false, 0, "1980-01-01 00:00:00", ""},
        LabelCase{"TimeUnreadable", kHead + "MediaID: 42\r\nTime: soon\r\nComment: Box\r\n", false, 0, "1980-01-01 00:00:00",
                  ""},
        LabelCase{"ControlCharactersInComment", kHead + "MediaID: 1\r\nComment: a\x01" "b\x1b[2Jc\r\n", true, 1,
                  "1980-01-01 00:00:00", "a b [2Jc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a label file the old ID must not survive.
TEST(MediumLabel, MissingFileGivesNoId) {
  TempDir dir;
  ArchiveMediumRecord m;
  m.MediaID = 5;
  EXPECT_FALSE(ReadMediumLabel(DriveForm(dir.path()), m));
  EXPECT_EQ(m.MediaID, 0);
}

}  // namespace
