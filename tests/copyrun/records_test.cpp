/*
 * Tests the records for files, versions, backup dates and directory nodes, with much of the weight
 * on who frees their memory. A FileRecord made with a BlockPool keeps its strings and version
 * slots there and goes with the pool, while one made without a pool is deleted singly. Further
 * tests fix the starting values, the copy from pool to heap, the sort order of file lists, and the
 * destruction of ZIP parts and child nodes by their owner.
 */
#include "copyrun/records.h"

#include <gtest/gtest.h>

#include "copyrun/pooled_array.h"

namespace {

// Stands in for a ZIP part record: counts its deletions.
struct CountedPart : CObject {
  // The counter belongs to the test and must outlive the part, because the destructor increments
  // it through this pointer.
  explicit CountedPart(int* deleted) : deleted_(deleted) {}
  ~CountedPart() override { ++*deleted_; }
  int* deleted_;
};

}  // namespace

TEST(FileRecord, PooledRecordKeepsStringsAndVersionStorageInThePool) {
  auto* pool = new BlockPool(300000);
  FileRecord* r = NewFileRecord(pool);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(pool->Owns(r));
  ASSERT_TRUE(r->SetName("C:\\Data\\a.txt"));
  EXPECT_TRUE(pool->Owns(r->name.GetData()));
  // Starts from no versions, so storage gained while the list fills is checked too; index 19 is
  // the last one added.
  for (int i = 0; i < 20; ++i) r->AddVersion(NewVersionRecord(pool));
  EXPECT_TRUE(pool->Owns(r->GetVersionSlots()));
  EXPECT_TRUE(pool->Owns(r->GetVersion(19)));
  EXPECT_EQ(r->GetPool(), pool);
  delete pool;  // frees the record, its strings and versions at once (the sanitizer checks it)
}

TEST(FileRecord, NewRecordValues) {
  BlockPool pool(10000);
  for (FileRecord* r : {NewFileRecord(&pool), NewFileRecord(nullptr)}) {
    EXPECT_EQ(r->GetName(), "");
    EXPECT_EQ(r->GetVersionCount(), 0);
    EXPECT_EQ(r->size, 0);
    EXPECT_EQ(r->zipPart, -1);
    EXPECT_EQ(r->rootIndex, 0);
    EXPECT_EQ(r->lastWrite.GetTime(), MinimumTime.GetTime());
    EXPECT_EQ(r->flags, 0u);
    EXPECT_EQ(r->controlLinePos, -1);
    EXPECT_EQ(r->storedZipPart, -1);
    EXPECT_EQ(r->storedBackupDate.GetTime(), MinimumTime.GetTime());
    // Only the record without a pool may be deleted here; the memory of the other one belongs to
    // the pool.
    if (!r->GetPool()) delete r;
  }
}

TEST(FileRecord, SetNameDropsLeadingBlanksAndKeepsTrailingOnes) {
  FileRecord r;
  ASSERT_TRUE(r.SetName("   C:\\Data\\a.txt"));
  EXPECT_EQ(r.GetName(), "C:\\Data\\a.txt");
  // A file name may end in blanks on this system: it is kept as the file system gives it.
  ASSERT_TRUE(r.SetName("  C:\\Data\\b.txt  "));
  EXPECT_EQ(r.GetName(), "C:\\Data\\b.txt  ");
}

