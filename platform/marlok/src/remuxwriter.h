// One output file of the conversions: a libavformat container written under a
// temporary name beside the target and, once finished and on the medium,
// moved into place, never over an existing file. An output that is not
// finished is removed.
//
// Threading: used by one thread at a time.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "base/sfoutputfile.h"

namespace MARLOK {

// True when a new file may be made at path: not existing, a non-empty name,
// and a writable folder.
bool OutputTargetUsable(const std::string& path);

class CRemuxWriter {
 public:
  CRemuxWriter() = default;
  ~CRemuxWriter();
  CRemuxWriter(const CRemuxWriter&) = delete;
  CRemuxWriter& operator=(const CRemuxWriter&) = delete;

  // format: a libavformat muxer name ("avi", "mp4", "asf", "mpegts", "vob", "flv").
  bool Open(const std::string& target, const char* format);
  // Adds a stream copying par; packets will come in timeBase. Returns its index.
  int AddStream(const AVCodecParameters* par, AVRational timeBase);
  bool WriteHeader();
  // Writes a packet (stream_index and times set in the stream's time base
  // given to AddStream); takes the packet's data.
  bool Write(AVPacket* pkt);
  // As Write, for packets that already come in time order across the
  // streams: written at once, without the interleaving queue, so the data may
  // be borrowed (a packet without a buffer is read only during the call).
  bool WriteInOrder(AVPacket* pkt);
  int64_t BytesWritten() const;
  // Trailer, flush to the medium, move into place. The writer is closed
  // either way; on failure nothing is left behind.
  bool Finish();
  void Abort();
  bool IsOpen() const { return m_fmt != nullptr; }
  const AVOutputFormat* Format() const { return m_fmt ? m_fmt->oformat : nullptr; }
  const std::string& Target() const { return m_target; }

 private:
  bool Prepare(AVPacket* pkt);

  AVFormatContext* m_fmt = nullptr;
  SF_SOFT_BASE::CSFOutputFile m_out;  // the container's bytes go here
  std::string m_target;
  std::vector<AVRational> m_inBase;
  std::vector<int64_t> m_lastDts;  // per stream, in the container's time base
  bool m_headerDone = false;
};

}  // namespace MARLOK
