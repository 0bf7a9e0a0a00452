// Opens a fixed path read only; a failed open returns -1.
int Open() { return ::open("/tmp/x", 0); }
