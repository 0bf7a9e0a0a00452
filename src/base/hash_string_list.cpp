/*
 * Keeps a set of strings and a dictionary from names to ids. In the string set the hash picks a
 * bucket and a binary search in it yields either "present" or the place to insert, so adding and
 * testing share one path. This works only while strings that Compare calls equal hash alike and
 * each bucket stays in Compare's order. The dictionary looks names up in one map and ids in
 * another; its counts by last character are kept beside them and play no part in lookups.
 */
#include "base/hash_string_list.h"

#include <cstring>

// --------------------------------------------------------------------------- CHashStringList

CHashStringList::CHashStringList(int buckets, BOOL ignoreCase)
    : buckets_(new PointerArray(buckets > 0 ? buckets : 1)), ignoreCase_(ignoreCase) {
  // The initializer limits only the size it passes on; the loop needs the same limit. At least one
  // bucket must exist, since BucketOf divides by their number.
  if (buckets < 1) buckets = 1;
  for (int b = 0; b < buckets; ++b) buckets_->Add(new PointerArray(1));
}

CHashStringList::~CHashStringList() {
  for (int b = buckets_->GetCount() - 1; b >= 0; --b) {
    PointerArray* bucket = Bucket(b);
    // The arrays hold untyped pointers, so the items are cast back and deleted here, before the
    // bucket through which they are reached.
    for (int i = bucket->GetCount() - 1; i >= 0; --i)
      delete static_cast<CStringItem*>(bucket->GetAt(i));
    delete bucket;
  }
  delete buckets_;
}

