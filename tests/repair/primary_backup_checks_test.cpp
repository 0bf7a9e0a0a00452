// The checks of the repair: primary-backup entries recomputed from their date directories, the
// media of the registry compared with the media the versions refer to, and the date sets.
#include <gtest/gtest.h>

#include "base/string_item.h"
#include "repair/date_sets.h"
#include "repair/primary_backup_checks.h"
#include "repair_fixture.h"

namespace repairtest {
namespace {

class PrimaryBackupChecksTest : public RepairTest {
 protected:
  SourcePathIndexRecord& Node(uint16_t ref) { return *index_.Read().DataBaseNode(ref); }
  // Copies the list into a vector, which EXPECT_EQ can compare and print as a whole.
  static std::vector<std::string> Lines(const CStringList& list) {
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(MyCString(list.GetNext(pos)).str());
    return out;
  }
};

// Each day stands for one state of a date directory. The entries start with wrong volumes, apart
// from the 3rd, so the recomputed ones can be told apart.
TEST_F(PrimaryBackupChecksTest, EntriesFollowTheirDateDirectories) {
  SourcePathRecord* job = AddJob("C:\\Docs", "dest", 0);
  const uint16_t node = AddNode(job);
  Put("dest", "2008-11-01/ArchivedFiles.txt", "");                // nothing but the list: dropped
  Put("dest", "2008-11-02/a.txt", std::string(5000, 'a'));        // plain, not archived
  Put("dest", "2008-11-03/a.txt", std::string(4096, 'a'));        // completely archived
  Put("dest", "2008-11-03/CX_Archived.txt", "");
  Put("dest", "2008-11-04/a.txt", std::string(3072, 'a'));        // partly archived, listed
  Put("dest", "2008-11-04/b.txt", std::string(3072, 'b'));
  // The list holds full paths. Only a.txt is named, so b.txt of the same day counts as not
  // archived.
  Put("dest", "2008-11-04/ArchivedFiles.txt", (DriveForm(dir_ / "dest/2008-11-04/a.txt") + "\r\n").str());
  for (const char* e : {"2008-11-01 F 1 0 A", "2008-11-02 F 99 0 A", "2008-11-03 I 4 4", "2008-11-04 I 1 0 A",
                        "2008-11-05 I 1 0 A"})
    Node(node).PrimaryBackupLines.AddTail(e);
  // Only selected jobs are recomputed; the second half of the test relies on this.
  job->Selected = 1;
  UpdatePrimaryBackupVolumes(ctx_);
  // The first number is the volume in kB, the second the archived share. 5000 bytes give 5 and 0;
  // two files of 3072 bytes give 6, of which 3 are listed as archived. The 1st has no backed-up
  // file and the 5th no directory, so both entries are dropped.
  EXPECT_EQ(Lines(Node(node).PrimaryBackupLines),
            (std::vector<std::string>{"2008-11-02 F 5 0 A", "2008-11-03 I 4 4", "2008-11-04 I 6 3 A"}));

  // A job not being repaired keeps its entries.
  job->Selected = 0;
  // There is no directory for the 9th, so a recomputation would drop this entry.
  Node(node).PrimaryBackupLines.AddTail("2008-11-09 I 1 0 A");
  Node(node).RepairBackupLines.RemoveAll();
  UpdatePrimaryBackupVolumes(ctx_);
  EXPECT_EQ(Lines(Node(node).PrimaryBackupLines).back(), "2008-11-09 I 1 0 A");
}

// The versions refer to media 3 and 4, the registry will know 2 and 4. Only 4 agrees, so 2 and 3
// have to be listed.
TEST_F(PrimaryBackupChecksTest, InconsistentMediaAreListedLoggedAndRemovedWhenMarked) {
  SourcePathRecord* job = AddJob("C:\\Docs", "dest", 0);
  const uint16_t node = AddNode(job);
  AddFile("C:\\Docs", "a.txt", node, {{Day(2008, 11, 2)}, {Day(2008, 11, 2), -1, 3}, {Day(2008, 11, 3), -1, 4}});
  {
    IndexEditor ed = index_.Edit();
    // Without a link for medium 3 there is no name to show, hence the "(unknown)" in its row.
    ed.DataBaseNode(node)->MediaPaths.SetAt(4, new CStringItem("M4"));  // medium 3 has no link
  }
  for (int n : {2, 4}) {  // 2: in the registry, no version; 3: versions, not in the registry
    auto m = std::make_unique<ArchiveMediumRecord>();
    m->Index = n;
    m->Comment = ("Disc " + std::to_string(n)).c_str();
    m->Time = TimeValue(2008, 11, 20, 10, 0, 0, -1);
    state_.Media[n] = std::move(m);
  }
  // Records the rows it is shown and marks the second one. The returned numbers are positions in
  // the list, not media numbers.
  struct Marker : ScriptedPrompts {
    std::vector<int> ChooseMediaToDelete(const std::vector<MyCString>& rows) override {
      shown = rows;
      return {1};  // medium 3
    }
    std::vector<MyCString> shown;
  } prompts;
  // The test needs its own context because the fixture's is tied to the fixture's prompts.
  OperationContext ctx(index_, state_, scanner_, writer_, ui_, prompts, 0);
  CheckMediaConsistency(ctx);
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0], MyCString("2\t2008-11-20 10:00\tDisc 2\tNo stored file version found"));
  EXPECT_EQ(prompts.shown[1], MyCString("3\t\t\tMedium3    (unknown)\tMedia entry missing in registry"));
  std::vector<std::string> log;
  for (int i = 0; i < ctx.PendingLog.GetCount(); ++i) log.push_back(ctx.PendingLog.GetAt(i).str());
  // The media follow from the third log line on; the count guards the indexes below.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].substr(0, 5), "  2  ");
  EXPECT_NE(log[2].find("-> not deleted   No versions stored"), std::string::npos) << log[2];
  EXPECT_NE(log[3].find("(unknown)"), std::string::npos);
  EXPECT_NE(log[3].find("-> deleted   Media entry missing in registry"), std::string::npos) << log[3];
  // Only the version on medium 3 is gone. The primary version of the same day and the one on
  // medium 4 stay.
  EXPECT_EQ(Dump(), "C:\\Docs\\a.txt [081102:1000>081102 m0 | 081103:1000>081103 m4] ?081102-081103\n");
}

