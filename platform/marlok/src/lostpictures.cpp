#include "lostpictures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "timeline.h"

namespace MARLOK {

namespace {

// A frame without picture at timeMs, in front of entry `before` in decode order.
struct Placed {
  size_t before;
  int64_t timeMs;
};

// Puts the placed frames in front of their entries; they are reached from
// the entry they stand before, so the first of them opens the entry's run
// of records when it starts one. missingBefore follows: a placed frame has
// no records missing before it.
void Insert(std::vector<IndexEntry>* entries, std::vector<uint32_t>* missingBefore, std::vector<Placed> placed) {
  if (placed.empty()) return;
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.before != b.before ? a.before < b.before : a.timeMs < b.timeMs;
  });
  const std::vector<IndexEntry>& e = *entries;
  std::vector<IndexEntry> out;
  std::vector<uint32_t> missing;
  out.reserve(e.size() + placed.size());
  missing.reserve(e.size() + placed.size());
  size_t p = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    uint32_t runStart = e[i].flags & kIndexRunStart;
    for (; p < placed.size() && placed[p].before == i; ++p) {
      out.push_back(IndexEntry{e[i].offset, placed[p].timeMs, 0, kIndexNoPicture | runStart});
      missing.push_back(0);
      runStart = 0;
    }
    out.push_back(e[i]);
    if (!runStart) out.back().flags &= ~kIndexRunStart;
    missing.push_back((*missingBefore)[i]);
  }
  *entries = std::move(out);
  *missingBefore = std::move(missing);
}

// Step 1: the grid from startMs up to the first key frame.
void PlaceHead(const std::vector<IndexEntry>& e, std::vector<uint32_t>* budget, size_t firstKey, int64_t startMs,
               double frameMs, size_t room, std::vector<Placed>* placed) {
  const int64_t keyMs = e[firstKey].timeMs;
  std::vector<int64_t> taken;
  for (const IndexEntry& x : e)
    if (x.timeMs < keyMs) taken.push_back(x.timeMs);
  std::sort(taken.begin(), taken.end());
  const double tolerance = frameMs / 4;
  for (int64_t j = 0; placed->size() < room; ++j) {
    const int64_t t = SatAdd(startMs, std::llround(static_cast<double>(j) * frameMs));
    if (static_cast<double>(t) >= static_cast<double>(keyMs) - tolerance) break;
    const auto near = std::lower_bound(taken.begin(), taken.end(), t);
    const bool held = (near != taken.end() && static_cast<double>(*near - t) <= tolerance) ||
                      (near != taken.begin() && static_cast<double>(t - *(near - 1)) <= tolerance);
    if (held) continue;
    placed->push_back(Placed{0, t});
    // The records missing before the first key frame were these pictures.
    for (size_t k = 0; k < firstKey; ++k) {
      if ((*budget)[k] == 0) continue;
      --(*budget)[k];
      break;
    }
  }
}

// Step 2: the key frame of a group lost with its header.
void PlaceLostKey(const std::vector<IndexEntry>& e, std::vector<uint32_t>* budget, const LostKeyGroup& g,
                  double frameMs, std::vector<Placed>* placed) {
  const size_t n = e.size();
  if (g.first >= n || g.end <= g.first) return;
  const int64_t frame = std::max<int64_t>(1, static_cast<int64_t>(frameMs));
  const size_t reach = static_cast<size_t>(kReorderFrames);
  int64_t groupFirst = INT64_MAX, before = INT64_MIN;
  std::vector<int64_t> around;
  for (size_t i = g.first >= reach ? g.first - reach : 0; i < std::min(g.end, n); ++i) {
    const int64_t t = e[i].timeMs;
    around.push_back(t);
    if (i < g.first)
      before = std::max(before, t);
    else
      groupFirst = std::min(groupFirst, t);
  }
  std::sort(around.begin(), around.end());
  int64_t slot = INT64_MIN;
  for (size_t i = 0; i + 1 < around.size() && slot == INT64_MIN; ++i) {
    if (around[i] >= SatSub(groupFirst, 2 * frame) && around[i + 1] - around[i] >= frame + frame / 2)
      slot = around[i] + frame;
  }
  if (slot == INT64_MIN && SatSub(groupFirst, frame) > before) slot = groupFirst - frame;
  if (slot == INT64_MIN) return;  // no free place: the numbers follow the pictures there are
  placed->push_back(Placed{g.first, slot});
  // A key frame lost with its header is one of the records missing there.
  if ((*budget)[g.first] > 0) --(*budget)[g.first];
}

// Step 3: holes that the records missing explain.
void PlaceMissingRecords(std::vector<IndexEntry>* entries, std::vector<uint32_t>* missingBefore, double frameMs,
                         size_t maxEntries) {
  std::vector<IndexEntry>& e = *entries;
  const size_t n = e.size();
  std::vector<uint32_t>& budget = *missingBefore;
  if (n < 2 || std::all_of(budget.begin(), budget.end(), [](uint32_t b) { return b == 0; })) return;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return e[a].timeMs < e[b].timeMs; });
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
  Insert(entries, missingBefore, std::move(placed));
}

}  // namespace

void PlaceLostPictures(std::vector<IndexEntry>* entries, std::vector<uint32_t> missingBefore,
                       const std::vector<LostKeyGroup>& lostKeyGroups, int64_t startMs, double frameMs,
                       size_t maxEntries) {
  std::vector<IndexEntry>& e = *entries;
  const size_t n = e.size();
  if (n == 0 || missingBefore.size() != n || !(frameMs >= 1.0) || n >= maxEntries) return;
  const auto key = std::find_if(e.begin(), e.end(), [](const IndexEntry& x) { return x.key(); });
  const size_t firstKey = static_cast<size_t>(key - e.begin());
  std::vector<Placed> placed;
  if (startMs != kNoStartMs && firstKey < n)
    PlaceHead(e, &missingBefore, firstKey, startMs, frameMs, maxEntries - n, &placed);
  for (const LostKeyGroup& g : lostKeyGroups) {
    // The first group's key frame is on the grid from the start.
    if (startMs != kNoStartMs && g.first < firstKey) continue;
    if (n + placed.size() >= maxEntries) break;
    PlaceLostKey(e, &missingBefore, g, frameMs, &placed);
  }
  Insert(entries, &missingBefore, std::move(placed));
  PlaceMissingRecords(entries, &missingBefore, frameMs, maxEntries);
}

}  // namespace MARLOK
