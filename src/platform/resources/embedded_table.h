#pragma once
// The row type of the tables talvo_rc writes: a resource's id, its file and its checked text.
// The tables end with a row whose text is null.
struct TalvoEmbeddedResource {
  unsigned id;
  const char* file;
  const char* text;
};
