/*
 * Keeps the strings in a chain of heap nodes owned by the list, with head_, tail_ and count_
 * updated together. A position is the node's address, so it survives changes to other elements and
 * ends when its own is removed. Insertions go through InsertBefore or InsertAfter. A walk starts
 * at GetHeadPosition or GetTailPosition and continues with GetNext or GetPrev until the position
 * is null; these two, GetAt and SetAt need a position that is not null.
 */
#include "platform/afx/cstringlist.h"

CStringList::~CStringList() { RemoveAll(); }

// empty_ is cleared on each such call, since a caller may have written to it through an earlier
// reference.
CString& CStringList::GetHead() { return head_ ? head_->text : (empty_.Empty(), empty_); }
const CString& CStringList::GetHead() const { return head_ ? head_->text : empty_; }
CString& CStringList::GetTail() { return tail_ ? tail_->text : (empty_.Empty(), empty_); }
const CString& CStringList::GetTail() const { return tail_ ? tail_->text : empty_; }

CString CStringList::RemoveHead() {
  if (!head_) return CString();
  // The text is copied first because RemoveAt deletes the node that holds it.
  CString text = head_->text;
  RemoveAt(P(head_));
  return text;
}

CString CStringList::RemoveTail() {
  if (!tail_) return CString();
  CString text = tail_->text;
  RemoveAt(P(tail_));
  return text;
}

POSITION CStringList::AddHead(const CString& text) { return InsertBefore(nullptr, text); }
POSITION CStringList::AddTail(const CString& text) { return InsertAfter(nullptr, text); }

void CStringList::AddHead(const CStringList* list) {
  if (!list || list == this) return;
  // Walking from the tail keeps the order: for a, b the list gets b in front, then a before it.
  for (Node* n = list->tail_; n; n = n->prev) AddHead(n->text);
}

void CStringList::AddTail(const CStringList* list) {
  // Appending a list to itself would not end, as the walk would keep reaching the nodes just
  // added.
  if (!list || list == this) return;
  for (Node* n = list->head_; n; n = n->next) AddTail(n->text);
}

void CStringList::RemoveAll() {
  while (head_) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
}

POSITION CStringList::GetHeadPosition() const { return P(head_); }
POSITION CStringList::GetTailPosition() const { return P(tail_); }

CString& CStringList::GetNext(POSITION& pos) {
  Node* n = N(pos);
  // pos moves on before the caller sees the text, so the caller may remove the returned element
  // and continue from pos.
  pos = P(n->next);
  return n->text;
}

const CString& CStringList::GetNext(POSITION& pos) const {
  Node* n = N(pos);
  pos = P(n->next);
  return n->text;
}

CString& CStringList::GetPrev(POSITION& pos) {
  Node* n = N(pos);
  pos = P(n->prev);
  return n->text;
}

const CString& CStringList::GetPrev(POSITION& pos) const {
  Node* n = N(pos);
  pos = P(n->prev);
  return n->text;
}

CString& CStringList::GetAt(POSITION pos) { return N(pos)->text; }
const CString& CStringList::GetAt(POSITION pos) const { return N(pos)->text; }
void CStringList::SetAt(POSITION pos, const CString& text) { N(pos)->text = text; }

void CStringList::RemoveAt(POSITION pos) {
  Node* n = N(pos);
  // A null position is ignored. Otherwise the links on both sides, or head_ and tail_ where there
  // is no neighbour, are led past the node before it is deleted.
  if (!n) return;
  (n->prev ? n->prev->next : head_) = n->next;
  (n->next ? n->next->prev : tail_) = n->prev;
  delete n;
  --count_;
}

POSITION CStringList::InsertBefore(POSITION pos, const CString& text) {
  Node* at = pos ? N(pos) : head_;
  Node* n = new Node{text, at ? at->prev : nullptr, at};
  if (!at) {
    head_ = tail_ = n;
  } else {
    (at->prev ? at->prev->next : head_) = n;
    // Set last, because the line above still needs the old neighbour.
    at->prev = n;
  }
  ++count_;
  return P(n);
}

POSITION CStringList::InsertAfter(POSITION pos, const CString& text) {
  Node* at = pos ? N(pos) : tail_;
  Node* n = new Node{text, at, at ? at->next : nullptr};
  if (!at) {
    head_ = tail_ = n;
  } else {
    (at->next ? at->next->prev : tail_) = n;
    at->next = n;
  }
  ++count_;
  return P(n);
}

POSITION CStringList::Find(LPCTSTR text, POSITION startAfter) const {
  // A null text becomes an empty string, so it finds the first empty element.
  const CString wanted(text);
  for (Node* n = startAfter ? N(startAfter)->next : head_; n; n = n->next) {
    if (n->text == wanted) return P(n);
  }
  return nullptr;
}

POSITION CStringList::FindIndex(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  Node* n = head_;
  while (index-- > 0) n = n->next;
  return P(n);
}
