/*
 * Counts stop requests in one atomic number; a changed value tells of a stop.
 */
#include "base/stop_token.h"

namespace {
std::atomic<unsigned> g_stopGeneration{0};
}  // namespace

void RequestStopAllCopies() { g_stopGeneration.fetch_add(1, std::memory_order_acq_rel); }
unsigned ProgramStopGeneration() { return g_stopGeneration.load(std::memory_order_acquire); }
