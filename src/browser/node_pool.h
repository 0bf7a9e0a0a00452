#pragma once
// Storage of index nodes in fixed blocks: an element never moves once made, so a number (its
// position) names it for as long as it lives, and growing the pool copies nothing. A block holds
// at least 2 MB of elements (see large_blocks.h); an element is constructed when it is added, so
// the unused rest of the last block costs no memory. From the second block on, a pool is taken to
// grow on: its blocks are made whole at once.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "browser/large_blocks.h"

template <class T>
class NodePool {
 public:
  static constexpr uint32_t BlockBits() {
    uint32_t bits = 12;
    while ((size_t{1} << bits) * sizeof(T) < large_blocks::kLargeBlock) ++bits;
    return bits;
  }
  static constexpr uint32_t kBlockBits = BlockBits();
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { Clear(); }

  T& operator[](uint32_t i) { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
  const T& operator[](uint32_t i) const { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
  uint32_t size() const { return size_; }

  // A new element at the end (default-constructed); its number.
  uint32_t Add() {
    if ((size_ >> kBlockBits) >= blocks_.size()) {
      blocks_.push_back(static_cast<T*>(large_blocks::Allocate(kBlockBytes, !blocks_.empty())));
    }
    new (&blocks_[size_ >> kBlockBits][size_ & (kBlockSize - 1)]) T();
    return size_++;
  }
  void Clear() {
    for (uint32_t i = 0; i < size_; ++i) (*this)[i].~T();
    for (T* block : blocks_) large_blocks::Free(block, kBlockBytes);
    blocks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kBlockBytes = size_t{kBlockSize} * sizeof(T);
  std::vector<T*> blocks_;
  uint32_t size_ = 0;
};
