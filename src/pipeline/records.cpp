/*
 * Holds the records of a run: files with their name, presence history and list of versions, the
 * directory nodes, and the backup dates. A file record lives either on the heap, where it owns its
 * texts, list and versions, or in a BlockPool, where replaced texts and outgrown lists are simply
 * left behind until the pool goes. Nearly every FileRecord method therefore asks GetPool first. In
 * a pool, records may share text bytes and name prefixes, which works because stored bytes are
 * never changed in place.
 */
#include "pipeline/records.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>

#include "pipeline/pooled_array.h"
#include "platform/errors/errors.h"

// ---- FileRecord ------------------------------------------------------------------------------

// A run holds one record per file: its size is watched.
static_assert(sizeof(FileRecord) <= 56, "a file record grew");
static_assert(FR_OWN_DATABASE_PART <= 0xFFFF, "the record's flags hold 16 bits");
static_assert(sizeof(VersionRecord) <= 24, "a version record grew");

int RecordText::Compare(const char* text, int length) const {
  return CompareTextBytes(data_, length_, text, length);
}

// The texts of a record outside a pool, allocated by ReplaceText at the first text that is not
// empty.
struct FileRecord::HeapTexts {
  std::string name;
  std::string history;
};

// The result points into the string, so it holds only until that text is replaced or the record is
// destroyed. The HeapTexts must exist.
RecordText FileRecord::HeapText(bool history) const {
  const std::string& text = history ? Heap()->history : Heap()->name;
  return RecordText(text.data(), static_cast<int>(text.size()));
}

FileRecord::FileRecord() { Init(nullptr); }

// Init comes first because ReserveVersions asks GetPool where to take the list from.
FileRecord::FileRecord(BlockPool* pool, int versionRoom) {
  Init(pool);
  ReserveVersions(versionRoom);
}

void FileRecord::Init(BlockPool* p) {
  // Pooled texts live in the pool; heap ones are freed with the record.
  KeepWhole(p);
  lastWrite = MinimumTime;
}

FileRecord::~FileRecord() {
  // Pooled records are never destroyed; their memory goes with the pool.
  assert(!GetPool());
  // Where assert is compiled out, a pooled record is still left untouched here.
  if (GetPool()) return;
  if (where_ & kHeapTag) delete Heap();
  // The heap pointer is dead now. The bare pool tag carries no pool, so that FreeList below still
  // releases the list.
  where_ = kPoolTag;
  VersionRecord** slots = Slots();
  for (int i = Count() - 1; i >= 0; --i) DeleteVersionRecord(slots[i], nullptr);
  FreeList();
}

// The block was allocated as a char array that begins with the ListHead, so it is released from
// the head and as char, not from the first slot.
void FileRecord::FreeList() {
  // Pooled lists go with the pool.
  if (hasList_ && !GetPool()) delete[] reinterpret_cast<char*>(Head());
}

