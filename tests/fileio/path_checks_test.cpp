/*
 * Runs the path and file name checks against a fixed table of two FTP servers and a message box
 * that records its calls and answers at once. The fixture fills the shared connection table and
 * installs the recorder before a test, and undoes both afterwards. Tests of typed paths go through
 * Check, which clears the record, passes the path by reference and leaves the cancel result in the
 * fixture, so a test can compare the verdict, the rewritten path and the text shown. The number
 * and folder helpers at the end need none of this and run as a plain test.
 */
#include "fileio/path_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_box.h"
#include "fileio/ftp/ftp_connections.h"
#include "support/temp_dir.h"

namespace {

// Stands in for the real boxes: it notes the text and type of a call and returns the preset
// answer, so nothing waits for a user. The answer stays as set until the test ends.
class Boxes : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    texts.push_back(std::string(text));
    types.push_back(type);
    return answer;
  }
  int answer = IDOK;
  std::vector<std::string> texts;
  std::vector<UINT> types;
};

// Replaces the contents of the shared table while holding its lock. The records are owned by the
// table's slots, so an old one is deleted and its slot nulled before new ones go in; a slot left
// pointing at a deleted record would be deleted again by the next call. An empty list just clears
// the table.
void SetConnections(std::vector<std::pair<std::string, std::string>> nameAndAddress) {
  FtpTableLock lock;
  PointerArray& t = FtpConnectionTable();
  for (int i = 0; i < t.GetCount(); ++i) {
    delete static_cast<FtpConnectionRecord*>(t.GetAt(i));
    t.SetAt(i, nullptr);
  }
  int n = 1;
  for (const auto& [name, address] : nameAndAddress) {
    auto* r = new FtpConnectionRecord();
    r->Index = n;
    r->ConnectionName = name.c_str();
    r->Address = address.c_str();
    t.SetAtGrow(n++, r);
  }
}

class PathChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    SetConnections({{"Office", "ftp.example.org"}, {"", "10.0.0.5"}});
  }
  void TearDown() override {
    // The service holds a pointer into this fixture, so it must be unset before boxes_ is
    // destroyed.
    SetConnections({});
    SetMessageBoxService(nullptr);
  }
  // The check with messages; the text shown, or "" when none.
  BOOL Check(MyCString& path, BOOL allowEmpty = FALSE, BOOL allowDash = FALSE, BOOL offerCancel = FALSE) {
    // Without clearing, Shown() could return a text from an earlier call in the same test. The
    // preset answer is not reset here.
    boxes_.texts.clear();
    boxes_.types.clear();
    // Works in both directions: it goes in as the offer of a Cancel button and comes back telling
    // whether Cancel was chosen.
    cancel_ = offerCancel;
    return CheckPathInput(path, "destination path", allowEmpty, cancel_, nullptr, TRUE, allowDash);
  }
  std::string Shown() const { return boxes_.texts.empty() ? "" : boxes_.texts.back(); }

  TempDir dir_;
  Boxes boxes_;
  BOOL cancel_ = FALSE;
};

// Begins with the name Check passes in, "destination path", so the message is built from that
// argument.
const char* const kStart =
    "The destination path must start with \n--  a folder ('/home/ann', e.g.) \n--  or with a network share "
    "('//server1/share', e.g.) \n--  or with a FTP server identifier ('FTP00:' or '[ServerName]:').";

TEST_F(PathChecksTest, AcceptedPaths) {
  for (const char* p : {"D:\\Data", "d:\\x y\\z", "\\\\srv\\share\\dir", "FTP01:\\Backup", "FTP01:"}) {
    MyCString path = p;
    BOOL ok = Check(path);
    // A numbered label with nothing behind it is refused, while the named label "[Office]:" alone
    // passes in EmptyPath.
    if (std::string(p) == "FTP01:") {
      EXPECT_FALSE(ok) << p;  // too short to be a path
      continue;
    }
    EXPECT_TRUE(ok) << p << ": " << Shown();
    EXPECT_EQ(std::string(path), p);
  }
  // A bare drive is completed in place: two characters go in, "D:\" comes out.
  MyCString drive = "D:";
  EXPECT_TRUE(Check(drive));
  EXPECT_EQ(std::string(drive), "D:\\");
}

