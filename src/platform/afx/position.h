#pragma once
// POSITION: the opaque element handle of the class library's lists and maps; nullptr means none.
struct AfxPosition;
using POSITION = AfxPosition*;
