// The job list (page 10): its commands with their refusals, the buttons it enables, its keys,
// the check box of a job, the requests of other programs on its endpoint, its timers and the end
// of the desktop session with a job settings window open.
#include "shell_ui/main_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "interop/companion.h"
#include "interop/copy_semaphore.h"
#include "interop/window_messages.h"
#include "platform/ui/input.h"
#include "platform/ui/session_end.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/automatic_save.h"
#include "shell/single_instance.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/registry_dump.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/box_settings.h"
#include "toolkit/control_notify.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/owner_list_box.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/recording_boxes.h"
#include "stored_sources.h"

namespace {

// Answers every box with `answer` (or the next of `answers`) and remembers the texts.
// The job settings window without a window: the test fills its working copy and closes it.
class FakeJobWindow : public JobSettingsWindow {
 public:
  static inline int opened = 0;
  static inline int page = 0;
  static inline bool refuseLeaving = false;
  BOOL Open(CWnd*, int jobPage) override {
    ++opened;
    page = jobPage;
    return TRUE;
  }
  int ShownJobPage() const override { return page; }
  BOOL CommitCheck() override { return refuseLeaving ? FALSE : TRUE; }
  CWnd* Window() override { return nullptr; }
};

std::string Text(int id) { return LoadStr(static_cast<UINT>(id)).str(); }

// The user's store (the copy semaphore lives in the machine-wide one).
std::string UserStore() {
  std::string out;
  WalkRegistry(HKEY_CURRENT_USER, "Software", [&out](const std::string& path) { out += "[" + path + "]\n"; },
               [&out](const std::string&, const std::string& name, DWORD type, const std::string& data) {
                 out += name + ":" + std::to_string(type) + "=" + data + "\n";
               });
  return out;
}

class MainDialogTest : public ui_test::GuiTest {
 public:
  void SetUp() override {
    GuiTest::SetUp();
    // A store of its own for every case of a table as well.
    dirs_.push_back(std::make_unique<TempDir>());
    IsolateEnvironment(Dir());
    SetMessageBoxService(&boxes_);
    platform::ui::ResetKeyState();
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);
    App().parSet = 0;
    App().portable = false;
    FakeJobWindow::opened = 0;
    FakeJobWindow::refuseLeaving = false;
  }
  void TearDown() override {
    if (frame_) frame_->DestroyPages();
    frame_.reset();
    ui_test::ProcessEvents();
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    platform::ui::ResetKeyState();
    GuiTest::TearDown();
  }
  // Jobs "D:\j0" .. stored as the program stores them.
  static void MakeJobs(int n, bool identifiers = false) {
    for (int i = 0; i < n; ++i) {
      auto* job = new SourcePathRecord;
      job->SourcePath = ("D:\\j" + std::to_string(i)).c_str();
      job->DestPath = "E:\\dest";
      if (identifiers) job->Bezeichnung = ("Job " + std::to_string(i)).c_str();
      job->JobNumber = i;
      JobConfig().Lock().AddJob(job);
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
  }
  void Open(int jobs = 0, bool identifiers = false, bool startHidden = false) {
    MakeJobs(jobs, identifiers);
    frame_ = std::make_unique<PageFrame>();
    frame_->shell = &program_.shell;
    frame_->startHidden = startHidden ? TRUE : FALSE;
    main_ = new CMainDialog(program_, maker_);
    main_->frame = frame_.get();
    frame_->hooks.openJobSettings = [this](int page) { main_->Jobs().OpenOnPage(page); };
    ASSERT_TRUE(main_->Create(main_->GetTemplateId(), nullptr));
    frame_->pageWindowPlaced = TRUE;
    main_->SwitchToPage(kJobListPage);
    ui_test::ProcessEvents();
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < main_->JobList().GetCount(); ++i) rows.push_back(main_->JobList().CellText(i, 1).str());
    return rows;
  }
  void Select(int row) {
    main_->JobList().SetCurSel(row);
    main_->RefreshJobControls();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(main_->GetWidget(), key, modifiers);
    ui_test::ProcessEvents();
  }
  // The job settings window closes with its data taken over.
  void CommitJobWindow(const char* source) {
    ASSERT_NE(main_->Jobs().OpenWindow(), nullptr);
    main_->Jobs().OpenWindow()->workingCopy.SourcePath = source;
    main_->Jobs().OpenWindow()->workingCopy.DestPath = "E:\\dest";
    main_->SendMessage(kJobWindowClosedMessage, 0, TRUE);
    ui_test::ProcessEvents();
  }
  // A copy run of the own parameter set holds the copy semaphore.
  static void CopyRunOfTheOwnSet() {
    ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("Semaphore"), 7, FALSE));
    ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("SemaParN"), 0, FALSE));
  }
  // Answers the next modal dialogs (the name input), one text each: typed and OK, or Esc for
  // an empty text. Waits for each dialog to show.
  static void AnswerNameInputs(std::vector<std::string> texts) {
    auto state = std::make_shared<std::pair<std::vector<std::string>, QWidget*>>(std::move(texts), nullptr);
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [state, poll] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || box == state->second) return;
      state->second = box;
      const std::string text = state->first.front();
      state->first.erase(state->first.begin());
      if (state->first.empty()) poll->deleteLater();
      if (text.empty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QLineEdit* field : box->findChildren<QLineEdit*>()) {
        if (field->isReadOnly()) continue;
        field->setText(QString::fromStdString(text));
      }
      QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
  }
  static void AnswerNameInput(const std::string& text) { AnswerNameInputs({text}); }

  // The box the program shows for `text`, as a picture.
  void Picture(const std::string& text, UINT flags, const std::string& name) {
    auto box = MakeMessageBox(main_, MyCString(text.c_str()), flags, 0, 0, TakeNextBoxSettings());
    ASSERT_TRUE(box->Create(kMessageBoxTemplate, main_));
    box->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box->GetWidget(), name);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << name << ": " << shot.details;
    box->DestroyWindow();
  }
  TempDir& Dir() { return *dirs_.back(); }

  std::vector<std::unique_ptr<TempDir>> dirs_;
  RecordingBoxes boxes_{IDYES};
  ConfigProgram program_;
  std::unique_ptr<PageFrame> frame_;
  CMainDialog* main_ = nullptr;  // owned by the frame's page table
  // Null: the list opens the program's job settings window through the installed opener.
  JobSettingsWindowMaker maker_ = [] { return std::make_unique<FakeJobWindow>(); };
};

