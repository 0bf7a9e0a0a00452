// The archiving run with the browser on the other side: each archived primary version of the
// archived job gets its copy on the new medium, the medium joins the media list and the job's
// database names its folder on it; a run that gives a medium up leaves no trace of it.
#include "external_media_fixture.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace mediatest {
namespace {

class ArchivedMediaTest : public ExternalMediaTest {
 protected:
  void SetUp() override {
    ExternalMediaTest::SetUp();
    projects_ = AddJob("Projects", days_, {"a.txt", "sub\\b.txt"}, 100, "C:\\Projects");
    AddJob("Mail", days_, {"m.txt"}, 100, "C:\\Mail");
    projects_->Selected = 1;
    options_.allSourcePaths = false;
  }
  // The archiving run with the browser's side as its browser.
  std::unique_ptr<archiving::ArchivingEngine> Run(Browser& b, ArchivedMediaLink& link) {
    auto engine = std::make_unique<archiving::ArchivingEngine>(options_, Jobs(), ui_, link);
    engine->SetWaiter([](DWORD) {});
    engine->SetMediumComment("Box-01");
    archiving::ArchivingEngine* e = engine.get();
    link.SetAbortQuery([e] { return e->UserAbort() || e->ErrorAbort(); });
    b.ScanAll();
    return engine;
  }
  void ArchiveAnOldJob(bool scanned);
  SourcePathRecord* projects_ = nullptr;
};

TEST_F(ArchivedMediaTest, ArchivedDaysBecomeVersionsOfTheRegisteredMedium) {
  Browser b(Jobs());
  ArchivedMediaLink link(b.index, b.state, b.writer, b.scanner);
  auto engine = Run(b, link);
  ASSERT_EQ(engine->RunHere(true), archiving::StartResult::Started);
  b.writer.WaitIdle();
  EXPECT_EQ(b.Versions("C:\\Projects\\sub\\b.txt"), "2008-11-18>1 2008-11-18>0 2008-11-19>1 2008-11-19>0");
  EXPECT_EQ(b.CountOnMedium(1), 4);  // two files on two days, of the archived job only
  EXPECT_EQ(b.Versions("C:\\Mail\\m.txt"), "2008-11-18>0 2008-11-19>0");
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), 1);
  EXPECT_EQ(GetAppRegistryString("Media\\M000", "Comment", ""), MyCString("Box-01"));
  EXPECT_EQ(MediaLines("Projects"), std::vector<std::string>{"001 Projects"});
  EXPECT_TRUE(MediaLines("Mail").empty());
  // A later browser reads the medium from the database.
  Browser later(Jobs());
  later.ScanAll();
  EXPECT_EQ(later.CountOnMedium(1), 4);
}

TEST_F(ArchivedMediaTest, AbortedMediumNeverEntersTheList) {
  Browser b(Jobs());
  ArchivedMediaLink link(b.index, b.state, b.writer, b.scanner);
  auto engine = Run(b, link);
  int files = 0;
  engine->SetFileHook([&](const MyCString&) {
    if (++files == 3) engine->Abort();
  });
  ASSERT_EQ(engine->RunHere(true), archiving::StartResult::Started);
  b.writer.WaitIdle();
  EXPECT_EQ(b.CountOnMedium(1), 0);
  EXPECT_EQ(b.state.FindMedium(1), nullptr);
  EXPECT_EQ(GetAppRegistryInt("Media\\M000", "Index", -1), -1);
  EXPECT_TRUE(MediaLines("Projects").empty());
}

// A job whose backups all lie before the browser's window has no node in its index: the run
// still finds its days, read from the job's database, and asking again finds the same node.
TEST_F(ArchivedMediaTest, AJobOutsideTheBrowsersWindowIsReadFromItsDatabase) {
  Browser b(Jobs());
  StoredVolume volume(b.index, b.state, b.ui, b.writer);
  ArchivedMediaLink link(b.index, b.state, b.writer, b.scanner, &volume);
  ASSERT_EQ(b.index.Read().DataBaseNodeCount(), 0u);
  CStringList* lines = link.PrimaryBackupLines(projects_->DestPath);
  ASSERT_NE(lines, nullptr);
  std::vector<std::string> days;
  for (POSITION p = lines->GetHeadPosition(); p;) days.push_back(MyCString(lines->GetNext(p)).Left(10).str());
  EXPECT_EQ(days, (std::vector<std::string>{"2008-11-18", "2008-11-19"}));
  EXPECT_EQ(link.PrimaryBackupLines(projects_->DestPath), lines);
  EXPECT_EQ(b.index.Read().DataBaseNodeCount(), 1u);
  EXPECT_EQ(link.PrimaryBackupLines(DriveForm(dir_ / "elsewhere") + "\\"), nullptr);
}