TEST(FileRecord, CopyAppendsTheOtherVersionsAndTakesItsValues) {
  BlockPool pool(100000);
  FileRecord* src = NewFileRecord(&pool);
  ASSERT_TRUE(src->SetName("C:\\Data\\a.txt"));
  ASSERT_TRUE(MakePooledString("2024-05-01-2024-05-10?", &src->presenceHistory, &pool));
  src->size = 1234;
  src->flags = FR_FOUND | FR_CRC_KNOWN;
  src->crc = 0xDEADBEEF;
  src->zipPart = 3;
  for (int i = 0; i < 2; ++i) {
    VersionRecord* v = NewVersionRecord(&pool);
    v->owner = src;
    // The two versions get different values, state 0 and -1, mark 0x80000000 and 0x80000001, so
    // the checks below can tell which one was copied to which index.
    v->state = static_cast<short>(-i);
    v->listMark = 0x80000000u + static_cast<DWORD>(i);
    src->AddVersion(v);
  }

  // A heap copy for the retry list, already holding two versions of its own.
  auto* dst = new FileRecord();
  // Copy appends and does not replace: two versions of its own plus two copied make 4, with the
  // copied ones at index 2 and 3.
  for (int i = 0; i < 2; ++i) dst->AddVersion(NewVersionRecord(nullptr));
  ASSERT_TRUE(dst->Copy(*src));
  EXPECT_EQ(dst->GetVersionCount(), 4);
  EXPECT_EQ(dst->GetName(), "C:\\Data\\a.txt");
  EXPECT_EQ(dst->presenceHistory.GetCString(), "2024-05-01-2024-05-10?");
  // The heap record must have its own copy of the name, or it would point into freed memory once
  // the pool is gone.
  EXPECT_FALSE(pool.Owns(dst->name.GetData()));
  EXPECT_EQ(dst->size, 1234);
  EXPECT_EQ(dst->flags, static_cast<DWORD>(FR_FOUND | FR_CRC_KNOWN));
  EXPECT_EQ(dst->crc, 0xDEADBEEFu);
  EXPECT_EQ(dst->zipPart, 3);
  VersionRecord* copied = dst->GetVersion(3);
  EXPECT_EQ(copied->owner, src);  // still names the record it was copied from
  EXPECT_EQ(copied->state, -1);
  EXPECT_EQ(copied->listMark, 0x80000001u);
  delete dst;  // deletes its strings and its four heap versions
}

TEST(BackupDateRecord, NewRecordAndDestructionOfItsZipParts) {
  int deleted = 0;
  {
    BackupDateRecord d;
    EXPECT_EQ(d.archivingPending, 1);
    EXPECT_EQ(d.volume, 0u);
    EXPECT_EQ(d.deleteSel[0] + d.deleteSel[1] + d.protectedSel[0] + d.protectedSel[1], 0);
    EXPECT_EQ(d.kept.GetCount(), 0);
    EXPECT_EQ(d.zipParts.GetCount(), 0);
    d.zipParts.SetAtGrow(0, new CountedPart(&deleted));
    // Setting index 3 in an array of one element grows it to four and leaves 1 and 2 null. The
    // destructor has to cope with these gaps, and the count afterwards is 2, not 4.
    d.zipParts.SetAtGrow(3, new CountedPart(&deleted));
    EXPECT_EQ(d.zipParts.GetCount(), 4);
    EXPECT_EQ(d.zipParts.GetAt(1), nullptr);
  }
  EXPECT_EQ(deleted, 2);
}

TEST(PathNodeRecord, FileListIsSortedExactlyByName) {
  BlockPool pool(100000);
  PathNodeRecord root(nullptr);
  root.path = "C:\\Data\\";
  const char* names[] = {"C:\\Data\\report.doc", "C:\\Data\\Report.DOC", "C:\\Data\\b", "C:\\Data\\B",
                         "C:\\Data\\a"};
  for (const char* n : names) {
    int pos = -1;
    // A failed search sets pos to the place where the name belongs, and InsertFile relies on it.
    // Nothing may be inserted between the two calls, or the position would be out of date.
    ASSERT_EQ(root.FindFile(n, pos), nullptr) << n;
    FileRecord* r = NewFileRecord(&pool);
    ASSERT_TRUE(r->SetName(n));
    root.InsertFile(pos, r);
  }
  // Names that differ only in case are two files.
  ASSERT_EQ(root.files.GetCount(), 5);
  // Capitals sort before small letters by character code, so B and Report.DOC precede a, and
  // Report.DOC is found at index 1.
  const char* expected[] = {"C:\\Data\\B", "C:\\Data\\Report.DOC", "C:\\Data\\a", "C:\\Data\\b",
                            "C:\\Data\\report.doc"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(static_cast<FileRecord*>(root.files.GetAt(i))->GetName(), expected[i]);
  int pos = -1;
  FileRecord* found = root.FindFile("C:\\Data\\Report.DOC", pos);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(pos, 1);
}

TEST(PathNodeRecord, SubdirectoryNodesGoWithTheirParent) {
  auto* root = new PathNodeRecord(nullptr);
  auto* sub = new PathNodeRecord(root);
  sub->name = "sub";
  root->subdirs.Add(sub);
  // A second level, so that deleting the root has to reach grandchildren as well.
  sub->subdirs.Add(new PathNodeRecord(sub));
  EXPECT_EQ(sub->parent, root);
  delete root;  // the sanitizer reports a leak if the children stay
}
