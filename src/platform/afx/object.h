#pragma once
// CObject: the class library's common base; here it only gives derived classes a virtual
// destructor, so a container can delete what it holds through a base pointer.
class CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
  virtual ~CObject() = default;
};
