#include "picturerefs.h"

#include <algorithm>
#include <vector>

#include "marlok/davformat.h"

namespace MARLOK {

namespace {

// The start of a unit's bytes as a bit stream: its emulation prevention
// bytes taken out, at most `limit` bytes of it (headers lie at its start).
std::vector<uint8_t> Rbsp(const uint8_t* data, size_t size, size_t limit) {
  std::vector<uint8_t> out;
  out.reserve(std::min(size, limit));
  int zeros = 0;
  for (size_t i = 0; i < size && out.size() < limit; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& b) : m_b(b) {}
  bool Ok() const { return m_ok; }
  unsigned U(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Unsigned Exp-Golomb code.
  unsigned Ue() {
    unsigned zeros = 0;
    while (Bit() == 0 && m_ok) {
      if (++zeros > 31) {
        m_ok = false;
        return 0;
      }
    }
    return ((1u << zeros) - 1) + U(zeros);
  }
  int Se() {
    const unsigned k = Ue();
    return (k & 1) ? static_cast<int>((k + 1) / 2) : -static_cast<int>(k / 2);
  }

 private:
  unsigned Bit() {
    if (m_at >= m_b.size() * 8) {
      m_ok = false;
      return 0;
    }
    const unsigned v = (m_b[m_at / 8] >> (7 - m_at % 8)) & 1u;
    ++m_at;
    return v;
  }
  const std::vector<uint8_t>& m_b;
  size_t m_at = 0;
  bool m_ok = true;
};

// Calls f(unit, size) for each unit of an Annex B byte stream (the bytes
// after a start code up to the next one).
template <typename F>
void ForEachUnit(const uint8_t* data, size_t size, F f) {
  size_t i = 0;
  const auto startAt = [&](size_t from) {
    for (size_t k = from; k + 3 <= size; ++k)
      if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
    return size;
  };
  i = startAt(0);
  while (i < size) {
    const size_t begin = i + 3;
    size_t next = startAt(begin);
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;  // the zero of a four-byte start code
    if (end > begin && !f(data + begin, end - begin)) return;
    i = next;
  }
}

bool HighProfile(unsigned p) {
  switch (p) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CPictureRefs::SetStream(uint8_t videoCodec, const uint8_t* setup, size_t size) {
  if (videoCodec != m_codec) {
    m_codec = videoCodec;
    m_sps.clear();
    m_ppsSps.clear();
    m_haveRef = false;
  }
  if (setup && size > 0) NoteParameterSets(setup, size);
}

void CPictureRefs::NoteParameterSets(const uint8_t* data, size_t size) {
  ForEachUnit(data, size, [this](const uint8_t* u, size_t n) {
    const unsigned type = u[0] & 0x1f;
    if (type == 7 && n > 4) {
      const std::vector<uint8_t> rbsp = Rbsp(u + 1, n - 1, 512);
      Bits b(rbsp);
      const unsigned profile = b.U(8);
      b.U(16);  // constraint flags, level
      const unsigned id = b.Ue();
      Sps s;
      if (HighProfile(profile)) {
        const unsigned chroma = b.Ue();
        if (chroma == 3) s.separateColourPlane = b.U(1) != 0;
        b.Ue();  // bit depths
        b.Ue();
        b.U(1);
        if (b.U(1)) {  // scaling matrices
          for (unsigned i = 0; i < (chroma != 3 ? 8u : 12u); ++i) {
            if (!b.U(1)) continue;
            int last = 8, next = 8;
            for (unsigned j = 0; j < (i < 6 ? 16u : 64u) && b.Ok(); ++j) {
              if (next != 0) next = (last + b.Se() + 256) % 256;
              last = next == 0 ? last : next;
            }
          }
        }
      }
      s.log2MaxFrameNum = b.Ue() + 4;
      if (b.Ok() && id < 32 && s.log2MaxFrameNum <= 16) m_sps[id] = s;
    } else if (type == 8 && n > 1) {
      const std::vector<uint8_t> rbsp = Rbsp(u + 1, n - 1, 16);
      Bits b(rbsp);
      const unsigned pps = b.Ue();
      const unsigned sps = b.Ue();
      if (b.Ok() && pps < 256 && sps < 32) m_ppsSps[pps] = sps;
    }
    return true;
  });
}

CPictureRefs::Verdict CPictureRefs::Next(const uint8_t* payload, size_t size) {
  if (m_codec == kDavVMjpeg) return Verdict::Intact;
  if (m_codec != kDavVH264 || !payload) {
    m_haveRef = false;
    return Verdict::Unknown;
  }
  NoteParameterSets(payload, size);
  // The picture's first slice.
  bool found = false, idr = false, reference = false;
  unsigned frameNum = 0, log2Max = 4;
  ForEachUnit(payload, size, [&](const uint8_t* u, size_t n) {
    const unsigned type = u[0] & 0x1f;
    if (type != 1 && type != 5) return true;
    const std::vector<uint8_t> rbsp = Rbsp(u + 1, n - 1, 32);
    Bits b(rbsp);
    b.Ue();  // first macroblock
    b.Ue();  // slice type
    const auto pps = m_ppsSps.find(b.Ue());
    if (pps == m_ppsSps.end()) return false;
    const auto sps = m_sps.find(pps->second);
    if (sps == m_sps.end()) return false;
    if (sps->second.separateColourPlane) b.U(2);
    log2Max = sps->second.log2MaxFrameNum;
    frameNum = b.U(log2Max);
    if (!b.Ok()) return false;
    found = true;
    idr = type == 5;
    reference = (u[0] & 0x60) != 0;
    return false;
  });
  if (!found) {
    m_haveRef = false;
    return Verdict::Unknown;
  }
  Verdict v = Verdict::Unknown;
  if (idr) {
    v = Verdict::Intact;
  } else if (m_haveRef) {
    // A picture's number is one above the last reference picture's (the
    // same for the second field of one); any other: reference pictures are
    // missing between.
    const unsigned next = (m_lastRef + 1) & ((1u << log2Max) - 1);
    v = frameNum == next || frameNum == m_lastRef ? Verdict::Intact : Verdict::ReferenceMissing;
  }
  if (reference) {
    m_haveRef = true;
    m_lastRef = frameNum;
  }
  return v;
}

}  // namespace MARLOK