TEST_F(MainDialogTest, NewJobPushesTheSelectedJobDownAndIsStoredInItsPlace) {
  Open(5);
  Select(2);
  Key(Qt::Key_N);
  ASSERT_EQ(FakeJobWindow::opened, 1);
  EXPECT_FALSE(main_->IsWindowVisible());  // the job settings window takes its place
  CommitJobWindow("D:\\new");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"D:\\j0", "D:\\j1", "D:\\new", "D:\\j2", "D:\\j3", "D:\\j4", ""}));
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\j1", "D:\\new", "D:\\j2", "D:\\j3", "D:\\j4"}));
  EXPECT_TRUE(main_->IsWindowVisible());
  EXPECT_EQ(main_->Jobs().OpenWindow(), nullptr);
  // With ".." selected, and while the list is sorted, a new job goes behind the last one.
  Select(main_->JobList().GetCount() - 1);
  Key(Qt::Key_N);
  CommitJobWindow("D:\\appended");
  main_->JobList().SortByColumn(1);
  ui_test::ProcessEvents();
  EXPECT_FALSE(main_->StoredOrder());
  Select(0);
  Key(Qt::Key_N);
  CommitJobWindow("D:\\a-sorted");
  EXPECT_EQ(StoredSources().back(), "D:\\a-sorted");
  EXPECT_EQ(StoredSources().at(6), "D:\\appended");
}

TEST_F(MainDialogTest, DeleteAndMoveRenumberTheStoredJobs) {
  Open(4);
  Select(1);
  boxes_.answer = IDNO;
  Key(Qt::Key_Delete);
  EXPECT_EQ(StoredSources().size(), 4u);
  boxes_.answer = IDYES;
  Key(Qt::Key_Delete);
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_NE(boxes_.texts[1].find("'D:\\j1'"), std::string::npos);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\j2", "D:\\j3"}));
  {
    std::lock_guard<std::mutex> lock(program_.shell.oldJobsMutex);
    ASSERT_EQ(program_.shell.oldJobs.GetCount(), 1);  // its backups stay reachable
  }
  Select(2);
  main_->SendMessage(WM_COMMAND, CMainDialog::kUpId, 0);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\j3", "D:\\j2"}));
  EXPECT_EQ(main_->JobList().GetCurSel(), 1);  // the selection moves with the job
  main_->SendMessage(WM_COMMAND, CMainDialog::kDownId, 0);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\j2", "D:\\j3"}));
}

