#include "pipeline/run_files.h"

#include <cassert>
#include <climits>
#include <new>
#include <sys/mman.h>

#include "pipeline/block_pool.h"
#include "pipeline/pooled_array.h"
#include "pipeline/records.h"

PathNodeRecord* SourceRoots::Node(int index) const {
  return index >= 0 && index < Count() ? nodes_[static_cast<size_t>(index)] : nullptr;
}

int SourceRoots::Add(const MyCString& path, PathNodeRecord* node) {
  paths_.push_back(path);
  nodes_.push_back(node);
  return Count() - 1;
}

int SourceRoots::Find(const MyCString& path) const {
  for (int i = 0; i < Count(); ++i) {
    MyCString root = Path(i);
    while (!root.IsEmpty() && root.str().back() == '\\') root.str().pop_back();
    if (root == path) return i;
  }
  return -1;
}

void SourceRoots::Clear() {
  paths_.clear();
  nodes_.clear();
}

RunFileList::RunFileList() : pool_(std::make_unique<BlockPool>(1 << 20)) {}

namespace {
constexpr size_t ChunkBytes(int records) { return sizeof(FileRecord) * static_cast<size_t>(records); }
}  // namespace

RunFileList::~RunFileList() {
  // The records are never destroyed: their texts and versions go with the pool.
  for (FileRecord* chunk : chunks_) ::munmap(chunk, ChunkBytes(kChunkRecords));
  for (FileRecord* chunk : forgotten_) ::munmap(chunk, ChunkBytes(kChunkRecords));
}

void RunFileList::Forget() {
  forgotten_.insert(forgotten_.end(), chunks_.begin(), chunks_.end());
  chunks_.clear();
  count_ = 0;
}

FileRecord* RunFileList::NewRecord(const MyCString& name, int rootIndex, LONGLONG size, int versionRoom) {
  if (count_ == INT_MAX) return nullptr;
  if ((count_ >> kChunkShift) >= static_cast<int>(chunks_.size())) {
    // Filled at once, as the pool's blocks are: a chunk's pages faulted in one by one cost a
    // trap each (a million records, eighteen thousand), and all but the last chunk are used to
    // their end.
    void* chunk = ::mmap(nullptr, ChunkBytes(kChunkRecords), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (chunk == MAP_FAILED) return nullptr;
    try {
      chunks_.push_back(static_cast<FileRecord*>(chunk));
    } catch (const std::bad_alloc&) {
      ::munmap(chunk, ChunkBytes(kChunkRecords));
      return nullptr;
    }
  }
  // Made in the next place; it joins the list only with its name, so a failed one leaves the
  // place to the next record.
  FileRecord* r = new (Chunk(count_ >> kChunkShift) + (count_ & (kChunkRecords - 1))) FileRecord(pool_.get(), versionRoom);
  if (!r->SetName(FolderPrefix(name), name, name.GetLength())) return nullptr;
  r->rootIndex = static_cast<short>(rootIndex);
  r->size = size;
  ++count_;
  return r;
}

const NamePrefix* RunFileList::FolderPrefix(const MyCString& name) {
  const std::string& text = name.str();
  size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;  // as FileRecord::SetName drops them
  const size_t slash = text.rfind('\\');
  if (slash == std::string::npos || slash < begin) return nullptr;
  const std::string_view folder(text.data() + begin, slash + 1 - begin);
  // Names arrive folder by folder: the last prefix is asked first.
  if (lastPrefix_ && folder == std::string_view(lastPrefix_->Text(), lastPrefix_->length)) return lastPrefix_;
  if (auto it = prefixes_.find(folder); it != prefixes_.end()) return lastPrefix_ = it->second;
  const NamePrefix* made = NamePrefix::Make(pool_.get(), folder.data(), static_cast<int>(folder.size()));
  if (!made) return nullptr;
  prefixes_.emplace(std::string_view(made->Text(), made->length), made);
  return lastPrefix_ = made;
}

// ---- The scan's folder nodes, whose records lie side by side in the list ---------------------

void PathNodeRecord::TakeScannedFiles(const RunFileList* list, int first, int count) {
  assert(scannedCount_ == 0 && files.GetCount() == 0);
  scannedList_ = count > 0 ? list : nullptr;
  firstScanned_ = first;
  scannedCount_ = count > 0 ? count : 0;
}

FileRecord* PathNodeRecord::FindFile(const CString& fullName, int& position) const {
  int hint = -1;
  return FindFile(fullName, position, hint);
}

FileRecord* PathNodeRecord::FindFile(const CString& fullName, int& position, int& hint) const {
  if (hint >= -1 && hint + 1 < scannedCount_) {
    FileRecord* next = scannedList_->At(firstScanned_ + hint + 1);
    if (next->CompareName(fullName, fullName.GetLength()) == 0) {
      ++hint;
      return next;
    }
  }
  for (int low = 0, high = scannedCount_ - 1; low <= high;) {
    const int middle = low + (high - low) / 2;
    FileRecord* record = scannedList_->At(firstScanned_ + middle);
    const int order = record->CompareName(fullName, fullName.GetLength());
    if (order == 0) {
      hint = middle;
      return record;
    }
    if (order > 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  if (FindSortedByKey(files, position, fullName, FileRecord::CompareNameKey) == 0)
    return static_cast<FileRecord*>(files.GetAt(position));
  return nullptr;
}
