// The passes over one medium's versions, on an index built by hand: no scan, no medium.
#include <gtest/gtest.h>

#include "browser/index_test_support.h"
#include "browser/medium_versions.h"

using namespace idxtest;

namespace {

DayNumber OnMay(int d) { return Day(2005, 5, d); }

// root\a (primary, medium 2), root\Sub\b (medium 2 only), root\Sub\c (medium 3 only).
void BuildOnMedia(IndexEditor& ed) {
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  const DirId sub = ed.FindOrCreateDirNode(root, "Sub");
  const FileId a = ed.FindOrCreateFileNode(root, "a");
  const FileId b = ed.FindOrCreateFileNode(sub, "b");
  const FileId c = ed.FindOrCreateFileNode(sub, "c");
  ed.InsertVersion(a, Add(ed, a, 0, OnMay(1), Min(2005, 5, 1)));
  ed.InsertVersion(a, Add(ed, a, 2, OnMay(2), Min(2005, 5, 1)));
  ed.InsertVersion(b, Add(ed, b, 2, OnMay(3), Min(2005, 5, 2)));
  ed.InsertVersion(c, Add(ed, c, 3, OnMay(4), Min(2005, 5, 3)));
}

TEST(MediumVersions, RemovingAMediumTakesItsVersionsAndTheEntriesLeftEmpty) {
  VersionIndex index;
  IndexEditor ed = index.Edit();
  BuildOnMedia(ed);
  const DirId root = ed.Roots()[0];
  ed.Media().RemoveMediumVersions(root, 2, nullptr);
  EXPECT_EQ(Dump(ed), "C:\\Data\\a [050501:1200>050501 m0] \nC:\\Data\\Sub\\c [050503:1200>050504 m3] \n");
  // The date sets stay until they are rebuilt from the versions left.
  EXPECT_EQ(ed.Dir(root).ExternalDates, (std::vector<DayNumber>{OnMay(2), OnMay(3), OnMay(4)}));
  ed.Media().RebuildExternalDates();
  EXPECT_EQ(ed.Dir(root).ExternalDates, std::vector<DayNumber>{OnMay(4)});
}

TEST(MediumVersions, CollectingAMediumFillsItsWorkingList) {
  VersionIndex index;
  IndexEditor ed = index.Edit();
  BuildOnMedia(ed);
  ed.Media().CollectMediumVersions(ed.Roots()[0], 2);
  const std::vector<VersionHandle>* list = ed.WorkingVersions(2);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  for (const VersionHandle& h : *list) EXPECT_EQ(ed.Resolve(h)->Medium, 2);
  EXPECT_EQ(ed.WorkingVersions(3), nullptr);
}

}  // namespace
