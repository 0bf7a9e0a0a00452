#include "pipeline/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/pooled_array.h"

namespace {

// Stands in for a ZIP part record: counts its deletions.
struct CountedPart : CObject {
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
  EXPECT_TRUE(pool->Owns(r->NameText().GetData()));
  for (int i = 0; i < 20; ++i) r->AddVersion(NewVersionRecord(pool));
  EXPECT_TRUE(pool->Owns(r->GetVersionSlots()));
  EXPECT_TRUE(pool->Owns(r->GetVersion(19)));
  EXPECT_EQ(r->GetPool(), pool);
  delete pool;  // frees the record, its strings and versions at once (the sanitizer checks it)
}

// Versions stay oldest first through inserts and removals at either end and in the middle, in a
// pooled record grown past its room and in a heap record; a record read with its versions' count
// as room takes no more of the pool for them.
TEST(FileRecord, VersionListKeepsItsOrderAndTakesOnlyTheRoomAsked) {
  BlockPool pool(100000);
  for (FileRecord* r : {NewFileRecord(&pool, 2), NewFileRecord(&pool), NewFileRecord(nullptr, 0)}) {
    std::vector<VersionRecord*> v;
    for (int i = 0; i < 6; ++i) v.push_back(NewVersionRecord(r->GetPool()));
    r->AddVersion(v[1]);
    r->AddVersion(v[3]);
    r->InsertVersion(0, v[0]);
    r->InsertVersion(2, v[2]);
    r->InsertVersion(99, v[5]);  // past the end: appended
    r->InsertVersion(4, v[4]);
    ASSERT_EQ(r->GetVersionCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r->GetVersion(i), v[static_cast<size_t>(i)]) << i;
    r->RemoveVersion(0);
    r->RemoveVersion(4);  // the last
    r->RemoveVersion(1);
    r->RemoveVersion(7);  // none such: nothing happens
    ASSERT_EQ(r->GetVersionCount(), 3);
    EXPECT_EQ(r->GetVersion(0), v[1]);
    EXPECT_EQ(r->GetVersion(1), v[3]);
    EXPECT_EQ(r->GetVersion(2), v[4]);
    EXPECT_EQ(r->GetVersion(3), nullptr);
    if (!r->GetPool()) {
      for (VersionRecord* gone : {v[0], v[2], v[5]}) DeleteVersionRecord(gone, nullptr);
      delete r;  // deletes the three it still holds
    }
  }
  // Room for one version takes nothing besides the record.
  int before = pool.GetUsed();
  NewFileRecord(&pool, 1)->AddVersion(NewVersionRecord(&pool));
  EXPECT_EQ(pool.GetUsed() - before, static_cast<int>(sizeof(FileRecord) + sizeof(VersionRecord)));
  before = pool.GetUsed();
  FileRecord* read = NewFileRecord(&pool, 3);
  // A longer list: its slots and the word that holds its room.
  constexpr size_t kList = sizeof(size_t) + 3 * sizeof(VersionRecord*);
  EXPECT_EQ(pool.GetUsed() - before, static_cast<int>(sizeof(FileRecord) + kList));
  for (int i = 0; i < 3; ++i) read->AddVersion(NewVersionRecord(&pool));
  EXPECT_EQ(pool.GetUsed() - before, static_cast<int>(sizeof(FileRecord) + kList + 3 * sizeof(VersionRecord)));
}

// A record packs its size with its version count and keeps the history's length with the
// history's bytes: each field still holds every value a run gives it, in a pooled and a heap
// record alike.
TEST(FileRecord, PackedFieldsHoldTheirWholeRanges) {
  BlockPool pool(300000);
  for (FileRecord* r : {NewFileRecord(&pool), NewFileRecord(nullptr)}) {
    for (LONGLONG size : {LONGLONG{0}, LONGLONG{1}, LONGLONG{4294967297}, LONGLONG{5} << 40, FileRecord::kMaxSize,
                          LONGLONG{-1}}) {
      r->size = size;
      r->AddVersion(NewVersionRecord(r->GetPool()));
      EXPECT_EQ(r->size, size);
    }
    EXPECT_EQ(r->GetVersionCount(), 6);
    const std::string longest(PooledString::kMaxLength, '?');
    for (const std::string& history : {std::string("?040301-040315"), longest, std::string()}) {
      ASSERT_TRUE(r->SetPresenceHistory(history.c_str(), static_cast<int>(history.size())));
      EXPECT_EQ(r->PresenceHistory().View(), history);
      EXPECT_EQ(r->PresenceHistory().GetLength(), static_cast<int>(history.size()));
      EXPECT_EQ(r->PresenceHistory().IsEmpty(), history.empty());
      EXPECT_EQ(r->size, LONGLONG{-1});  // the history lies beside the size, not over it
    }
    ASSERT_TRUE(r->SetPresenceHistory("?040301-040315"));
    const std::string tooLong(PooledString::kMaxLength + 1, '?');
    EXPECT_FALSE(r->SetPresenceHistory(tooLong.c_str(), static_cast<int>(tooLong.size())));
    EXPECT_EQ(r->PresenceHistory().GetCString(), "?040301-040315");
    // A record of the same pool shares the bytes, one elsewhere takes a copy.
    FileRecord* same = NewFileRecord(r->GetPool());
    ASSERT_TRUE(same->TakePresenceHistory(*r));
    EXPECT_EQ(same->PresenceHistory().GetData() == r->PresenceHistory().GetData(), r->GetPool() != nullptr);
    EXPECT_EQ(same->PresenceHistory().GetCString(), "?040301-040315");
    FileRecord other;
    ASSERT_TRUE(other.TakePresenceHistory(*r));
    EXPECT_NE(other.PresenceHistory().GetData(), r->PresenceHistory().GetData());
    EXPECT_EQ(other.PresenceHistory().GetCString(), "?040301-040315");
    if (!r->GetPool()) {
      delete same;
      delete r;
    }
  }
  // A size read beyond what a record holds stays the largest one, never a small number.
  EXPECT_EQ(FileRecord::Sized(12), 12);
  EXPECT_EQ(FileRecord::Sized(static_cast<ULONGLONG>(FileRecord::kMaxSize)), FileRecord::kMaxSize);
  EXPECT_EQ(FileRecord::Sized(static_cast<ULONGLONG>(FileRecord::kMaxSize) + 1), FileRecord::kMaxSize);
  EXPECT_EQ(FileRecord::Sized(~ULONGLONG{0}), FileRecord::kMaxSize);
}

// The count of a longer list lies in the list's own head: a record holds as many versions as
// a run reads, far beyond what a field beside the size could count, in their order.
// A pooled record names its texts by reference into the pool: names and histories of every
// length, many more than one block of texts holds, keep their bytes, none spans two blocks, and
// a replaced text leaves the one another record shares untouched.
TEST(FileRecord, ReferencedTextsKeepTheirBytesAcrossTextBlocks) {
  BlockPool pool(1 << 16);
  std::vector<FileRecord*> records;
  std::vector<std::string> names;
  std::vector<std::string> histories;
  for (int i = 0; i < 3000; ++i) {
    const int length = i % 100 == 0 ? PooledString::kMaxLength : 1 + (i * 37) % 700;
    names.push_back(std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26)) + std::to_string(i));
    if (names.back().size() > static_cast<size_t>(PooledString::kMaxLength)) names.back().resize(PooledString::kMaxLength);
    histories.push_back(i % 7 == 0 ? std::string() : "?0403" + std::to_string(i % 90 + 10) + "-040415");
    FileRecord* r = NewFileRecord(&pool);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->SetName(names.back().c_str(), static_cast<int>(names.back().size())));
    ASSERT_TRUE(r->SetPresenceHistory(histories.back().c_str(), static_cast<int>(histories.back().size())));
    records.push_back(r);
  }
  EXPECT_GT(pool.GetUsed(), 2 << 20);  // three blocks of texts at least
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->GetName().str(), names[i]) << i;
    EXPECT_EQ(records[i]->NameText().View(), names[i]) << i;
    EXPECT_EQ(records[i]->PresenceHistory().View(), histories[i]) << i;
    EXPECT_TRUE(pool.Owns(records[i]->NameText().GetData()));
    EXPECT_TRUE(pool.Owns(records[i]->NameText().GetData() + names[i].size() - 1));
  }
  ASSERT_TRUE(records[1]->TakePresenceHistory(*records[2]));
  ASSERT_TRUE(records[2]->SetPresenceHistory("?040501-040502"));
  EXPECT_EQ(records[1]->PresenceHistory().View(), histories[2]);
  EXPECT_EQ(records[2]->PresenceHistory().View(), "?040501-040502");
  ASSERT_TRUE(records[2]->SetName("", 0));
  EXPECT_TRUE(records[2]->NameText().IsEmpty());
  EXPECT_EQ(records[3]->GetName().str(), names[3]);
}

