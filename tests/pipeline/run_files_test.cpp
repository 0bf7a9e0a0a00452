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
  EXPECT_EQ(heap.NameText().GetCString(), "C:\\Data\\sub\\a.txt");
  EXPECT_EQ(heap.GetPool(), nullptr);

  // A folder part of another pool is not taken: the record keeps its whole name in its own.
  BlockPool other(4096);
  const NamePrefix* foreign = NamePrefix::Make(&other, "C:\\Data\\", 8);
  ASSERT_NE(foreign, nullptr);
  FileRecord* own = NewFileRecord(const_cast<BlockPool*>(list.Pool()));
  for (FileRecord* r : {own, &heap}) {
    ASSERT_TRUE(r->SetName(foreign, "C:\\Data\\d.txt", 13));
    EXPECT_EQ(r->GetName(), "C:\\Data\\d.txt");
    EXPECT_EQ(r->NameText().GetCString(), "C:\\Data\\d.txt");
    EXPECT_FALSE(other.Owns(r->NameText().GetData()));
  }
  EXPECT_EQ(own->GetPool(), list.Pool());
  EXPECT_EQ(heap.GetPool(), nullptr);
}

// A long list keeps every record in its place: each reads back its own name, size, root and
// versions across the list's chunks, the records never move while the list grows, and a place
// outside the list has no record.
TEST(RunFileList, EveryPlaceOfALongListKeepsItsOwnRecord) {
  RunFileList list;
  constexpr int kFiles = 20000;  // several chunks of records
  std::vector<FileRecord*> made;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "C:\\Data\\f" + std::to_string(i / 300) + "\\file" + std::to_string(i) + ".dat";
    FileRecord* r = list.NewRecord(MyCString(name.c_str()), i % 3, 1000 + i, i % 7 == 0 ? 2 : 1);
    ASSERT_NE(r, nullptr) << i;
    for (int v = 0; v <= i % 4; ++v) {
      VersionRecord* version = NewVersionRecord(r->GetPool());
      version->zipPart = static_cast<short>(i % 1000 + v);
      r->AddVersion(version);
    }
    made.push_back(r);
  }
  ASSERT_EQ(list.Count(), kFiles);
  for (int i = 0; i < kFiles; ++i) {
    FileRecord* r = list.At(i);
    ASSERT_EQ(r, made[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(r->GetName().str(), "C:\\Data\\f" + std::to_string(i / 300) + "\\file" + std::to_string(i) + ".dat");
    EXPECT_EQ(r->size, 1000 + i);
    EXPECT_EQ(r->rootIndex, i % 3);
    ASSERT_EQ(r->GetVersionCount(), i % 4 + 1) << i;
    for (int v = 0; v <= i % 4; ++v) EXPECT_EQ(r->GetVersion(v)->zipPart, i % 1000 + v) << i;
  }
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(list.At(kFiles), nullptr);
  // A name that does not fit takes no place: the next record gets it.
  EXPECT_EQ(list.NewRecord(MyCString(std::string(70000, 'x').c_str()), 0, 1), nullptr);
  EXPECT_EQ(list.Count(), kFiles);
  FileRecord* next = list.NewRecord("C:\\Data\\next.dat", 0, 5);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(list.At(kFiles), next);
  EXPECT_EQ(list.At(kFiles - 1), made.back());
}
