#pragma once
// Storage of index nodes in fixed blocks: an element never moves once made, so a number (its
// position) names it for as long as it lives, and growing the pool copies nothing.
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class NodePool {
 public:
  static constexpr uint32_t kBlockBits = 12;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  T& operator[](uint32_t i) { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
  const T& operator[](uint32_t i) const { return blocks_[i >> kBlockBits][i & (kBlockSize - 1)]; }
  uint32_t size() const { return size_; }

  // A new element at the end (default-constructed); its number.
  uint32_t Add() {
    if ((size_ >> kBlockBits) >= blocks_.size()) blocks_.push_back(std::make_unique<T[]>(kBlockSize));
    return size_++;
  }
  void Clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  uint32_t size_ = 0;
};