// Each command refused: its message, and the user's store as it was.
TEST_F(MainDialogTest, RefusalsLeaveTheStoreAsItWas) {
  struct Refusal {
    const char* name;
    int jobs;
    std::function<void(MainDialogTest&)> situation;
    std::function<void(MainDialogTest&)> command;
    int text;
    UINT flags;
    const char* picture;  // null: the same box as a row above
  };
  const Refusal refusals[] = {
      {"new during an own copy run", 2, [](MainDialogTest&) { CopyRunOfTheOwnSet(); },
       [](MainDialogTest& t) { t.Key(Qt::Key_N); }, CMainDialog::kCopyRunningText, 0, "new_4386"},
      {"delete during an own copy run", 2, [](MainDialogTest&) { CopyRunOfTheOwnSet(); },
       [](MainDialogTest& t) { t.Key(Qt::Key_D); }, CMainDialog::kCopyRunningText, 0, nullptr},
      {"move during an own copy run", 2, [](MainDialogTest&) { CopyRunOfTheOwnSet(); },
       [](MainDialogTest& t) { t.main_->SendMessage(WM_COMMAND, CMainDialog::kUpId, 0); }, CMainDialog::kCopyRunningText, 0x1000000, "move_4386"},
      {"an inserting commit during an own copy run", 2,
       [](MainDialogTest& t) {
         t.Key(Qt::Key_N);
         CopyRunOfTheOwnSet();
       },
       [](MainDialogTest& t) { t.CommitJobWindow("D:\\late"); }, CMainDialog::kCopyRunningText, 0, nullptr},
      {"move while the browser scans", 2, [](MainDialogTest& t) { t.frame_->browserScanning = true; },
       [](MainDialogTest& t) { t.main_->SendMessage(WM_COMMAND, CMainDialog::kUpId, 0); }, CMainDialog::kBackgroundWorkText, 0x1000000, "move_2516"},
      {"open without jobs", 0, [](MainDialogTest&) {}, [](MainDialogTest& t) { t.main_->Jobs().OpenOnPage(12); },
       CMainDialog::kNoJobsText, 0, "open_2486"},
      {"open with '..' selected", 2, [](MainDialogTest& t) { t.Select(2); },
       [](MainDialogTest& t) { t.Key(Qt::Key_Right); }, CMainDialog::kNoSelectionText, MB_ICONQUESTION, "open_2487"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    SetUp();
    Open(r.jobs);
    Select(1);
    r.situation(*this);
    boxes_.texts.clear();
    boxes_.types.clear();
    const std::string before = UserStore();
    r.command(*this);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], Text(r.text));
    EXPECT_EQ(boxes_.types[0], r.flags);
    EXPECT_EQ(UserStore(), before);
    if (r.picture) Picture(boxes_.texts[0], boxes_.types[0], std::string("shell_job_list_refused_") + r.picture);
    // A refused commit keeps the job settings window and its input.
    const bool inserting = r.name == std::string("an inserting commit during an own copy run");
    EXPECT_EQ(FakeJobWindow::opened, inserting ? 1 : 0);
    EXPECT_EQ(main_->Jobs().OpenWindow() != nullptr, inserting);
    TearDown();
  }
}

TEST_F(MainDialogTest, RenameClashAsksAgainOrKeepsTheOldIdentifier) {
  Open(3, true);
  Select(1);
  // "Job 2" is taken: OK on the clash asks again, the second answer is free.
  boxes_.answers = {IDOK};
  AnswerNameInputs({"Job 2", "Daily"});
  main_->OnRenameJob();
  EXPECT_EQ(boxes_.texts, (std::vector<std::string>{Text(CMainDialog::kNameClashText)}));
  Picture(boxes_.texts[0], boxes_.types[0], "shell_job_list_refused_rename_3047");
  EXPECT_EQ(GetAppRegistryString(MakePathName(1), "Bezeichnung", "").str(), "Daily");
  // Cancel on the clash keeps the identifier and the store.
  const std::string before = UserStore();
  boxes_.answers = {IDCANCEL};
  AnswerNameInput("Job 0");
  main_->OnRenameJob();
  EXPECT_EQ(UserStore(), before);
  // An empty name is refused by the input itself; Esc then leaves everything as it was.
  AnswerNameInput("");
  main_->OnRenameJob();
  EXPECT_EQ(UserStore(), before);
}

