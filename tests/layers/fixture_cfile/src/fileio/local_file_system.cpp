// Makes a CFile and moves its ownership into Wrap, whose result is returned.
std::unique_ptr<FileHandle> Open() { auto file = std::make_unique<CFile>(); return Wrap(std::move(file)); }
