/*
 * Checks the records describing archive media, the version references attached to them, the source
 * path record and the rows of the file list. Ownership links the record tests: a medium deletes
 * the references in its pending list, and a reference deletes its whole ring, leaving nulls in the
 * lists of the media involved. Rows are instead recycled: Acquire hands one out, a fill method
 * sets its texts, and Release returns it to a free list that all tests share.
 */
#include "catalog/index_records.h"

#include <gtest/gtest.h>

#include "base/date_texts.h"
#include "base/string_item.h"

namespace {

TEST(ArchiveMediumRecordTest, DefaultsOfANewMedium) {
  ArchiveMediumRecord m;
  EXPECT_EQ(m.Index, -1);
  EXPECT_EQ(m.Time, MinimumTime);
  EXPECT_TRUE(m.DatPath.IsEmpty());
  // First lies above last, so the part range of a new medium contains no part at all.
  EXPECT_EQ(m.FirstPart, 9999);
  EXPECT_EQ(m.LastPart, -1);
  EXPECT_EQ(m.StoredInDataBase, 1);
  EXPECT_EQ(m.MediaID, 0);
  EXPECT_TRUE(m.PendingList.IsEmpty());
}

TEST(ArchiveMediumRecordTest, MediaDifferingOnlyInMediaIdAreEqual) {
  ArchiveMediumRecord a, b;
  a.Index = b.Index = 3;
  a.Time = b.Time = TimeValue(2024, 5, 6, 7, 8, 9, -1);
  a.DatPath = b.DatPath = "E:\\Archive";
  a.Comment = b.Comment = "Box 3";
  a.MediaID = 11;
  b.MediaID = 12;
  EXPECT_TRUE(a.IsEqual(b));
  b.Comment = "box 3";  // texts compare exactly
  EXPECT_FALSE(a.IsEqual(b));
}

TEST(ArchiveMediumRecordTest, CopyValuesTakesTheComparedFields) {
  ArchiveMediumRecord a, b;
  a.Index = 4;
  a.Time = TimeValue(2023, 1, 2, 3, 4, 5, -1);
  a.DatPath = "F:\\";
  a.Comment = "c";
  a.FirstPart = 10;
  a.LastPart = 20;
  a.StoredInDataBase = 0;
  a.MediaID = 77;
  // MediaID is not taken over: b keeps its default 0 although a holds 77, and IsEqual still
  // reports a match because it ignores that field.
  b.CopyValues(a);
  EXPECT_TRUE(b.IsEqual(a));
  EXPECT_EQ(b.MediaID, 0);
}

TEST(VersionReferenceTest, RingsGrowBehindThePartnerAndUnlink) {
  ArchiveMediumRecord m;
  auto* a = new VersionReference(&m, nullptr);
  EXPECT_EQ(a->RingSize(), 1);
  EXPECT_FALSE(a->Unlink());
  auto* b = new VersionReference(&m, a);
  auto* c = new VersionReference(&m, a);  // behind a: a -> c -> b
  EXPECT_EQ(a->GetNextInRing(), c);
  EXPECT_EQ(c->GetNextInRing(), b);
  EXPECT_EQ(b->RingSize(), 3);
  // c has to leave the ring before it is deleted. Otherwise its deletion would take a and b along,
  // and the later delete of a would hit freed memory.
  EXPECT_TRUE(c->Unlink());
  EXPECT_EQ(a->RingSize(), 2);
  EXPECT_EQ(c->RingSize(), 1);
  delete c;
  delete a;  // takes b along
}

TEST(VersionReferenceTest, DeletingOneOfARingOfThreeDeletesTheOthersAndNullsItsSlot) {
  ArchiveMediumRecord m1, m2;
  auto* a = new VersionReference(&m1, nullptr);
  auto* b = new VersionReference(&m2, a);
  auto* c = new VersionReference(&m1, b);
  // Constructing a reference does not enter it in its medium's list. Each one is added by hand, so
  // two Add calls give a count of 2.
  m1.PendingList.Add(a);
  m1.PendingList.Add(c);
  m2.PendingList.Add(b);
  delete c;
  EXPECT_EQ(m1.PendingList.GetCount(), 2);  // entries stay, as nulls
  EXPECT_FALSE(m1.PendingList.HasNonNull());
  EXPECT_FALSE(m2.PendingList.HasNonNull());
}

TEST(VersionReferenceTest, AMediumDeletesItsPendingReferencesWithTheirRings) {
  auto* m1 = new ArchiveMediumRecord;
  ArchiveMediumRecord m2;
  auto* a = new VersionReference(m1, nullptr);
  auto* b = new VersionReference(&m2, a);
  auto* c = new VersionReference(m1, nullptr);
  // Whichever of c and d is deleted first takes the other along, so the medium's destructor must
  // find null in the other's slot, not a stale pointer.
  auto* d = new VersionReference(m1, c);  // same ring, same medium, later slot
  m1->PendingList.Add(a);
  m1->PendingList.Add(c);
  m1->PendingList.Add(d);
  m2.PendingList.Add(b);
  delete m1;  // no double deletion (sanitizer builds would say)
  EXPECT_EQ(m2.PendingList.GetAt(0), nullptr);
}

TEST(SourcePathIndexRecordTest, StartsEmptyAndDeletesItsMediaPaths) {
  auto* r = new SourcePathIndexRecord;
  EXPECT_EQ(r->SourcePaths.GetCount(), 0);
  EXPECT_EQ(r->FullBackupDates.GetCount(), 0);
  EXPECT_EQ(r->Job, nullptr);
  EXPECT_EQ(r->IsExternal, 0);
  // Slots 1 and 2 are never set, so the record's destructor also has to cope with gaps between its
  // items.
  r->MediaPaths.Grow(4);
  r->MediaPaths.SetAt(0, new CStringItem("Data"));
  r->MediaPaths.SetAt(3, new CStringItem("Data2"));
  delete r;  // the leak checker of sanitizer builds verifies the items went with it
}

// Stand-ins for the version index's node classes, with the members the file list reads.
struct TestDir : CObject {
  MyCString Name;
  MyCString Path;
};
struct TestVersion {
  TimeValue SaveTime;
};
struct TestFile : CObject {
  MyCString Name;
  TestDir* Parent = nullptr;
  PointerArray Versions{1};
  unsigned long long Size = 0;
};

// The destructor runs after each test, even a failed one. Without it, German dates and leftover
// free rows could carry over into the tests that follow.
class FileListLineTest : public ::testing::Test {
 protected:
  ~FileListLineTest() override {
    SetGermanDateDisplay(FALSE);
    FileListLine::FreeAll();
  }
};

// A leading dot counts like any other, so .profile is all extension; a trailing dot or none leaves
// the extension empty.
TEST_F(FileListLineTest, ExtensionIsTheTextAfterTheLastDot) {
  struct Case {
    const char* name;
    const char* upper;
    const char* ext;
  } cases[] = {{"archive.tar.gz", "ARCHIVE.TAR.GZ", "GZ"}, {"Makefile", "MAKEFILE", ""}, {".profile", ".PROFILE", "PROFILE"},
               {"name.", "NAME.", ""}};
  for (const Case& c : cases) {
    FileListLine* line = FileListLine::Acquire();
    line->FillFromDirectory(nullptr, c.name, MinimumTime);
    EXPECT_EQ(line->Name.str(), c.upper) << c.name;
    EXPECT_EQ(line->Extension.str(), c.ext) << c.name;
    EXPECT_TRUE(line->DateText.IsEmpty());
    line->Release();
  }
}

TEST_F(FileListLineTest, FileRowTakesNewestVersionSizeAndDateText) {
  TestDir dir;
  dir.Path = "C:\\Data\\";
  TestFile file;
  file.Name = "Report.docx";
  file.Parent = &dir;
  file.Size = 1536000;
  // The newest version, 9 March, is added between those of 1 and 5 March, so simply taking the
  // first or last entry would fail.
  TestVersion v1{TimeValue(2024, 3, 1, 10, 0, 0, -1)}, v2{TimeValue(2024, 3, 9, 18, 45, 0, -1)},
      v3{TimeValue(2024, 3, 5, 8, 0, 0, -1)};
  file.Versions.Add(&v1);
  file.Versions.Add(&v2);
  file.Versions.Add(&v3);

  FileListLine* line = FileListLine::Acquire();
  line->FillFromFile<TestVersion>(&file);
  EXPECT_EQ(line->FileNode, &file);
  EXPECT_EQ(line->Name.str(), "REPORT.DOCX");
  EXPECT_EQ(line->Extension.str(), "DOCX");
  EXPECT_EQ(line->Time, v2.SaveTime);
  EXPECT_EQ(line->DateText.str(), "2024-03-09 18:45");
  // 1536000 / 1048576 = 1.4648, cut to three significant digits.
  EXPECT_EQ(line->SizeText.str(), "1.46");
  EXPECT_EQ(line->SizeUnit.str(), " MB");

  SetGermanDateDisplay(TRUE);
  line->FillFromFile<TestVersion>(&file);
  EXPECT_EQ(line->DateText.str(), "09.03.2024 18:45");
  line->Release();
}

TEST_F(FileListLineTest, UnnamedFileShowsTheLastPartOfItsDirectory) {
  TestDir dir;
  // The trailing backslash does not count as an empty last part. With no versions and size 0, the
  // row keeps MinimumTime and shows neither date nor size.
  dir.Path = "C:\\Data\\notes.txt\\";
  TestFile file;
  file.Parent = &dir;
  FileListLine* line = FileListLine::Acquire();
  line->FillFromFile<TestVersion>(&file);
  EXPECT_EQ(line->Name.str(), "NOTES.TXT");
  EXPECT_EQ(line->Time, MinimumTime);
  EXPECT_TRUE(line->DateText.IsEmpty());
  EXPECT_TRUE(line->SizeText.IsEmpty());
  EXPECT_EQ(line->SizeUnit.str(), " ");
  line->Release();
}

// Each unit is 1024 of the one before, with three significant digits: 20480 / 1024 gives 20.0.
// Plain bytes get no decimals, and 1100 GB stays in GB, with a space after the thousands.
TEST_F(FileListLineTest, SizeTextsByMagnitude) {
  struct Case {
    long long size;
    const char* number;
    const char* unit;
  } cases[] = {{0, "", " "},          {1023, "1023", " B"},       {1024, "1.00", " kB"},
               {20480, "20.0", " kB"}, {1536000, "1.46", " MB"},   {5LL << 30, "5.00", " GB"},
               {1100LL << 30, "1 100", " GB"}};
  for (const Case& c : cases) {
    FileListLine* line = FileListLine::Acquire();
    line->FillFromFile(nullptr, "x", "C:\\", MinimumTime, c.size);
    EXPECT_EQ(line->SizeText.str(), c.number) << c.size;
    EXPECT_EQ(line->SizeUnit.str(), c.unit) << c.size;
    line->Release();
  }
}

TEST_F(FileListLineTest, ReusedLineIsResetWhateverItHeld) {
  TestDir node;
  FileListLine* line = FileListLine::Acquire();
  line->FillFromFile(&node, "old.txt", "C:\\", TimeValue(2024, 1, 1, 1, 1, 1, -1), 99);
  line->Number = 2;
  line->Release();
  // Exactly one, because the fixture empties the free list after each test.
  EXPECT_EQ(FileListLine::FreeCount(), 1);
  FileListLine* again = FileListLine::Acquire();
  EXPECT_EQ(again, line);
  EXPECT_EQ(FileListLine::FreeCount(), 0);
  EXPECT_EQ(again->FileNode, nullptr);
  EXPECT_EQ(again->DirNode, nullptr);
  EXPECT_EQ(again->Link, nullptr);
  EXPECT_EQ(again->Number, 0);
  EXPECT_TRUE(again->Name.IsEmpty());
  EXPECT_TRUE(again->SizeText.IsEmpty());
  EXPECT_EQ(again->Time, MinimumTime);
  again->Release();
}

TEST_F(FileListLineTest, SortOrdersAndTheirDescendingForms) {
  TestDir node;
  FileListLine* a = FileListLine::Acquire();
  FileListLine* b = FileListLine::Acquire();
  // a has 2^32 bytes and b one less. Their low 32 bits alone, 0 against 0xFFFFFFFF, would give the
  // reverse order.
  a->FillFromFile(&node, "alpha.zip", "C:\\", TimeValue(2024, 1, 1, 0, 0, 0, -1), 0x100000000LL);
  b->FillFromFile(&node, "Beta.doc", "C:\\", TimeValue(2024, 1, 2, 0, 0, 0, -1), 0xFFFFFFFFLL);
  // Filling upper-cases the names, so ALPHA comes before BETA; in the mixed-case texts, B (66)
  // would sort before a (97).
  EXPECT_LT(CompareLinesByName(a, b), 0);
  EXPECT_GT(CompareLinesByNameDescending(a, b), 0);
  EXPECT_GT(CompareLinesByExtension(a, b), 0);  // ZIP after DOC
  EXPECT_LT(CompareLinesByExtensionDescending(a, b), 0);
  EXPECT_LT(CompareLinesByTime(a, b), 0);
  EXPECT_GT(CompareLinesByTimeDescending(a, b), 0);
  EXPECT_EQ(CompareLinesByTime(a, a), 0);
  EXPECT_GT(CompareLinesBySize(a, b), 0);  // high word decides
  EXPECT_LT(CompareLinesBySizeDescending(a, b), 0);
  EXPECT_EQ(CompareLinesBySize(b, b), 0);

  FileListLine* dir = FileListLine::Acquire();
  dir->FillFromDirectory(&node, "sub", MinimumTime);
  EXPECT_EQ(CompareLinesBySize(dir, a), 0);  // a directory row has no size
  a->Release();
  b->Release();
  dir->Release();
}

}  // namespace
