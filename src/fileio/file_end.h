#pragma once
// The one shape of what a file system opens (FileSystem::OpenRead and OpenWrite): a plain file, a
// reader that keeps its folder open, a writer below a folder, the source or the target of one
// copy. Each of them is a FileEnd, and an opening hands its end out as an OpenedEnd, so that the
// interface names no end type it does not define itself.
#include <memory>

class FileEnd {
 public:
  virtual ~FileEnd() = default;
};

// An opened end, or none (with the last error as the opening left it).
class OpenedEnd {
 public:
  OpenedEnd() = default;
  template <class End>
  OpenedEnd(std::unique_ptr<End> end) : end_(std::move(end)) {}  // an end of any kind is an opened end
  explicit operator bool() const { return end_ != nullptr; }
  // The end as the type its purpose hands out; null when there is none or it is of another type.
  template <class End>
  std::unique_ptr<End> Take() {
    End* end = dynamic_cast<End*>(end_.get());
    if (!end) return nullptr;
    end_.release();
    return std::unique_ptr<End>(end);
  }

 private:
  std::unique_ptr<FileEnd> end_;
};
