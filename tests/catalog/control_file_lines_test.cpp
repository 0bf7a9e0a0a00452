// The ZIP part field and the path of a control file's file line, as every reader takes them.
#include "catalog/control_file_lines.h"

#include <gtest/gtest.h>

using controlfile::FileLineTail;
using controlfile::ParseFileLineTail;

TEST(ControlFileLines, ZipPartFieldAndPath) {
  struct Case {
    const char* line;
    int zipPart;
    bool damaged;
    const char* path;
  };
  const Case cases[] = {
      {"X 2008-11-10 08:00  Z003  C:\\Data\\a.txt", 3, false, "C:\\Data\\a.txt"},
      {"x 2008-11-10 08:00  Z0  C:\\Data\\a.txt", 0, false, "C:\\Data\\a.txt"},
      {"x 2008-11-10 08:00  z012 C:\\a", 12, false, "C:\\a"},
      {"X 2008-11-10 08:00  C:\\Data\\a.txt", -1, false, "C:\\Data\\a.txt"},
      {"  2008-11-10 08:00        C:\\Data\\a.txt", -1, false, "C:\\Data\\a.txt"},
      // A drive Z: is a path, not a part.
      {"X 2008-11-10 08:00        Z:\\home\\a.txt", -1, false, "Z:\\home\\a.txt"},
      {"X 2008-11-10 08:00  Z:\\home\\a.txt", -1, false, "Z:\\home\\a.txt"},
      // Digits not ended by a blank are no field.
      {"X 2008-11-10 08:00  Z12x C:\\a", -1, false, "Z12x C:\\a"},
      {"X 2008-11-10 08:00  Z003", -1, false, "Z003"},
      {"X 2008-11-10 08:00  Z C:\\a", -1, false, "Z C:\\a"},
      // A part beyond the highest, however many digits: damaged, the path still found.
      {"X 2008-11-10 08:00  Z32767  C:\\a", 32767, false, "C:\\a"},
      {"X 2008-11-10 08:00  Z32768  C:\\a", -1, true, "C:\\a"},
      {"X 2008-11-10 08:00  Z99999999999999999999999  C:\\a", -1, true, "C:\\a"},
      {"X 2008-11-10 08:00  Z003  ", 3, false, ""},
      {"X 2008-11-10 08:00", -1, false, ""},
      {"", -1, false, ""},
  };
  for (const Case& c : cases) {
    const FileLineTail tail = ParseFileLineTail(c.line);
    EXPECT_EQ(tail.zipPart, c.zipPart) << c.line;
    EXPECT_EQ(tail.damaged, c.damaged) << c.line;
    EXPECT_EQ(tail.path, c.path) << c.line;
  }
}
