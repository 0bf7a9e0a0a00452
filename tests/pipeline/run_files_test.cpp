#include "pipeline/run_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/block_pool.h"
#include "pipeline/records.h"

// The records of one folder keep its path once: every name reads back whole, a directory node
// finds each record by its full name in the exact order, and a copy outside the run's pool
// keeps the whole name.
TEST(RunFileList, RecordsOfAFolderShareItsPathAndKeepTheirWholeNames) {
  RunFileList list;
  const std::vector<std::string> names = {
      "C:\\Data\\b.txt", "C:\\Data\\a.txt", "C:\\Data\\sub\\a.txt", "C:\\Data\\B.txt",
      "C:\\Data\\a.txt ",  // a trailing blank is part of the name
      "C:\\Data\\a",       "  C:\\Other\\x",  // leading blanks are dropped
      "NoFolder",          "C:\\Data\\"};
  PathNodeRecord node(nullptr);
  for (const std::string& n : names) {
    FileRecord* r = list.NewRecord(MyCString(n.c_str()), 0, 1);
    ASSERT_NE(r, nullptr) << n;
    int position = 0;
    ASSERT_EQ(node.FindFile(r->GetName(), position), nullptr) << n;
    node.InsertFile(position, r);
  }
  const int used = list.Pool()->GetUsed();
  FileRecord* again = list.NewRecord("C:\\Data\\c.txt", 0, 1);
  ASSERT_NE(again, nullptr);
  // The record, its one version slot and the leaf: the folder is not stored again.
  EXPECT_LT(list.Pool()->GetUsed() - used, static_cast<int>(sizeof(FileRecord) + sizeof(VersionRecord*)) + 16);

  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    std::string expected = names[static_cast<size_t>(i)];
    expected.erase(0, expected.find_first_not_of(' '));
    EXPECT_EQ(list.At(i)->GetName().str(), expected);
    int position = -1;
    EXPECT_EQ(node.FindFile(MyCString(expected.c_str()), position), list.At(i)) << expected;
  }
  // The node's list is in exact byte order of the whole names.
  for (int i = 1; i < node.files.GetCount(); ++i) {
    EXPECT_LT(static_cast<FileRecord*>(node.files.GetAt(i - 1))->GetName().str(),
              static_cast<FileRecord*>(node.files.GetAt(i))->GetName().str());
  }
  int position = -1;
  EXPECT_EQ(node.FindFile("C:\\Data", position), nullptr);  // a prefix of the folder part
  EXPECT_EQ(node.FindFile("C:\\Data\\a.t", position), nullptr);

  FileRecord heap;
  ASSERT_TRUE(heap.Copy(*list.At(2)));
  EXPECT_EQ(heap.GetName(), "C:\\Data\\sub\\a.txt");
  EXPECT_EQ(heap.name.GetCString(), "C:\\Data\\sub\\a.txt");
  EXPECT_EQ(heap.GetPool(), nullptr);

  // A folder part of another pool is not taken: the record keeps its whole name in its own.
  BlockPool other(4096);
  const NamePrefix* foreign = NamePrefix::Make(&other, "C:\\Data\\", 8);
  ASSERT_NE(foreign, nullptr);
  FileRecord* own = NewFileRecord(const_cast<BlockPool*>(list.Pool()));
  for (FileRecord* r : {own, &heap}) {
    ASSERT_TRUE(r->SetName(foreign, "C:\\Data\\d.txt", 13));
    EXPECT_EQ(r->GetName(), "C:\\Data\\d.txt");
    EXPECT_EQ(r->name.GetCString(), "C:\\Data\\d.txt");
    EXPECT_FALSE(other.Owns(r->name.GetData()));
  }
  EXPECT_EQ(own->GetPool(), list.Pool());
  EXPECT_EQ(heap.GetPool(), nullptr);
}
