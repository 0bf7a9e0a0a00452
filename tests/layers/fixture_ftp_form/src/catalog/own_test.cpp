// A path test of its own outside the file layer.
bool Remote(const MyCString& p) { return IsFTPPath(p); }