// The waiting volume counts such a job too: its days are read from its database.
TEST_F(ArchivedMediaTest, TheVolumeCountsAJobOutsideTheBrowsersWindow) {
  WriteAppProfileInt("Settings", "GenFlags", kGenArchiveAllDays, FALSE);
  Browser b(Jobs());
  StoredVolume volume(b.index, b.state, b.ui, b.writer);
  volume.RequestStoredVolumeUpdate(true, false);
  volume.Wait();
  EXPECT_EQ(b.index.Read().DataBaseNodeCount(), 0u) << "the computation adds no node";
  EXPECT_GT(GetAppRegistryInt("Path000", "ArchVolume", -1), 0);
  EXPECT_GT(GetAppRegistryInt("DynData", "ArchVolume", -1), 0);
}

// A former job whose backups remain (an old job of the host) counts in the waiting volume, and a
// run over the host's jobs and old jobs archives its days like those of a configured job: onto
// the medium, marked in its database, and nothing waits afterwards; whether the browser's index
// holds its backups (`scanned`) or they lie before its window.
void ArchivedMediaTest::ArchiveAnOldJob(bool scanned) {
  SourcePathRecord* mail = jobs_[1].get();
  mail->JobNumber = -1;
  options_.allSourcePaths = true;
  Browser b({projects_});
  b.host.old = {{mail, 0}};
  StoredVolume volume(b.index, b.state, b.ui, b.writer);
  ArchivedMediaLink link(b.index, b.state, b.writer, b.scanner, &volume);
  if (scanned) b.ScanAll();
  volume.RequestStoredVolumeUpdate(true, false);
  volume.Wait();
  EXPECT_EQ(GetAppRegistryInt("OldDirs", MakeOldArchVolumeName(0), -1), 20);
  EXPECT_EQ(GetAppRegistryInt("DynData", "ArchVolume", -1), 40);
  EXPECT_EQ(volume.ArchiveVolumeKB(), 40);

  archiving::ArchivingEngine engine(options_, b.host.JobsAndOldJobs(), ui_, link);
  engine.SetWaiter([](DWORD) {});
  engine.SetMediumComment("Box-01");
  link.SetAbortQuery([&engine] { return engine.UserAbort() || engine.ErrorAbort(); });
  ASSERT_EQ(engine.RunHere(true), archiving::StartResult::Started);
  b.writer.WaitIdle();
  volume.Wait();
  for (const DateValue& d : days_)
    EXPECT_TRUE(Exists("medium/Mail/" + d.Format(0).str() + "/m.txt")) << testing::PrintToString(Tree("medium"));
  EXPECT_EQ(GetAppRegistryInt("OldDirs", MakeOldArchVolumeName(0), -1), 0);
  EXPECT_EQ(GetAppRegistryInt("DynData", "ArchVolume", -1), 0);
  EXPECT_EQ(volume.ArchiveVolumeKB(), 0);
  // The old job's database has its days archived: a later browser reads them so.
  Browser later({projects_});
  later.host.old = {{mail, 0}};
  later.ScanAll();
  std::vector<std::string> lines;
  {
    IndexReader view = later.index.Read();
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i)
      if (const SourcePathIndexRecord* node = view.DataBaseNode(static_cast<uint16_t>(i)); node->Job == mail)
        for (POSITION p = node->PrimaryBackupLines.GetHeadPosition(); p;)
          lines.push_back(MyCString(node->PrimaryBackupLines.GetNext(p)).str());
  }
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) EXPECT_EQ(l.find(" A"), std::string::npos) << l;
}

TEST_F(ArchivedMediaTest, AnOldJobInTheIndexIsCountedAndArchivedLikeAConfiguredOne) { ArchiveAnOldJob(true); }

TEST_F(ArchivedMediaTest, AnOldJobBeforeTheBrowsersWindowIsCountedAndArchivedLikeAConfiguredOne) {
  ArchiveAnOldJob(false);
}

