// Passes path and mode unchanged to Opened and returns its answer.
BOOL CFile::Open(const char* path, UINT mode) { return Opened(path, mode); }
