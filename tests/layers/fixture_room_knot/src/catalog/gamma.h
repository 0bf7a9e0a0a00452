#pragma once
// Gamma: included by a knot, no part of it.