TEST_F(MainDialogTest, ButtonsFollowRowsSelectionAndOrder) {
  struct Row {
    int jobs, selected;
    bool sorted;
    bool up, down, rename, previous, next, pages;
  };
  const Row rows[] = {
      {0, 0, false, false, false, false, false, false, false},  // only ".."
      {1, 0, false, false, false, true, false, false, true},
      {3, 0, false, false, true, true, false, true, true},
      {3, 1, false, true, true, true, true, true, true},
      {3, 2, false, true, false, true, true, true, true},
      {3, 3, false, false, false, false, true, false, false},  // ".."
      {3, 1, true, false, false, true, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.jobs) + " jobs, row " + std::to_string(r.selected) + (r.sorted ? ", sorted" : ""));
    SetUp();
    Open(r.jobs);
    if (r.sorted) main_->JobList().SortByColumn(1);
    Select(r.selected);
    EXPECT_EQ(main_->Button(CMainDialog::kUpId).IsEnabledByRecord() != 0, r.up);
    EXPECT_EQ(main_->Button(CMainDialog::kDownId).IsEnabledByRecord() != 0, r.down);
    EXPECT_EQ(main_->Button(CMainDialog::kRenameId).IsEnabledByRecord() != 0, r.rename);
    EXPECT_EQ(main_->Button(CMainDialog::kDeleteId).IsEnabledByRecord() != 0, r.rename);
    EXPECT_EQ(main_->Button(CMainDialog::kPrevJobId).IsEnabledByRecord() != 0, r.previous);
    EXPECT_EQ(main_->Button(CMainDialog::kNextJobId).IsEnabledByRecord() != 0, r.next);
    EXPECT_EQ(main_->Button(CMainDialog::kPageLeftId).IsEnabledByRecord() != 0, r.pages);
    TearDown();
  }
}

TEST_F(MainDialogTest, KeysRenameFirstAndOpenAfterwards) {
  Open(3);
  Select(0);
  // Enter right after the start renames.
  AnswerNameInput("");
  Key(Qt::Key_Return);
  EXPECT_EQ(FakeJobWindow::opened, 0);
  EXPECT_TRUE(main_->Jobs().EnterRenames());
  // Right opens the paths page; from then on Enter opens the settings.
  Key(Qt::Key_Right);
  EXPECT_EQ(FakeJobWindow::opened, 1);
  EXPECT_EQ(FakeJobWindow::page, 11);
  main_->SendMessage(kJobWindowClosedMessage, 0, FALSE);
  ui_test::ProcessEvents();
  Key(Qt::Key_Return);
  EXPECT_EQ(FakeJobWindow::opened, 2);
  main_->SendMessage(kJobWindowClosedMessage, 0, FALSE);
  ui_test::ProcessEvents();
  // A renames again (and Enter follows it); Down and Up move in the list once it has the focus.
  AnswerNameInput("");
  Key(Qt::Key_A);
  EXPECT_TRUE(main_->Jobs().EnterRenames());
  main_->JobList().SetCurSel(-1);
  Key(Qt::Key_Down);
  EXPECT_EQ(main_->JobList().GetCurSel(), 0);
  QTest::keyClick(main_->JobList().GetWidget(), Qt::Key_Down);
  ui_test::ProcessEvents();
  EXPECT_EQ(main_->JobList().GetCurSel(), 1);
  QTest::keyClick(main_->JobList().GetWidget(), Qt::Key_Up);
  ui_test::ProcessEvents();
  EXPECT_EQ(main_->JobList().GetCurSel(), 0);
  EXPECT_EQ(frame_->currentPage, kJobListPage);  // the keys stayed in the list
}

TEST_F(MainDialogTest, CheckBoxSetsOnlyTheInactiveBitOfFlags) {
  Open(2);
  const int flags = GetAppRegistryInt(MakePathName(1), "Flags", -1);
  ASSERT_NE(flags, -1);
  ASSERT_EQ(flags & 0x40, 0);
  // The list's notices go the program's way: through the route to the table.
  ControlNoticeReceivers& notices = program_.shell.controlNotices;
  SetControlNotifyRoute([&notices](int id, int row, int state) { notices.Deliver(id, row, state); });
  const CWnd* list = &main_->JobList();
  OnControlNotify(kCheckChangeNotice, 1, FALSE, list);
  EXPECT_EQ(GetAppRegistryInt(MakePathName(1), "Flags", -1), flags | 0x40);
  EXPECT_EQ(JobConfig().JobCopy(1)->Active, 0);
  OnControlNotify(kCheckChangeNotice, 1, TRUE, list);
  EXPECT_EQ(GetAppRegistryInt(MakePathName(1), "Flags", -1), flags);
  // A tick in another window's list (a job selection over the page) is not this list's.
  CWnd other;
  OnControlNotify(kCheckChangeNotice, 1, FALSE, &other);
  OnControlNotify(kCheckChangeNotice, 1, FALSE);
  EXPECT_EQ(GetAppRegistryInt(MakePathName(1), "Flags", -1), flags);
  EXPECT_EQ(JobConfig().JobCopy(1)->Active, 1);
  // A job without a stored Flags value changes only in memory.
  ASSERT_TRUE(DeleteAppRegistryValue(MakePathName(0), "Flags", FALSE));
  OnControlNotify(kCheckChangeNotice, 0, FALSE, list);
  EXPECT_FALSE(ExistsAppRegistryValue(MakePathName(0), "Flags"));
  EXPECT_EQ(JobConfig().JobCopy(0)->Active, 0);
  SetControlNotifyRoute(nullptr);
}

