// The job settings window offscreen: a new or stored job opened over a bare frame, typed into,
// moved between pages by keys, committed, saved or cancelled; the exclusion page with the path
// input dialog, its wizard and the list editor. The folders behind D:, E: and a stick are real.
#include <map>
#include <vector>

#include "job_window_fixture.h"
#include "shell_ui/job_tab_row.h"

using namespace job_window_test;

namespace {


TEST_F(JobWindowTest, ANewJobsSourceProposesItsDestinationAndOkSavesTheJob) {
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Settings", "LastZielPre"), "E:\\Backup\\"));
  Store({{"D:\\Other", "E:\\Backup\\Other"}});
  CJobPathsPage& w = Open(-1);
  Shot(w.GetWidget(), "job_paths_page_new");
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  EXPECT_EQ(FieldText(CJobPathsPage::kDestination), "E:\\Backup\\Data");
  // Once the user types a destination, the source no longer proposes one.
  TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup\\Mine");
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data\\Docs");
  EXPECT_EQ(FieldText(CJobPathsPage::kDestination), "E:\\Backup\\Mine");
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  boxes_.answers = {IDNO};  // no deletion rules now
  QTest::mouseClick(w.GetDlgItem(pages::SourcePathPage::kOk)->GetWidget(), Qt::LeftButton);
  ui_test::ProcessEvents();
  ASSERT_TRUE(Closed()) << Boxes();
  EXPECT_TRUE(Asked(CJobPathsPage::kNoDeletionQuestion));
  ASSERT_EQ(closes_.size(), 1u);
  EXPECT_TRUE(closes_[0].first);
  JobConfig().LoadParSets();
  ASSERT_EQ(JobConfig().GetJobCount(), 2);
  // A new job goes before the selected row in copy order: none was selected, so it is appended.
  EXPECT_EQ(Stored(1, "SourcePath"), "D:\\Data");
  EXPECT_EQ(Stored(1, "DestPath"), "E:\\Backup\\Mine");
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, AppPath("Settings", "LastZielPre"), "").str(), "E:\\Backup\\");
}

TEST_F(JobWindowTest, CancelAsksOnceAndLeavesTheStoreAsItWas) {
  Store({{"D:\\Data", "E:\\Backup\\Data"}});
  const std::string before = DumpStore();
  // Unchanged: Cancel closes at once.
  Open(0);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(boxes_.shown.empty());
  // Changed: the question; No keeps the window, Yes discards.
  CJobPathsPage& w = Open(0);
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Other");
  boxes_.answers = {IDNO};
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Closed());
  EXPECT_EQ(TimesAsked(CJobPathsPage::kCancelQuestion), 1);
  boxes_.answers = {IDYES};
  w.GetWidget();
  Key(Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(TimesAsked(CJobPathsPage::kCancelQuestion), 2);
  ASSERT_EQ(closes_.size(), 2u);
  EXPECT_FALSE(closes_[1].first);
  EXPECT_EQ(DumpStore(), before);
}

