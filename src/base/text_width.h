#pragma once
// Text metrics without a device context: a table of estimated character widths, scaled once
// at start-up by the window layer (CalibrateTextWidths measures a sample in the dialog font),
// gives the width and height of any text in pixels. On top of it: shortening, wrapping and
// indenting a text to fit a width. Programs without windows keep the scale factor 1.0.
//
// Texts are UTF-8; every rule counts characters (code points), never bytes, so no text is cut
// inside a character. Codes 0..255 take their table width; any other character the default.
#include <cstdint>
#include <functional>

#include "base/mycstring.h"

// Sets the factor by which the table widths are scaled (1.0 until a program calibrates it).
void SetTextScaleFactor(double factor);
double TextScaleFactor();
// (Re)fills the width table with its fixed values; the table is also filled on first use.
void FillTextWidthTable();
// The table width of one character code (the default width above 255).
double CharacterWidth(unsigned ch);
// The sum of the character widths times the scale factor, rounded.
int GetTextWidth(const MyCString& text);
// The widest line (lines split at line feeds; a carriage return measures 0); 0 when empty.
int GetMultiLineTextWidth(const MyCString& text);
// 13 pixels per line (1 + the number of line feeds) times the scale factor, rounded.
int GetMultiLineTextHeight(const MyCString& text);
// `size` times the scale factor in force at the first call (kept for the run), rounded.
int ScaleSize(int size);
// Forgets the factor ScaleSize keeps (tests that change the scale).
void ResetScaleSizeFactor();
// A text wider than `width` becomes its first `keep` characters, "..." and as many characters
// of its end as still fit; a text that fits is answered unchanged.
MyCString AbbreviateText(const MyCString& text, int width, int keep);
// Breaks a text longer than `perLine` characters with CR LF behind the last blank before the
// column passes `perLine` (or before the character, when the line has no blank).
void WrapText(MyCString& text, int perLine);
// Puts `indent` blanks (at most 50) before the text; where it is wider than `width`, lessens
// or drops the indent and breaks the lines (CR LF) so that each fits. Every line keeps at least
// one character, so even a width too narrow for any character ends.
void IndentAndFitText(MyCString& text, int width, int indent);
// Breaks each line wider than `width`, as `measure` gives a line's width in pixels, by the same
// rule (CR LF behind a blank, slash or the like, else inside the word), so a window that
// measures with its real font fits a text to it. Lines that fit stay as they are.
void FitTextLines(MyCString& text, int width, const std::function<int(const MyCString&)>& measure);
// A key that orders texts by their first six characters: blank, digits, letters (case
// ignored), then everything else. Callers sorting downwards use its complement.
std::uint32_t GetStringSortKey(const MyCString& text);