// ---- requests from another process

// Sends each request of the file args[0] ("msg wParam lParam" lines) to the main window of set
// 0 and writes the replies to args[1], one a line ("none" when no reply came); as the user
// nobody with args[2] "nobody".
TALVO_CHILD_MAIN(SendRequests) {
  if (args.size() > 2 && args[2] == "nobody" && !DropToNobody()) return 3;
  std::ifstream in(args.at(0));
  std::ofstream out(args.at(1) + ".part");
  UINT msg = 0;
  long long w = 0, l = 0;
  while (in >> msg >> w >> l) {
    LRESULT reply = 0;
    WindowObject window = platform::ipc::FindWindow(GetConfigWindowTitle(0, kConfigMainWindowFiller).str());
    const bool answered = window && window->Send(msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l), &reply, 5000);
    out << (answered ? std::to_string(reply) : std::string("none")) << "\n";
  }
  out.close();
  std::rename((args.at(1) + ".part").c_str(), args.at(1).c_str());
  return 0;
}

class MainDialogRequestTest : public MainDialogTest {
 protected:
  // Runs the requests in a second process while this one handles them; the replies.
  std::vector<std::string> Send(const std::vector<std::array<long long, 3>>& requests, bool asNobody = false) {
    // A folder the user nobody may write to as well.
    const std::string folder = Dir() / "requests";
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    ::chmod(Dir().path().c_str(), 0755);
    const std::string in = folder + "/round" + std::to_string(++round_);
    const std::string out = in + ".replies";
    {
      std::ofstream file(in);
      for (const auto& r : requests) file << r[0] << " " << r[1] << " " << r[2] << "\n";
    }
    const pid_t child = StartChild("SendRequests", {in, out, asNobody ? "nobody" : ""});
    int status = -1;
    platform::ui::PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000);
    ui_test::ProcessEvents();
    std::vector<std::string> replies;
    std::ifstream file(out);
    for (std::string line; std::getline(file, line);) replies.push_back(line);
    return replies;
  }
  int round_ = 0;
};

TEST_F(MainDialogRequestTest, RequestsOfAnotherProcessAreAnsweredByTheirValues) {
  Open(2);
  bool otherInstance = true;
  ASSERT_TRUE(main_->OpenEndpoint(&otherInstance));
  frame_->hooks.showBackupBrowser = [] {};
  // The archiving page (page 30) takes the archive handling and arms its timer 116 for it.
  std::vector<int> archiveRequests;
  frame_->hooks.archiveHandling = [&archiveRequests](int request) { archiveRequests.push_back(request); };
  const std::string common = std::to_string(kConfigCommonReply);
  const std::vector<std::array<long long, 3>> requests = {
      {kConfigInstanceRequest, 0, 0},
      {kConfigInstanceRequest, 3, 0},
      {kConfigPageRequest, 0, kConfigRequestValue},
      {kConfigPageRequest, 0, 7},
      {kConfigReloadJobPathsRequest, 0, kConfigReloadJobPathsValue},
      {kConfigReloadJobPathsRequest, 0, kConfigReloadJobPathsValue + 15},
      {kConfigReloadJobPathsRequest, 0, kConfigReloadJobPathsValue + 16},
      {kConfigArchiveHandlingRequest, 0, kConfigArchiveRunRequest},
      {kConfigArchiveHandlingRequest, 0, kConfigArchiveRunRequest + 1},
      {kConfigAliveRequest, 0, kConfigRequestValue},
      {kConfigAliveRequest2, 0, 0},
      {kConfigExclusionsRequest, 0, kConfigExclusionsValue},
      {kConfigReloadRequest, 0, kConfigReloadRequestValue - 1},
      {0x0400 + 40, 0, kConfigRequestValue},
  };
  const std::string page10 = std::to_string(GetPageIndex(kJobListPage, FALSE, FALSE));
  EXPECT_EQ(Send(requests), (std::vector<std::string>{std::to_string(kConfigInstanceReply), "88", page10, "-1", common,
                                                     common, "-1", common, "-1", common, "-1", common, "-1", "-1"}));
  EXPECT_EQ(program_.options.archiveHandling, 3);
  EXPECT_EQ(archiveRequests, (std::vector<int>{3}));
  // With the job settings window on its options page the index is that page's + 3; with the
  // browser shown 256 more.
  Select(0);
  main_->Jobs().OpenOnPage(13);
  frame_->browserShown = true;
  EXPECT_EQ(Send({{kConfigPageRequest, 0, kConfigRequestValue}}), (std::vector<std::string>{"272"}));
  frame_->browserShown = false;
  // Another user's process gets no answer at all, and nothing changes.
  if (::geteuid() == 0) {
    const std::string before = UserStore();
    EXPECT_EQ(Send({{kConfigQuitRequest, 0, kConfigRequestValue}}, true), (std::vector<std::string>{"none"}));
    EXPECT_FALSE(frame_->ended);
    EXPECT_EQ(UserStore(), before);
  }
  // The quit request ends the program's loop.
  EXPECT_EQ(Send({{kConfigQuitRequest, 0, kConfigRequestValue}}), (std::vector<std::string>{common}));
  platform::ui::PumpUntil([this] { return frame_->ended == TRUE; }, 10000);
  EXPECT_TRUE(frame_->ended);
}

