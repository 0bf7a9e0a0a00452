/*
 * Feeds libisofs with blocks of a medium. libisofs calls ReadBlock through the record
 * NewMediumSource fills in; ReadBlock answers from the chunk cache in Source and goes to
 * ReadBlocks on a miss. The cache has no lock of its own.
 */
#include "platform/burn/medium_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <libburn/libburn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace cdburn {

namespace {

constexpr int kChunkBlocks = 32;

struct Source {
  MediumAccess medium;
  std::vector<uint8_t> cache = std::vector<uint8_t>(kChunkBlocks * kBlock);
  int64_t first = -1;  // first block held by the cache
  int64_t count = 0;   // blocks held
};

int Open(IsoDataSource*) { return 1; }
int Close(IsoDataSource*) { return 1; }

// Block 100 misses an empty cache, so the chunk from 96 to 127 is read and the copy starts at (100
// - 96) * 2048 = 8192.
int ReadBlock(IsoDataSource* src, uint32_t lba, uint8_t* buffer) {
  auto* s = static_cast<Source*>(src->data);
  if (s->first < 0 || lba < s->first || lba >= s->first + s->count) {
    const uint32_t start = lba - lba % kChunkBlocks;
    s->first = start;
    s->count = ReadBlocks(s->medium, start, kChunkBlocks, s->cache.data());
    // Near the end of the medium the chunk may come back short of the wanted block, so that block
    // is tried alone before failure is reported.
    if (lba >= s->first + s->count) {
      s->first = lba;
      s->count = ReadBlocks(s->medium, lba, 1, s->cache.data());
      if (s->count < 1) return ISO_DATA_SOURCE_FAILURE;
    }
  }
  std::memcpy(buffer, s->cache.data() + (lba - s->first) * kBlock, kBlock);
  return 1;
}

void FreeData(IsoDataSource* src) {
  delete static_cast<Source*>(src->data);
  src->data = nullptr;
}

}  // namespace

int ReadBlocks(const MediumAccess& medium, uint32_t lba, int blocks, uint8_t* buffer) {
  const off_t at = static_cast<off_t>(lba) * kBlock;
  const size_t size = static_cast<size_t>(blocks) * kBlock;
  if (!medium.file.empty()) {
    const int fd = ::open(medium.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, buffer + got, size - got, at + static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A trailing partial block is dropped: 5000 bytes read count as 2 blocks.
    return static_cast<int>(got / kBlock);
  }
  off_t got = 0;
  // Bit 1: no message of its own; a chunk may run past the end of the medium, then the blocks
  // read are kept.
  burn::burn_read_data(medium.drive, at, reinterpret_cast<char*>(buffer), static_cast<off_t>(size), &got, 2);
  return static_cast<int>(got / kBlock);
}

IsoDataSource* NewMediumSource(const MediumAccess& medium) {
  // libisofs frees the record itself with free() once the last reference goes.
  auto* src = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
  if (!src) return nullptr;
  // Belongs to the record from here on; FreeData deletes it.
  auto* s = new Source;
  s->medium = medium;
  src->version = 0;
  src->refcount = 1;
  src->open = Open;
  src->close = Close;
  src->read_block = ReadBlock;
  src->free_data = FreeData;
  src->data = s;
  return src;
}

// The area must hold at least 17 blocks. The count is little-endian: bytes 00 10 00 00 give 4096.
uint32_t VolumeBlocks(const uint8_t* area) {
  const uint8_t* pvd = area + 16 * kBlock;
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return 0;
  return static_cast<uint32_t>(pvd[80]) | (static_cast<uint32_t>(pvd[81]) << 8) |
         (static_cast<uint32_t>(pvd[82]) << 16) | (static_cast<uint32_t>(pvd[83]) << 24);
}

}  // namespace cdburn
