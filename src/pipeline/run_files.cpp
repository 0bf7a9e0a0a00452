#include "pipeline/run_files.h"

#include "pipeline/block_pool.h"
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
    if (!root.IsEmpty() && root.str().back() == '\\') root.str().pop_back();
    if (root == path) return i;
  }
  return -1;
}

void SourceRoots::Clear() {
  paths_.clear();
  nodes_.clear();
}

RunFileList::RunFileList() : pool_(std::make_unique<BlockPool>(1 << 20)) {}

RunFileList::~RunFileList() = default;

FileRecord* RunFileList::NewRecord(const MyCString& name, int rootIndex, LONGLONG size, int versionRoom) {
  FileRecord* r = NewFileRecord(pool_.get(), versionRoom);
  if (!r || !r->SetName(FolderPrefix(name), name, name.GetLength())) return nullptr;
  r->rootIndex = static_cast<short>(rootIndex);
  r->size = size;
  files_.Add(r);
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