// A second start with /B: the instance request brings the main window back, the page request then
// the browser in front of it, whether it was open or not.
TEST_F(MainDialogRequestTest, ABrowserStartBringsTheBrowserToTheFrontOpenOrNot) {
  Open(1);
  bool otherInstance = true;
  ASSERT_TRUE(main_->OpenEndpoint(&otherInstance));
  int broughtUp = 0;
  frame_->hooks.showBackupBrowser = [&broughtUp] { ++broughtUp; };
  for (bool open : {false, true}) {
    frame_->browserShown = open;
    broughtUp = 0;
    Send({{kConfigInstanceRequest, 0, 0}, {kConfigPageRequest, 1, kConfigRequestValue}});
    EXPECT_TRUE(main_->IsWindowVisible() || (frame_->currentPageWindow && frame_->currentPageWindow->IsWindowVisible())) << open;
    platform::ui::PumpUntil([&broughtUp] { return broughtUp > 0; }, 10000);
    EXPECT_EQ(broughtUp, 1) << "browser open before: " << open;
  }
  frame_->browserShown = false;
}

TEST_F(MainDialogRequestTest, ReloadAfterALoadWaitsForTheBrowserScan) {
  Open(1);
  bool otherInstance = true;
  ASSERT_TRUE(main_->OpenEndpoint(&otherInstance));
  frame_->hooks.showBackupBrowser = [] {};
  frame_->browserScanning = true;
  // Another program loaded a second job into the store.
  ASSERT_TRUE(WriteAppProfileString(MakePathName(1), "SourcePath", "D:\\loaded", FALSE));
  ASSERT_TRUE(WriteAppProfileString(MakePathName(1), "DestPath", "E:\\dest", FALSE));
  // The window's timers by a clock of the test's own.
  std::uint64_t now = 0;
  platform::ui::SetTimerClock([&now] { return now; });
  EXPECT_EQ(Send({{kConfigReloadRequest, 0, kConfigReloadRequestValue}}),
            (std::vector<std::string>{std::to_string(kConfigCommonReply)}));
  now = 200;
  EXPECT_EQ(platform::ui::RunDueTimers(), 1);
  EXPECT_EQ(JobConfig().GetJobCount(), 1);  // waits while the scan runs
  // The scan ends: the reload comes with the next look, 5 s after the last one, not before.
  frame_->browserScanning = false;
  now = 5199;
  EXPECT_EQ(platform::ui::RunDueTimers(), 0);
  EXPECT_EQ(JobConfig().GetJobCount(), 1);
  now = 5200;
  EXPECT_GE(platform::ui::RunDueTimers(), 1);
  platform::ui::SetTimerClock(nullptr);
  ui_test::ProcessEvents();
  EXPECT_EQ(JobConfig().GetJobCount(), 2);
  EXPECT_EQ(Rows().at(1), "D:\\loaded");
  EXPECT_FALSE(platform::ui::IsTimerArmed(main_->GetSafeHwnd(), CMainDialog::kReloadTimer));
}

// ---- timers

