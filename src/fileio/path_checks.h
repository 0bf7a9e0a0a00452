#pragma once
// Checks of paths and file names typed by the user, with the program's messages, and the
// numbered names the system generates (archive directories, media names).
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

class CWnd;

// TRUE when the typed path is usable: a drive path ("X:\", or "-:\" with `allowDashDrive`), a
// network path, an internal FTP path or a server label in brackets, without forbidden
// characters. A bare drive gains its backslash; a server label is replaced by the connection's
// own label. `cancel` in: offer Cancel in the messages; out: the user chose Cancel.
BOOL CheckPathInput(MyCString& path, const MyCString& fieldName, BOOL allowEmpty, BOOL& cancel, CWnd* parent,
                    BOOL showMessages = TRUE, BOOL allowDashDrive = FALSE);
// TRUE when the name holds no character forbidden in file names ("*" is allowed); else shows a
// message.
BOOL CheckFileNameInput(const MyCString& name);
// The same test without a message, refusing "*" and names of 255 characters or more.
BOOL IsValidFileName(const MyCString& name);
// The inner path equals the outer one or lies below it. Names are case-sensitive; only the
// drive letter is compared without case.
BOOL IsPathInside(const MyCString& outer, const MyCString& inner);
// A job's exclusion list leaves the folder out of the source scan: a folder entry ("...\*")
// matches the folder or one of the folders above it, as the scan matches the folders it meets.
BOOL IsFolderExcluded(const CStringList& excludeList, const MyCString& folder);
// The exclusion entry that leaves the folder and everything below it out ("folder\*").
MyCString FolderExclusion(const MyCString& folder);
// The number (at most 9 digits) at the end of the text, or before a trailing backslash when
// `beforeBackslash`; -1 when there is no digit there.
int GetTrailingNumber(const MyCString& text, BOOL beforeBackslash = FALSE);
// Removes up to 9 digits from the end of the text.
void RemoveTrailingNumber(MyCString& text);
// Backup\ -> Backup01\, Backup01\ -> Backup02\.
void IncrementDirNumber(MyCString& path);
// The next archive media name: "" -> Media-02, E: -> E:\Media-02, Media-02 -> Media-03.
void NextMediaName(MyCString& name);
