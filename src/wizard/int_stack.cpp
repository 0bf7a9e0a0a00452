#include "wizard/int_stack.h"

CIntStack::~CIntStack() { RemoveAll(); }

void CIntStack::Push(int value) { top_ = new Node{value, top_}; }

int CIntStack::Pop() {
  if (!top_) return -1;
  Node* node = top_;
  const int value = node->value;
  top_ = node->below;
  delete node;
  return value;
}

// One node at a time: a chain freed node by node through destructors would recurse as deep as
// the stack is high.
void CIntStack::RemoveAll() {
  while (top_) {
    Node* node = top_;
    top_ = node->below;
    delete node;
  }
}
