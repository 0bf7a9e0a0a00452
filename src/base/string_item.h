#pragma once
// One string held as an object, so containers of CObject pointers can hold texts and delete
// them through the virtual destructor.
#include "base/mycstring.h"
#include "platform/afx/object.h"

class CStringItem : public CObject {
 public:
  explicit CStringItem(const CString& text) : text_(text) {}
  ~CStringItem() override = default;

  const MyCString& GetText() const { return text_; }

 private:
  MyCString text_;
};
