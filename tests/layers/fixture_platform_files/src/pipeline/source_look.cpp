// Looks a source up past the file layer: platform::LookUpFile() in a comment is fine.
bool Found(const char* p) { return platform::LookUpFile(p, &size, &time); }
bool Guard(const char* p) { platform::GuardedTree guard; return guard.Guard(p); }