TEST_F(JobWindowTest, CommitOutcomes) {
  struct Row {
    const char* name;
    const char* source;
    const char* destination;
    bool withSubdirectories;
    bool closes;
    UINT message;  // 0: none
    const char* storedSource;
    const char* exclusion = "";  // an entry of the job's exclusion list
  };
  const Row rows[] = {
      {"untouched new job is dropped", "", "", true, true, 0, nullptr},
      {"destination inside the source", "D:\\Data", "D:\\Data\\Backup", true, false, CJobPathsPage::kDestinationInsideSource, nullptr},
      {"inside is fine without subdirectories", "D:\\Data", "D:\\Data\\Backup", false, true, 0, "D:\\Data"},
      {"inside is fine when left out of the scan", "D:\\Data", "D:\\Data\\Backup\\Data", true, true, 0, "D:\\Data",
       "D:\\Data\\Backup\\*"},
      {"another folder left out is not enough", "D:\\Data", "D:\\Data\\Backup", true, false,
       CJobPathsPage::kDestinationInsideSource, nullptr, "D:\\Data\\Other\\*"},
      {"source inside the destination", "E:\\Backup\\x", "E:\\Backup", true, false, CJobPathsPage::kSourceInsideDestination, nullptr},
      {"identical paths", "D:\\Data", "D:\\Data", true, false, CJobPathsPage::kSamePaths, nullptr},
      {"a bare drive keeps its root", "D:", "E:\\Backup\\D", true, true, 0, "D:\\"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    JobConfig().DeleteJobs();
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    boxes_.shown.clear();
    boxes_.answers = {IDNO};
    CJobPathsPage::deletionQuestionDone = true;
    CJobPathsPage& w = Open(-1);
    w.copy.working.WithSubdirectories = r.withSubdirectories ? 1 : 0;
    if (*r.exclusion) w.copy.working.ExcludeList.AddTail(r.exclusion);
    if (*r.source) TypeInto(Field(CJobPathsPage::kSource), r.source);
    if (*r.destination) TypeInto(Field(CJobPathsPage::kDestination), r.destination);
    w.OnPageOk();
    ui_test::ProcessEvents();
    EXPECT_EQ(Closed(), r.closes) << Boxes();
    if (r.message) {
      EXPECT_TRUE(Asked(r.message));
    }
    if (!r.message) {
      EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
    }
    JobConfig().LoadParSets();
    if (r.storedSource) {
      ASSERT_EQ(JobConfig().GetJobCount(), 1);
      EXPECT_EQ(Stored(0, "SourcePath"), r.storedSource);
    } else {
      EXPECT_EQ(JobConfig().GetJobCount(), 0);
    }
    if (!Closed()) w.CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
}

TEST_F(JobWindowTest, TheDeletionQuestionComesOnceForANewJob) {
  boxes_.answers = {IDYES};
  CJobPathsPage& w = Open(-1);
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup\\Data");
  w.OnPageOk();
  ui_test::ProcessEvents();
  // Yes shows the deletion page instead of leaving.
  EXPECT_FALSE(Closed());
  EXPECT_EQ(Shown()->pageType, 15);
  EXPECT_EQ(TimesAsked(CJobPathsPage::kNoDeletionQuestion), 1);
  Shown()->OnPageOk();
  ui_test::ProcessEvents();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(TimesAsked(CJobPathsPage::kNoDeletionQuestion), 1);
}

TEST_F(JobWindowTest, KeysMoveBetweenPagesAndJobsAsTheNavigationSays) {
  Store({{"D:\\Data", "E:\\Backup\\Data"}, {"D:\\Other", "E:\\Backup\\Other"}});
  CJobPathsPage& w = Open(0);
  EXPECT_EQ(Shown()->pageType, 11);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;
  };
  const Step steps[] = {{Qt::Key_Right, Qt::NoModifier, 12}, {Qt::Key_Right, Qt::NoModifier, 13}, {Qt::Key_Right, Qt::NoModifier, 14},
                        {Qt::Key_Left, Qt::NoModifier, 13},  {Qt::Key_Left, Qt::NoModifier, 12}};
  for (const Step& s : steps) {
    Key(s.key, s.modifiers);
    EXPECT_EQ(Shown()->pageType, s.page);
  }
  Shot(Shown()->GetWidget(), "job_exclusion_page_existing");
  // Down moves to the next job (nothing changed: no job key written); the page stays.
  const auto jobKeys = [] {
    std::string all = DumpStore();
    const size_t settings = all.find("[Software\\Talvo\\Chronoarchive\\Settings]");
    if (settings != std::string::npos) all.erase(settings, all.find("--- machine") - settings);
    return all;
  };
  const std::string before = jobKeys();
  Key(Qt::Key_Down);
  EXPECT_EQ(w.copy.working.SourcePath.str(), "D:\\Other");
  EXPECT_EQ(list_.selected, 1);
  EXPECT_EQ(Shown()->pageType, 12);
  EXPECT_EQ(jobKeys(), before);
  // Tab leaves the window for main page 20, saving.
  Key(Qt::Key_Tab);
  EXPECT_TRUE(Closed());
  ASSERT_FALSE(closes_.empty());
  EXPECT_EQ(closes_.back().second, 20);
}

TEST_F(JobWindowTest, AbOnANewJobSavesItAtTheSelectedRowAndShowsTheJobThatWasThere) {
  Store({{"D:\\A", "E:\\Backup\\A"}, {"D:\\B", "E:\\Backup\\B"}, {"D:\\C", "E:\\Backup\\C"}});
  CJobPathsPage::deletionQuestionDone = true;
  list_.selected = 1;
  window_ = pages::OpenJobSettingsWindow(frame_, list_, -1, 11);
  ui_test::ProcessEvents();
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup\\New");
  window_->OnNextJob();
  ui_test::ProcessEvents();
  EXPECT_EQ(Stored(0, "SourcePath"), "D:\\A");
  EXPECT_EQ(Stored(1, "SourcePath"), "D:\\Data");
  EXPECT_EQ(Stored(2, "SourcePath"), "D:\\B");
  EXPECT_EQ(Stored(3, "SourcePath"), "D:\\C");
  EXPECT_EQ(window_->copy.working.SourcePath.str(), "D:\\B");
  EXPECT_EQ(list_.selected, 2);
}

TEST_F(JobWindowTest, ANewJobIsInsertedInOneStepOnceTheListAllowsIt) {
  // The end of the session and OK: a page that may not be left keeps everything; a refused
  // insertion keeps the window and its input; an allowed one inserts the job before the selected
  // row, the keys of the jobs after it moving along whole, and the window then edits that job.
  Store({{"D:\\A", "E:\\Backup\\A"}, {"D:\\B", "E:\\Backup\\B"}});
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, AppPath("Path001", "RunDuration"), 77));
  CJobPathsPage::deletionQuestionDone = true;
  list_.templateRecord.Del_AfterDays = 1500;  // out of range: the deletion page may not be left
  list_.templateRecord.DeleteEnabled = 0;
  list_.selected = 1;
  window_ = pages::OpenJobSettingsWindow(frame_, list_, -1, 11);
  ui_test::ProcessEvents();
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup\\New");
  window_->ShowJobPage(pages::kDeletionPageType, FALSE);
  ui_test::ProcessEvents();
  const std::string before = DumpStore();
  boxes_.answers = {IDOK};
  EXPECT_FALSE(pages::CommitOpenJobWindowForSessionEnd());
  EXPECT_EQ(DumpStore(), before);
  ASSERT_FALSE(Closed());
  TypeInto(Shown()->GetDlgItem(1037)->GetWidget(), "30");

  list_.insertAllowed = false;
  EXPECT_TRUE(pages::CommitOpenJobWindowForSessionEnd()) << "the session is not kept for it";
  window_->OnPageOk();
  ui_test::ProcessEvents();
  EXPECT_FALSE(Closed());
  EXPECT_EQ(DumpStore(), before);

  list_.insertAllowed = true;
  EXPECT_TRUE(pages::CommitOpenJobWindowForSessionEnd());
  EXPECT_FALSE(Closed());
  const std::string inserted = DumpStore();
  EXPECT_EQ(inserted.find("PathNew"), std::string::npos) << "no staged key is left";
  EXPECT_EQ(Stored(0, "SourcePath"), "D:\\A");
  EXPECT_EQ(Stored(1, "SourcePath"), "D:\\Data");
  EXPECT_EQ(Stored(2, "SourcePath"), "D:\\B");
  EXPECT_EQ(StoredInt(2, "RunDuration"), 77);
  EXPECT_NE(StoredInt(1, "RunDuration"), 77);
  // Committed once: a second end of the session and the window's OK change that job only.
  EXPECT_TRUE(pages::CommitOpenJobWindowForSessionEnd());
  EXPECT_EQ(DumpStore(), inserted);
  window_->ShowJobPage(pages::kPathsPageType, FALSE);
  ui_test::ProcessEvents();
  TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup\\Later");
  window_->OnPageOk();
  ui_test::ProcessEvents();
  EXPECT_TRUE(Closed()) << Boxes();
  JobConfig().LoadParSets();
  EXPECT_EQ(JobConfig().GetJobCount(), 3);
  EXPECT_EQ(Stored(1, "DestPath"), "E:\\Backup\\Later");
  EXPECT_EQ(Stored(3, "SourcePath"), "<none>");
}

