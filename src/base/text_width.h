#pragma once
// Estimated text widths in pixels from a table of character widths, and the shortening of a
// text to a width. Programs without windows keep the scale factor 1.0.
#include "base/mycstring.h"

// Sets the factor by which the table widths are scaled (1.0 until a program calibrates it).
void SetTextScaleFactor(double factor);
double TextScaleFactor();
// The table width of one character (its unsigned code).
double CharacterWidth(unsigned char ch);
// The sum of the character widths times the scale factor, rounded.
int GetTextWidth(const MyCString& text);
// A text wider than `width` becomes its first `keep` characters, "..." and as many characters
// of its end as still fit; a text that fits is answered unchanged.
MyCString AbbreviateText(const MyCString& text, int width, int keep);
