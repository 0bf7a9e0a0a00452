/*
 * Pins the scrambler's output to fixed bytes and checks that unscrambling restores the plain ones,
 * with the default key and with a given one. Both calls change the block in place, so the round
 * trips keep the plain bytes apart or build them again to compare. Other tests cover the byte
 * rotation, the effect of one half of a block on the other, and the key used when nothing is set.
 */
#include "base/scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Takes two digits per byte; the i + 1 bound drops an odd last digit and lets an empty text give
// no bytes.
std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Vectors worked out by hand-written reference code from the algorithm, with the default key.
struct Vector {
  const char* plain;
  const char* scrambled;
} const kVectors[] = {
    {"7365637265740000000000000000000000000000", "0EE0D53C905FEB4764E7E4F8BDE181664CB50507"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627",
     "CB0338071BB784F1D64CC690DCD50788B3E9111D21234880F453191D072215D6E451431B98264044"},
    {"61626364656667", "24CAA02106DB67"},
    {"0000", "00AA"},
    {"5061737377C3B67264207769746820626C616E6B732026206D6F72652121",
     "7822F06073C15158756193E846A377152FBB3497E0851373D3CD175B24B9"},
};

}  // namespace

TEST(Scrambler, FixedVectorsWithTheDefaultKey) {
  for (const auto& v : kVectors) {
    std::vector<BYTE> block = FromHex(v.plain);
    ScrambleBuffer(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(block, FromHex(v.scrambled)) << v.plain;
    // Works on the scrambled block left by the call above, so this is a true round trip and not a
    // second start from the plain bytes.
    UnscrambleBuffer(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(block, FromHex(v.plain));
  }
}

TEST(Scrambler, RoundTripForEveryBlockLength) {
  for (int n = 0; n <= 41; ++n) {
    for (int fill : {0, 1, 2}) {
      std::vector<BYTE> plain(static_cast<size_t>(n));
      // The third filling wraps at 256: for i = 7, 7 * 37 + 11 = 270 is stored as 14.
      for (int i = 0; i < n; ++i) plain[static_cast<size_t>(i)] = fill == 0 ? 0 : fill == 1 ? 0xFF : static_cast<BYTE>(i * 37 + 11);
      std::vector<BYTE> block = plain;
      ScrambleBuffer(block.data(), n);
      // Shorter blocks cannot differ: with n = 1 the only byte is the odd last one, which stays as
      // it is.
      if (n >= 2 && fill == 2) {
        EXPECT_NE(block, plain) << n;
      }
      if (n % 2 == 1) {
        EXPECT_EQ(block.back(), plain.back()) << "the odd last byte is not touched";
      }
      UnscrambleBuffer(block.data(), n);
      EXPECT_EQ(block, plain) << "length " << n << " fill " << fill;
    }
  }
  // A null buffer must be passed over even when the length says 20.
  ScrambleBuffer(nullptr, 20);
}

TEST(Scrambler, OneByteOfTheRightHalfChangesTheLeftHalf) {
  std::vector<BYTE> a(24, 'x'), b(24, 'x');
  // Halves of 24 bytes are 12 long, so index 20 lies in the right half, while the check below
  // compares only bytes 0 to 11.
  b[20] = 'y';
  ScrambleBuffer(a.data(), 24);
  ScrambleBuffer(b.data(), 24);
  EXPECT_NE(std::vector<BYTE>(a.begin(), a.begin() + 12), std::vector<BYTE>(b.begin(), b.begin() + 12));
}

TEST(Scrambler, RotateByteLeft) {
  EXPECT_EQ(RotateByteLeft(0x81, 1), 0x03);
  EXPECT_EQ(RotateByteLeft(0x81, 8), 0x81);
  EXPECT_EQ(RotateByteLeft(0x81, 0), 0x81);
  // Counts work modulo 8, so 9 acts like 1: 0x81 is 10000001, and its top bit comes round to give
  // 00000011.
  EXPECT_EQ(RotateByteLeft(0x81, 9), 0x03);
  EXPECT_EQ(RotateByteLeft(0x12, 4), 0x21);
}

TEST(Scrambler, AnotherKeyGivesAnotherTextAndStillRoundTrips) {
  ScramblerKey key;
  for (int i = 0; i < kScramblerKeyLength; ++i) key.bytes[i] = static_cast<BYTE>(i + 1);
  std::vector<BYTE> block = FromHex(kVectors[0].plain);
  ScrambleBuffer(block.data(), 20, key);
  EXPECT_EQ(block, FromHex("47C570D9B4D012FC500695236E3C556F539534D8"));
  UnscrambleBuffer(block.data(), 20, key);
  EXPECT_EQ(block, FromHex(kVectors[0].plain));
}

TEST(Scrambler, KeyIsTheDefaultWithoutASetting) {
  TempDir dir;
  // Has to come before the key is fetched, because the default is expected only where no setting
  // gives another key.
  IsolateEnvironment(dir);
  const ScramblerKey key = GetScramblerKey();
  EXPECT_EQ(std::memcmp(key.bytes, DefaultScramblerKey().bytes, kScramblerKeyLength), 0);
  int high = 0;
  // Each comparison adds 0 or 1, so this counts the key bytes above 0x7F.
  for (BYTE b : DefaultScramblerKey().bytes) high += b > 0x7F;
  EXPECT_EQ(high, 1);
}
