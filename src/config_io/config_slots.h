#pragma once
// The number values of the configuration file as its loader and the client import read them.
#include "base/mycstring.h"

// Whether the loader reads the line `name` of `section` as a number.
bool IsConfigNumberSlot(const MyCString& section, const MyCString& name);

enum class ConfigNumber {
  kNumber,      // blanks, an optional "-", blanks and digits, of an int's range
  kNotANumber,  // anything else: empty, blanks or a sign alone, other characters
  kOutOfRange,  // digits beyond an int's range
};
// `value` is set for kNumber only.
ConfigNumber ParseConfigNumber(const MyCString& text, int& value);
