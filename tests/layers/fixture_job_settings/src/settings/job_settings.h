#pragma once
class JobSettings {
 public:
  int Active = 1;  // Selected in a comment is fine
  int Selected = 0;
};
