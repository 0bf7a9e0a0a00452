#pragma once
// A last-in first-out stack of integers: the wizard's visited steps, for Back.
class CIntStack {
 public:
  CIntStack() = default;
  ~CIntStack();
  CIntStack(const CIntStack&) = delete;
  CIntStack& operator=(const CIntStack&) = delete;

  void Push(int value);
  // The top value, removed; -1 when the stack is empty (test IsEmpty where -1 may be stored).
  int Pop();
  bool IsEmpty() const { return top_ == nullptr; }
  void RemoveAll();

 private:
  struct Node {
    int value;
    Node* below;
  };
  Node* top_ = nullptr;
};
