// The wiring deletes a file itself.
void Drop() { DeleteFileA("C:\\x"); }
void Name() { fs.RemoveDirectoryA("x"); }  // a member of that name is someone else's