TEST_F(PathChecksTest, RefusedStarts) {
  struct Case {
    const char* path;
    BOOL allowDash;
  };
  // The near misses matter here: one digit instead of two in "FTP1:", small letters in "ftp01:",
  // and a single leading backslash, which is neither a share nor a drive.
  for (const Case& c : {Case{"1:\\Data", FALSE}, Case{"-:\\Data", FALSE}, Case{"FTP1:\\Backup", FALSE},
                        Case{"ftp01:\\Backup", FALSE}, Case{"Data\\x", FALSE}, Case{"\\single", FALSE}}) {
    MyCString path = c.path;
    EXPECT_FALSE(Check(path, FALSE, c.allowDash)) << c.path;
    EXPECT_EQ(Shown(), kStart) << c.path;
  }
  MyCString dash = "-:\\Data";
  EXPECT_TRUE(Check(dash, FALSE, TRUE));
}

TEST_F(PathChecksTest, EmptyPath) {
  MyCString path;
  EXPECT_FALSE(Check(path));
  EXPECT_EQ(Shown(), "Please enter the destination path.");
  EXPECT_TRUE(Check(path, TRUE));
  EXPECT_TRUE(boxes_.texts.empty());
  // Only a server label: nothing behind it is needed.
  MyCString label = "[Office]:";
  EXPECT_TRUE(Check(label));
  // Cancel offered and taken.
  boxes_.answer = IDCANCEL;
  // The path is still empty, so the request to enter one appears, this time with a Cancel button.
  EXPECT_FALSE(Check(path, FALSE, FALSE, TRUE));
  EXPECT_EQ(boxes_.types.back(), static_cast<UINT>(MB_OKCANCEL));
  EXPECT_TRUE(cancel_);
  // The recorder still answers IDCANCEL, but Cancel was not offered, so the flag must stay FALSE.
  EXPECT_FALSE(Check(path));
  EXPECT_EQ(boxes_.types.back(), static_cast<UINT>(MB_OK));
  EXPECT_FALSE(cancel_);
}

