// The path field of every window: a stored path shown as its Linux path, left alone or typed, and
// read back in its stored form, for the home folder, the root, a mounted stick and the names
// Windows cannot hold.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "fields_support.h"
#include "platform/volumes/volumes.h"
#include "support/screen_path_cases.h"
#include "support/temp_dir.h"
#include "toolkit/path_fields.h"

namespace {

class PathFieldTest : public fields_test::FieldsTest {
 protected:
  void SetUp() override {
    FieldsTest::SetUp();
    IsolateEnvironment(dir_);
    source_ = InstallScreenPathDrives(dir_);
    ASSERT_TRUE(field_.SubclassDlgItem(1060, &dialog));
  }
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    FieldsTest::TearDown();
  }
  std::string Shown() const {
    CString text;
    field_.GetWindowText(text);
    return text.str();
  }
  // Types `text` into the emptied field: plain characters key by key, any other as an input
  // method commits it (the keyboard has no key for it).
  void TypeIn(const std::string& text) {
    auto* line = qobject_cast<QLineEdit*>(field_.GetWidget());
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    for (const QChar c : QString::fromUtf8(text.c_str())) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(line, static_cast<char>(c.unicode()));
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(line, &commit);
      }
    }
  }
  TempDir dir_;
  std::shared_ptr<StickSource> source_;
  CEdit field_;
};

TEST_F(PathFieldTest, AStoredPathIsShownAsItsLinuxPathAndComesBackShownOrTyped) {
  for (const ScreenPathCase& c : ScreenPathCases(dir_)) {
    SetPathField(&field_, MyCString(c.stored));
    EXPECT_EQ(Shown(), c.shown) << c.what;
    EXPECT_EQ(PathFieldValue(&field_).str(), c.stored) << c.what << ": left alone";
    TypeIn(c.shown);
    EXPECT_EQ(Shown(), c.shown) << c.what << ": typed";
    MyCString stored;
    EXPECT_TRUE(ReadPathField(&field_, &stored)) << c.what;
    EXPECT_EQ(stored.str(), c.stored) << c.what << ": typed";
  }
}

TEST_F(PathFieldTest, AShareLeftAloneStaysAShareAndAServerPathStaysAsItIs) {
  ASSERT_TRUE(platform::SetShareFolder("\\\\srv\\docs", dir_ / "share"));
  SetPathField(&field_, "\\\\srv\\docs\\Letters");
  EXPECT_EQ(Shown(), dir_ / "share/Letters");
  EXPECT_EQ(PathFieldValue(&field_).str(), "\\\\srv\\docs\\Letters");
  TypeIn((dir_ / "share/Letters") + "/2026");
  EXPECT_EQ(PathFieldValue(&field_).str(), "\\\\srv\\docs\\Letters\\2026") << "typed on below it";
  SetPathField(&field_, "FTP01:\\backup");
  EXPECT_EQ(Shown(), "FTP01:\\backup");
  EXPECT_EQ(PathFieldValue(&field_).str(), "FTP01:\\backup");
  SetPathField(&field_, "Q:\\gone");
  EXPECT_EQ(Shown(), "Q:\\gone") << "a drive that leads nowhere is shown as stored";
  EXPECT_EQ(PathFieldValue(&field_).str(), "Q:\\gone");
}

}  // namespace
