/*
 * Books a date's file versions into the lists of its ZIP parts and sums their sizes. EnterKept
 * writes the slot a file gets into the version's list mark, and LeaveKept clears the entry by that
 * slot without a search. Slots stay right only while lists are appended to or nulled, since taking
 * an element out would shift the later ones.
 */
#include "pipeline/zip_part_record.h"

#include "pipeline/records.h"

namespace {
constexpr LONGLONG kMinimumEntryBytes = 100;
constexpr LONGLONG kDatabaseCopyBytes = 1000;

LONGLONG SumOfSizes(const PointerArray& list) {
  LONGLONG sum = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    auto* f = static_cast<const FileRecord*>(list.GetAt(i));
    // Sizes 40, 100 and 250 add up to 100 + 100 + 250 = 450; null slots add nothing.
    if (f) sum += f->size > kMinimumEntryBytes ? f->size : kMinimumEntryBytes;
  }
  return sum;
}
}  // namespace

ZipPartRecord::ZipPartRecord(int partNumber) : partNumber(partNumber), kept(1), deletable(1), pendingRemoval(1) {}

LONGLONG ZipPartRecord::UncompressedBytes() const {
  LONGLONG sum = SumOfSizes(kept) + SumOfSizes(deletable) + SumOfSizes(pendingRemoval);
  return partNumber == 0 ? sum + kDatabaseCopyBytes : sum;
}

LONGLONG ZipPartRecord::PendingBytes() const { return SumOfSizes(pendingRemoval); }

ZipPartRecord* ZipPartOf(const BackupDateRecord& date, int part) {
  return static_cast<ZipPartRecord*>(date.zipParts.GetAt(part));
}

void EnterKept(BackupDateRecord& date, FileRecord* file, VersionRecord* v, bool held) {
  const DWORD mark = held ? LM_KEPT | LM_HELD : LM_KEPT;
  if (v->zipPart < 0) {
    ++date.keptVersions;
    v->listMark = mark;
    return;
  }
  CountedPointerArray& kept = ZipPartFor(date, v->zipPart)->kept;
  // The count before Add is the new slot, so the order matters: with 5 slots used, a held version
  // gets 0x90000005.
  v->listMark = mark + static_cast<DWORD>(kept.GetCount());
  kept.Add(file);
}

void LeaveKept(BackupDateRecord& date, FileRecord* file, const VersionRecord* v) {
  if (!(v->listMark & LM_KEPT)) return;
  if (v->zipPart < 0) {
    if (date.keptVersions > 0) --date.keptVersions;
    return;
  }
  ZipPartRecord* part = ZipPartOf(date, v->zipPart);
  if (!part) return;
  const int slot = static_cast<int>(v->listMark & LM_SLOT_MASK);
  // A slot already cleared or holding another file is left alone.
  if (slot < part->kept.GetCount() && part->kept.GetAt(slot) == file) part->kept.SetAt(slot, nullptr);
}

ZipPartRecord* ZipPartFor(BackupDateRecord& date, int part) {
  if (part < 0) return nullptr;
  if (auto* existing = ZipPartOf(date, part)) return existing;
  auto* record = new ZipPartRecord(part);
  date.zipParts.SetAtGrow(part, record);
  return record;
}
