#pragma once
// The lines of a backup database part that every reader and writer shares: the level prefix of
// an entry (how many leading directories it shares with the entry before it), the shortening of
// a path against the previous one, the reading of the next entry line, the value a database
// records for one date directory and the source path in a database header.
#include <functional>
#include <string>
#include <string_view>

#include "base/mycstring.h"
#include "base/arrays.h"
#include "fileio/text_files.h"

// n written as k '>' and the k + 1 digits of n: 0..9 bare, >10..>99, >>100..>>999, >>>1000 to
// >>>9999. A negative count is written as 0. No path has more levels than that: its names alone
// would be longer than any path the files layer can reach.
MyCString MakeLevelPrefix(int level);
// The same, appended to a line being made (without a string of its own for each line).
void AppendLevelPrefix(std::string& out, int level);
// The count at the start of `text` and in `used` the characters it takes; -1 with 0 used when
// the text does not start with a well-formed prefix (more than three '>' or a digit missing).
int ParseLevelPrefix(LPCTSTR text, int& used);
// Parses the prefix and removes it; -1 and the text unchanged on a format error.
int TakeLevelPrefix(MyCString& text);
// Replaces the leading directories that `path` shares with `previous` by their level prefix.
void ShortenPathByLevels(MyCString& path, const MyCString& previous);

// Index of the first `ch`, -1 when there is none.
int FindCharIndex(const MyCString& text, char ch);
// Index of the first `ch` at or after `start` (clamped to 0..length), -1 when there is none.
int FindCharIndexFrom(const MyCString& text, char ch, int start);

// A name of an entry line that stays inside the folder it is read for: no "." or ".." part, no
// leading backslash or slash, no drive and no FTP root.
BOOL IsSafeEntryName(const MyCString& name);
// The same for the name rest of an entry at `level`. At level 0 the rest is the whole relative
// path; deeper it goes on from its folder, so only its own parts count (a part "L:2" there is a
// name like any other, no drive).
BOOL IsSafeEntryNameRest(const MyCString& rest, int level);
// A name rest the copy program keeps: a safe one (above) that names a file the writer can give
// back as it was read. Not kept: an empty folder name (a doubled, leading or trailing backslash),
// a part beginning with a slash (the rest the writer makes from it would lead to a root),
// and an empty rest below level 0 (only at level 0 does it name the source path itself, a job of
// one file).
BOOL IsKeptEntryNameRest(const MyCString& rest, int level);

// Reads the next entry line of a section. A root-path line ("*...") gives level -1 and the path
// without one trailing backslash; any other line gives its level, the name between prefix and
// the first '|' (or '?'), and in `boundary` where the fields begin (mode 2 and above: the second
// '|'). Lines that are not entries are reported once each in `errors` (when given) and skipped;
// so is an entry whose name would lead outside its folder, and a line longer than the string
// maximum. A root line without a path ("*" or "*\\") is reported and given back with an empty
// name: the entries below it belong to no root. FALSE at a '#' line and at the end of
// the file. `line` keeps the whole line read.
// `passOver`, when given, is asked of each entry line by its level and the name up to its
// fields before the name is checked: a line it turns down is skipped unreported.
BOOL ReadDataBaseEntry(CInFile& file, MyCString& line, int& level, MyCString& name, int& boundary,
                       StringArray* errors, int mode,
                       const std::function<bool(int level, std::string_view name)>* passOver = nullptr);
// The line reported for a line that is not a database entry.
MyCString MakeDataBaseFormatErrorLine(const MyCString& line);

// The value the newest database part of `directory` records for the date directory `dateName`
// (its line in the primary-backup section); 0 when there is none, when the date directory is
// missing, carries the archived marker (`requireNoMarker`) or lacks the archive attribute
// (without `requireNoMarker`).
int GetDateDirDataBaseValue(const MyCString& directory, const MyCString& dateName, BOOL requireNoMarker);
// The "Source Path" of the newest database part in a destination or date directory (also from
// the ZIP copy of the database); empty when there is none.
MyCString GetSourcePathFromFile(const MyCString& directory);
