#pragma once
// The versions a recovery still has to restore, per medium (0 the primary disks, 1 and above the
// archive media). The copies of one content on several media form a ring: restoring or dropping
// one member removes the whole ring, so a file comes back once. A removed entry stays in its
// list as an empty slot, so positions stay valid while a medium's list is worked through.
#include <cstddef>
#include <map>
#include <vector>

#include "browser/index_nodes.h"

struct PendingEntry {
  VersionHandle Version;
  int Ring = -1;
  bool Live = true;
  bool Spare = false;  // joined a ring: a stand-in for the version chosen first
};

class PendingSet {
 public:
  // Adds a reference on `medium`, joined to ring `ring` (-1: a ring of its own); its ring.
  int Add(int medium, VersionHandle version, int ring = -1);
  // Removes the entry and every other live member of its ring.
  void Remove(int medium, size_t entry);
  // Takes the entry out of its ring (it stays pending); false when it was alone.
  bool Unlink(int medium, size_t entry);
  // Whether the entry is a stand-in whose ring's chosen version on the same medium is still
  // pending: it is tried only once that one failed. Two versions saved in the same minute look
  // the same by their time, yet a copy stored on another day may hold other bytes.
  bool Waits(int medium, size_t entry) const;

  bool HasWork(int medium) const;
  bool HasAnyWork() const;
  // Entries of the medium, removed ones included; empty when it has none.
  const std::vector<PendingEntry>& Entries(int medium) const;
  // Media that ever had an entry, ascending.
  std::vector<int> Media() const;
  void Clear();

 private:
  struct Member {
    int Medium;
    size_t Entry;
  };
  std::map<int, std::vector<PendingEntry>> lists_;
  std::map<int, size_t> live_;
  std::vector<std::vector<Member>> rings_;
};