// The marks of a run go into the databases of the index that took the run; a browser that read
// the database before (another session's) keeps those marks when it writes the database again,
// also for days that it still shows waiting.
TEST_F(ArchivedMediaTest, AnOlderIndexWritingTheDatabaseKeepsTheRunsMarks) {
  Browser stale(Jobs());
  stale.ScanAll();
  auto lines = [](Browser& b) {
    std::vector<std::string> out;
    IndexReader view = b.index.Read();
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) {
      const SourcePathIndexRecord* node = view.DataBaseNode(static_cast<uint16_t>(i));
      if (node->Job != nullptr && node->Job->SourcePath == MyCString("C:\\Projects"))
        for (POSITION p = node->PrimaryBackupLines.GetHeadPosition(); p;) out.push_back(MyCString(node->PrimaryBackupLines.GetNext(p)).str());
    }
    return out;
  };
  const std::vector<std::string> before = lines(stale);
  ASSERT_EQ(before.size(), 2u);
  for (const std::string& l : before) ASSERT_EQ(l.substr(l.size() - 2), " A") << l;

  Browser b(Jobs());
  ArchivedMediaLink link(b.index, b.state, b.writer, b.scanner);
  auto engine = Run(b, link);
  ASSERT_EQ(engine->RunHere(true), archiving::StartResult::Started);
  b.writer.WaitIdle();
  const std::vector<std::string> marked = lines(b);
  ASSERT_EQ(marked.size(), 2u);
  for (const std::string& l : marked) EXPECT_EQ(l.find(" A"), std::string::npos) << l;
  Browser reader(Jobs());
  reader.ScanAll();
  EXPECT_EQ(lines(reader), marked) << "the run's index wrote its marks into the database";

  // The older index writes the database (as after a deletion): the marks stay.
  {
    IndexReader view = stale.index.Read();
    for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i)
      stale.writer.RequestDatabaseWrite(view.DataBaseNode(static_cast<uint16_t>(i)), 0, 9999);
  }
  stale.writer.WaitIdle();
  Browser after(Jobs());
  after.ScanAll();
  EXPECT_EQ(lines(after), marked);
}

}  // namespace
}  // namespace mediatest

namespace mediatest {
namespace {

// The archiving's calls replayed: which primary versions a recorded day puts on the medium.
struct RecordCase {
  const char* name;
  std::vector<std::string> files;  // archived paths; empty: by ZIP parts
  std::vector<int> zipParts;
  int onMedium;
};

class RecordArchivedDayTest : public ExternalMediaTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordArchivedDayTest, Table) {
  const RecordCase& c = GetParam();
  SourcePathRecord* job = AddJob("Projects", days_, {"a.txt", "sub\\b.txt"}, 100, "C:\\Projects");
  AddJob("Other", days_, {"a.txt"}, 100, "C:\\Projects");  // the same source path, another job
  Browser b(Jobs());
  b.ScanAll();
  ArchivedMediaLink link(b.index, b.state, b.writer, b.scanner);
  CHashStringList files(10);
  for (const std::string& f : c.files) files.Add(MyCString(f));
  IntArray zip;
  for (int p : c.zipParts) {
    zip.EnsureSize(p + 1);
    zip.SetAt(p, 1);
  }
  const TimeValue day(2008, 11, 18, 0, 0, 0, -1);
  for (int twice = 0; twice < 2; ++twice)  // a day recorded again adds nothing
    link.RecordArchivedDay(*job, day, c.files.empty() ? nullptr : &files, c.zipParts.empty() ? nullptr : &zip);
  EXPECT_EQ(b.CountOnMedium(1), c.onMedium);
  link.RunFinished(false);  // never registered: the medium's versions go again
  EXPECT_EQ(b.CountOnMedium(1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Replays, RecordArchivedDayTest,
    ::testing::Values(RecordCase{"OneFileOfTheJob", {"C:\\Projects\\a.txt"}, {}, 1},
                      RecordCase{"BothFiles", {"C:\\Projects\\a.txt", "C:\\Projects\\sub\\b.txt"}, {}, 2},
                      RecordCase{"UnpackedVersionsAreInNoZipPart", {}, {0, 1}, 0},
                      RecordCase{"NothingGiven", {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mediatest
