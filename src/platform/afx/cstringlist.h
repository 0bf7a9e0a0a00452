#pragma once
// CStringList: the class library's doubly linked list of strings with positions. A position is an
// opaque handle of one element; nullptr is "no position" (past either end). Reading the head or tail
// of an empty list answers an empty string instead of failing.
#include "platform/afx/cstring.h"
#include "platform/afx/position.h"

class CStringList {
 public:
  CStringList() = default;
  ~CStringList();
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  int GetCount() const { return count_; }
  int GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  CString& GetHead();
  const CString& GetHead() const;
  CString& GetTail();
  const CString& GetTail() const;
  CString RemoveHead();
  CString RemoveTail();
  POSITION AddHead(const CString& text);
  POSITION AddTail(const CString& text);
  void AddHead(const CStringList* list);  // the other list's elements, in their order
  void AddTail(const CStringList* list);
  void RemoveAll();

  POSITION GetHeadPosition() const;
  POSITION GetTailPosition() const;
  // The element at `pos`; `pos` moves to the next (previous) element or nullptr.
  CString& GetNext(POSITION& pos);
  const CString& GetNext(POSITION& pos) const;
  CString& GetPrev(POSITION& pos);
  const CString& GetPrev(POSITION& pos) const;
  CString& GetAt(POSITION pos);
  const CString& GetAt(POSITION pos) const;
  void SetAt(POSITION pos, const CString& text);
  void RemoveAt(POSITION pos);
  // With a null `pos` the text goes to the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION pos, const CString& text);
  POSITION InsertAfter(POSITION pos, const CString& text);

  // First element equal to `text` (exact) after `startAfter` (from the head when null).
  POSITION Find(LPCTSTR text, POSITION startAfter = nullptr) const;
  // Position of the element with that index from 0; nullptr outside 0..count-1.
  POSITION FindIndex(int index) const;

 private:
  struct Node {
    CString text;
    Node* prev = nullptr;
    Node* next = nullptr;
  };
  static Node* N(POSITION pos) { return reinterpret_cast<Node*>(pos); }
  static POSITION P(Node* node) { return reinterpret_cast<POSITION>(node); }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int count_ = 0;
  CString empty_;  // answered for the head or tail of an empty list
};
