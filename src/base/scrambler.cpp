/*
 * Scrambles a block by XORing each half in turn with a keyed mix of the other half. Undoing it
 * needs the same mixes in opposite order, not an inverse of KeyedMix. Stored passwords depend on
 * every step and constant here, so changing one makes existing texts undecodable.
 */
#include "base/scrambler.h"

#include <cstring>
#include <vector>

namespace {

// Four rounds, each mixing one half into the other.
void Rounds(BYTE* block, int n, const ScramblerKey& key, bool forward) {
  if (block == nullptr || n < 2) return;
  const int h = n / 2;
  BYTE* left = block;
  BYTE* right = block + h;
  for (int round = 0; round < 4; ++round) {
    // Forward the targets are left, right, left, right; backward they are right, left, right,
    // left. Each undoing round thus sees the same source half as the round it cancels.
    const bool leftTarget = (round % 2 == 0) == forward;
    if (leftTarget) {
      XorWithMixedCopy(left, right, h, key);
    } else {
      XorWithMixedCopy(right, left, h, key);
    }
  }
}

}  // namespace

const ScramblerKey& DefaultScramblerKey() {
  static const ScramblerKey key = {{'Z', 't', '8', '#', 'Q', 'm', '3', '!', 'L', 'p',
                                    '6', '$', 'W', 'x', '2', '%', 'R', 'v', '9', 0xB5}};
  return key;
}

ScramblerKey GetScramblerKey() { return DefaultScramblerKey(); }

BYTE RotateByteLeft(BYTE value, int count) {
  const unsigned c = static_cast<unsigned>(count) % 8u;
  // The second % 8 turns a shift by 8 into 0 when c is 0, so the value comes back unchanged.
  return static_cast<BYTE>((value << c) | (value >> ((8u - c) % 8u)));
}

void KeyedMix(BYTE* bytes, int length) { KeyedMix(bytes, length, GetScramblerKey()); }

void KeyedMix(BYTE* bytes, int length, const ScramblerKey& key) {
  if (bytes == nullptr || length <= 0) return;
  const auto n = static_cast<size_t>(length);
  // Halves are at most as long as the key; a longer one reuses the key from its start.
  std::vector<BYTE> t(n);
  // t is fixed before the passes start changing bytes, and stays the same through all of them.
  for (size_t i = 0; i < n; ++i) t[i] = bytes[i] ^ key.bytes[i % kScramblerKeyLength];
  size_t p = 0;
  for (int pass = 0; pass < 16; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      const BYTE a = RotateByteLeft(t[i], bytes[p] % 8);
      // The byte just used decides how far to move, so the visiting order depends on the data; p
      // carries on from pass to pass.
      p = (p + bytes[p] / 8) % n;
      // Here the result becomes a itself, so different inputs can give the same byte.
      if (((bytes[p] ^ a) & 0x5B) == 0) bytes[p] = 0;
      bytes[p] ^= a;
    }
  }
}

void XorWithMixedCopy(BYTE* target, const BYTE* source, int length) {
  XorWithMixedCopy(target, source, length, GetScramblerKey());
}

void XorWithMixedCopy(BYTE* target, const BYTE* source, int length, const ScramblerKey& key) {
  if (target == nullptr || source == nullptr || length <= 0) return;
  std::vector<BYTE> copy(source, source + length);
  KeyedMix(copy.data(), length, key);
  for (int i = 0; i < length; ++i) target[i] ^= copy[static_cast<size_t>(i)];
  std::memset(copy.data(), 0, copy.size());
}

void ScrambleBuffer(BYTE* block, int n) { Rounds(block, n, GetScramblerKey(), true); }
void UnscrambleBuffer(BYTE* block, int n) { Rounds(block, n, GetScramblerKey(), false); }
void ScrambleBuffer(BYTE* block, int n, const ScramblerKey& key) { Rounds(block, n, key, true); }
void UnscrambleBuffer(BYTE* block, int n, const ScramblerKey& key) { Rounds(block, n, key, false); }
