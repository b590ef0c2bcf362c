// Presentation times of H.264 pictures that a container gives with their
// decode times only (an AVI's): the decoder puts such pictures in their order
// of presentation, but stamped with their decode times they would carry the
// time, and so the frame number, of their place in decode order.
//
// The stream's own picture order count tells the order: within a group (from
// a key frame that starts the count again), the picture that is k-th in
// presentation order takes the decode time of the group's k-th picture in
// decode order. A picture is placed once the pictures after it in decode
// order that may come before it have been added: kReorderFrames of them, the
// start of the next group, or the end of the data.
//
// Threading: used by one thread at a time (the reader's).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <cstdint>
#include <deque>

namespace MARLOK {

class CPresentationOrder {
 public:
  // par: the video stream's parameters. Active only for H.264.
  explicit CPresentationOrder(const AVCodecParameters* par);
  ~CPresentationOrder();
  CPresentationOrder(const CPresentationOrder&) = delete;
  CPresentationOrder& operator=(const CPresentationOrder&) = delete;

  bool Active() const { return m_parser != nullptr; }
  // A picture, in decode order, with its decode time (any unit); returns its
  // id. Its picture order count is read from its data.
  uint64_t Add(const uint8_t* data, int size, bool key, int64_t dts);
  // The same with the picture order count given (the parser's reading).
  uint64_t AddCounted(int poc, bool key, int64_t dts);
  // Whether the presentation time of picture id is told.
  bool Known(uint64_t id) const;
  // Its presentation time (the unit of the decode times); pictures up to
  // kReorderFrames before it are still kept for the ones after it.
  int64_t Take(uint64_t id);
  // No more pictures come: every picture added is told.
  void End() { m_ended = true; }
  // The reader was moved: the next picture starts a group; nothing added is kept.
  void Reset();

 private:
  struct Picture {
    uint64_t id;
    uint64_t group;
    size_t inGroup;  // its place in the group, decode order
    int poc;
    int64_t dts;
  };
  const Picture* Find(uint64_t id) const;

  AVCodecParserContext* m_parser = nullptr;
  AVCodecContext* m_ctx = nullptr;  // the parser's (decoder set-up bytes)
  std::deque<Picture> m_window;     // the pictures kept, decode order
  uint64_t m_next = 0;              // id of the next picture
  uint64_t m_group = 0;
  size_t m_inGroup = 0;
  int m_groupMaxPoc = 0;
  bool m_started = false;  // a group is open
  bool m_ended = false;
};

}  // namespace MARLOK
