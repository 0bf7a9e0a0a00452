#pragma once
// Passwords held in memory are overwritten before their memory is given back, so that a
// released password or a closed dialog leaves no readable copy behind.
#include <vector>

#include "base/mycstring.h"

// Overwrites the whole buffer of `text` (also the part beyond its length) and empties it.
void WipeText(MyCString& text);
// Wipes every text of `list` and empties it.
void WipeTexts(std::vector<MyCString>& list);
