#pragma once
// The password scrambler: a keyed block transformation applied to passwords before they are stored
// as hexadecimal text. UnscrambleBuffer undoes ScrambleBuffer exactly when both use the same key, so
// every program that reads or writes stored passwords must use the same key.
#include "platform/errors/wintypes.h"

constexpr int kScramblerKeyLength = 20;

struct ScramblerKey {
  BYTE bytes[kScramblerKeyLength];
};

// The key every program has always used; stored passwords are written with it unless the setting
// below replaces it.
const ScramblerKey& DefaultScramblerKey();
// The key in use: the setting `PasswordKey` (40 hexadecimal digits) below
// Software\Talvo\Chronoarchive\Settings, machine-wide or else the user's; the default when the
// setting is missing or not exactly 20 bytes.
ScramblerKey GetScramblerKey();

// `value` rotated left by count mod 8 bits.
BYTE RotateByteLeft(BYTE value, int count);
// Mixes `length` bytes in place with the key (not invertible by itself).
void KeyedMix(BYTE* bytes, int length);
void KeyedMix(BYTE* bytes, int length, const ScramblerKey& key);
// target ^= KeyedMix(copy of source), byte by byte; the source is not changed.
void XorWithMixedCopy(BYTE* target, const BYTE* source, int length);
void XorWithMixedCopy(BYTE* target, const BYTE* source, int length, const ScramblerKey& key);
// In place on n bytes (halves of n / 2 bytes; for an odd n the last byte stays as it is). The
// stored-password form uses blocks of 20 to 40 bytes.
void ScrambleBuffer(BYTE* block, int n);
void UnscrambleBuffer(BYTE* block, int n);
void ScrambleBuffer(BYTE* block, int n, const ScramblerKey& key);
void UnscrambleBuffer(BYTE* block, int n, const ScramblerKey& key);
