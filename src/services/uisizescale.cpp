/*
 * Holds the process-wide UI scale; anything but 2 becomes 1.
 */
#include "services/uisizescale.h"

#include <atomic>

namespace {
std::atomic<int> g_scale{1};
}  // namespace

int GetUiSizeScale() { return g_scale.load(); }

void SetUiSizeScale(int scale) { g_scale.store(scale == 2 ? 2 : 1); }
