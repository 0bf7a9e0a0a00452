// Typed numbers: what is refused, the message the user sees (its text, placeholder order and
// buttons) and the cancel flag in and out.
#include "base/number_input.h"

#include <gtest/gtest.h>

#include <string>

#include "base/message_box.h"

namespace {

// Stands in for the user: it keeps the last text and button type, counts the boxes and returns the
// answer a test has set. The help id and hide number are ignored.
class RecordingBox : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    ++shown;
    lastText = text.str();
    lastType = type;
    return answer;
  }
  int shown = 0;
  std::string lastText;
  UINT lastType = 0;
  int answer = IDOK;
};

// Installs the box for each test and removes it afterwards, since the service pointer would
// otherwise outlive box_.
class NumberInputTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageBoxService(&box_); }
  void TearDown() override { SetMessageBoxService(nullptr); }
  RecordingBox box_;
};

TEST_F(NumberInputTest, ValidateKeepsTheOldValueAndSaysWhy) {
  struct Row {
    const char* text;
    const char* label;
    bool ok;
    // A refused input must leave the 7 alone, so a caller can pass its live setting directly.
    int value;  // after the call (the old one is 7)
    const char* message;
  } rows[] = {
      {"abc", "days", false, 7, "Error in number days."},
      {"abc", "", false, 7, "Error in number."},
      {" 12 ", "days", false, 7, "Please enter an integer number between 1 and 10 days."},
      {"12", "", false, 7, "Please enter an integer number between 1 and 10."},
      {" -3", "", false, 7, "Please enter an integer number between 1 and 10."},
      {" 4 ", "days", true, 4, ""},
      {"10", "", true, 10, ""},
      {"+10", "", false, 7, "Error in number."},
  };
  for (const Row& r : rows) {
    // Clears the text of the row before, so that an accepted row is seen to show nothing.
    // Assigning keeps the object's address, and the installed pointer stays good.
    box_ = RecordingBox();
    int value = 7;
    BOOL cancel = FALSE;
    EXPECT_EQ(ValidateIntInput(r.text, value, 1, 10, r.label, cancel, TRUE), r.ok) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
    EXPECT_EQ(box_.lastText, r.message) << r.text;
    EXPECT_FALSE(cancel) << r.text;
  }
}

TEST_F(NumberInputTest, CancelFlagChoosesTheButtonsAndCarriesTheAnswer) {
  // On the way in the flag asks for a Cancel button; on the way out it tells whether that button
  // was pressed. Entering with TRUE and answering OK therefore returns FALSE.
  struct Row {
    BOOL cancelIn;
    int answer;
    UINT wantType;
    BOOL cancelOut;
  } rows[] = {
      {FALSE, IDOK, MB_OK, FALSE},
      {TRUE, IDOK, MB_OKCANCEL, FALSE},
      {TRUE, IDCANCEL, MB_OKCANCEL, TRUE},
  };
  for (const Row& r : rows) {
    box_.answer = r.answer;
    BOOL cancel = r.cancelIn;
    EXPECT_FALSE(CheckIntRange(11, 1, 10, "", cancel, TRUE));
    EXPECT_EQ(box_.lastType, r.wantType);
    EXPECT_EQ(cancel, r.cancelOut);
  }
  // No message: the flag says so with 1 and nothing is shown.
  box_.shown = 0;
  BOOL cancel = FALSE;
  EXPECT_FALSE(CheckIntRange(11, 1, 10, "", cancel, FALSE));
  int value = 0;
  EXPECT_FALSE(ParseIntWithMessage("x1", value, "", cancel, FALSE));
  // Here 1 stands for an input refused without a box, not for a press of Cancel.
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(box_.shown, 0);
}

TEST_F(NumberInputTest, RangeGivenTheWrongWayRoundIsSwapped) {
  BOOL cancel = FALSE;
  EXPECT_TRUE(CheckIntRange(5, 10, 1, "", cancel, TRUE));
  EXPECT_FALSE(CheckIntRange(0, 10, 1, "", cancel, TRUE));
  // The bounds are put in order before the message is built, so it names 1 first although 10 was
  // passed first.
  EXPECT_EQ(box_.lastText, "Please enter an integer number between 1 and 10.");
}

TEST_F(NumberInputTest, SilentParseInRange) {
  // Both ends belong to the range 0 to 5: "5" passes and "6" does not. A refusal leaves the 9 in
  // place.
  struct Row {
    const char* text;
    bool ok;
    int value;
  } rows[] = {{"-3", false, 9}, {"3", true, 3}, {"5", true, 5}, {"6", false, 9}, {"", false, 9}, {"2x", false, 9}};
  for (const Row& r : rows) {
    int value = 9;
    EXPECT_EQ(ParseIntInRange(r.text, value, 0, 5), r.ok) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
  }
  EXPECT_EQ(box_.shown, 0);
}

}  // namespace
