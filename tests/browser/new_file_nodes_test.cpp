// The order of the file nodes made in one batch, on bare index data: no editor, no lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/new_file_nodes.h"
#include "browser/version_index.h"

namespace {

std::vector<std::string> NamesIn(const IndexData& d, DirId dir) {
  std::vector<std::string> names;
  for (FileId f : d.Dirs[dir].Files) names.push_back(d.Files[f].Name);
  return names;
}

TEST(NewFileNodes, FilesOutOfOrderAreFoundByNameAndSortedAtTheEnd) {
  IndexData d;
  const DirId dir = d.Dirs.Add();
  NewFileNodes files(d);
  SourcePathStatistics stats;
  const FileId b = files.FindOrCreateFileNode(dir, "b", &stats);
  const FileId d1 = files.FindOrCreateFileNode(dir, "d", &stats);
  const FileId a = files.FindOrCreateFileNode(dir, "A", &stats);
  const FileId c = files.FindOrCreateFileNode(dir, "c", &stats);
  EXPECT_EQ(stats.FileCount, 4);
  // Before the sort the unsorted tail answers by name, and nothing is made twice.
  EXPECT_EQ(files.FindOrCreateFileNode(dir, "A", &stats), a);
  EXPECT_EQ(files.FindOrCreateFileNode(dir, "c", &stats), c);
  EXPECT_EQ(files.FindOrCreateFileNode(dir, "b", &stats), b);
  EXPECT_EQ(files.FindOrCreateFileNode(dir, "d", &stats), d1);
  EXPECT_EQ(stats.FileCount, 4);
  EXPECT_EQ(NamesIn(d, dir), (std::vector<std::string>{"b", "d", "A", "c"}));
  files.SortPendingFiles();
  EXPECT_EQ(NamesIn(d, dir), (std::vector<std::string>{"A", "b", "c", "d"}));
  // The sorted directory is searched again: the names keep their nodes.
  EXPECT_EQ(files.FindOrCreateFileNode(dir, "c", &stats), c);
  EXPECT_EQ(files.FindOrCreateFileNode(dir, "A", &stats), a);
  EXPECT_EQ(stats.FileCount, 4);
}

}  // namespace
