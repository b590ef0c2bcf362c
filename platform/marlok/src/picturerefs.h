// Whether a picture lost in the middle of its group was one that other
// pictures refer to.
//
// A picture no other picture refers to (a B-frame outside the pyramid) costs
// only itself when it is lost: the pictures after it decode as recorded. A
// picture others refer to takes them with it, up to the next key frame.
// Nothing of a picture lost whole is left to tell which it was, but the
// pictures after it tell: an H.264 picture carries the number of the
// reference pictures decoded before it (frame_num, one up after each
// reference picture), so the first picture read after a loss shows whether
// a reference picture was among the lost ones. Every reader that passes a
// loss (play's reader, the conversion engine, the stream parser's exports)
// asks this one rule, so that play and every export show the same pictures.
//
// A lost key frame is told by what stood around it, not by the numbers:
// a key frame starts them afresh, so the pictures after a lost one can read
// as unbroken. A stream description announces the key frame after it; when
// another picture comes instead, or a record marked as a key frame fails its
// check, every picture up to the next key frame read is lost with it. Only
// the units before a picture's first slice and that slice's header are
// read, never the whole payload.
//
// H.265 carries no such number in a form read without the whole reference
// picture sets: a loss there is taken as a reference lost, as is any picture
// whose header cannot be read (a protected payload without its key, set-up
// bytes not met). MJPEG pictures refer to none.
//
// Threading: not thread-safe; an instance belongs to one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace MARLOK {

class CPictureRefs {
 public:
  enum class Verdict {
    Intact,            // every picture it may refer to was read
    ReferenceMissing,  // a picture others refer to is missing before it
    KeyFrameMissing,   // its group's key frame is lost: hidden up to the next key frame read
    ReferenceEmpty,    // a picture others refer to came as an empty record before it
    Unknown            // nothing tells: taken as ReferenceMissing
  };

  // The stream's video codec (DavVideoCodec) and its decoder set-up bytes
  // (parameter sets, Annex B); the pictures read so far stay counted.
  void SetStream(uint8_t videoCodec, const uint8_t* setup, size_t size);
  // The reader moved: nothing is known of the pictures before the next one.
  void Reset();
  // A stream description was read: the next picture is the key frame it
  // announces.
  void NoteDescription() { m_keyDue = true; }
  // A record whose header tells it held a key frame was lost (its payload
  // fails its check): the pictures up to the next key frame refer to it.
  void NoteKeyFrameLost() { m_keyMissing = true; }
  // The next picture the reader reads, in decode order (its payload, Annex
  // B; null when it cannot be read; keyFrame: its record is marked as one),
  // counted; whether every picture before it that it may refer to was read.
  // Only the units before its first slice and that slice's header are read.
  // A key frame refers to no picture before it: Intact. An empty payload
  // (a record sound but for its picture, which a recorder wrote without
  // one) is a picture lost: a key frame so takes its group; any other
  // shows nothing itself, and the first picture after it that reads as
  // missing a reference is ReferenceEmpty, whatever the reader saw of
  // damage.
  Verdict Next(const uint8_t* payload, size_t size, bool keyFrame);
  // Whether a picture judged v cannot be decoded: its key frame is lost, or
  // a picture lost just before it (lostBefore: damage was read over since
  // the last picture) may have been one it refers to. The pictures after it
  // up to the next key frame go with it.
  static bool Undecodable(Verdict v, bool lostBefore) {
    return v == Verdict::KeyFrameMissing || v == Verdict::ReferenceEmpty || (lostBefore && v != Verdict::Intact);
  }

 private:
  struct Sps {
    unsigned log2MaxFrameNum = 4;
    bool separateColourPlane = false;
    bool fields = false;  // its pictures may be fields (frame_mbs_only_flag 0)
  };
  // Takes a parameter set into the tables; true (the walk goes on).
  bool Note(const uint8_t* unit, size_t size);
  // The picture's reference numbers against the ones read before it.
  Verdict Judge(const uint8_t* payload, size_t size);

  uint8_t m_codec = 0;
  std::map<unsigned, Sps> m_sps;
  std::map<unsigned, unsigned> m_ppsSps;  // picture parameter set -> its sequence parameter set
  bool m_haveRef = false;                 // m_lastRef holds the frame_num of the last reference picture read
  unsigned m_lastRef = 0;
  bool m_lastRefField = false;
  bool m_keyDue = false;      // a stream description was read, no picture since
  bool m_keyMissing = false;  // the pictures read since the last key frame follow a lost one
  bool m_emptyBefore = false;  // an empty picture came since the last picture judged
};

}  // namespace MARLOK
