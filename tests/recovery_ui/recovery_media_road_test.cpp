// Restores from archive media that moved after they were scanned, through the browser and the
// recovery dialogs: one missing medium asks with the media request (OK on the corrected path,
// Skip, Cancel), two missing media ask with the media list (first mode 2, then mode 3 once a
// path did not hold them) and, one left, with the request. A stick scanned at its drive's root
// is found where it was read.
#include <QTest>

#include <fstream>
#include <map>

#include "platform/volumes/volumes.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/media_list_dialog.h"
#include "recovery_ui/media_request_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "ui/gui_test.h"

namespace recovery_ui_test {
namespace {

using ui_test::TextOf;

using rectest::SourceState;

// One question of a medium as the test answers it.
struct MediumStep {
  int mode;  // 0: the request (289); 2 or 3: the media list (3844) in that mode
  std::string path;  // typed into the path field; empty: left as shown
  int button;
};

class RecoveryMediaRoadTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    const fs::path all = fs::path(dir / "written") / "Data";
    rectest::WriteBackups(all.string(), false);
    fs::create_directories(dir / "dest");
  }

  // Puts the date directories numbered `dates` on the stick `name`, each with the database, as
  // the archiving leaves them.
  void MakeStick(const std::string& name, std::initializer_list<size_t> dates) {
    const fs::path all = fs::path(dir / "written") / "Data";
    const fs::path job = fs::path(dir / name) / "Data";
    for (size_t d : dates) {
      const std::string iso = rectest::Iso(rectest::Dates()[d]);
      fs::create_directories(job / iso);
      fs::copy(all / iso, job / iso, fs::copy_options::recursive);
      for (const auto& e : fs::directory_iterator(all))
        if (e.is_regular_file()) fs::copy_file(e.path(), job / iso / e.path().filename());
      // The control file by which a date directory is known when the medium is looked for.
      std::ofstream(job / iso / "Chronoarchive.txt") << "control\r\n";
    }
  }

  // Scan External Media on the stick, named `comment`.
  void Scan(const std::string& name, const std::string& comment) { ScanAt(DriveForm(dir / name).str(), comment); }
  void ScanAt(const std::string& path, const std::string& comment) {
    answer = [&, path, comment](CWnd* w) {
      if (dynamic_cast<ScanExternalMediaDialog*>(w)) {
        Type(w, ScanExternalMediaDialog::kPath, path);
        Command(w, IDOK);
      } else if (dynamic_cast<ExternalMediaDialog*>(w)) {
        Command(w, ExternalMediaDialog::kYes);
        Type(w, ExternalMediaDialog::kComment, comment);
        Command(w, IDOK);
      }
    };
    poll.start();
    window->Commands().media.ScanExternal();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().ExternalScanRunning; }, 120000));
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return window->Work().Operations().Type() == kOpNone; }, 120000));
    poll.stop();
    ASSERT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  }

  // The browser on the scanned sticks, `date` chosen.
  void OpenOnSticks(const std::vector<std::pair<std::string, std::string>>& sticks, size_t date) {
    Open(&lists, true);
    window->SetDialogs(&dialogs);
    window->InUse = true;
    for (const auto& [name, comment] : sticks) ASSERT_NO_FATAL_FAILURE(Scan(name, comment));
    window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
    ASSERT_TRUE(lists.SelectVersionDate(DayFromTime(rectest::Dates()[date])));
  }

  // Recovers into `out`, answering the media questions with `steps` in turn; a question beyond
  // them, or of another kind than its step, fails the test and cancels.
  void RecoverInto(const std::string& out, const std::vector<MediumStep>& steps) {
    asked.clear();
    descriptions.clear();
    boxes.texts.clear();
    answer = [this, out, steps](CWnd* w) {
      if (auto* s = dynamic_cast<RecoverySettingsDialog*>(w)) {
        Command(s, RecoverySettingsDialog::kOtherRadio);
        Type(s, RecoverySettingsDialog::kOtherPath, DriveForm(dir / out).str());
        Command(s, IDOK);
        return;
      }
      const size_t at = asked.size();
      auto* request = dynamic_cast<MediaRequestDialog*>(w);
      auto* list = dynamic_cast<MediaListDialog*>(w);
      asked.push_back(request ? 0 : list ? list->Mode : -1);
      if (request) descriptions.push_back(TextOf(w, MediaRequestDialog::kDescription));
      if (list) descriptions.push_back(std::to_string(list->List().GetCount()) + " rows");
      if (at >= steps.size() || asked.back() != steps[at].mode) {
        ADD_FAILURE() << "unexpected question " << asked.back() << " at " << at;
        Command(w, IDCANCEL);
        return;
      }
      if (!steps[at].path.empty()) Type(w, request ? int{MediaRequestDialog::kPath} : int{MediaListDialog::kPath}, steps[at].path);
      Command(w, steps[at].button);
    };
    Recover();
  }

  std::string Report() const { return TempDir::ReadFile(dir / "Recovery.Log"); }
  std::string Where(const std::string& name) const { return DriveForm(dir / name).str(); }
  static std::string StoredPath(int k) {
    MyCString key;
    key.Format("Media\\M%03d", k);
    return GetAppRegistryString(key, "DatPath", "<none>").str();
  }

  std::vector<int> asked;
  std::vector<std::string> descriptions;
};