// Replaces the name or the history. A text that is too long is refused before its length is
// narrowed to a WORD; a null or negative-length one counts as empty. On failure the old text
// stays.
BOOL FileRecord::ReplaceText(bool history, const char* data, int length) {
  if (length > PooledString::kMaxLength) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  if (length <= 0 || !data) length = 0;
  BlockPool* pool = GetPool();
  if (!pool) {
    // A heap record owns its texts; `data` may be them, so the copy is made first.
    try {
      std::string copy(data ? data : "", static_cast<size_t>(length));
      if (!(where_ & kHeapTag)) {
        if (length == 0) return TRUE;
        // The tag is kept in address bits that the alignment of the allocation leaves zero.
        where_ = reinterpret_cast<uintptr_t>(new HeapTexts) | kHeapTag;
      }
      (history ? Heap()->history : Heap()->name) = std::move(copy);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    return TRUE;
  }
  uint32_t& ref = history ? historyRef_ : nameRef_;
  if (length == 0) {
    ref = BlockPool::kNoText;
    if (!history) nameLength_ = 0;
    return TRUE;
  }
  // Always new bytes: the old ones may be shared with another record, and `data` may be them.
  // Texts are read with their length only and take no end byte; a history keeps its length in
  // front of its bytes.
  const int head = history ? kCountBytes : 0;
  // A name of 12 bytes takes 12 here and its length goes to nameLength_; a history of 12 bytes
  // takes kCountBytes more.
  char* bytes = nullptr;
  const uint32_t made = pool->AllocRefText(head + length, &bytes);
  if (made == BlockPool::kNoText) return FALSE;
  const WORD count = static_cast<WORD>(length);
  if (history) std::memcpy(bytes, &count, sizeof count);
  std::memcpy(bytes + head, data, static_cast<size_t>(length));
  // The reference changes only once the new bytes are complete, so a failed allocation above
  // leaves the old text in force.
  ref = made;
  if (!history) nameLength_ = count;
  return TRUE;
}

BOOL FileRecord::SetPresenceHistory(const char* text, int length) { return ReplaceText(true, text, length); }

// Within one pool only the reference is copied. A later ReplaceText on either record writes new
// bytes and so does not alter the other's history.
BOOL FileRecord::TakePresenceHistory(const FileRecord& other) {
  if (&other == this) return TRUE;
  if (!GetPool() || GetPool() != other.GetPool()) {
    const RecordText h = other.PresenceHistory();
    return ReplaceText(true, h.GetData(), h.GetLength());
  }
  historyRef_ = other.historyRef_;
  return TRUE;
}

// Makes room for at least `total` versions and never shrinks. One block holds the ListHead and
// then the pointers; running out of memory throws, unlike the text methods, which return FALSE.
void FileRecord::ReserveVersions(int total) {
  const int room = Room();
  if (total <= room) return;
  BlockPool* pool = GetPool();
  // Pooled lists are never given back, so a pooled list grows only by what is asked.
  const size_t bytes = sizeof(ListHead) + sizeof(VersionRecord*) * static_cast<size_t>(total);
  char* block = pool ? static_cast<char*>(pool->Alloc(static_cast<int>(bytes))) : new (std::nothrow) char[bytes];
  if (!block) throw std::bad_alloc();
  const int count = Count();
  *reinterpret_cast<ListHead*>(block) = ListHead{static_cast<uint32_t>(total), static_cast<uint32_t>(count)};
  auto** slots = reinterpret_cast<VersionRecord**>(block + sizeof(ListHead));
  if (count > 0) std::memcpy(slots, Slots(), sizeof(VersionRecord*) * static_cast<size_t>(count));
  // The old list may go only after its pointers are copied, and before the fields below describe
  // the new block, or FreeList would release the new one.
  FreeList();
  versionSlots_ = slots;
  hasList_ = 1;
  // The count now stands in the list's head.
  oneCount_ = 0;
}

// Inserts before position n, which is clamped: a negative n puts the version first, one past the
// end appends it.
void FileRecord::InsertVersion(int n, VersionRecord* v) {
  const int count = Count();
  n = std::clamp(n, 0, count);
  // Grows by half, at least by one: a full list of 1 goes to 2, of 4 to 6, of 6 to 9. Slots must
  // be fetched afterwards, since the list may have moved.
  if (count == Room()) ReserveVersions(count + std::max(1, count / 2));
  VersionRecord** slots = Slots();
  std::memmove(slots + n + 1, slots + n, sizeof(VersionRecord*) * static_cast<size_t>(count - n));
  slots[n] = v;
  SetCount(count + 1);
}

// Brings version n to the front and keeps the cyclic order: a b c d with n = 1 becomes b c d a.
void FileRecord::RotateVersions(int n) {
  if (n <= 0 || n >= Count()) return;
  VersionRecord** slots = Slots();
  std::rotate(slots, slots + n, slots + Count());
}

// Only takes the pointer out of the list; the VersionRecord is not freed, so the caller must still
// dispose of it or insert it elsewhere.
void FileRecord::RemoveVersion(int n) {
  const int count = Count();
  if (n < 0 || n >= count) return;
  VersionRecord** slots = Slots();
  std::memmove(slots + n, slots + n + 1, sizeof(VersionRecord*) * static_cast<size_t>(count - n - 1));
  SetCount(count - 1);
}

BOOL FileRecord::SetName(const CString& text) { return SetName(text, text.GetLength()); }

BOOL FileRecord::SetName(const char* s, int length) { return SetName(nullptr, s, length); }

// Leading spaces are dropped before the length check and the prefix comparison. With the prefix
// "src\" the name "src\main.c" is stored as "main.c"; a prefix that does not match or belongs to
// another pool is ignored and the name kept whole.
BOOL FileRecord::SetName(const NamePrefix* prefix, const char* s, int length) {
  while (length > 0 && *s == ' ') {
    ++s;
    --length;
  }
  if (length > PooledString::kMaxLength) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  // A prefix is shared only within its pool.
  BlockPool* pool = GetPool();
  const bool shared = prefix && pool && prefix->pool == pool && prefix->length <= length &&
                      std::memcmp(prefix->Text(), s, prefix->length) == 0;
  const int skip = shared ? prefix->length : 0;
  // The text is replaced before where_ changes: if this fails, the old text still goes with its
  // old prefix.
  if (!ReplaceText(false, s + skip, length - skip)) return FALSE;
  if (shared)
    where_ = reinterpret_cast<uintptr_t>(prefix);
  else
    KeepWhole(pool);
  return TRUE;
}

MyCString FileRecord::GetName() const {
  const NamePrefix* prefix = Prefix();
  if (!prefix) return NameText().GetCString();
  MyCString full;
  full.str().reserve(static_cast<size_t>(prefix->length + NameText().GetLength()));
  AppendName(full.str());
  return full;
}

void FileRecord::AppendName(std::string& out) const {
  if (const NamePrefix* prefix = Prefix()) out.append(prefix->Text(), prefix->length);
  const RecordText name = NameText();
  // An empty text may have no data pointer, which append must not be given.
  if (name.GetData()) out.append(name.GetData(), static_cast<size_t>(name.GetLength()));
}

// The sign is the reverse of memcmp's: positive when the record sorts before the text. For the
// prefix "src\" the text "tab" gives 1 and "sr" gives -1, both without reading the rest of the
// name.
int FileRecord::CompareName(const char* text, int length) const {
  const NamePrefix* prefix = Prefix();
  if (!prefix) return NameText().Compare(text, length);
  const int head = prefix->length;
  const int n = std::min(head, length);
  if (n > 0) {
    const int d = std::memcmp(prefix->Text(), text, static_cast<size_t>(n));
    if (d < 0) return 1;
    if (d > 0) return -1;
  }
  if (length < head) return -1;  // the text ends inside the prefix: the record sorts after it
  return NameText().Compare(text + head, length - head);
}

// Fields and texts are replaced, but the other's versions are added after those already here, each
// as a new record. A text that cannot be stored makes the result FALSE, yet the copying goes on; a
// version that cannot be allocated ends it with the earlier ones added.
BOOL FileRecord::Copy(const FileRecord& other) {
  if (&other == this) return TRUE;
  size = other.size;
  lastWrite = other.lastWrite;
  flags = other.flags;
  zipPart = other.zipPart;
  rootIndex = other.rootIndex;
  crc = other.crc;
  controlLinePos = other.controlLinePos;
  // Texts and prefixes are shared only within their pool; a record elsewhere keeps the whole
  // name and a history of its own.
  BOOL ok = TRUE;
  if (GetPool() && other.GetPool() == GetPool()) {
    nameRef_ = other.nameRef_;
    nameLength_ = other.nameLength_;
    where_ = other.where_;
  } else {
    const MyCString whole = other.GetName();
    ok = ReplaceText(false, whole, whole.GetLength());
    // Dropping the prefix before the whole name is stored would leave a failed copy with a
    // truncated old name.
    if (ok) KeepWhole(GetPool());
  }
  if (!TakePresenceHistory(other)) ok = FALSE;
  const int n = other.Count();
  ReserveVersions(Count() + n);
  for (int i = 0; i < n; ++i) {
    VersionRecord* v = NewVersionRecord(GetPool());
    if (!v) return FALSE;
    v->Copy(*other.Slots()[i]);
    AddVersion(v);
  }
  return ok;
}

// The prefix text follows the structure in the same pool block, without an end byte. Null comes
// back for no pool, a length out of range or a failed allocation.
NamePrefix* NamePrefix::Make(BlockPool* pool, const char* text, int length) {
  if (!pool || length < 0 || length > PooledString::kMaxLength) return nullptr;
  auto* p = static_cast<NamePrefix*>(pool->Alloc(static_cast<int>(sizeof(NamePrefix)) + length));
  if (!p) return nullptr;
  p->pool = pool;
  p->length = static_cast<WORD>(length);
  if (length > 0) std::memcpy(p + 1, text, static_cast<size_t>(length));
  return p;
}

// A record made without a pool must be deleted by its owner; a pooled one must not be.
FileRecord* NewFileRecord(BlockPool* pool, int versionRoom) {
  if (!pool) return new FileRecord(nullptr, versionRoom);
  return pool->New<FileRecord>(pool, versionRoom);
}

// ---- VersionRecord ---------------------------------------------------------------------------

VersionRecord::VersionRecord() {
  fileTime = MinimumTime;
  backupDate = DateValue(MinimumTime, TRUE);
}

void VersionRecord::Copy(const VersionRecord& other) {
  state = other.state;
  zipPart = other.zipPart;
  fileTime = other.fileTime;
  backupDate = other.backupDate;
  listMark = other.listMark;
}

VersionRecord* NewVersionRecord(BlockPool* pool) {
  if (!pool) return new VersionRecord();
  return pool->New<VersionRecord>();
}

// The pool must be the one the version was made with, or null for the heap. Null versions are
// ignored.
void DeleteVersionRecord(VersionRecord* version, BlockPool* pool) {
  if (!version) return;
  if (pool)
    pool->Free(version, sizeof(VersionRecord));
  else
    delete version;
}

// ---- PathNodeRecord --------------------------------------------------------------------------

PathNodeRecord::PathNodeRecord(PathNodeRecord* p) : parent(p), subdirs(1), files(1) {}

// Deletes the whole subtree by recursion, while the entries of `files` are left alone.
PathNodeRecord::~PathNodeRecord() {
  for (int i = subdirs.GetCount() - 1; i >= 0; --i) delete static_cast<PathNodeRecord*>(subdirs.GetAt(i));
}

// Built from the root down, with one backslash after each name: "C:\" above "Data" gives
// "C:\Data\". An empty name still adds a backslash.
MyCString PathNodeRecord::GetFullPath() const {
  MyCString full = parent ? parent->GetFullPath() : MyCString();
  full += name;
  if (name.IsEmpty() || name[name.GetLength() - 1] != '\\') full += '\\';
  return full;
}

// FindFile and TakeScannedFiles: beside the run's file list they search (run_files.cpp).

// ---- BackupDateRecord ------------------------------------------------------------------------

BackupDateRecord::BackupDateRecord() : deletable(1), zipParts(1) {}

// Entries are deleted as CObject, so they must have been stored as CObject pointers. Those of
// `deletable` are not deleted here.
BackupDateRecord::~BackupDateRecord() {
  for (int i = zipParts.GetCount() - 1; i >= 0; --i) {
    delete static_cast<CObject*>(zipParts.GetAt(i));
    zipParts.RemoveLast();
  }
}
