#include "indexbuilder.h"

#include <algorithm>

namespace MARLOK {

CIndexBuilder::CIndexBuilder(const StreamInfo& info, size_t maxEntries) : m_info(info), m_max(maxEntries) {}

void CIndexBuilder::CloseHiddenGroup() {
  if (m_hiddenGroup < m_idx.entries.size()) {
    auto first =
        std::min_element(m_idx.entries.begin() + static_cast<std::ptrdiff_t>(m_hiddenGroup), m_idx.entries.end(),
                         [](const IndexEntry& a, const IndexEntry& b) { return a.timeMs < b.timeMs; });
    first->offset = m_hiddenKeyOffset;
    first->flags |= kIndexKey;
  }
  m_hiddenGroup = SIZE_MAX;
}

void CIndexBuilder::CloseLostGroup() {
  if (m_lostGroup < m_idx.entries.size()) m_lostGroups.push_back(LostKeyGroup{m_lostGroup, m_idx.entries.size()});
  m_lostGroup = SIZE_MAX;
}

void CIndexBuilder::Add(const DemuxPacket& p) {
  if (p.kind != PacketKind::Video) return;
  m_missing += p.recordsMissing;
  m_runStart = m_runStart || p.runStart;
  if (p.key) {
    CloseHiddenGroup();
    CloseLostGroup();
    m_lostKeyPlaced = p.lost;
  }
  const bool hidden = p.pkt && (p.pkt->flags & AV_PKT_FLAG_DISCARD) != 0;
  if (hidden && p.key) {
    m_hiddenGroup = m_idx.entries.size();
    m_hiddenKeyOffset = p.offset;
    return;
  }
  // Pictures before the first key frame are indexed only when their group's
  // key frame is known to be lost (they keep their numbers); a container's
  // pictures before its first key frame belong to no group.
  if (hidden || !(p.key || p.keyLost || m_hiddenGroup != SIZE_MAX || !m_idx.entries.empty()) ||
      m_idx.entries.size() >= m_max)
    return;
  // The pictures of a group whose key-frame record is lost are never shown,
  // but they and the lost key frame keep their frame numbers, so that the
  // pictures after them keep theirs: the key frame takes the time its
  // record's header tells, or, when the header is lost too, a place on the
  // frame grid (PlaceLostPictures). Any other lost record keeps its place at
  // its own time.
  if (p.keyLost && !m_lostKeyPlaced && m_lostGroup == SIZE_MAX) m_lostGroup = m_idx.entries.size();
  const bool shown = !p.Undecodable() && !p.lost;
  uint32_t flags = p.key && shown ? kIndexKey : shown ? 0u : kIndexNoPicture;
  // A run of records starting before the first frame starts none.
  if (m_runStart && !m_idx.entries.empty()) flags |= kIndexRunStart;
  m_runStart = false;
  m_idx.entries.push_back(IndexEntry{p.offset, p.timeMs, 0, flags});
  m_missingBefore.push_back(static_cast<uint32_t>(std::min<uint64_t>(m_missing, UINT32_MAX)));
  m_missing = 0;
  const int64_t dl = SatSub(p.timeMs, p.rawTimeMs);
  if (m_info.absoluteTime && (m_segs.empty() || dl != m_delta))
    m_segs.push_back(TimelineSegment{p.timeMs, p.rawTimeMs});
  m_delta = dl;
}

void CIndexBuilder::Finish(FrameIndex* index, std::vector<TimelineSegment>* segments) {
  CloseHiddenGroup();
  CloseLostGroup();
  // A recording of the own format starts where its open found it: before
  // its first picture read when its first bytes are lost.
  const int64_t startMs = m_info.absoluteTime && m_info.timesKnown ? m_info.firstMs : kNoStartMs;
  PlaceLostPictures(&m_idx.entries, std::move(m_missingBefore), m_lostGroups, startMs, 1000.0 / m_info.fps, m_max);
  if (std::none_of(m_idx.entries.begin(), m_idx.entries.end(), [](const IndexEntry& e) { return e.key(); }))
    m_idx.entries.clear();
  m_idx.sourceSize = m_info.fileSize;
  m_idx.containerKind = static_cast<uint32_t>(m_info.fileType);
  NumberFrames(&m_idx);
  *index = std::move(m_idx);
  *segments = std::move(m_segs);
}

}  // namespace MARLOK
