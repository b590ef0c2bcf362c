#include "lostpictures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "timeline.h"

namespace MARLOK {

void PlaceLostPictures(std::vector<IndexEntry>* entries, const std::vector<uint32_t>& missingBefore, double frameMs,
                       size_t maxEntries) {
  std::vector<IndexEntry>& e = *entries;
  const size_t n = e.size();
  if (n < 2 || missingBefore.size() != n || !(frameMs >= 1.0)) return;
  std::vector<uint32_t> budget = missingBefore;
  if (std::all_of(budget.begin(), budget.end(), [](uint32_t b) { return b == 0; })) return;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return e[a].timeMs < e[b].timeMs; });

  struct Placed {
    size_t before;  // decode position: in front of entry `before`
    int64_t timeMs;
  };
  std::vector<Placed> placed;
  const size_t reach = static_cast<size_t>(kReorderFrames);
  for (size_t s = 0; s + 1 < n && n + placed.size() < maxEntries; ++s) {
    const size_t ia = order[s], ib = order[s + 1];
    const int64_t width = SatSub(e[ib].timeMs, e[ia].timeMs);
    const double intervals = std::round(static_cast<double>(width) / frameMs);
    if (intervals < 2 || std::fabs(static_cast<double>(width) - intervals * frameMs) > frameMs / 4) continue;
    // A lost record stood in decode order within the reorder reach of both
    // pictures around its time.
    const size_t lo = std::max(ia, ib) > reach ? std::max(ia, ib) - reach : 0;
    const size_t hi = std::min(std::min(ia, ib) + reach + 1, n - 1);
    if (lo > hi) continue;
    uint64_t available = 0;
    for (size_t k = lo; k <= hi; ++k) available += budget[k];
    if (intervals - 1 > static_cast<double>(available)) continue;
    const size_t missing = static_cast<size_t>(intervals) - 1;
    if (n + placed.size() + missing > maxEntries) break;
    size_t k = lo;
    for (size_t j = 1; j <= missing; ++j) {
      while (budget[k] == 0) ++k;
      --budget[k];
      const double at = static_cast<double>(width) * static_cast<double>(j) / intervals;
      placed.push_back(Placed{k, e[ia].timeMs + std::llround(at)});
    }
  }
  if (placed.empty()) return;
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.before != b.before ? a.before < b.before : a.timeMs < b.timeMs;
  });
  std::vector<IndexEntry> out;
  out.reserve(n + placed.size());
  size_t p = 0;
  for (size_t i = 0; i < n; ++i) {
    for (; p < placed.size() && placed[p].before == i; ++p)
      out.push_back(IndexEntry{e[i].offset, placed[p].timeMs, 0, kIndexNoPicture});
    out.push_back(e[i]);
  }
  e = std::move(out);
}

}  // namespace MARLOK
