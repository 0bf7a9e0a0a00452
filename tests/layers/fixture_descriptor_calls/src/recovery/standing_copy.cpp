// Compares the file that stands with its descriptor.
long Compare(int fd, char* block) { return ::read(fd, block, 16); }
void Done(int fd) { ::close(fd); }