TEST_F(PathChecksTest, IllegalCharacters) {
  // The list in the message has two single quotes where the double quote is meant; the character
  // reported as found is the real double quote.
  const std::string tail = "\n\nIn file path specifications, the characters /:*?''<>| are not allowed.";
  struct Case {
    const char* path;
    const char* ch;
  };
  // A colon is accepted as the end of the drive or server label and refused further on, as in
  // "D:\Data\a:b" and "FTP01:\a:b".
  for (const Case& c : {Case{"D:\\Data\\a:b", ":"}, Case{"D:\\Da*ta", "*"}, Case{"D:\\a|b", "|"}, Case{"D:\\a/b", "/"},
                        Case{"D:\\a?b", "?"}, Case{"D:\\a\"b", "\""}, Case{"D:\\a<b", "<"}, Case{"D:\\a>b", ">"},
                        Case{"FTP01:\\a:b", ":"}}) {
    MyCString path = c.path;
    EXPECT_FALSE(Check(path)) << c.path;
    EXPECT_EQ(Shown(), std::string("In the destination path, an illegal character has been found:  ") + c.ch + tail)
        << c.path;
  }
  // Without messages nothing is shown.
  MyCString path = "D:\\a|b";
  BOOL cancel = FALSE;
  boxes_.texts.clear();
  EXPECT_FALSE(CheckPathInput(path, "x", FALSE, cancel, nullptr, FALSE, FALSE));
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(PathChecksTest, ServerLabels) {
  // The address matches regardless of letter case and is replaced by the connection's name, so the
  // caller's string changes from "[FTP.EXAMPLE.ORG]:\Backup" to "[Office]:\Backup".
  MyCString byAddress = "[FTP.EXAMPLE.ORG]:\\Backup";
  EXPECT_TRUE(Check(byAddress)) << Shown();
  EXPECT_EQ(std::string(byAddress), "[Office]:\\Backup");
  MyCString byName = "[office]:\\Backup";
  EXPECT_TRUE(Check(byName));
  EXPECT_EQ(std::string(byName), "[Office]:\\Backup");
  // This record has an empty name, so there is nothing to replace the address with and it stays.
  MyCString noName = "[10.0.0.5]:\\x";
  EXPECT_TRUE(Check(noName));
  EXPECT_EQ(std::string(noName), "[10.0.0.5]:\\x");
  // An unknown label is reported even when messages are off.
  MyCString unknown = "[Nobody]:\\x";
  BOOL cancel = FALSE;
  boxes_.texts.clear();
  EXPECT_FALSE(CheckPathInput(unknown, "x", FALSE, cancel, nullptr, FALSE, FALSE));
  EXPECT_EQ(Shown(), "The server identifier can not be assigned to any server.");
}

TEST_F(PathChecksTest, FileNames) {
  // Typed names may hold wildcards of the "*" kind, and the refusal text accordingly leaves "*"
  // out of its list.
  EXPECT_TRUE(CheckFileNameInput("*.doc"));
  // A colon passes as the second character, like a drive letter's; in "ab:c" it is the third and
  // is refused.
  EXPECT_TRUE(CheckFileNameInput("C:name"));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_FALSE(CheckFileNameInput("a?.doc"));
  EXPECT_EQ(Shown(), "Illegal Character:  ?\n\nIn file path specifications, the characters /:?''<>| are not allowed.");
  EXPECT_EQ(boxes_.types.back(), static_cast<UINT>(MB_OK));
  EXPECT_FALSE(CheckFileNameInput("a\"b"));
  EXPECT_FALSE(CheckFileNameInput("ab:c"));

  EXPECT_TRUE(IsValidFileName("report.doc"));
  EXPECT_FALSE(IsValidFileName("*.doc"));
  EXPECT_FALSE(IsValidFileName("a/b"));
  // The longest accepted name has 254 characters; one more is refused.
  EXPECT_TRUE(IsValidFileName(MyCString('a', 254)));
  EXPECT_FALSE(IsValidFileName(MyCString('a', 255)));
}

TEST(PathNumbers, InsideAndNumbers) {
  // The outer folder comes first. The drive letter is compared without regard to case, the rest
  // exactly.
  EXPECT_TRUE(IsPathInside("D:\\Data", "d:\\Data\\sub"));
  EXPECT_FALSE(IsPathInside("D:\\Data", "D:\\data\\sub"));  // another folder on Linux
  // Whole folder names are compared, so "Data2" is not inside "Data" although it begins with it.
  EXPECT_FALSE(IsPathInside("D:\\Data", "D:\\Data2"));
  // A folder counts as inside itself, with or without the final backslash.
  EXPECT_TRUE(IsPathInside("D:\\Data\\", "D:\\Data"));
  EXPECT_FALSE(IsPathInside("D:\\Data\\sub", "D:\\Data"));

  EXPECT_EQ(GetTrailingNumber("Backup07"), 7);
  EXPECT_EQ(GetTrailingNumber("Backup07\\", TRUE), 7);
  EXPECT_EQ(GetTrailingNumber("Backup07\\"), -1);
  EXPECT_EQ(GetTrailingNumber(""), -1);
  // At most nine digits are read from the end, which keeps the value within an int: of the twelve
  // digits the first three are ignored.
  EXPECT_EQ(GetTrailingNumber("x123456789012"), 456789012);

  MyCString t = "Media-0123";
  RemoveTrailingNumber(t);
  EXPECT_EQ(std::string(t), "Media-");
  // The same limit of nine applies to removal: thirteen digits lose the last nine and "1234"
  // stays.
  t = "1234567890123";
  RemoveTrailingNumber(t);
  EXPECT_EQ(std::string(t), "1234");

  // A name without a number gets 01, placed before the final backslash.
  MyCString d = "Backup\\";
  IncrementDirNumber(d);
  EXPECT_EQ(std::string(d), "Backup01\\");
  IncrementDirNumber(d);
  EXPECT_EQ(std::string(d), "Backup02\\");

  struct Case {
    const char* in;
    const char* out;
  };
  // A name without a number counts as the first medium, so the next is 02, unlike
  // IncrementDirNumber, which starts at 01. A bare drive or server gets a whole default name below
  // it, and "Media-09\" keeps its backslash while going to 10.
  for (const Case& c : {Case{"", "Media-02"}, Case{"Media-02", "Media-03"}, Case{"Archive_", "Archive_02"},
                        Case{"Media-09\\", "Media-10\\"}, Case{"E:", "E:\\Media-02"}, Case{"\\\\srv", "\\\\srv\\Media-02"},
                        Case{"Media", "Media-02"}}) {
    MyCString n = c.in;
    NextMediaName(n);
    EXPECT_EQ(std::string(n), c.out) << c.in;
  }
}

}  // namespace
