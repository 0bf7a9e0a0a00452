// Appends a line past the file layer.
int Append() { return ::open("/tmp/x", 0); }