TEST_F(JobWindowTest, ASimpleModeJobCommittedAtTheEndOfTheSessionIsThinnedByItsHorizon) {
  // Kept for a year in the simple mode; the record still holds the deletion values of 90 days,
  // which the copy runs would thin the backups by.
  Store({{"D:\\A", "E:\\Backup\\A"}});
  CJobPathsPage::deletionQuestionDone = true;
  list_.templateRecord.SimpleMode = 1;
  list_.templateRecord.Keep_Zeithorizont = 365;
  list_.templateRecord.Del_AfterDays = 90;
  list_.selected = 1;  // the closing row: appended
  window_ = pages::OpenJobSettingsWindow(frame_, list_, -1, 11);
  ui_test::ProcessEvents();
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup\\New");
  EXPECT_TRUE(pages::CommitOpenJobWindowForSessionEnd());
  EXPECT_FALSE(Closed());
  EXPECT_EQ(Stored(1, "SourcePath"), "D:\\Data");
  EXPECT_EQ(StoredInt(1, "Del_AfterDays"), 365);
  EXPECT_EQ(StoredInt(1, "Del_AfterBackups"), 36);
}

TEST_F(JobWindowTest, ARemovableDestinationIsFoundByItsIdentifierAndRestarts) {
  platform::MountEntry stick = Stick(dir_ / "stick", "5A5A-0001", 0x5A5A0001);
  stick.label = "BACKUPSTICK";
  sticks_->Set({stick});
  ResetDriveCaches();
  std::string stickDrive;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "stick", &stickDrive));
  CJobPathsPage::deletionQuestionDone = true;
  CJobPathsPage& w = Open(-1);
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  TypeInto(Field(CJobPathsPage::kDestination), stickDrive + "Backup");
  EXPECT_TRUE(w.Radio(CJobPathsPage::kByName).checked);
  EXPECT_TRUE(w.RestartBox().checked);
  EXPECT_EQ(FieldText(CJobPathsPage::kNameField), "BACKUPSTICK");
  EXPECT_EQ(FieldText(CJobPathsPage::kSerialField), std::to_string(0x5A5A0001u));
  Shot(w.GetWidget(), "job_paths_page_removable");
  boxes_.answers = {IDYES};  // the folder on the stick does not exist yet
  w.OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_TRUE(Closed());
  const int flags = StoredInt(0, "Flags");
  EXPECT_TRUE(flags & 0x200000);
  EXPECT_FALSE(flags & 0x100000);
  EXPECT_TRUE(flags & 0x400000);
  EXPECT_EQ(Stored(0, "DestDriveLocName"), "BACKUPSTICK");
}

