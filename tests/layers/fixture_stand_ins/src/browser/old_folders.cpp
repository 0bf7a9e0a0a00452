// Lists a folder past the file system: FindFirstFileA in a comment is fine.
void List(const char* p, WIN32_FIND_DATAA* d) { HANDLE h = FindFirstFileA(p, d); FindClose(h); }
