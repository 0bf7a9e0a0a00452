// Renames a to b with one MoveFileExA call and returns no result.
void Rename(const char* a, const char* b) { MoveFileExA(a, b, 1); }
