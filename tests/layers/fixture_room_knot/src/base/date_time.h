#pragma once
// The one knot this room had.
