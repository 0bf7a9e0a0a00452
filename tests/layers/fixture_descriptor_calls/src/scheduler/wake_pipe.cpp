// Reads the wake-up byte of its own pipe.
long Wake(int fd, char* byte) { return ::read(fd, byte, 1); }
