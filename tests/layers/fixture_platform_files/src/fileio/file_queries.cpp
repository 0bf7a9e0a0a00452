// Hands the path and both result pointers straight to platform::LookUpFile.
BOOL LookUpFileState(const MyCString& p, ULONGLONG* s, FILETIME* t) { return platform::LookUpFile(p.str(), s, t); }
