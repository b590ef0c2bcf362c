#include "presentationorder.h"

#include <algorithm>

#include "timeline.h"

namespace MARLOK {

namespace {
constexpr size_t kReach = static_cast<size_t>(kReorderFrames);
}  // namespace

CPresentationOrder::CPresentationOrder(const AVCodecParameters* par) {
  if (!par || par->codec_id != AV_CODEC_ID_H264) return;
  m_ctx = avcodec_alloc_context3(nullptr);
  if (!m_ctx || avcodec_parameters_to_context(m_ctx, par) < 0) return;
  m_parser = av_parser_init(AV_CODEC_ID_H264);
  // Every packet holds one whole picture.
  if (m_parser) m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

CPresentationOrder::~CPresentationOrder() {
  if (m_parser) av_parser_close(m_parser);
  avcodec_free_context(&m_ctx);
}

uint64_t CPresentationOrder::Add(const uint8_t* data, int size, bool key, int64_t dts) {
  int poc = m_window.empty() ? 0 : m_window.back().poc;
  if (m_parser && data && size > 0) {
    uint8_t* out = nullptr;
    int outSize = 0;
    m_parser->output_picture_number = poc;
    av_parser_parse2(m_parser, m_ctx, &out, &outSize, data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    poc = m_parser->output_picture_number;
  }
  return AddCounted(poc, key, dts);
}

uint64_t CPresentationOrder::AddCounted(int poc, bool key, int64_t dts) {
  // A key frame whose count starts again (an instantaneous refresh) starts
  // a group; one that counts on (an open group) does not.
  if (!m_started || (key && poc <= m_groupMaxPoc)) {
    if (m_started) ++m_group;
    m_started = true;
    m_inGroup = 0;
    m_groupMaxPoc = poc;
  }
  m_groupMaxPoc = std::max(m_groupMaxPoc, poc);
  m_window.push_back(Picture{m_next, m_group, m_inGroup++, poc, dts});
  return m_next++;
}

const CPresentationOrder::Picture* CPresentationOrder::Find(uint64_t id) const {
  if (m_window.empty() || id < m_window.front().id || id > m_window.back().id) return nullptr;
  return &m_window[static_cast<size_t>(id - m_window.front().id)];
}

bool CPresentationOrder::Known(uint64_t id) const {
  const Picture* p = Find(id);
  if (!p || m_ended) return true;
  const Picture& last = m_window.back();
  return last.group != p->group || last.id - p->id >= kReach;
}

int64_t CPresentationOrder::Take(uint64_t id) {
  const Picture* p = Find(id);
  if (!p) return 0;
  // Its rank in its group: its place in decode order, less the pictures
  // before it that come after it, plus those after it that come before it.
  size_t rank = p->inGroup;
  for (const Picture& q : m_window) {
    if (q.group != p->group) continue;
    if (q.id < p->id && q.poc > p->poc && rank > 0) --rank;
    if (q.id > p->id && q.poc < p->poc) ++rank;
  }
  int64_t pts = p->dts;
  for (const Picture& q : m_window)
    if (q.group == p->group && q.inGroup == rank) pts = q.dts;
  while (!m_window.empty() && m_window.front().id + kReach < id) m_window.pop_front();
  return pts;
}

void CPresentationOrder::Reset() {
  m_window.clear();
  m_started = false;
  m_ended = false;
}

}  // namespace MARLOK
