// A program built from the base layer alone.
#include "base/numbers.h"

int main() { return IntToString(0) == "0" ? 0 : 1; }