TEST_F(JobWindowTest, ExclusionsAreBuiltWithThePathWizardAndTheListEditorEditsACopy) {
  Store({{"D:\\Data", "E:\\Backup\\Data"}, {"D:\\Other", "E:\\Backup\\Other"}});
  CJobPathsPage& w = Open(0, 12);
  ASSERT_EQ(Shown()->pageType, 12);
  auto* page = dynamic_cast<CExclusionPage*>(Shown());
  ASSERT_NE(page, nullptr);
  // New -> Path Input -> Wizard: a subdirectory named Temp.
  WhenModal([](QWidget* input) {
    Q_UNUSED(input);
    WhenModal([](QWidget* choice) {
      auto* d = dynamic_cast<pages::PathWizardPage*>(pages::PathWizard::Shown());
      ASSERT_NE(d, nullptr);
      ui_test::SaveScreenshot(choice, "path_wizard_choice");
      d->OnRadio(pages::PathWizardPage::kSubdirectoryRadio);
      WhenModal([](QWidget* subdirectory) {
        auto* p = dynamic_cast<pages::PathWizardPage*>(pages::PathWizard::Shown());
        TypeInto(p->Field()->GetWidget(), "Temp");
        ui_test::SaveScreenshot(subdirectory, "path_wizard_subdirectory");
        QTest::keyClick(p->Field()->GetWidget(), Qt::Key_Return);
      });
      d->OnOK();
    });
    ui_test::SaveScreenshot(input, "path_input_dialog");
    QTest::keyClick(input, Qt::Key_W, Qt::AltModifier);
  });
  page->OnNew(true);
  ui_test::ProcessEvents();
  ASSERT_EQ(w.copy.working.ExcludeList.GetCount(), 1);
  EXPECT_EQ(pages::PatternAt(w.copy.working.ExcludeList, 0).str(), "*\\Temp\\*");
  EXPECT_EQ(page->Box(true)->GetCount(), 1);
  // The list editor edits a copy: Cancel leaves the list as it was, OK hands the copy back.
  for (const bool ok : {false, true}) {
    WhenModal([this, ok](QWidget* editor) {
      pages::ListEditDialog* d = pages::ListEditDialog::Shown();
      ASSERT_NE(d, nullptr);
      if (!ok) ui_test::SaveScreenshot(editor, "list_editor_exclusions");
      SelectOnlyListBoxItem(*d->List(), 0);
      boxes_.answers = {IDYES};
      QTest::keyClick(d->List()->GetWidget(), Qt::Key_Delete);
      EXPECT_EQ(d->Entries().GetCount(), 0);
      QTest::keyClick(editor, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    page->OnListEditor(true);
    ui_test::ProcessEvents();
    EXPECT_EQ(w.copy.working.ExcludeList.GetCount(), ok ? 0 : 1);
    EXPECT_EQ(page->Box(true)->GetCount(), ok ? 0 : 1);
  }
  // Transfer merges both lists into the chosen job and saves it at once.
  w.copy.working.ExcludeList.AddTail("*\\Temp\\*");
  {
    JobConfiguration::View view = JobConfig().Lock();
    view.Job(1)->ExcludeList.AddTail("*\\Cache\\*");
  }
  WhenModal([](QWidget*) {
    pages::JobSelectionDialog* d = pages::JobSelectionDialog::Current();
    ASSERT_NE(d, nullptr);
    d->CheckAll(TRUE);
    d->OnOK();
  });
  page->TransferToOtherJobs();
  ui_test::ProcessEvents();
  EXPECT_EQ(Stored(1, "Exclude000"), "*\\Cache\\*");
  EXPECT_EQ(Stored(1, "Exclude001"), "*\\Temp\\*");
  EXPECT_EQ(Stored(1, "Exclude002"), "<none>");
}

TEST_F(JobWindowTest, ThePathInputDialogChecksAndFormsThePattern) {
  struct Row {
    const char* typed;
    bool accepted;
    const char* pattern;
    UINT message;
  };
  const Row rows[] = {
      {"Temp\\", true, "*\\Temp\\*", 0},
      {"Temp/Cache/", true, "*\\Temp\\Cache\\*", 0},
      {"*.tmp", true, "*.tmp", 0},
      {"d:\\data\\", false, nullptr, pages::PathInputDialog::kSameAsSource},
      {"*", false, nullptr, pages::PathInputDialog::kMatchesEverything},
      {"a?b", false, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    boxes_.shown.clear();
    pages::PathInputDialog dialog;
    dialog.sourcePath = "D:\\Data";
    dialog.startDirectory = "D:\\Data";
    dialog.prompt = Text(2092);
    auto result = std::make_shared<MyCString>();
    QTimer::singleShot(0, [&dialog, r] {
      TypeInto(dialog.GetDlgItem(pages::PathInputDialog::kField)->GetWidget(), r.typed);
      dialog.OnOK();
      if (dialog.GetSafeHwnd() && dialog.GetResult() == 0) dialog.EndDialog(IDCANCEL);
    });
    const INT_PTR answer = dialog.DoModal();
    EXPECT_EQ(answer == IDOK, r.accepted);
    if (r.accepted) {
      EXPECT_EQ(dialog.text.str(), r.pattern);
    }
    if (r.message) {
      EXPECT_TRUE(Asked(r.message));
    }
    if (!r.accepted) {
      EXPECT_FALSE(boxes_.shown.empty());
    }
  }
}

}  // namespace

namespace {

TEST_F(JobWindowTest, StoredExclusionsReadAgainReplaceTheWindowsOwnForAStoredJob) {
  Store({{"D:\\Data", "E:\\Backup\\Data"}});
  CJobPathsPage& w = Open(0, 12);
  w.copy.working.ExcludeList.AddTail("*\\Mine\\*");
  // Another program wrote the job's exclusions.
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, AppPath("Path000", "Exclude000"), "*\\Other\\*"));
  ReloadExcludeLists(shell_);
  pages::ReloadOpenJobWindowExclusions();
  ASSERT_EQ(w.copy.working.ExcludeList.GetCount(), 1);
  EXPECT_EQ(pages::PatternAt(w.copy.working.ExcludeList, 0).str(), "*\\Other\\*");
  EXPECT_EQ(dynamic_cast<CExclusionPage*>(Shown())->Box(true)->GetCount(), 1);
}

}  // namespace

namespace {

TEST_F(JobWindowTest, AStickFoundByItsIdentifierKeepsItsLetterWhenAbsentAndAsksWhenTheLetterChanges) {
  platform::MountEntry stick = Stick(dir_ / "stick", "5A5A-0002", 0x5A5A0002);
  stick.label = "STICK";
  sticks_->Set({stick});
  ResetDriveCaches();
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "stick", &drive));
  const std::string stored = drive + "Backup";
  {
    auto* job = new SourcePathRecord;
    job->SourcePath = "D:\\Data";
    job->DestPath = stored.c_str();
    job->LocateByName = 1;
    job->DestDriveLocName = "STICK";
    job->SimpleMode = 0;
    JobConfig().Lock().AddJob(job);
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    JobConfig().LoadParSets();
  }
  // The stick is gone: the destination shows "-" for its letter; saved unchanged, the stored
  // letter stays.
  sticks_->Set({});
  ResetDriveCaches();
  CJobPathsPage& w = Open(0);
  EXPECT_EQ(FieldText(CJobPathsPage::kDestination), "-" + stored.substr(1));
  w.copy.working.Bezeichnung = "renamed";  // something to save
  w.OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_TRUE(Closed()) << Boxes();
  EXPECT_EQ(Stored(0, "DestPath"), stored);
  EXPECT_EQ(Stored(0, "DestDriveLocName"), "STICK");
  // Back again; the user types another letter: asked whether to identify that drive instead.
  sticks_->Set({stick});
  ResetDriveCaches();
  JobConfig().LoadParSets();
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    boxes_.shown.clear();
    CJobPathsPage& again = Open(0);
    boxes_.answers = {answer};
    TypeInto(Field(CJobPathsPage::kDestination), "E:\\Backup");
    EXPECT_TRUE(Asked(CJobPathsPage::kLetterChanged)) << Boxes();
    // No keeps the stick's identification; Yes identifies the typed drive (a fixed one: by letter).
    EXPECT_EQ(again.Radio(CJobPathsPage::kByName).checked != FALSE, answer == IDNO);
    EXPECT_EQ(again.Radio(CJobPathsPage::kByLetter).checked != FALSE, answer == IDYES);
    again.CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
}

}  // namespace

