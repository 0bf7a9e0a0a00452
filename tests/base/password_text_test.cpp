/*
 * Checks the decoding of hex pairs into bytes and the storing of passwords as such text. The table
 * pins the result and also what the buffer holds after a failure. The password test encodes and
 * decodes with the same complement flag, then gives the decoder texts that are too short, too long
 * or not hex.
 */
#include "base/password_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HexCase {
  const char* text;
  int maxBytes;
  BOOL result;
  std::vector<int> bytes;  // what the buffer holds before its terminating 0
};

}  // namespace

TEST(HexTextToBytes, Cases) {
  const HexCase cases[] = {
      {"4A 6F 0c", 8, TRUE, {0x4A, 0x6F, 0x0C}},
      {"4A6F", 8, TRUE, {0x4A, 0x6F}},
      {"4A 6F", 8, TRUE, {0x4A, 0x6F}},
      {"   4A 6F  \t", 8, TRUE, {0x4A, 0x6F}},
      {"4A  6F", 8, FALSE, {0x4A}},  // only one blank is skipped before a pair
      {"4A 6F 0C", 3, TRUE, {0x4A, 0x6F, 0x0C}},
      {"4A 6F 0C 01", 3, FALSE, {0x4A, 0x6F, 0x0C}},
      {"", 4, TRUE, {}},
      {"    ", 4, TRUE, {}},
      {"4A 6", 8, FALSE, {0x4A}},
      {"4G", 8, FALSE, {}},
      {"ff FF", 8, TRUE, {0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    // One byte more than maxBytes, as the closing 0 comes on top: three pairs with maxBytes 3 fill
    // four bytes. The 0xEE filling makes a missing 0 show.
    std::vector<BYTE> buffer(static_cast<size_t>(c.maxBytes) + 1, 0xEE);
    EXPECT_EQ(HexTextToBytes(buffer.data(), c.text, c.maxBytes), c.result) << c.text;
    size_t k = 0;
    for (; k < c.bytes.size(); ++k) EXPECT_EQ(buffer[k], c.bytes[k]) << c.text << " byte " << k;
    EXPECT_EQ(buffer[k], 0) << c.text << ": decoded bytes end with a 0";
  }
}

TEST(StoredPassword, RoundTripsAndRefusesShortOrLongTexts) {
  for (const char* pw : {"", "a", "secret", "exactly-nineteen-ch", "a password of thirty-nine characters!!"}) {
    for (BOOL complement : {FALSE, TRUE}) {
      MyCString text = EncodeStoredPassword(pw, complement);
      // Twenty pairs with 19 blanks between them make 20 * 2 + 19 = 59 characters, even for an
      // empty password.
      EXPECT_GE(text.GetLength(), 59) << pw;
      MyCString back;
      EXPECT_TRUE(DecodeStoredPassword(back, text, complement)) << pw;
      EXPECT_EQ(back.str(), pw);
    }
  }
  MyCString text = EncodeStoredPassword("secret", TRUE), back = "x";
  // Cutting the 59th character leaves the last pair half; the refusal must also clear the old "x".
  EXPECT_FALSE(DecodeStoredPassword(back, text.Left(58), TRUE));
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_FALSE(DecodeStoredPassword(back, text + " " + text + " 00", TRUE));  // 41 pairs
  EXPECT_FALSE(DecodeStoredPassword(back, MyCString('G', 59), TRUE));
}