TEST_F(RecoveryMediaRoadTest, AMovedMediumIsAskedForAndComesBackFromTheCorrectedPathOrEndsTheRun) {
  MakeStick("stick", {0, 1, 2});
  ASSERT_NO_FATAL_FAILURE(OpenOnSticks({{"stick", "blue stick"}}, 1));
  ASSERT_EQ(StoredPath(0), Where("stick"));
  fs::rename(dir / "stick", dir / "moved");
  fs::create_directories(dir / "elsewhere");

  struct Case {
    const char* name;
    std::vector<MediumStep> steps;
    bool restored;
  };
  const Case cases[] = {
      // Without a default path the run ends as after Cancel: Skip leaves the medium out, and no
      // other copy is there.
      {"Cancel", {{0, Where("moved"), IDCANCEL}}, false},
      {"Skip", {{0, "", MediaRequestDialog::kSkip}}, false},
      // A path that does not hold it asks again, now with the path tried; the medium's own
      // path then finds it.
      {"OK on a wrong path, then OK on the corrected one",
       {{0, Where("elsewhere"), IDOK}, {0, Where("moved"), IDOK}},
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "out" + std::to_string(n++);
    RecoverInto(out, c.steps);
    EXPECT_EQ(asked.size(), c.steps.size());
    for (const std::string& d : descriptions) EXPECT_NE(d.find("blue stick"), std::string::npos) << d;
    const RecoveryOutcome outcome = window->Commands().recover.LastOutcome();
    ASSERT_FALSE(boxes.texts.empty());
    if (c.restored) {
      EXPECT_TRUE(outcome.Success());
      EXPECT_EQ(rectest::ReadTree(dir / out), rectest::States()[1]);
      EXPECT_EQ(boxes.texts.back(), "5 files have been recovered.");
      // The medium is read from its new place from now on.
      EXPECT_EQ(StoredPath(0), Where("moved"));
      EXPECT_EQ(GetAppRegistryString("Settings", "ExternMediaPath", "").str(), Where("moved"));
    } else {
      EXPECT_TRUE(outcome.UserStopped);
      EXPECT_EQ(outcome.Copied, 0);
      EXPECT_TRUE(rectest::ReadTree(dir / out).empty());
      EXPECT_EQ(boxes.texts.back().rfind("Recovery aborted.\n", 0), 0u) << boxes.texts.back();
      EXPECT_NE(Report().find("-- Break by User\r\n   Not recovered files:\r\n"), std::string::npos);
      // An abandoned path is not kept.
      EXPECT_EQ(StoredPath(0), Where("stick"));
    }
    EXPECT_FALSE(window->Work().Operations().WorkerDialogOpen);
  }
}

// A stick scanned at its drive's root, its backups in a folder below, no label file and the
// destination empty: the older date restores from it without asking for it.
TEST_F(RecoveryMediaRoadTest, AStickScannedAtItsDriveRootRestoresAsOfTheOlderDate) {
  MakeStick("stick", {0, 1, 2});
  ASSERT_TRUE(platform::SetUserDrive('E', dir / "stick"));
  Open(&lists, true);
  window->SetDialogs(&dialogs);
  window->InUse = true;
  ASSERT_NO_FATAL_FAILURE(ScanAt("E:\\", "stick"));
  window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
  ASSERT_TRUE(lists.SelectVersionDate(DayFromTime(rectest::Dates()[0])));
  RecoverInto("out", {});
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(window->Commands().recover.LastOutcome().Success());
  EXPECT_EQ(rectest::ReadTree(dir / "out"), rectest::States()[0]);
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_EQ(boxes.texts.back(), "5 files have been recovered.");
  platform::SetUserDrive('E', "");
}

TEST_F(RecoveryMediaRoadTest, TwoMovedMediaAreAskedForWithTheListThenTheLastOneAlone) {
  // The first backup on one stick, the two later ones on another: the folder of the second date
  // needs both.
  MakeStick("first", {0});
  MakeStick("second", {1, 2});
  ASSERT_NO_FATAL_FAILURE(OpenOnSticks({{"first", "first stick"}, {"second", "second stick"}}, 1));
  fs::rename(dir / "first", dir / "first-moved");
  fs::rename(dir / "second", dir / "second-moved");
  fs::create_directories(dir / "elsewhere");

  struct Case {
    const char* name;
    std::vector<MediumStep> steps;
    bool restored;
  };
  const auto paths = [this] {
    std::map<int, std::string> out;
    for (const auto& [number, medium] : window->Work().State().Media)
      if (number > 0) out[number] = medium->DatPath.str();
    return out;
  };
  const std::map<int, std::string> before = paths();
  ASSERT_EQ(before.size(), 2u);
  const Case cases[] = {
      {"Cancel in the list", {{2, Where("first-moved"), IDCANCEL}}, false},
      // The list takes its path as typed: one that names nothing (a relative one, one with an
      // illegal character) finds neither medium and the list comes again, the media as they were.
      {"a relative path, an illegal one, then Cancel",
       {{2, "relative\\dir", IDOK}, {3, "E:\\a|b", IDOK}, {3, "", IDCANCEL}},
       false},
      // A path that holds neither: the list again in mode 3; then one medium's path, restored
      // from; the other one asked for alone.
      {"a wrong path, one medium's path, then the other's",
       {{2, Where("elsewhere"), IDOK}, {3, Where("second-moved"), IDOK}, {0, Where("first-moved"), IDOK}},
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "out" + std::to_string(n++);
    RecoverInto(out, c.steps);
    EXPECT_EQ(asked.size(), c.steps.size());
    for (size_t i = 0; i < descriptions.size() && i < c.steps.size(); ++i)
      if (c.steps[i].mode != 0) {
        EXPECT_EQ(descriptions[i], "2 rows");
      }
    const RecoveryOutcome outcome = window->Commands().recover.LastOutcome();
    if (c.restored) {
      EXPECT_TRUE(outcome.Success());
      EXPECT_EQ(rectest::ReadTree(dir / out), rectest::States()[1]);
      EXPECT_NE(descriptions.back().find("first stick"), std::string::npos) << descriptions.back();
      EXPECT_EQ(boxes.texts.back(), "5 files have been recovered.");
    } else {
      EXPECT_TRUE(outcome.UserStopped);
      EXPECT_TRUE(rectest::ReadTree(dir / out).empty());
      EXPECT_EQ(paths(), before);
    }
    EXPECT_FALSE(window->Work().Operations().WorkerDialogOpen);
  }
}

}  // namespace
}  // namespace recovery_ui_test
