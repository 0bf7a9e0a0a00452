/*
 * Keeps the records of an index in memory: media, the version references that belong to them, and
 * the lines of a file list with their sort orders. A medium's PendingList points to its
 * references, and references can be joined in a ring that may span several media; deleting a
 * medium or a reference takes the whole ring along and clears its list entries. List lines are
 * recycled through a free list shared under a mutex: they are acquired, filled from a file or
 * directory, sorted and released.
 */
#include "catalog/index_records.h"

#include <mutex>

#include "base/date_texts.h"
#include "base/string_item.h"
#include "fileio/file_queries.h"

// ---- ArchiveMediumRecord -------------------------------------------------------------------

ArchiveMediumRecord::ArchiveMediumRecord() : Time(MinimumTime) {}

ArchiveMediumRecord::~ArchiveMediumRecord() {
  // A reference's destructor nulls its own entry and deletes the rest of its ring, which may
  // stand further down this list: those entries are null by the time the walk meets them.
  for (int i = PendingList.GetCount() - 1; i >= 0; --i) {
    if (auto* ref = static_cast<VersionReference*>(PendingList.GetAt(i))) delete ref;
  }
}

BOOL ArchiveMediumRecord::IsEqual(const ArchiveMediumRecord& o) const {
  return Index == o.Index && Time == o.Time && DatPath.Compare(o.DatPath) == 0 && Comment.Compare(o.Comment) == 0 &&
         FirstPart == o.FirstPart && LastPart == o.LastPart && StoredInDataBase == o.StoredInDataBase;
}

// PendingList is left out on purpose: the destructor deletes the references in it, so two records
// sharing them would delete them twice.
void ArchiveMediumRecord::CopyValues(const ArchiveMediumRecord& o) {
  Index = o.Index;
  Time = o.Time;
  DatPath = o.DatPath;
  Comment = o.Comment;
  FirstPart = o.FirstPart;
  LastPart = o.LastPart;
  StoredInDataBase = o.StoredInDataBase;
}

// ---- SourcePathIndexRecord -----------------------------------------------------------------

SourcePathIndexRecord::SourcePathIndexRecord() = default;

SourcePathIndexRecord::~SourcePathIndexRecord() {
  for (int pos = MediaPaths.GetFirstIndex(); pos >= 0;) {
    delete static_cast<CObject*>(MediaPaths.GetNext(pos));
  }
  MediaPaths.RemoveAll();
}

// ---- VersionReference ----------------------------------------------------------------------

VersionReference::VersionReference(ArchiveMediumRecord* medium, VersionReference* partner)
    : Medium(medium), next_(this) {
  // The new reference goes in right behind its partner: A-B with partner A becomes A-C-B. Without
  // a partner it stays a ring of one, pointing to itself.
  if (partner) {
    next_ = partner->next_;
    partner->next_ = this;
  }
}

// Deletes the whole ring, not just this reference; call Unlink() first to delete one alone.
VersionReference::~VersionReference() {
  if (Medium) {
    const int slot = Medium->PendingList.Find(this);
    if (slot >= 0) Medium->PendingList.SetAt(slot, nullptr);
  }
  // Take the others out first, so that their destructors find themselves alone.
  VersionReference* other = next_;
  next_ = this;
  while (other != this) {
    VersionReference* following = other->next_;
    other->next_ = other;
    delete other;
    other = following;
  }
}

// The ring is linked one way only, so the walk goes all the way round to find the predecessor.
// Medium and its PendingList entry stay as they are.
BOOL VersionReference::Unlink() {
  if (next_ == this) return FALSE;
  VersionReference* before = next_;
  while (before->next_ != this) before = before->next_;
  before->next_ = next_;
  next_ = this;
  return TRUE;
}

int VersionReference::RingSize() const {
  int n = 1;
  for (const VersionReference* r = next_; r != this; r = r->next_) ++n;
  return n;
}

// ---- FileListLine --------------------------------------------------------------------------

namespace {

std::mutex g_freeMutex;
FileListLine* g_freeList = nullptr;
int g_freeCount = 0;

// The sort orders need pointers to the lines themselves, not to array slots that hold such
// pointers.
const FileListLine* L(const void* p) { return static_cast<const FileListLine*>(p); }

}  // namespace

FileListLine* FileListLine::Acquire() {
  FileListLine* line = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_freeMutex);
    if (g_freeList) {
      line = g_freeList;
      g_freeList = line->Link;
      --g_freeCount;
    }
  }
  if (!line) line = new FileListLine();
  // Old contents are cleared here and not in Release(). No lock is needed, as the line has already
  // left the free list.
  line->Reset();
  return line;
}

