#include "picturerefs.h"

#include <algorithm>
#include <vector>

#include "marlok/davformat.h"

namespace MARLOK {

namespace {

// The start of a unit's bytes as a bit stream: its emulation prevention
// bytes taken out, at most `limit` bytes of it (headers lie at its start)
// into out; the number of bytes written.
size_t Rbsp(const uint8_t* data, size_t size, uint8_t* out, size_t limit) {
  size_t n = 0;
  int zeros = 0;
  for (size_t i = 0; i < size && n < limit; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out[n++] = data[i];
  }
  return n;
}

class Bits {
 public:
  Bits(const uint8_t* b, size_t size) : m_b(b), m_size(size) {}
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
    if (m_at >= m_size * 8) {
      m_ok = false;
      return 0;
    }
    const unsigned v = (m_b[m_at / 8] >> (7 - m_at % 8)) & 1u;
    ++m_at;
    return v;
  }
  const uint8_t* m_b;
  size_t m_size;
  size_t m_at = 0;
  bool m_ok = true;
};

// Calls f(unit, size) for each unit of an Annex B byte stream (the bytes
// after a start code up to the next one) up to the first slice, which ends
// the walk: a slice is handed over with the rest of the bytes, its end not
// looked for (only its header is read). The units an access unit holds
// before its slices are small (delimiter, parameter sets, messages), so a
// picture's payload is never searched to its end.
template <typename F>
void UnitsUpToFirstSlice(const uint8_t* data, size_t size, F f) {
  const auto startAt = [&](size_t from) {
    for (size_t k = from; k + 3 <= size; ++k)
      if (data[k + 2] <= 1 && data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
    return size;
  };
  size_t i = startAt(0);
  while (i < size) {
    const size_t begin = i + 3;
    if (begin >= size) return;
    const unsigned type = data[begin] & 0x1f;
    if (type >= 1 && type <= 5) {
      f(data + begin, size - begin);
      return;
    }
    const size_t next = startAt(begin);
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
  if (setup && size > 0) UnitsUpToFirstSlice(setup, size, [this](const uint8_t* u, size_t n) { return Note(u, n); });
}

void CPictureRefs::Reset() {
  m_haveRef = false;
  m_emptyBefore = false;
  m_keyDue = false;
  m_keyMissing = false;
}

bool CPictureRefs::Note(const uint8_t* u, size_t n) {
  const unsigned type = u[0] & 0x1f;
  if (type == 7 && n > 4) {
    uint8_t rbsp[512];
    Bits b(rbsp, Rbsp(u + 1, n - 1, rbsp, sizeof rbsp));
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
    // Up to frame_mbs_only_flag: whether a picture may be a field.
    const unsigned pocType = b.Ue();
    if (pocType == 0) {
      b.Ue();  // log2_max_pic_order_cnt_lsb
    } else if (pocType == 1) {
      b.U(1);
      b.Se();
      b.Se();
      const unsigned cycle = b.Ue();
      for (unsigned i = 0; i < cycle && i < 256 && b.Ok(); ++i) b.Se();
    }
    b.Ue();   // max_num_ref_frames
    b.U(1);   // gaps_in_frame_num_value_allowed_flag
    b.Ue();   // pic_width_in_mbs_minus1
    b.Ue();   // pic_height_in_map_units_minus1
    s.fields = b.U(1) == 0;
    if (b.Ok() && id < 32 && s.log2MaxFrameNum <= 16) m_sps[id] = s;
  } else if (type == 8 && n > 1) {
    uint8_t rbsp[16];
    Bits b(rbsp, Rbsp(u + 1, n - 1, rbsp, sizeof rbsp));
    const unsigned pps = b.Ue();
    const unsigned sps = b.Ue();
    if (b.Ok() && pps < 256 && sps < 32) m_ppsSps[pps] = sps;
  }
  return true;
}

CPictureRefs::Verdict CPictureRefs::Next(const uint8_t* payload, size_t size, bool keyFrame) {
  // A stream description announces a key frame: when another picture comes
  // instead, the key frame was lost, and every picture up to the next key
  // frame read refers to it, whatever its own header says (a lost key frame
  // starts the numbers afresh, so the numbers read after it can look
  // unbroken).
  if (keyFrame) m_keyMissing = false;
  else if (m_keyDue) m_keyMissing = true;
  m_keyDue = false;
  if (m_codec == kDavVMjpeg) return Verdict::Intact;
  if (payload && size == 0) {
    // Nothing of the picture but its record: lost. The numbers of the
    // pictures after it tell whether others referred to it.
    if (keyFrame) m_keyMissing = true;
    else m_emptyBefore = true;
    return m_keyMissing ? Verdict::KeyFrameMissing : Verdict::Intact;
  }
  Verdict v = Judge(payload, size);
  if (keyFrame) {
    m_emptyBefore = false;
    return Verdict::Intact;
  }
  if (m_emptyBefore) {
    m_emptyBefore = false;
    if (v != Verdict::Intact) v = Verdict::ReferenceEmpty;
  }
  return m_keyMissing ? Verdict::KeyFrameMissing : v;
}

CPictureRefs::Verdict CPictureRefs::Judge(const uint8_t* payload, size_t size) {
  if (m_codec != kDavVH264 || !payload) {
    m_haveRef = false;
    return Verdict::Unknown;
  }
  // The parameter sets before the picture's first slice, and that slice's header.
  bool found = false, idr = false, reference = false, field = false;
  unsigned frameNum = 0, log2Max = 4;
  UnitsUpToFirstSlice(payload, size, [&](const uint8_t* u, size_t n) {
    const unsigned type = u[0] & 0x1f;
    if (type != 1 && type != 5) return Note(u, n);
    uint8_t rbsp[32];
    Bits b(rbsp, Rbsp(u + 1, n - 1, rbsp, sizeof rbsp));
    b.Ue();  // first macroblock
    b.Ue();  // slice type
    const auto pps = m_ppsSps.find(b.Ue());
    if (pps == m_ppsSps.end()) return false;
    const auto sps = m_sps.find(pps->second);
    if (sps == m_sps.end()) return false;
    if (sps->second.separateColourPlane) b.U(2);
    log2Max = sps->second.log2MaxFrameNum;
    frameNum = b.U(log2Max);
    if (sps->second.fields) field = b.U(1) != 0;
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
    // A picture's number is one above the last reference picture's; the
    // same only for the second field of a pair. Any other: reference
    // pictures are missing between.
    const unsigned next = (m_lastRef + 1) & ((1u << log2Max) - 1);
    v = frameNum == next || (field && m_lastRefField && frameNum == m_lastRef) ? Verdict::Intact
                                                                                : Verdict::ReferenceMissing;
  }
  if (reference) {
    m_haveRef = true;
    m_lastRef = frameNum;
    m_lastRefField = field;
  }
  return v;
}

}  // namespace MARLOK