TEST_F(MainDialogTest, TimersFiredByTheTest) {
  Open(1, false, true);
  // 110: started hidden, hidden again every round; six more rounds once it stays hidden.
  main_->KillTimer(CMainDialog::kKeepHiddenTimer);
  main_->ShowWindow(SW_HIDE);
  main_->SendMessage(WM_TIMER, CMainDialog::kKeepHiddenTimer, 0);  // the first round arms 5 s rounds
  EXPECT_EQ(main_->Timers().KeepHiddenCount(), 6);
  for (int i = 0; i < 6; ++i) main_->SendMessage(WM_TIMER, CMainDialog::kKeepHiddenTimer, 0);
  EXPECT_EQ(main_->Timers().KeepHiddenCount(), 0);
  EXPECT_FALSE(main_->IsWindowVisible());
  // 132: the five minutes of kept passwords begin, the buttons are off, then on again.
  std::vector<BOOL> enabled;
  int ended = 0;
  main_->enablePasswordButtons = [&enabled](BOOL on) { enabled.push_back(on); };
  main_->endPasswordPeriod = [&ended] { ++ended; };
  main_->SendMessage(WM_TIMER, CMainDialog::kPasswordTimer, 0);
  EXPECT_TRUE(main_->Timers().TimedPasswords());
  main_->SendMessage(WM_TIMER, CMainDialog::kPasswordTimer, 0);
  EXPECT_FALSE(main_->Timers().TimedPasswords());
  EXPECT_EQ(enabled, (std::vector<BOOL>{FALSE, TRUE}));
  EXPECT_EQ(ended, 1);
  // 150: a window that turns up at the third try gets exactly one more try.
  program_.shell.Windows().FollowViewerWindow("Viewer of the test", 10);
  main_->SendMessage(WM_TIMER, CMainDialog::kForegroundTimer, 0);
  main_->SendMessage(WM_TIMER, CMainDialog::kForegroundTimer, 0);
  EXPECT_EQ(main_->Timers().ForegroundTries(), 8);
  platform::ui::GuiEndpoint viewer;
  ASSERT_TRUE(viewer.Open("Viewer of the test", [](UINT, WPARAM, LPARAM) { return LRESULT{0}; }));
  main_->SendMessage(WM_TIMER, CMainDialog::kForegroundTimer, 0);
  EXPECT_EQ(main_->Timers().ForegroundTries(), 1);
  main_->SendMessage(WM_TIMER, CMainDialog::kForegroundTimer, 0);
  main_->SendMessage(WM_TIMER, CMainDialog::kForegroundTimer, 0);
  EXPECT_EQ(main_->Timers().ForegroundTries(), 0);
  EXPECT_TRUE(main_->Timers().ForegroundTitle().IsEmpty());
  // 231 with the save pending and no save path: nothing is written.
  JobConfig().SetGenFlagOption(GENFLAG_AUTO_SAVE, TRUE);
  program_.shell.autoSavePending = true;
  const std::string before = UserStore();
  main_->SendMessage(WM_TIMER, kAutoSaveTimer, 0);
  EXPECT_FALSE(program_.shell.autoSavePending);
  EXPECT_EQ(UserStore(), before);
}

TEST_F(MainDialogTest, StartChecksNoteAWrongZipLibraryAndShowTheStartMessageOnce) {
  Open(1);
  main_->KillTimer(CMainDialog::kStartChecksTimer);
  main_->checkZipLibrary = [] { return MyCString("Zip libraries: 0.9, required: 1.1"); };
  ASSERT_TRUE(WriteAppProfileString("DynData", "StartMessage", "Welcome back", FALSE));
  ASSERT_TRUE(WriteAppProfileString("Settings", "CopyLogFilePath", DriveForm(Dir() / "copy.log"), FALSE));
  boxes_.texts.clear();
  main_->SendMessage(WM_TIMER, CMainDialog::kStartChecksTimer, 0);
  const std::string log = TempDir::ReadFile(Dir() / "copy.log");
  const std::string head = "\r\n" + std::string(67, '=') + "\r\n";
  ASSERT_EQ(log.substr(0, head.size()), head);
  std::istringstream lines(log.substr(head.size()));
  std::string when, wrong;
  std::getline(lines, when);
  std::getline(lines, wrong);
  EXPECT_EQ(when.size(), 19u + 20u) << when;  // "YYYY-MM-DD HH:MM:SS Chronoarchive.exe:\r"
  EXPECT_EQ(when.substr(19), " Chronoarchive.exe:\r");
  EXPECT_EQ(wrong, "***** Wrong Version of ZipArchive.dll and zlib.dll - Zip libraries: 0.9, required: 1.1\r");
  EXPECT_EQ(boxes_.texts, (std::vector<std::string>{"Welcome back"}));
  EXPECT_EQ(boxes_.types, (std::vector<UINT>{MB_OK | MB_ICONINFORMATION}));
  EXPECT_FALSE(ExistsAppRegistryValue("DynData", "StartMessage"));
  // The right library and no message left: nothing is written, nothing shown.
  main_->checkZipLibrary = [] { return MyCString(); };
  main_->SendMessage(WM_TIMER, CMainDialog::kStartChecksTimer, 0);
  EXPECT_EQ(TempDir::ReadFile(Dir() / "copy.log"), log);
  EXPECT_EQ(boxes_.texts.size(), 1u);
}

// ---- the end of the session