// The caller must not touch the line afterwards or release it again: twice in a row would make
// Link point to the line itself, and FreeAll() would delete it twice.
void FileListLine::Release() {
  std::lock_guard<std::mutex> lock(g_freeMutex);
  Link = g_freeList;
  g_freeList = this;
  ++g_freeCount;
}

void FileListLine::FreeAll() {
  FileListLine* list;
  {
    std::lock_guard<std::mutex> lock(g_freeMutex);
    // The list is detached under the lock and deleted outside it, so other threads do not wait for
    // the deletes. Lines still in use are not affected.
    list = g_freeList;
    g_freeList = nullptr;
    g_freeCount = 0;
  }
  while (list) {
    FileListLine* next = list->Link;
    delete list;
    list = next;
  }
}

int FileListLine::FreeCount() {
  std::lock_guard<std::mutex> lock(g_freeMutex);
  return g_freeCount;
}

void FileListLine::Reset() {
  Link = nullptr;
  DirNode = nullptr;
  FileNode = nullptr;
  Name.Empty();
  Extension.Empty();
  Time = MinimumTime;
  DateText.Empty();
  SizeText.Empty();
  SizeUnit.Empty();
  Size = 0;
  Number = 0;
}

void FileListLine::SetNameAndTime(const MyCString& name, const TimeValue& time) {
  Name = name;
  Name.MakeUpper();
  const int dot = name.ReverseFind('.');
  Extension = dot >= 0 ? name.Mid(dot + 1) : MyCString();
  Extension.MakeUpper();
  Time = time;
  // MinimumTime stands for "no time" and leaves the date column empty.
  if (time != MinimumTime)
    DateText = time.Format(IsGermanDateDisplay() ? "%d.%m.%Y %H:%M" : "%Y-%m-%d %H:%M");
  else
    DateText.Empty();
}

void FileListLine::FillFromFile(CObject* fileNode, const MyCString& name, const MyCString& parentPath,
                                const TimeValue& newestVersionTime, int64_t size) {
  FileNode = fileNode;
  MyCString shown = name;
  if (shown.IsEmpty()) {
    // The source path is a single file: show the last part of its directory path.
    MyCString path = parentPath;
    // The separator has to go first, else nothing would follow the last one: "D:\Data\Letter.txt\"
    // gives "Letter.txt".
    RemoveTrailingBackslash(path);
    shown = path.Mid(path.ReverseFind('\\') + 1);
  }
  // The extension comes from the node's own name, even when it is empty.
  SetNameAndTime(shown, newestVersionTime);
  const int dot = name.ReverseFind('.');
  Extension = dot >= 0 ? name.Mid(dot + 1) : MyCString();
  Extension.MakeUpper();
  Size = size;
  MyCString unit;
  FormatSizeParts(size, SizeText, unit);
  SizeUnit = " " + unit;
}

// FileNode stays null as Reset() left it, which is how CompareLinesBySize knows that a line has no
// size to compare.
void FileListLine::FillFromDirectory(CObject* dirNode, const MyCString& name, const TimeValue& time) {
  DirNode = dirNode;
  SetNameAndTime(name, time);
}

// ---- Sort orders ---------------------------------------------------------------------------

int CompareLinesByName(const void* a, const void* b) { return L(a)->Name.CompareNoCase(L(b)->Name); }
// Swapping the arguments reverses the order and still gives 0 for equal names.
int CompareLinesByNameDescending(const void* a, const void* b) { return CompareLinesByName(b, a); }

int CompareLinesByExtension(const void* a, const void* b) {
  return L(a)->Extension.CompareNoCase(L(b)->Extension);
}
int CompareLinesByExtensionDescending(const void* a, const void* b) { return CompareLinesByExtension(b, a); }

int CompareLinesByTime(const void* a, const void* b) {
  if (L(a)->Time == L(b)->Time) return 0;
  return L(a)->Time < L(b)->Time ? -1 : 1;
}
int CompareLinesByTimeDescending(const void* a, const void* b) { return CompareLinesByTime(b, a); }

int CompareLinesBySize(const void* a, const void* b) {
  if (!L(a)->FileNode || !L(b)->FileNode) return 0;
  // Compared as unsigned, a negative size counts as huge: -1 sorts behind every other size.
  const auto x = static_cast<uint64_t>(L(a)->Size);
  const auto y = static_cast<uint64_t>(L(b)->Size);
  if (x == y) return 0;
  return x < y ? -1 : 1;
}
int CompareLinesBySizeDescending(const void* a, const void* b) { return CompareLinesBySize(b, a); }
