/*
 * Feeds one open file to libzip as data that is already deflated, so libzip copies the bytes
 * instead of packing them itself. libzip drives it through Call: an open picks the path, reads
 * hand out packed bytes, and a close drops the working memory. Files up to kWholeFileLimit are
 * packed in one piece by libdeflate during the open, larger ones chunk by chunk by zlib during the
 * reads. CRC and sizes are gathered on the way and outlive the close, so a stat after the last
 * read can report them.
 */
#include "platform/zip/deflated_file_source.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::zip {

namespace {

constexpr size_t kStreamChunk = size_t(1) << 18;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per level and thread: setting one up costs more than packing a small file.
libdeflate_compressor* Compressor(int level) {
  // Thirteen slots for libdeflate's levels 0 to 12. A failed allocation leaves its slot empty, so
  // the caller gets null and a later call tries again.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> cache[13];
  if (level < 0 || level > 12) level = kDefaultDeflateLevel;
  if (!cache[level]) cache[level].reset(libdeflate_alloc_compressor(level));
  return cache[level].get();
}

// Loops over short reads and interrupted calls, so a count below n means the end of the file was
// reached. After an error the bytes already read are given up and -1 is returned.
ssize_t ReadFull(int fd, unsigned char* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, p + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Owns the descriptor it is built with and closes it when deleted, which happens when libzip sends
// ZIP_SOURCE_FREE.
class DeflatedFileSource {
 public:
  DeflatedFileSource(int file, int level) : held_(file), level_(level) { zip_error_init(&error_); }
  ~DeflatedFileSource() {
    Release();
    if (held_ >= 0) ::close(held_);
    zip_error_fini(&error_);
  }

  zip_int64_t Call(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: return Open() ? 0 : -1;
      case ZIP_SOURCE_READ: return Read(static_cast<unsigned char*>(data), len);
      case ZIP_SOURCE_CLOSE:
        Release();
        return 0;
      case ZIP_SOURCE_STAT: return Stat(data, len);
      case ZIP_SOURCE_GET_FILE_ATTRIBUTES: return Attributes(data, len);
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        delete this;
        return 0;
      // No seek or tell is offered, so the data can only be read front to back; a second pass
      // needs a new open. The -1 ends the argument list.
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

 private:
  zip_int64_t Fail(int zipError) {
    // errno has to be taken before Release, whose close could overwrite it.
    zip_error_set(&error_, zipError, errno);
    Release();
    return -1;
  }
  bool Failed(int zipError) {
    Fail(zipError);
    return false;
  }

  bool Info() {
    if (haveInfo_) return true;
    if (::fstat(held_, &info_) != 0) return Failed(ZIP_ER_OPEN);
    haveInfo_ = true;
    return true;
  }

  zip_int64_t Stat(void* data, zip_uint64_t len) {
    // Only the short buffer sets an error here, since a failing Info has already recorded its own.
    if (len < sizeof(zip_stat_t) || !Info()) {
      if (len < sizeof(zip_stat_t)) zip_error_set(&error_, ZIP_ER_INVAL, 0);
      return -1;
    }
    zip_stat_t* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    // The method tells libzip that the data is deflated already and is copied as it is.
    st->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME | ZIP_STAT_SIZE;
    st->comp_method = ZIP_CM_DEFLATE;
    st->mtime = info_.st_mtime;
    // Until the packing is complete the size is just what fstat gave; afterwards it is the count
    // of bytes really read.
    st->size = complete_ ? size_ : static_cast<zip_uint64_t>(info_.st_size);
    if (complete_) {
      st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
      st->crc = crc_;
      st->comp_size = compSize_;
    }
    return sizeof(zip_stat_t);
  }

  zip_int64_t Attributes(void* data, zip_uint64_t len) {
    if (len < sizeof(zip_file_attributes_t) || !Info()) {
      if (len < sizeof(zip_file_attributes_t)) zip_error_set(&error_, ZIP_ER_INVAL, 0);
      return -1;
    }
    auto* a = static_cast<zip_file_attributes_t*>(data);
    a->valid = ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
    a->host_system = ZIP_OPSYS_UNIX;
    // The Unix mode belongs in the upper 16 bits: a regular file with mode 0644 has st_mode
    // 0x81A4, which gives 0x81A40000.
    a->external_file_attributes = static_cast<zip_uint32_t>(info_.st_mode & 0xffff) << 16;
    return sizeof(zip_file_attributes_t);
  }

  bool Open() {
    Release();
    complete_ = false;
    // The file as it was opened when it was added, whatever stands at its name now.
    fd_ = ::fcntl(held_, F_DUPFD_CLOEXEC, 0);
    // A duplicated descriptor shares its file position with held_, so without the seek a second
    // open would start where the last pass stopped.
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return Failed(ZIP_ER_OPEN);
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return Failed(ZIP_ER_OPEN);
    info_ = now;
    haveInfo_ = true;
    crc_ = 0;
    size_ = 0;
    compSize_ = 0;
    pos_ = 0;
    if (static_cast<size_t>(now.st_size) <= kWholeFileLimit) return PackWhole(static_cast<size_t>(now.st_size));
    return StartStream();
  }

  // The file in one piece: read, CRC, deflate; data that does not shrink goes into stored
  // deflate blocks, which cost five bytes per 64 KiB.
  bool PackWhole(size_t expected) {
    // One byte more than expected shows growth: with 10 expected, a read of 11 means the file is
    // longer now. It also keeps the buffer non-empty for an empty file.
    std::vector<unsigned char> raw(expected + 1);
    ssize_t got = ReadFull(fd_, raw.data(), raw.size());
    if (got < 0) return Failed(ZIP_ER_READ);
    const size_t n = static_cast<size_t>(got);
    // fd_ must still be open here, because StartStream rewinds it and reads the file again from
    // the start.
    if (n > expected) return StartStream();  // it grew meanwhile
    ::close(fd_);
    fd_ = -1;
    size_ = n;
    crc_ = static_cast<zip_uint32_t>(libdeflate_crc32(0, raw.data(), n));
    libdeflate_compressor* c = Compressor(level_);
    if (!c) return Failed(ZIP_ER_MEMORY);
    packed_.resize(libdeflate_deflate_compress_bound(c, n));
    size_t out = libdeflate_deflate_compress(c, raw.data(), n, packed_.data(), packed_.size());
    // An empty file comes this way too, as any output is at least as long as its 0 bytes.
    if (out == 0 || out >= n) {
      libdeflate_compressor* stored = Compressor(0);
      if (!stored) return Failed(ZIP_ER_MEMORY);
      packed_.resize(libdeflate_deflate_compress_bound(stored, n));
      out = libdeflate_deflate_compress(stored, raw.data(), n, packed_.data(), packed_.size());
    }
    // Read takes the vector's size as the end of the data, so the unused part of the bound has to
    // go.
    packed_.resize(out);
    compSize_ = out;
    whole_ = true;
    complete_ = true;
    return true;
  }

  // Larger files: zlib in raw-deflate mode over chunks of the file.
  bool StartStream() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return Failed(ZIP_ER_READ);
    // Zeroed allocator fields make zlib use its own, and avail_in of 0 makes the first Read load a
    // chunk.
    std::memset(&z_, 0, sizeof z_);
    // Negative window bits give raw deflate without zlib's header and trailer, the form a zip
    // entry holds.
    if (deflateInit2(&z_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return Failed(ZIP_ER_MEMORY);
    zInit_ = true;
    in_.resize(kStreamChunk);
    inEof_ = false;
    streamEnd_ = false;
    whole_ = false;
    return true;
  }

  zip_int64_t Read(unsigned char* out, zip_uint64_t len) {
    if (whole_) {
      // Once pos_ reaches the end this is 0, which tells libzip that the data is over.
      size_t n = static_cast<size_t>(std::min<zip_uint64_t>(len, packed_.size() - pos_));
      std::memcpy(out, packed_.data() + pos_, n);
      pos_ += n;
      return static_cast<zip_int64_t>(n);
    }
    if (!zInit_) {
      zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
      return -1;
    }
    // zlib counts in 32 bits, so a larger request is capped at 1 GiB and answered with a short
    // read.
    const uInt room = static_cast<uInt>(std::min<zip_uint64_t>(len, 1u << 30));
    z_.next_out = out;
    z_.avail_out = room;
    while (z_.avail_out > 0 && !streamEnd_) {
      // in_ is refilled only when zlib has used it up, since next_in points into it.
      if (z_.avail_in == 0 && !inEof_) {
        ssize_t got = ReadFull(fd_, in_.data(), in_.size());
        if (got < 0) return Fail(ZIP_ER_READ);
        if (got == 0) inEof_ = true;
        crc_ = static_cast<zip_uint32_t>(libdeflate_crc32(crc_, in_.data(), static_cast<size_t>(got)));
        size_ += static_cast<zip_uint64_t>(got);
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(got);
      }
      // After the end of input Z_FINISH is repeated, over several Reads if the output fills up,
      // until zlib reports Z_STREAM_END.
      int r = deflate(&z_, inEof_ ? Z_FINISH : Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        streamEnd_ = true;
      } else if (r != Z_OK && r != Z_BUF_ERROR) {
        zip_error_set(&error_, ZIP_ER_ZLIB, r);
        return -1;
      }
    }
    const zip_uint64_t produced = room - z_.avail_out;
    compSize_ += produced;
    if (streamEnd_) complete_ = true;
    return static_cast<zip_int64_t>(produced);
  }

  // Everything but what the final stat reports.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (zInit_) deflateEnd(&z_);
    zInit_ = false;
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity for
    // as long as the source lives.
    std::vector<unsigned char>().swap(packed_);
    std::vector<unsigned char>().swap(in_);
  }

  int held_;  // the file, open since it was added
  int level_;
  zip_error_t error_;
  struct stat info_ {};
  bool haveInfo_ = false;
  int fd_ = -1;
  bool whole_ = false;
  // True once crc_, size_ and compSize_ are final; Stat leaves out the CRC and packed size before
  // that.
  bool complete_ = false;
  std::vector<unsigned char> packed_;
  size_t pos_ = 0;
  z_stream z_{};
  bool zInit_ = false;
  std::vector<unsigned char> in_;
  bool inEof_ = false;
  bool streamEnd_ = false;
  zip_uint32_t crc_ = 0;
  zip_uint64_t size_ = 0;
  zip_uint64_t compSize_ = 0;
};

}  // namespace

// Tries the fastest compression on the start of the file to tell whether packing pays. pread
// leaves the file position alone. An empty or unreadable file answers false, a missing compressor
// true.
bool FirstBlockShrinks(int fd) {
  std::vector<unsigned char> block(kProbeBytes);
  ssize_t got;
  do {
    got = ::pread(fd, block.data(), block.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  libdeflate_compressor* fast = Compressor(1);
  if (!fast) return true;
  const size_t n = static_cast<size_t>(got);
  std::vector<unsigned char> out(n);
  // 0: the deflated block would not be smaller than the block itself.
  return libdeflate_deflate_compress(fast, block.data(), n, out.data(), n - 1) != 0;
}

// Takes over the descriptor in every case: it is closed here when the allocation fails, by the
// destructor when libzip refuses the source, and otherwise when libzip frees it.
zip_source_t* NewDeflatedFileSource(zip_t* za, int file, int level) {
  auto* state = new (std::nothrow) DeflatedFileSource(file, level);
  if (!state) {
    ::close(file);
    return nullptr;
  }
  zip_source_t* src = zip_source_function(
      za,
      [](void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<DeflatedFileSource*>(self)->Call(data, len, cmd);
      },
      state);
  if (!src) delete state;
  return src;
}

}  // namespace platform::zip