namespace {

TEST_F(JobWindowTest, AServerDestinationShowsItsConnectionsLabelAndIsStoredInItsOwnForm) {
  ServerConnection server;
  server.number = 0;
  server.name = "Office";
  server.address = "127.0.0.1";
  ReplaceServerConnections({server});
  Store({{"D:\\Data", "FTP00:\\Backup\\Data"}});
  CJobPathsPage& w = Open(0);
  EXPECT_TRUE(w.FtpBox().checked);
  EXPECT_EQ(FieldText(CJobPathsPage::kDestination), "[Office]:\\Backup\\Data");
  EXPECT_FALSE(w.Radio(CJobPathsPage::kByName).IsWindowEnabled());
  EXPECT_FALSE(w.RestartBox().IsWindowEnabled());
  Shot(w.GetWidget(), "job_paths_page_ftp");
  TypeInto(Field(CJobPathsPage::kDestination), "[Office]:\\Backup\\Other");
  w.OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_TRUE(Closed()) << Boxes();
  EXPECT_EQ(Stored(0, "DestPath"), "FTP00:\\Backup\\Other");
  ReplaceServerConnections({});
}

}  // namespace

namespace {

// The arrows, the key beside the left Shift key (with and without Shift) and Shift+Tab, on a job
// in the simple deletion mode and its neighbour without it.
TEST_F(JobWindowTest, ArrowButtonsAndTheKeyBesideLeftShiftMoveAsTheNavigationSaysAlsoInTheSimpleDeletionMode) {
  Store({{"D:\\Data", "E:\\Backup\\Data"}, {"D:\\Other", "E:\\Backup\\Other"}});
  {
    JobConfiguration::View view = JobConfig().Lock();
    view.Job(0)->SimpleMode = 1;
  }
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  JobConfig().LoadParSets();
  CJobPathsPage& w = Open(0);
  using Page = pages::SourcePathPage;
  auto click = [this](int id) {
    QWidget* button = Shown()->GetDlgItem(id)->GetWidget();
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
    ui_test::ProcessEvents();
  };
  // The key carries the X key code of its place; what it prints depends on the layout.
  auto side = [this](bool shift) {
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const int key = shift ? Qt::Key_Greater : Qt::Key_Less;
    const QString text = shift ? ">" : "<";
    QKeyEvent press(QEvent::KeyPress, key, mods, 94, 0, 0, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, 94, 0, 0, text);
    QApplication::sendEvent(Shown()->GetWidget(), &press);
    if (!Closed() && Shown()) QApplication::sendEvent(Shown()->GetWidget(), &release);
    ui_test::ProcessEvents();
  };
  struct Step {
    const char* input;
    std::function<void()> act;
    int page;
    int job;
  };
  const Step steps[] = {
      {"Rechts", [&] { click(Page::kRechts); }, 12, 0},
      {"side key", [&] { side(false); }, 11, 0},
      {"Shift+side key", [&] { side(true); }, 12, 0},
      {"Right", [&] { Key(Qt::Key_Right); }, 13, 0},
      {"Right in the simple mode", [&] { Key(Qt::Key_Right); }, 16, 0},
      {"Left from 16", [&] { Key(Qt::Key_Left); }, 13, 0},
      {"Rechts in the simple mode", [&] { click(Page::kRechts); }, 14, 0},
      {"Links", [&] { click(Page::kLinks); }, 13, 0},
      {"Right again", [&] { Key(Qt::Key_Right); }, 16, 0},
      {"Links from 16", [&] { click(Page::kLinks); }, 15, 0},
      {"Right on 15", [&] { Key(Qt::Key_Right); }, 15, 0},
      {"Ab to a job without the simple mode", [&] { click(Page::kAb); }, 15, 1},
      {"Auf back to the simple mode", [&] { click(Page::kAuf); }, 16, 0},
      {"Shift+side key on 13 goes on to 14", [&] { Key(Qt::Key_Left); side(true); }, 14, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.input);
    s.act();
    ASSERT_FALSE(Closed()) << Boxes();
    EXPECT_EQ(Shown()->pageType, s.page);
    EXPECT_EQ(list_.selected, s.job);
    EXPECT_EQ(w.copy.working.SourcePath.str(), s.job == 0 ? "D:\\Data" : "D:\\Other");
  }
  // Leaving: Rechts beyond the last page, the side key on the first, Shift+Tab for the start page.
  struct Exit {
    const char* input;
    int page;
    std::function<void()> act;
    int mainPage;
  };
  const Exit exits[] = {
      {"Rechts on 16", 16, [&] { click(Page::kRechts); }, -1},
      {"Shift+side key on 15", 15, [&] { side(true); }, -1},
      {"side key on 11", 11, [&] { side(false); }, -1},
      {"Shift+Tab", 12, [&] { Key(Qt::Key_Tab, Qt::ShiftModifier); }, 0},
  };
  for (const Exit& e : exits) {
    SCOPED_TRACE(e.input);
    if (!Closed()) window_->CloseWindow(FALSE);
    ui_test::ProcessEvents();
    closes_.clear();
    Open(0, e.page);
    ASSERT_EQ(Shown()->pageType, e.page);
    window_->copy.working.Bezeichnung = e.input;  // a change, to be saved
    e.act();
    EXPECT_TRUE(Closed()) << Boxes();
    ASSERT_EQ(closes_.size(), 1u);
    EXPECT_TRUE(closes_[0].first);
    EXPECT_EQ(Stored(0, "Bezeichnung"), e.input);
    if (e.mainPage >= 0) {
      EXPECT_EQ(closes_[0].second, e.mainPage);
    }
  }
}

}  // namespace

