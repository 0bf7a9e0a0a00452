/*
 * Checks the paths worked out for a stored version, from the node's destination or a medium's
 * folder, the backup date and the path below the source. Each case builds its own index with one
 * database node, one file and one version, then asks for the file path and, if packed, for the ZIP
 * path.
 */
#include "browser/storage_paths.h"

#include <gtest/gtest.h>

#include "base/string_item.h"
#include "browser/index_test_support.h"

using namespace idxtest;

namespace {

// A zip of -1 means not packed. For a packed version, file is the path inside the archive and
// zipPath the archive itself, with the number in three digits: 2 gives _002.
struct PathCase {
  const char* what;
  const char* source;
  const char* below;  // path below the source path ("" for a single-file source)
  DayNumber date;
  int zip;
  bool onMedium;
  const char* file;
  const char* zipPath;
};

TEST(StoragePaths, PlacesOfVersions) {
  const DayNumber d = Day(2005, 3, 1);
  // Dates at either limit, kDay1980 and kLastDay, show as ten question marks in place of the date
  // directory.
  const PathCase cases[] = {
      {"plain", "C:\\Src", "Sub\\a.txt", d, -1, false, "D:\\Dest\\2005-03-01\\Sub\\a.txt", ""},
      {"packed", "C:\\Src", "Sub\\a.txt", d, 2, false, "Sub\\a.txt", "D:\\Dest\\2005-03-01\\ChronoarchiveData_002.Zip"},
      {"no date yet", "C:\\Src", "a.txt", kDay1980, -1, false, "D:\\Dest\\??????????\\a.txt", ""},
      {"end of time", "C:\\Src", "a.txt", kLastDay, 0, false, "a.txt", "D:\\Dest\\??????????\\ChronoarchiveData_000.Zip"},
      {"single file, own name", "C:\\Src\\Chronoarchive.txt", "", d, -1, false,
       "D:\\Dest\\2005-03-01\\CX_Copy of Chronoarchive.txt", ""},
      {"single file packed", "C:\\Src\\notes.txt", "", d, 1, false, "notes.txt",
       "D:\\Dest\\2005-03-01\\ChronoarchiveData_001.Zip"},
      {"on a medium", "C:\\Src", "a.txt", d, -1, true, "F:\\Archive\\Job1\\2005-03-01\\a.txt", ""},
  };
  for (const PathCase& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->DestPath = "D:\\Dest";
    node->MediaPaths.Grow(8);
    // The folder is looked up by the medium's Index, so slot 7 serves the medium set to 7 below.
    node->MediaPaths.SetAt(7, new CStringItem("Job1"));
    const uint16_t ref = ed.AddDataBaseNode(std::move(node));
    DirId dir = ed.FindOrCreateRoot(c.source);
    std::string below = c.below;
    for (size_t slash; (slash = below.find('\\')) != std::string::npos; below.erase(0, slash + 1))
      dir = ed.FindOrCreateDirNode(dir, below.substr(0, slash));
    // Only the last name is left by now: "Sub\a.txt" made Sub and leaves "a.txt". For a
    // single-file source it is empty, as the root itself names the file.
    const FileId f = ed.FindOrCreateFileNode(dir, below);
    ed.File(f).SourcePathLength = static_cast<uint16_t>(std::string(c.source).size());
    const VersionSlot v = Add(ed, f, 0, c.date, 0, c.zip, ref);
    ed.InsertVersion(f, v);
    ArchiveMediumRecord medium;
    medium.Index = 7;
    medium.DatPath = "F:\\Archive";
    const ArchiveMediumRecord* m = c.onMedium ? &medium : nullptr;
    EXPECT_EQ(GetVersionFilePath(ed, v, m), c.file) << c.what;
    if (c.zip >= 0) {
      EXPECT_EQ(GetVersionZipPath(ed, v, m), c.zipPath) << c.what;
    }
    // Without a folder on the medium the path is empty, for packed versions too, and does not fall
    // back to the destination.
    medium.Index = 8;  // a medium the node has no folder on
    EXPECT_EQ(GetVersionFilePath(ed, v, &medium), "") << c.what;
  }
}

}  // namespace