TEST_F(MainDialogTest, TerminateSignalCommitsANewJobOnceAndEnds) {
  Open(2);
  Select(0);
  Key(Qt::Key_N);
  ASSERT_NE(main_->Jobs().OpenWindow(), nullptr);
  main_->Jobs().OpenWindow()->workingCopy.SourcePath = "D:\\late";
  main_->Jobs().OpenWindow()->workingCopy.DestPath = "E:\\dest";
  // Kept for a year in the simple mode, with the deletion values of 90 days still in the record.
  main_->Jobs().OpenWindow()->workingCopy.SimpleMode = 1;
  main_->Jobs().OpenWindow()->workingCopy.Keep_Zeithorizont = 365;
  main_->Jobs().OpenWindow()->workingCopy.Del_AfterDays = 90;
  // A page that refuses to be left keeps the session and stores nothing.
  platform::ui::SessionEndWatch watch(main_, [this] { frame_->ended = TRUE; });
  FakeJobWindow::refuseLeaving = true;
  const std::string before = UserStore();
  ASSERT_EQ(::raise(SIGTERM), 0);
  ui_test::ProcessEvents();
  EXPECT_FALSE(frame_->ended);
  EXPECT_EQ(UserStore(), before);
  // A page that lets go: the job is inserted and saved, the program's state stored, the loop
  // ends; the window's own OK afterwards changes the inserted job instead of adding it again.
  FakeJobWindow::refuseLeaving = false;
  ASSERT_EQ(::raise(SIGTERM), 0);
  platform::ui::PumpUntil([this] { return frame_->ended == TRUE; }, 10000);
  EXPECT_TRUE(frame_->ended);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\late", "D:\\j0", "D:\\j1"}));
  // The copy runs thin it after the year chosen, not after the 90 days left in the record.
  EXPECT_EQ(GetAppRegistryInt(MakePathName(0), "Del_AfterDays", -1), 365);
  EXPECT_EQ(GetAppRegistryInt(MakePathName(0), "Del_AfterBackups", -1), 36);
  EXPECT_TRUE(ExistsRegistryValue(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Format\\MainDlgPos"));
  CommitJobWindow("D:\\late-renamed");
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\late-renamed", "D:\\j0", "D:\\j1"}));
}

TEST_F(MainDialogTest, TheProgramsOwnJobWindowCommitsItselfAtTheEndOfTheSession) {
  // Without a maker the list opens the program's job settings window, which commits itself
  // through the notice the program installs; the list answers whether a new job may be inserted.
  maker_ = nullptr;
  int opened = 0, commits = 0;
  BOOL pageLets = FALSE;
  SetJobWindowOpener([&opened](PageFrame&, JobListLink&, int, int) {
    ++opened;
    return TRUE;
  });
  SetJobWindowNotices({{}, {}, [&] {
                         ++commits;
                         return pageLets;
                       }});
  Open(2);
  Key(Qt::Key_N);
  ASSERT_EQ(opened, 1);
  ASSERT_TRUE(main_->Jobs().WindowOpen());
  platform::ui::SessionEndWatch watch(main_, [this] { frame_->ended = TRUE; });
  EXPECT_FALSE(watch.EndSession());
  EXPECT_FALSE(frame_->ended);
  pageLets = TRUE;
  EXPECT_TRUE(watch.EndSession());
  EXPECT_TRUE(frame_->ended);
  EXPECT_EQ(commits, 2);
  // An inserting commit while the own copy run holds the semaphore: refused with 4386.
  EXPECT_TRUE(main_->Jobs().MayInsertJob());
  CopyRunOfTheOwnSet();
  EXPECT_FALSE(main_->Jobs().MayInsertJob());
  EXPECT_EQ(std::count(boxes_.texts.begin(), boxes_.texts.end(), Text(CMainDialog::kCopyRunningText)), 1);
  SetJobWindowOpener(nullptr);
  SetJobWindowNotices({});
}

// ---- pictures

TEST_F(MainDialogTest, PicturesOfTheList) {
  Open(0);
  ui_test::SaveScreenshot(main_->GetWidget(), "shell_job_list_empty");
  TearDown();
  SetUp();
  Open(3, true);
  ui_test::SaveScreenshot(main_->GetWidget(), "shell_job_list_identifiers");
  main_->JobList().SortByColumn(1);
  main_->JobList().SortByColumn(1);
  ui_test::ProcessEvents();
  ui_test::SaveScreenshot(main_->GetWidget(), "shell_job_list_sorted");
  main_->SendMessage(WM_COMMAND, CMainDialog::kExtendId, 0);
  main_->SendMessage(WM_TIMER, CMainDialog::kColumnLayoutTimer, 0);
  ui_test::ProcessEvents();
  ui_test::SaveScreenshot(main_->GetWidget(), "shell_job_list_wide");
}

}  // namespace
