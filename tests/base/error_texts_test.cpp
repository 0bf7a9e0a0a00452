/*
 * Pins the texts and the classes of numeric error codes. GetErrorText gives a known code its own
 * sentence and others a general text chosen by range; the class predicates sort the same codes
 * into overlapping groups. The last test compares each predicate with a written-out set, so a code
 * added to or dropped from a class must be changed there too.
 */
#include "base/error_texts.h"

#include <gtest/gtest.h>

#include <set>

TEST(ErrorTexts, KnownCodesWithAndWithoutTheirNumber) {
  // The prefix is the number, a colon and two blanks; without the second argument it is left out,
  // as for code 0 below.
  EXPECT_EQ(GetErrorText(2, TRUE), "2:  File not found");
  EXPECT_EQ(GetErrorText(2, FALSE), "File not found");
  EXPECT_EQ(GetErrorText(0), "Incorrect function");
  EXPECT_EQ(GetErrorText(42), "The file is too big to compress it into a ZIP file");
  EXPECT_EQ(GetErrorText(1058), "The service is disabled\r\nThe system must be rebooted");
  EXPECT_EQ(GetErrorText(1057), "User name or password ist wrong");
  EXPECT_EQ(GetErrorText(1223, TRUE), "1223:  Break by User");
  EXPECT_EQ(GetErrorText(12111), "The server dropped the FTP connection");
  EXPECT_EQ(GetErrorText(12030, TRUE), "12030:  Internet Connection aborted 30");
}

TEST(ErrorTexts, UnknownCodesGetAGeneralTextWithoutPrefix) {
  // Neighbouring codes mark the edges of the ranges: 1051 and 1243 still give the service text,
  // 1050 and 1244 the plain one, and 12000 starts the internet text. The negative code travels as
  // a large DWORD, yet must be shown with its sign as -10385.
  struct Case { DWORD code; const char* text; } cases[] = {
      {1052, "General Service Error 1052"}, {1051, "General Service Error 1051"},
      {1243, "General Service Error 1243"}, {1244, "General Error 1244"}, {1050, "General Error 1050"},
      {12100, "General internet communication error 12100"}, {12000, "General internet communication error 12000"},
      {11999, "General Error 11999"}, {1, "General Error 1"},
      {static_cast<DWORD>(-10385), "General internet communication error -10385"},
  };
  for (auto c : cases) {
    EXPECT_EQ(GetErrorText(c.code, FALSE), c.text);
    EXPECT_EQ(GetErrorText(c.code, TRUE), c.text);
  }
}

TEST(ErrorTexts, SilentCode) {
  // The silent code has no sentence, so asking for the number leaves the bare "93" with no colon
  // or blanks.
  EXPECT_EQ(GetErrorText(CXERR_SILENT, FALSE), "");
  EXPECT_EQ(GetErrorText(CXERR_SILENT, TRUE), "93");
}

TEST(ErrorTexts, Classes) {
  // 41 is a file error that does not count as one of a single file; 86 and 1231 are the other two
  // such exceptions.
  EXPECT_TRUE(IsFileError(41));
  EXPECT_FALSE(IsSingleFileError(41));
  EXPECT_FALSE(IsSingleFileError(86));
  EXPECT_FALSE(IsSingleFileError(1231));
  EXPECT_TRUE(IsSingleFileError(2));
  EXPECT_TRUE(IsDestinationError(112));
  EXPECT_TRUE(IsDestinationError(53));
  EXPECT_FALSE(IsDestinationError(2));
  EXPECT_TRUE(IsSkippableFileError(32));
  EXPECT_FALSE(IsSkippableFileError(2));
  EXPECT_TRUE(IsPathUnavailableError(1231));
  EXPECT_FALSE(IsPathUnavailableError(112));
  EXPECT_TRUE(IsRemovableDriveGoneError(98));
  EXPECT_TRUE(IsRemovableDriveGoneError(3));
  EXPECT_FALSE(IsRemovableDriveGoneError(2));
}

// Each class over every code up to 13000 against its set of codes.
TEST(ErrorTexts, ClassesAreExactlyTheirSets) {
  const std::set<DWORD> file = {2, 3, 5, 9, 13, 15, 20, 23, 25, 27, 30, 32, 33, 41, 42, 43, 44, 45, 86, 123,
                                132, 180, 206, 267, 275, 276, 1231, 1392};
  const std::set<DWORD> skippable = {23, 32, 33, 82, 206, 267, 275};
  const std::set<DWORD> path = {21, 49, 51, 53, 59, 64, 65, 67, 90, 92, 121, 1203, 1231};
  const std::set<DWORD> removable = {3, 40, 55, 98, 1006};
  const std::set<DWORD> destinationExtra = {15, 19, 40, 41, 112};
  for (DWORD c = 0; c < 13000; ++c) {
    const bool isFile = file.count(c) > 0;
    // Comparing with 0 first lets a predicate answer with whatever nonzero BOOL it likes.
    ASSERT_EQ(IsFileError(c) != 0, isFile) << c;
    ASSERT_EQ(IsSingleFileError(c) != 0, isFile && c != 41 && c != 86 && c != 1231) << c;
    ASSERT_EQ(IsSkippableFileError(c) != 0, skippable.count(c) > 0) << c;
    ASSERT_EQ(IsPathUnavailableError(c) != 0, path.count(c) > 0) << c;
    ASSERT_EQ(IsRemovableDriveGoneError(c) != 0, removable.count(c) > 0) << c;
    // A destination error is each path error plus five further codes, so 53 counts through the
    // path set and 112 through the extras.
    ASSERT_EQ(IsDestinationError(c) != 0, path.count(c) > 0 || destinationExtra.count(c) > 0) << c;
  }
}
