#pragma once
// CHashStringList: a grow-only set of strings (file paths above all) in hashed buckets, each a
// sorted PointerArray of CStringItems. CNameIdTable: a small dictionary from names to ids,
// bucketed by the last character of the name.
#include <string>
#include <unordered_map>

#include "base/mycstring.h"
#include "base/arrays.h"
#include "base/string_item.h"

// Iteration position: x = bucket, y = index in the bucket; (-1, -1) when there is no more.
struct HashListPosition {
  int x = -1;
  int y = -1;
};

class CHashStringList {
 public:
  // Paths of source files are case-sensitive on this system, so by default two strings that
  // differ only in letter case are two entries; `ignoreCase` makes them one (for names that
  // are compared without case, such as the system's own file names).
  explicit CHashStringList(int buckets = 1, BOOL ignoreCase = FALSE);
  ~CHashStringList();
  CHashStringList(const CHashStringList&) = delete;
  CHashStringList& operator=(const CHashStringList&) = delete;

  // The new count; -1 when the string is already present (nothing changes).
  int Add(const MyCString& s);
  BOOL Exists(const MyCString& s) const;
  BOOL IsEmpty() const { return count_ == 0; }
  int GetCount() const { return count_; }
  int GetBucketCount() const { return buckets_->GetCount(); }
  BOOL IgnoresCase() const { return ignoreCase_; }

  // Walk: pos = GetStartPosition(); while (pos.x >= 0) s = GetNext(pos);
  // Bucket by bucket; within a bucket ascending without regard to case.
  HashListPosition GetStartPosition() const;
  MyCString GetNext(HashListPosition& pos) const;

  // -1 when the bucket holds the string; else the index at which it is inserted.
  int FindInBucket(int bucket, const MyCString& s) const;
  // Sum over at most about 50 sampled bytes of the UTF-8 text (see the .cpp).
  static int Hash(const MyCString& s);
  int BucketOf(const MyCString& s) const;

 private:
  // Order within a bucket: without case first, then (unless case is ignored) byte-wise.
  int Compare(const MyCString& item, const MyCString& s) const;
  PointerArray* Bucket(int b) const { return static_cast<PointerArray*>(buckets_->GetAt(b)); }

  PointerArray* buckets_;
  int count_ = 0;
  BOOL ignoreCase_;
};

class CNameIdTable {
 public:
  static constexpr int kBuckets = 63;

  CNameIdTable() { Reset(); }

  CNameIdTable& Reset();
  CNameIdTable& RemoveAll() { return Reset(); }
  // Stores name -> id (id -1: the highest id + 1). -1 for an empty name or an id already
  // stored; -1 also when the name was present (the new id is stored all the same);
  // else the highest id.
  int Add(const MyCString& name, int id = -1);
  // The id of the most recent entry with exactly this name; -1 when none.
  int Lookup(const MyCString& name) const;
  int LookupText(const char* chars, int length) const;
  BOOL ContainsId(int id) const { return idUses_.count(id) > 0; }
  void RecomputeMaxId();
  BOOL IsEmpty() const { return latest_.empty(); }
  int GetHighestId() const { return highest_; }
  int GetBucketCount(int bucket) const {
    return (bucket >= 0 && bucket < kBuckets) ? counts_[bucket] : 0;
  }
  // '0'..'9' -> 0..9, 'a'..'z' -> 10..35, 'A'..'Z' -> 36..61, any other byte -> 62.
  static int BucketOf(char c);

 private:
  int highest_ = -1;
  int counts_[kBuckets] = {};
  std::unordered_map<std::string, int> latest_;
  std::unordered_map<int, int> idUses_;
};
