#pragma once
// The forms of a server path that callers show or accept: the internal form "FTP" + two digits
// + ":" + the server path, and the form the user sees and types, "[" + connection label + "]:" +
// the server path. Other paths pass through unchanged.
#include "base/mycstring.h"

// Whether `path` has the internal server form ("FTP", two digits and ":" at its start). Only the
// file layer asks: everything else asks the file system that FileSystemFor hands back.
BOOL IsFTPPath(const MyCString& path);

// The path as the user sees it: a server path with its connection's label in front.
MyCString GetDisplayPath(const MyCString& path);
// A typed path that begins with a connection's label in brackets is turned into the internal
// form; any other path stays as it is.
void NamePathToFTPPath(MyCString& path);
// The label of the connection a server path names (with ":" when `withColon`); empty when the
// connection is unknown.
MyCString GetFTPConnectionLabelOfPath(const MyCString& path, BOOL withColon);
