// Deletes through unlink, turning its 0 for success into a true BOOL.
BOOL DeleteFileA(const char* p) { return ::unlink(p) == 0; }
