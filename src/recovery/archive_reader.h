#pragma once
// Reads entries of one ZIP part for the recovery: each entry's data is streamed to the caller
// (which writes it inside the destination), its CRC checked, its time handed out. One archive
// stays open for all the entries taken from it.
#include <cstdint>
#include <functional>

#include "zipfile/zip_archive_interface.h"

class ArchiveReader : public CZipArchiveInterface {
 public:
  using Sink = std::function<bool(const void* data, size_t size)>;
  // 0, or the error: 2 no such entry, 86 password missing or wrong, 23 bad CRC, 1223 the sink
  // stopped it, 46 a damaged archive, 1920 a link or other special entry (nothing read).
  // `modified` gets the entry's time (POSIX seconds); `mode`, `owner` and `group` what the entry
  // stores of them (-1: nothing).
  struct Stored {
    int64_t modified = 0;
    bool encrypted = false;
    long mode = -1;
    long owner = -1;
    long group = -1;
  };
  int ReadEntry(const MyCString& name, const Sink& sink, Stored& stored);
  // True when `name` is a link or other special entry (CZipFileHeader::IsSpecial) that is never
  // restored as a file.
  bool IsSpecialEntry(const MyCString& name);
};