TEST(FileRecord, ManyVersionsKeepTheirOrder) {
  BlockPool pool(1 << 20);
  FileRecord* r = NewFileRecord(&pool);
  std::vector<VersionRecord*> added;
  constexpr int kMany = 70000;
  for (int i = 0; i < kMany; ++i) {
    added.push_back(NewVersionRecord(&pool));
    r->AddVersion(added.back());
  }
  r->size = FileRecord::kMaxSize;
  ASSERT_EQ(r->GetVersionCount(), kMany);
  EXPECT_EQ(r->GetVersion(0), added.front());
  EXPECT_EQ(r->GetVersion(40000), added[40000]);
  EXPECT_EQ(r->GetVersion(kMany - 1), added.back());
  EXPECT_EQ(r->GetVersion(kMany), nullptr);
  r->RotateVersions(kMany - 1);
  EXPECT_EQ(r->GetVersion(0), added.back());
  EXPECT_EQ(r->GetVersion(1), added.front());
  r->RemoveVersion(0);
  EXPECT_EQ(r->GetVersionCount(), kMany - 1);
  EXPECT_EQ(r->GetVersion(kMany - 2), added[kMany - 2]);
  EXPECT_EQ(r->size, FileRecord::kMaxSize);  // the count changes nothing beside it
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
  ASSERT_TRUE(src->SetPresenceHistory("2024-05-01-2024-05-10?"));
  src->size = 1234;
  src->flags = FR_FOUND | FR_CRC_KNOWN;
  src->crc = 0xDEADBEEF;
  src->zipPart = 3;
  for (int i = 0; i < 2; ++i) {
    VersionRecord* v = NewVersionRecord(&pool);
    v->state = static_cast<short>(-i);
    v->listMark = 0x80000000u + static_cast<DWORD>(i);
    src->AddVersion(v);
  }

  // A heap copy for the retry list, already holding two versions of its own.
  auto* dst = new FileRecord();
  for (int i = 0; i < 2; ++i) dst->AddVersion(NewVersionRecord(nullptr));
  ASSERT_TRUE(dst->Copy(*src));
  EXPECT_EQ(dst->GetVersionCount(), 4);
  EXPECT_EQ(dst->GetName(), "C:\\Data\\a.txt");
  EXPECT_EQ(dst->PresenceHistory().GetCString(), "2024-05-01-2024-05-10?");
  EXPECT_FALSE(pool.Owns(dst->NameText().GetData()));
  EXPECT_EQ(dst->size, 1234);
  EXPECT_EQ(dst->flags, static_cast<DWORD>(FR_FOUND | FR_CRC_KNOWN));
  EXPECT_EQ(dst->crc, 0xDEADBEEFu);
  EXPECT_EQ(dst->zipPart, 3);
  VersionRecord* copied = dst->GetVersion(3);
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
    EXPECT_EQ(d.keptVersions, 0);
    EXPECT_EQ(d.zipParts.GetCount(), 0);
    d.zipParts.SetAtGrow(0, new CountedPart(&deleted));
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
    ASSERT_EQ(root.FindFile(n, pos), nullptr) << n;
    FileRecord* r = NewFileRecord(&pool);
    ASSERT_TRUE(r->SetName(n));
    root.InsertFile(pos, r);
  }
  // Names that differ only in case are two files.
  ASSERT_EQ(root.files.GetCount(), 5);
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
  sub->subdirs.Add(new PathNodeRecord(sub));
  EXPECT_EQ(sub->parent, root);
  delete root;  // the sanitizer reports a leak if the children stay
}
