#pragma once
// The patterns of a job's type rules (exclusion, force, content-comparison and archive-flag
// lists): plain texts in which only "*" is a wild card. A relative name or subdirectory is kept
// below "*\" so that it matches under any folder of the source path, drive and network paths
// stay absolute, and a trailing backslash becomes a trailing "*". The path input dialog, its
// wizard and the list editor bring every entry into this form.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

namespace pages {

// A typed pattern in the system's form: a Linux path ("/home/ann/tmp") becomes its drive form
// with its "*" kept as the wild card, any other "/" a backslash. `shownFrom` is the stored
// pattern the field was shown with (fileio/screen_paths.h): left alone, it comes back exactly.
MyCString PatternFromTyped(const MyCString& typed, const MyCString& shownFrom = MyCString());
// A stored pattern as the user reads and types it: a drive or network pattern as its Linux path,
// a relative one with "/" between its names ("*\.cache\*" shows as "*/.cache/*").
// PatternFromTyped takes the shown text back to the stored one.
MyCString PatternShown(const MyCString& pattern);
// The pattern form of a checked text (an empty text stays empty).
void ToPatternForm(MyCString& text);
// The text names the source path itself (letter case, one trailing "*" and one trailing
// backslash not counted). An empty text never does.
bool PatternIsSourcePath(const MyCString& text, const MyCString& sourcePath);
// A pattern that matches every file ("*" alone, or "*\*").
bool PatternMatchesEverything(const MyCString& pattern);

// What the wizard's file-name page finishes with: the name below "*\" unless it begins with "*".
MyCString FileNamePageResult(const MyCString& field);
// What the wizard's subdirectory page finishes with: a name between "*\" and "\*"; a drive path
// only gets the trailing "\*".
MyCString SubdirectoryPageResult(const MyCString& field);
// The start folder of the wizard's folder choices: `inputPath` when it is a drive or network
// path, else `rememberedSource`; one trailing "*" removed and a backslash appended.
MyCString WizardStartFolder(const MyCString& inputPath, const MyCString& rememberedSource);
// The last part of a chosen folder ("D:\Data\Temp\" -> "Temp").
MyCString LastFolderName(const MyCString& folder);

// ---- List operations (the lists are kept sorted without case and without duplicates)

// Appends `text`, sorts and drops duplicates; the row the text has afterwards (no case).
int AddPattern(CStringList& list, const MyCString& text);
// Replaces entry `row` by `text`, sorts and drops duplicates.
void ReplacePattern(CStringList& list, int row, const MyCString& text);
// Removes entry `row`; FALSE when there is none.
BOOL RemovePatternAt(CStringList& list, int row);
// The entry at `row` (empty when the list is shorter).
MyCString PatternAt(const CStringList& list, int row);

}  // namespace pages
