/*
 * Zeroes strings in place: growing to the capacity never reallocates, and explicit_bzero is not
 * optimised away.
 */
#include "pages/secret_text.h"

#include <string.h>

void WipeText(MyCString& text) {
  std::string& s = text.str();
  s.resize(s.capacity());
  explicit_bzero(s.data(), s.size());
  s.clear();
}

void WipeTexts(std::vector<MyCString>& list) {
  for (MyCString& text : list) WipeText(text);
  list.clear();
}