namespace {

// A new job's exclusion page: Enter on the subdirectory page with an empty field finishes
// nothing; the file name page builds "*\name"; Transfer merges into the chosen stored job and
// skips the new job, which has no stored copy yet. Pictures of the pages not taken elsewhere.
TEST_F(JobWindowTest, ANewJobsFileNamePatternIsTransferredToAStoredJobOnly) {
  Store({{"D:\\Other", "E:\\Backup\\Other"}});
  Shot(Open(0).GetWidget(), "job_paths_page_existing");
  window_->CloseWindow(FALSE);
  ui_test::ProcessEvents();
  CJobPathsPage& w = Open(-1);
  TypeInto(Field(CJobPathsPage::kSource), "D:\\Data");
  w.ShowJobPage(pages::kExclusionPageType, TRUE);
  ui_test::ProcessEvents();
  auto* page = dynamic_cast<CExclusionPage*>(Shown());
  ASSERT_NE(page, nullptr);
  Shot(page->GetWidget(), "job_exclusion_page_new");
  auto stillOnSubdirectoryPage = std::make_shared<bool>(false);
  WhenModal([stillOnSubdirectoryPage](QWidget* input) {
    WhenModal([stillOnSubdirectoryPage](QWidget*) {
      auto* choice = dynamic_cast<pages::PathWizardPage*>(pages::PathWizard::Shown());
      choice->OnRadio(pages::PathWizardPage::kSubdirectoryRadio);
      WhenModal([stillOnSubdirectoryPage](QWidget*) {
        auto* subdirectory = dynamic_cast<pages::PathWizardPage*>(pages::PathWizard::Shown());
        QTest::keyClick(subdirectory->Field()->GetWidget(), Qt::Key_Return);
        *stillOnSubdirectoryPage = pages::PathWizard::Shown() == subdirectory;
        WhenModal([](QWidget*) {
          auto* again = dynamic_cast<pages::PathWizardPage*>(pages::PathWizard::Shown());
          again->OnRadio(pages::PathWizardPage::kFileRadio);
          WhenModal([](QWidget* fileName) {
            auto* p = dynamic_cast<pages::PathWizardPage*>(pages::PathWizard::Shown());
            TypeInto(p->Field()->GetWidget(), "Calculation02.XLS");
            ui_test::SaveScreenshot(fileName, "path_wizard_file_name");
            QTest::keyClick(p->Field()->GetWidget(), Qt::Key_Return);
          });
          again->OnOK();
        });
        subdirectory->OnBack();
      });
      choice->OnOK();
    });
    QTest::keyClick(input, Qt::Key_W, Qt::AltModifier);
  });
  page->OnNew(true);
  ui_test::ProcessEvents();
  EXPECT_TRUE(*stillOnSubdirectoryPage);
  ASSERT_EQ(w.copy.working.ExcludeList.GetCount(), 1);
  EXPECT_EQ(pages::PatternAt(w.copy.working.ExcludeList, 0).str(), "*\\Calculation02.XLS");

  const int jobsBefore = JobConfig().GetJobCount();
  WhenModal([](QWidget*) {
    pages::JobSelectionDialog* d = pages::JobSelectionDialog::Current();
    ASSERT_NE(d, nullptr);
    d->CheckAll(TRUE);
    d->OnOK();
  });
  page->TransferToOtherJobs();
  ui_test::ProcessEvents();
  EXPECT_TRUE(boxes_.shown.empty()) << Boxes();
  EXPECT_EQ(Stored(0, "Exclude000"), "*\\Calculation02.XLS");
  EXPECT_EQ(JobConfig().GetJobCount(), jobsBefore);
  EXPECT_EQ(Stored(1, "SourcePath"), "<none>");
}

}  // namespace