int CHashStringList::Compare(const MyCString& item, const MyCString& s) const {
  const int r = item.CompareNoCase(s);
  if (r != 0 || ignoreCase_) return r;
  // Reached only for strings equal without case. "A.txt" and "a.txt" give -1 here and stay two
  // entries; with ignoreCase_ they have returned 0 above.
  const int exact = std::strcmp(item, s);
  return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

int CHashStringList::Hash(const MyCString& s) {
  const std::string& text = s.str();
  const int len = static_cast<int>(text.size());
  if (len == 0) return 0;
  // Up to 50 bytes each byte is taken; a text of 200 bytes has step 4.0 and is sampled at 0, 4, 8
  // up to 196.
  const double step = len / 50.0 >= 1.0 ? len / 50.0 : 1.0;
  int sum = 0;
  int k = 0;
  for (double position = 0.0; static_cast<int>(position) < len; position += step) {
    const int at = static_cast<int>(position);
    unsigned char byte = static_cast<unsigned char>(text[static_cast<size_t>(at)]);
    // Fold as MyCString::CompareNoCase does ('a'..'z' and the five codes before them), so the
    // strings it finds equal share a bucket; and the lower-case umlauts ä ö ü (C3 A4, C3 B6,
    // C3 BC in UTF-8) onto Ä Ö Ü (C3 84, C3 96, C3 9C).
    if (byte >= 0x5B && byte <= 0x7A) {
      byte = static_cast<unsigned char>(byte - 32);
    } else if ((byte == 0xA4 || byte == 0xB6 || byte == 0xBC) && at > 0 &&
               static_cast<unsigned char>(text[static_cast<size_t>(at) - 1]) == 0xC3) {
      byte = static_cast<unsigned char>(byte - 0x20);
    }
    // Bytes from 0x80 count as negative, so the sum can be negative. The weights 1, 2 and one half
    // make order matter: "ab" and "Ab" both give 65 + 2 * 66 = 197, "ba" gives 196.
    const int c = static_cast<signed char>(byte);
    ++k;
    switch (k % 3) {
      case 1: sum += c; break;
      case 2: sum += 2 * c; break;
      default: sum += c >> 1; break;  // halved, rounded down
    }
  }
  return sum;
}

int CHashStringList::BucketOf(const MyCString& s) const {
  const int n = buckets_->GetCount();
  // The remainder takes the sign of the sum: -309 with 10 buckets leaves -9, which becomes bucket
  // 1.
  const int r = Hash(s) % n;
  return r < 0 ? r + n : r;
}

int CHashStringList::FindInBucket(int bucket, const MyCString& s) const {
  const PointerArray* items = Bucket(bucket);
  int low = 0, high = items->GetCount();
  while (low < high) {
    const int middle = (low + high) / 2;
    const int r = Compare(static_cast<CStringItem*>(items->GetAt(middle))->GetText(), s);
    // -1 means found, the reverse of a usual search, because any other result is an insertion
    // index. Looking for "b" among "a" and "c" ends with 1.
    if (r == 0) return -1;
    if (r < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

int CHashStringList::Add(const MyCString& s) {
  const int b = BucketOf(s);
  const int at = FindInBucket(b, s);
  if (at < 0) return -1;
  Bucket(b)->InsertAt(at, new CStringItem(s));
  return ++count_;
}

BOOL CHashStringList::Exists(const MyCString& s) const { return FindInBucket(BucketOf(s), s) < 0; }

HashListPosition CHashStringList::GetStartPosition() const {
  for (int b = 0; b < buckets_->GetCount(); ++b)
    if (Bucket(b)->GetCount() > 0) return HashListPosition{b, 0};
  return HashListPosition{};
}

// Moves pos on before returning, so the last text comes back together with x = -1; test pos before
// the call, not after it. An Add during the walk can shift the indexes.
MyCString CHashStringList::GetNext(HashListPosition& pos) const {
  if (pos.x < 0 || pos.x >= buckets_->GetCount()) return MyCString();
  const PointerArray* bucket = Bucket(pos.x);
  if (pos.y < 0 || pos.y >= bucket->GetCount()) return MyCString();
  MyCString text = static_cast<CStringItem*>(bucket->GetAt(pos.y))->GetText();
  if (pos.y + 1 < bucket->GetCount()) {
    ++pos.y;
    return text;
  }
  for (int b = pos.x + 1; b < buckets_->GetCount(); ++b) {
    if (Bucket(b)->GetCount() > 0) {
      pos = HashListPosition{b, 0};
      return text;
    }
  }
  pos = HashListPosition{};
  return text;
}

// ------------------------------------------------------------------------------ CNameIdTable

int CNameIdTable::BucketOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 36 + (c - 'A');
  return 62;
}

CNameIdTable& CNameIdTable::Reset() {
  highest_ = -1;
  std::memset(counts_, 0, sizeof counts_);
  latest_.clear();
  idUses_.clear();
  return *this;
}

int CNameIdTable::Add(const MyCString& name, int id) {
  if (name.IsEmpty()) return -1;
  if (id < 0)
    id = highest_ + 1;
  else if (ContainsId(id))
    return -1;
  // Must be asked before the name is written below, or each name would seem present.
  const bool present = Lookup(name) >= 0;
  latest_[name.str()] = id;
  ++idUses_[id];
  ++counts_[BucketOf(name.str().back())];
  if (id > highest_) highest_ = id;
  // The highest id, not necessarily the one just stored: after ids 0 and 5, adding a new name with
  // id 3 returns 5.
  return present ? -1 : highest_;
}

int CNameIdTable::Lookup(const MyCString& name) const {
  if (name.IsEmpty()) return -1;
  auto it = latest_.find(name.str());
  return it == latest_.end() ? -1 : it->second;
}

int CNameIdTable::LookupText(const char* chars, int length) const {
  if (!chars || length <= 0) return -1;
  auto it = latest_.find(std::string(chars, static_cast<size_t>(length)));
  return it == latest_.end() ? -1 : it->second;
}

void CNameIdTable::RecomputeMaxId() {
  highest_ = -1;
  // Goes through the ids, not the names, because an id stays taken after its name has received a
  // newer one.
  for (const auto& [id, uses] : idUses_)
    if (id > highest_) highest_ = id;
}
