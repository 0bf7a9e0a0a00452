// The external media dialogs alone: the medium's identifier (281) in its modes, the scan path
// (663) and the stored media list (285).
#include <QTest>

#include "interop/window_messages.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "recovery_ui/select_backup_directory_dialog.h"
#include "recovery_ui/stored_media_dialog.h"
#include "ui/gui_test.h"

namespace recovery_ui_test {
namespace {

using ui_test::TextOf;

// Tests for the external media dialogs, run modally: DoModal blocks, so each test's clicks and
// typing sit in a callback that timers call while the dialog is up. The callback stores what it
// saw in locals of the test, which are checked once the dialog has closed. The message boxes'
// texts and their prepared replies pass through the fixture's `boxes`, which loops must clear
// between cases. The stored media tests add a set of records on top, and the last test follows a
// background search that fills a tree.
bool Enabled(CWnd* dialog, int id) { return dialog->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// Shared by the known medium and the identifiers typed against it, since a clash needs the same
// time as well as the same comment.
const TimeValue kNovember(2024, 11, 21, 10, 0, 0, -1);

class ExternalMediaDialogsTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    Open(nullptr, true);
  }
  // Shows the dialog, `work` answering it and the dialogs it opens; the result.
  INT_PTR Run(CDialog& dialog, std::function<void(CWnd*)> work) {
    // `work` is taken by value, so a caller may pass `answer` itself, as the stored media tests
    // do: the copy exists before this assignment overwrites the original.
    answer = std::move(work);
    // A timer does not fire again while its own answer waits in a dialog opened from it.
    QTimer nested;
    nested.setInterval(10);
    QObject::connect(&nested, &QTimer::timeout, [this] { AnswerOpenDialog(); });
    poll.start();
    nested.start();
    // Returns only after `work` has closed the dialog, so both timers must already be running, and
    // a `work` that leaves the dialog open would hang the test.
    const INT_PTR result = dialog.DoModal();
    poll.stop();
    // The callback refers to locals of the calling test and must not stay behind after them.
    answer = nullptr;
    return result;
  }
  // Sets date and time directly in the two fields, giving both the full value. `w` must be an
  // ExternalMediaDialog.
  static void SetTime(CWnd* w, const TimeValue& t) {
    auto* d = dynamic_cast<ExternalMediaDialog*>(w);
    d->DateField().value = t;
    d->DateField().UpdateText();
    d->TimeField().value = t;
    d->TimeField().UpdateText();
  }
};

// A clash needs a record with another index, the same comment after trimming and the same time.
// Index 9 with "  Box " at 10:00 clashes with record 4. Index 4 with "Box" does not, being that
// record itself, and neither does "box", because letter case counts.
TEST_F(ExternalMediaDialogsTest, AnIdentifierAnotherMediumCarriesIsRefusedUntilItDiffers) {
  const std::vector<MediumIdentifier> known = {{4, kNovember, "Box"}, {7, TimeValue(2024, 11, 22, 9, 30, 0, -1), "Disc"}};
  struct Case {
    const char* name;
    int own;
    const char* comment;
    TimeValue time;
    bool taken;
  };
  const Case cases[] = {
      {"its own record", 4, "Box", kNovember, false},
      {"another medium's comment and time", 9, "Box", kNovember, true},
      {"the same comment at another time", 9, "Box", TimeValue(2024, 11, 21, 10, 1, 0, -1), false},
      {"blanks around the same comment", 9, "  Box ", kNovember, true},
      {"the comment in other letter case", 9, "box", kNovember, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveMediumRecord medium;
    medium.Index = c.own;
    // Differs from every time in the table, so the check of medium.Time at the end proves that the
    // dialog wrote the typed value.
    medium.Time = TimeValue(2020, 1, 1, 0, 0, 0, -1);
    ExternalMediaDialog dialog(medium, window.get());
    dialog.KnownMedia = known;
    boxes.texts.clear();
    bool refused = false;
    const INT_PTR result = Run(dialog, [&](CWnd* w) {
      Type(w, ExternalMediaDialog::kComment, c.comment);
      SetTime(w, c.time);
      Command(w, IDOK);
      // Command has returned by now, so a recorded text means that this OK was refused.
      refused = !boxes.texts.empty();
      // The message's OK leaves the dialog open for editing; a free comment then closes it.
      if (refused) {
        // A refused OK must not have written anything to the record.
        EXPECT_EQ(medium.Comment.str(), "");
        // Only the comment changes here. The time still equals the known medium's, which shows
        // that one differing part is enough.
        Type(w, ExternalMediaDialog::kComment, "unique");
        Command(w, IDOK);
      }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(refused, c.taken);
    // One text in a refused case also proves that the second OK raised no further message.
    EXPECT_EQ(boxes.texts.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      // rfind with position 0 can match only at the start, so this compares the beginning of the
      // message and leaves its remaining text open.
      EXPECT_EQ(boxes.texts[0].rfind("The identifier you entered is already in use", 0), 0u);
      EXPECT_EQ(medium.Comment.str(), "unique");
    } else {
      EXPECT_EQ(medium.Comment.str(), c.comment);
    }
    EXPECT_EQ(medium.Time, c.time);
  }
}

TEST_F(ExternalMediaDialogsTest, AGivenUpIdentifierClosesWithCancelAfterTheAbortQuestion) {
  ArchiveMediumRecord medium;
  medium.Index = 9;
  medium.Comment = "old";
  ExternalMediaDialog dialog(medium, window.get());
  dialog.KnownMedia = {{4, kNovember, "Box"}};
  // Used in order: Cancel answers the message about the clash, Yes then confirms the abort
  // question. The dialog closes by itself after that, so the callback sends no further command.
  boxes.replies = {IDCANCEL, IDYES};
  const INT_PTR result = Run(dialog, [&](CWnd* w) {
    Type(w, ExternalMediaDialog::kComment, "Box");
    SetTime(w, kNovember);
    Command(w, IDOK);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "Do you really want to abort and give up the media information?");
  // The typed "Box" is dropped: the record keeps the comment it had before the dialog.
  EXPECT_EQ(medium.Comment.str(), "old");
}

// The mode decides the question, whether Cancel and the path are shown and whether the identifier
// can be edited. The preset No locks the fields in modes 1 and 5 but not in modes 0 and 2.
TEST_F(ExternalMediaDialogsTest, TheModesShowTheirTextsAndQuestionAndEscapeCancelsOnlyWhereCancelIsShown) {
  struct Case {
    int mode;
    bool presetNo;
    const char* question;
    bool cancelShown;
    bool fieldsEnabled;
    bool noChecked;
  };
  const Case cases[] = {
      {0, false, "Do you want to store the information?", false, true, false},
      {0, true, "Do you want to store the information?", false, true, true},
      {1, true, "Do you want to change or store the media identifier?", false, false, true},
      {2, false, "Do you want to store the media information in the backup data base?", true, true, false},
      {2, true, "Do you want to store the media information in the backup data base?", true, true, true},
      {3, false, "", true, true, false},
      {5, true, "Do you want to re-scan the media in spite of this?", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.presetNo ? " preset No" : ""));
    ArchiveMediumRecord medium;
    medium.Index = 3;
    medium.Time = kNovember;
    medium.Comment = "stick";
    medium.DatPath = "E:\\Arch";
    ExternalMediaDialog dialog(medium, window.get());
    dialog.Mode = c.mode;
    dialog.PresetNo = c.presetNo;
    // Appears in the first text line of modes 0 and 1, as "12 directories have been scanned."
    dialog.DirectoryCount = 12;
    std::string question, comment;
    bool cancelShown = false, fieldsEnabled = false, pathShown = false;
    const INT_PTR result = Run(dialog, [&](CWnd* w) {
      question = TextOf(w, ExternalMediaDialog::kQuestion);
      comment = TextOf(w, ExternalMediaDialog::kComment);
      cancelShown = w->GetDlgItem(IDCANCEL)->IsWindowVisible();
      pathShown = w->GetDlgItem(ExternalMediaDialog::kPath)->IsWindowVisible();
      fieldsEnabled = Enabled(w, ExternalMediaDialog::kComment) && Enabled(w, ExternalMediaDialog::kDate);
      if (c.mode <= 1) { EXPECT_EQ(TextOf(w, ExternalMediaDialog::kLine1), "12 directories have been scanned."); }
      if (c.mode == 3) { EXPECT_EQ(TextOf(w, ExternalMediaDialog::kIndexLabel), "Index 3"); }
      // In modes 1 and 5 the fields are locked, yet this typing still reaches them. That is why
      // the record is expected to hold "typed" there after the dialog confirms.
      Type(w, ExternalMediaDialog::kComment, "typed");
      SetTime(w, TimeValue(2024, 12, 1, 8, 0, 0, -1));
      Command(w, IDCANCEL);  // Escape and the close box
    });
    // Mode 3 is left out, so its entry in the question column is not compared with anything.
    if (c.mode != 3) { EXPECT_EQ(question, c.question); }
    EXPECT_EQ(comment, "stick");
    EXPECT_EQ(cancelShown, c.cancelShown);
    EXPECT_EQ(pathShown, c.mode == 3);
    EXPECT_EQ(fieldsEnabled, c.fieldsEnabled);
    EXPECT_EQ(dialog.YesChosen(), !c.noChecked);
    // Escape cancels where Cancel is shown; elsewhere it confirms like OK.
    EXPECT_EQ(result, c.cancelShown ? IDCANCEL : IDOK);
    // Shows from the record's side which way the dialog ended: a cancel leaves "stick", a
    // confirmation stores the typed text.
    EXPECT_EQ(medium.Comment.str(), c.cancelShown ? "stick" : "typed");
  }
}

TEST_F(ExternalMediaDialogsTest, YesAndNoUnlockAndLockTheIdentifierAndAPortableInstallationRefusesYes) {
  // The two modes that open with locked fields when No is preset, so Yes has something to unlock.
  for (const int mode : {1, 5}) {
    for (const bool portable : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (portable ? " portable" : ""));
      ArchiveMediumRecord medium;
      medium.Index = 3;
      medium.Time = kNovember;
      medium.Comment = "stick";
      ExternalMediaDialog dialog(medium, window.get());
      dialog.Mode = mode;
      dialog.PresetNo = true;
      dialog.PortableMode = portable;
      boxes.texts.clear();
      // afterNo starts as true, the opposite of what is expected, so a callback that never ran
      // cannot pass.
      bool afterYes = false, afterNo = true;
      const INT_PTR result = Run(dialog, [&](CWnd* w) {
        // In a portable installation this raises a message and the fields stay locked. Otherwise
        // it unlocks them without a message.
        Command(w, ExternalMediaDialog::kYes);
        afterYes = Enabled(w, ExternalMediaDialog::kComment);
        Command(w, ExternalMediaDialog::kNo);
        afterNo = Enabled(w, ExternalMediaDialog::kComment);
        Command(w, IDOK);
      });
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(afterYes, !portable);
      EXPECT_FALSE(afterNo);
      EXPECT_FALSE(dialog.YesChosen());
      // No still confirms the identifier as it stands.
      EXPECT_EQ(medium.Comment.str(), "stick");
      EXPECT_EQ(medium.Time, kNovember);
      EXPECT_EQ(boxes.texts.size(), portable ? 1u : 0u);
      if (portable) { EXPECT_EQ(boxes.texts[0].rfind("Archive Media, which are created or scanned here at the Sprite", 0), 0u); }
    }
  }
}

// The dialog takes path and comment together or not at all: a valid new comment must not reach the
// record while the path beside it is refused.
TEST_F(ExternalMediaDialogsTest, AnEditedPathMustPassThePathCheckBeforeTheMediumChanges) {
  fs::create_directories(dir / "stick");
  const std::string stick = DriveForm(dir / "stick").str();
  ArchiveMediumRecord medium;
  medium.Index = 3;
  medium.Time = kNovember;
  medium.Comment = "stick";
  medium.DatPath = "E:\\Arch";
  ExternalMediaDialog dialog(medium, window.get());
  dialog.Mode = 3;
  std::vector<std::string> kept;
  const INT_PTR result = Run(dialog, [&](CWnd* w) {
    EXPECT_EQ(TextOf(w, ExternalMediaDialog::kPath), "E:\\Arch");
    Type(w, ExternalMediaDialog::kComment, "renamed");
    // Three kinds of refusal: no path, a path without drive or server, and a character that
    // Windows does not allow in names.
    for (const char* bad : {"", "relative\\dir", "E:\\a|b"}) {
      Type(w, ExternalMediaDialog::kPath, bad);
      Command(w, IDOK);
      // Records path and comment after each refusal. All three entries must read "E:\\Arch|stick",
      // although "renamed" is already typed.
      kept.push_back(medium.DatPath.str() + "|" + medium.Comment.str());
    }
    // Blanks around the path and the closing backslash are typed on purpose. The record must
    // receive the path without them.
    Type(w, ExternalMediaDialog::kPath, " " + stick + "\\ ");
    Command(w, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(kept, std::vector<std::string>(3, "E:\\Arch|stick"));
  ASSERT_EQ(boxes.texts.size(), 3u);
  for (const std::string& t : boxes.texts) EXPECT_NE(t.find("Path where the external archive media can be read"), std::string::npos) << t;
  EXPECT_EQ(medium.DatPath.str(), stick);
  EXPECT_EQ(medium.Comment.str(), "renamed");
}

TEST_F(ExternalMediaDialogsTest, TheScanPathIsCheckedBeforeTheDialogCloses) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* path;
  };
  // A bare drive is completed, "E:" becoming "E:\\", while a full server path is taken as typed.
  // The refused entries leave their path column unused.
  const Case cases[] = {
      {"", false, ""},
      {"relative\\dir", false, ""},
      {"E:\\a|b", false, ""},
      {"E:", true, "E:\\"},
      {"\\\\server\\share\\Arch", true, "\\\\server\\share\\Arch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScanExternalMediaDialog dialog(window.get());
    dialog.MediaPath = "F:\\Old\\";
    boxes.texts.clear();
    std::string preset;
    bool stayed = false;
    const INT_PTR result = Run(dialog, [&](CWnd* w) {
      preset = TextOf(w, ScanExternalMediaDialog::kPath);
      EXPECT_EQ(TextOf(w, ScanExternalMediaDialog::kTitle), "Path");
      Type(w, ScanExternalMediaDialog::kPath, c.typed);
      Command(w, IDOK);
      stayed = !boxes.texts.empty();
      // A refused path leaves the dialog open, so it has to be cancelled here for DoModal to
      // return.
      if (stayed) Command(w, IDCANCEL);
    });
    EXPECT_EQ(preset, "F:\\Old\\");
    EXPECT_EQ(stayed, !c.accepted);
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
    if (c.accepted) {
      EXPECT_EQ(dialog.MediaPath.str(), c.path);
      EXPECT_TRUE(boxes.texts.empty());
    } else {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_NE(boxes.texts[0].find("Path for the directories to be scanned"), std::string::npos) << boxes.texts[0];
    }
  }
}

// Owns four records and lends them to the dialogs as plain pointers. The records live for the
// whole test, so a change made in one pass of a loop is still there in the next.
class StoredMediaDialogTest : public ExternalMediaDialogsTest {
 protected:
  void SetUp() override {
    ExternalMediaDialogsTest::SetUp();
    for (int i = 0; i < 4; ++i) {
      auto m = std::make_unique<ArchiveMediumRecord>();
      m->Index = i + 1;
      m->Time = TimeValue(2024, 11, 21 - i, 10, 0, 0, -1);
      m->Comment = MyCString("Box ") + MyCString(std::to_string(i + 1));
      m->DatPath = "E:\\Arch";
      media.push_back(std::move(m));
    }
  }
  // Rows and Records must grow in step, because a line's position is what links the shown row to
  // its record.
  void Fill(StoredMediaDialog& dialog) {
    for (auto& m : media) {
      dialog.Rows.push_back(BuildMediumRow(*m));
      dialog.Records.push_back(m.get());
    }
    dialog.WriteMediaList = [this] { ++writes; };
  }
  static void Select(CWnd* w, std::initializer_list<int> lines) {
    auto& list = dynamic_cast<StoredMediaDialog*>(w)->List();
    // As in an MFC list box with multiple selection, index -1 addresses all lines, so an earlier
    // selection does not add to the new one.
    list.SetSel(-1, FALSE);
    for (int line : lines) list.SetSel(line, TRUE);
  }
  // Each record is allocated separately, so the pointers handed to a dialog do not depend on where
  // the vector keeps its elements.
  std::vector<std::unique_ptr<ArchiveMediumRecord>> media;
  int writes = 0;
};

TEST_F(StoredMediaDialogTest, EditChangesOneMediumAndWritesTheListOnlyWhenSomethingChanged) {
  struct Case {
    const char* name;
    std::initializer_list<int> lines;
    const char* comment;  // typed in the edit, null: the edit is cancelled
    int writes;
    const char* message;
  };
  // "changed" has to stay last: it renames the shared record to "Box two", and the entries before
  // it expect "Box 2".
  const Case cases[] = {
      {"two rows", {0, 1}, nullptr, 0, "You selected more than one media."},
      {"cancelled", {1}, nullptr, 0, nullptr},
      {"unchanged", {1}, "Box 2", 0, nullptr},
      {"changed", {1}, "Box two", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredMediaDialog dialog(window.get());
    Fill(dialog);
    writes = 0;
    boxes.texts.clear();
    std::string row;
    bool editShown = false;
    // One callback answers both dialogs. The edit command opens the identifier dialog from inside
    // it, and the second timer in Run then calls it again for that dialog.
    answer = [&](CWnd* w) {
      if (auto* edit = dynamic_cast<ExternalMediaDialog*>(w)) {
        editShown = true;
        if (c.comment) {
          Type(w, ExternalMediaDialog::kComment, c.comment);
          Command(w, IDOK);
        } else {
          Command(w, IDCANCEL);
        }
        (void)edit;
        return;
      }
      Select(w, c.lines);
      Command(w, StoredMediaDialog::kEdit);
      row = MyCString(dynamic_cast<StoredMediaDialog*>(w)->List().CellText(1, 3)).str();
      Command(w, IDCANCEL);
    };
    // The list was closed with the cancel command, yet the result expected is IDOK.
    EXPECT_EQ(Run(dialog, answer), IDOK);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(editShown, c.message == nullptr);
    EXPECT_EQ(boxes.texts.size(), c.message ? 1u : 0u);
    if (c.message) { EXPECT_EQ(boxes.texts[0].rfind(c.message, 0), 0u); }
    EXPECT_EQ(media[1]->Comment.str(), c.writes ? "Box two" : "Box 2");
    EXPECT_EQ(row, c.writes ? "Box two" : "Box 2");
  }
}

TEST_F(StoredMediaDialogTest, DeleteTakesEverySelectedRowAndTheNoticeObeysItsSwitch) {
  // The order matters: the switch is set in the second pass and would also hide the notice from a
  // pass that came after it.
  for (const bool switchedOff : {false, true}) {
    SCOPED_TRACE(switchedOff ? "notice switched off" : "notice shown");
    if (switchedOff) SetDialogHidden(19);
    StoredMediaDialog dialog(window.get());
    Fill(dialog);
    boxes.texts.clear();
    boxes.replies = {IDYES};
    int left = 0;
    answer = [&](CWnd* w) {
      Select(w, {0, 2, 3});
      Command(w, StoredMediaDialog::kDelete);
      left = dynamic_cast<StoredMediaDialog*>(w)->List().GetCount();
      Command(w, IDOK);
    };
    EXPECT_EQ(Run(dialog, answer), IDOK);
    EXPECT_EQ(left, 1);
    std::vector<int> removed;
    // Removed records are only listed, not destroyed. The fixture still owns them, so reading
    // their index is valid and the next pass can fill a new dialog with them.
    for (const ArchiveMediumRecord* m : dialog.RemovedMedia) removed.push_back(m->Index);
    EXPECT_EQ(removed, (std::vector<int>{4, 3, 1}));
    ASSERT_EQ(boxes.texts.size(), switchedOff ? 1u : 2u);
    EXPECT_EQ(boxes.texts[0], "Do you really want to delete the information about all selected media from the data base?");
    if (!switchedOff) {
      EXPECT_EQ(boxes.texts[1], "The selected media have been removed from the data base.\n\nYou can re-insert the media "
                                "data into the data base by scanning the media.");
    }
  }
}

TEST_F(StoredMediaDialogTest, DeletingOneRowNamesTheMediumAndNoKeepsIt) {
  for (const int reply : {IDNO, IDYES}) {
    StoredMediaDialog dialog(window.get());
    Fill(dialog);
    boxes.texts.clear();
    boxes.replies = {reply};
    answer = [&](CWnd* w) {
      Select(w, {1});
      Command(w, StoredMediaDialog::kDelete);
      Command(w, IDOK);
    };
    Run(dialog, answer);
    // Only a lower bound, since Yes can be followed by the notice about the removal. The question
    // itself is the first text in both passes.
    ASSERT_GE(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(">2024-11-20  10:00:00   Box 2<"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(dialog.RemovedMedia.size(), reply == IDYES ? 1u : 0u);
  }
}

}  // namespace
}  // namespace recovery_ui_test

namespace recovery_ui_test {
namespace {

// Item texts of the tree, depth first, children in brackets.
std::string TreeShape(CTreeCtrl& tree, HTREEITEM item) {
  // Walks the siblings of `item` and calls itself for their children. A root "m" holding B and C,
  // with D inside C, gives "m[B C[D]]".
  std::string out;
  for (; item; item = tree.GetNextSiblingItem(item)) {
    out += (out.empty() ? "" : " ") + MyCString(tree.GetItemText(item)).str();
    if (HTREEITEM child = tree.GetChildItem(item)) out += "[" + TreeShape(tree, child) + "]";
  }
  return out;
}

// The tree leaves out a folder whose date directories lie directly in it and shows the folders
// above it. So A, X and E are missing, B stays because of X, C and D because of E, and Plain has
// no backups at all.
TEST_F(ExternalMediaDialogsTest, TheBackupFolderChoiceShowsOnlyFoldersLeadingToBackups) {
  for (const char* folder : {"medium/A", "medium/B/X", "medium/C/D/E"}) {
    fs::create_directories(dir / (std::string(folder) + "/2024-05-24"));
    dir.WriteFile(std::string(folder) + "/2024-05-24/Chronoarchive.txt", "#\r\n");
  }
  fs::create_directories(dir / "medium/Plain/Sub");
  const std::string medium = DriveForm(dir / "medium").str();
  SelectBackupDirectoryDialog dialog(window.get());
  std::string shape, prompt;
  bool lockedWhileSearching = false;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    // Leaves any other window alone, such as the search's progress window.
    if (!select) return;
    // The search started with the dialog: the controls stay locked until it has ended.
    lockedWhileSearching = !select->Searching() || !w->GetDlgItem(IDOK)->IsWindowEnabled();
    select->FillTree(MyCString(medium));
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          // Firing the timer lets the dialog look at its search at once instead of waiting for the
          // interval. The wait gives up after 60000 ms.
          platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
          return !select->Searching();
        },
        60000));
    shape = TreeShape(select->Tree(), select->Tree().GetRootItem());
    prompt = TextOf(w, pages::SelectDirectoryDialog::kPrompt);
    EXPECT_TRUE(w->GetDlgItem(IDOK)->IsWindowEnabled());
    Command(w, IDCANCEL);
  };
  poll.start();
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  poll.stop();
  EXPECT_TRUE(lockedWhileSearching);
  EXPECT_EQ(shape, (dir / "medium") + "[B C[D]]") << "the medium's folder shown as its Linux path";
  EXPECT_EQ(prompt, "Only directories with backups are listed.");
}

}  // namespace
}  // namespace recovery_ui_test