namespace {

// OK from another page with a bad path: its message, the paths page shown with that field
// focused, nothing stored.
TEST_F(JobWindowTest, ABadPathShowsItsMessageAndPutsTheFocusOnItsFieldOnThePathsPage) {
  Store({{"D:\\Other", "E:\\Backup\\Other"}, {"D:\\Data", "E:\\Backup\\Data"}});
  struct Row {
    const char* name;
    const char* source;
    const char* destination;
    int field;
    UINT message;  // 0: any message
  };
  const Row rows[] = {
      {"a source with a refused character", "D:\\Da|ta", "E:\\Backup\\Data", CJobPathsPage::kSource, 0},
      {"a relative source", "Data", "E:\\Backup\\Data", CJobPathsPage::kSource, 0},
      {"another job's destination", "D:\\Data", "E:\\Backup\\Other", CJobPathsPage::kDestination, CJobPathsPage::kInUse},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boxes_.shown.clear();
    CJobPathsPage& w = Open(1);
    TypeInto(Field(CJobPathsPage::kSource), r.source);
    TypeInto(Field(CJobPathsPage::kDestination), r.destination);
    w.ShowJobPage(pages::kExclusionPageType, TRUE);
    ui_test::ProcessEvents();
    ASSERT_EQ(Shown()->pageType, pages::kExclusionPageType);
    const std::string before = DumpStore();
    boxes_.answers = {IDOK};
    Shown()->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_FALSE(Closed());
    EXPECT_FALSE(boxes_.shown.empty());
    if (r.message) {
      EXPECT_TRUE(Asked(r.message)) << Boxes();
    }
    EXPECT_EQ(Shown()->pageType, pages::kPathsPageType);
    EXPECT_TRUE(KeepsFocus(Field(r.field)));
    EXPECT_EQ(DumpStore(), before);
    w.CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
}

// The tabs and arrows stand where the job list has them, on every page and at the same place on
// the screen: a click where a tab was hits that tab on the next page too.
TEST_F(JobWindowTest, TheTabsAndArrowsStayWhereTheJobListHasThem) {
  Store({{"D:\\Data", "E:\\Backup\\Data"}, {"D:\\Other", "E:\\Backup\\Other"}});
  CJobPathsPage& w = Open(0);
  std::map<int, CRect> onScreen;
  for (int page : {11, 12, 13, 14, 15, 16, 11}) {
    w.ShowJobPage(page, FALSE);
    ui_test::ProcessEvents();
    ASSERT_EQ(Shown()->pageType, page);
    std::vector<std::pair<int, CRect>> places;
    for (const JobTabPlace& t : kJobTabs) places.emplace_back(t.id, JobTabRect(t));
    for (const JobArrowPlace& a : kJobArrows) places.emplace_back(a.id, JobArrowRect(a));
    for (const auto& [id, place] : places) {
      CWnd* button = Shown()->GetDlgItem(id);
      ASSERT_NE(button, nullptr) << id;
      CRect r;
      button->GetWindowRect(&r);
      const CRect screen = r;
      Shown()->ScreenToClient(&r);
      EXPECT_EQ(r, place) << "button " << id << " on page " << page;
      if (!onScreen.count(id)) onScreen[id] = screen;
      EXPECT_EQ(screen, onScreen[id]) << "button " << id << " moved on the screen on page " << page;
      if (!button->IsWindowVisible()) continue;
      // Nothing of the page lies over a shown tab or arrow.
      QWidget* hit = Shown()->GetWidget()->childAt(place.CenterPoint().x, place.CenterPoint().y);
      EXPECT_EQ(hit, button->GetWidget()) << "button " << id << " on page " << page;
    }
  }
}

}  // namespace
