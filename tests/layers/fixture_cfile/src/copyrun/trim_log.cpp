// Trims a log past the file system: a CFile in a comment is fine, and so is its Seek constant.
void Trim(const char* p) { CFile in; in.Open(p, CFile::modeRead); }
long Start(FileHandle& f) { return f.Seek(0, CFile::begin); }