// The version of the 5th has medium -1 and is expected in neither the primary nor the external
// dates.
TEST_F(PrimaryBackupChecksTest, DateSetsAreCollectedAgainFromTheVersions) {
  SourcePathRecord* job = AddJob("C:\\Docs", "dest", 0);
  const uint16_t node = AddNode(job);
  const FileId a = AddFile("C:\\Docs", "x\\a.txt", node, {{Day(2008, 11, 2)}, {Day(2008, 11, 3)}, {Day(2008, 11, 4), -1, 1}});
  AddFile("C:\\Docs", "y\\b.txt", node, {{Day(2008, 11, 2)}, {Day(2008, 11, 5), -1, -1}});
  IndexEditor ed = index_.Edit();
  ed.DeleteVersion(ed.File(a).Versions[1]);  // the 3rd goes from x
  // Has to follow the deletion: the 3rd was held by that version alone and must vanish from x and
  // from the root above it.
  RebuildPrimaryDateSets(ed);
  RebuildExternalDateSets(ed);
  const DirId root = ed.Roots()[0];
  const DirId x = ed.Dir(root).SubDirs[0];
  // The 2nd occurs in both x and y but appears once, so the dates gathered from subfolders are
  // merged without duplicates.
  EXPECT_EQ(ed.Dir(root).PrimaryDates, (std::vector<DayNumber>{Day(2008, 11, 2)}));
  EXPECT_EQ(ed.Dir(x).PrimaryDates, (std::vector<DayNumber>{Day(2008, 11, 2)}));
  EXPECT_EQ(ed.Dir(root).ExternalDates, (std::vector<DayNumber>{Day(2008, 11, 4)}));
}

}  // namespace
}  // namespace repairtest
