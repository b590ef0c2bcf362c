// Re-encoding of one stream for the conversions, when a container does not
// take the source's codec: decode, convert the pictures or samples, encode
// with an FFmpeg encoder the container takes.
//
// Threading: used by one thread at a time.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <functional>

struct SwsContext;
struct SwrContext;
struct AVAudioFifo;

namespace MARLOK {

// True when the container stores the codec as it is.
bool ContainerTakes(const AVOutputFormat* fmt, AVCodecID id);
// The encoder to use for a stream of this type in the container; NONE when none fits.
AVCodecID PickEncoder(const AVOutputFormat* fmt, AVMediaType type);

class CReencoder {
 public:
  CReencoder() = default;
  ~CReencoder();
  CReencoder(const CReencoder&) = delete;
  CReencoder& operator=(const CReencoder&) = delete;

  // in: the source stream, its packets in inTimeBase; frameRate for video.
  bool Open(const AVCodecParameters* in, AVRational inTimeBase, AVCodecID encoder, const AVOutputFormat* fmt,
            AVRational frameRate);
  // Parameters and time base of the encoded stream (valid after Open).
  const AVCodecParameters* OutParams() const { return m_outPar; }
  AVRational OutTimeBase() const;
  const char* EncoderName() const;
  // Feeds one packet (null: the end) and hands every encoded packet to sink.
  bool Push(const AVPacket* pkt, const std::function<bool(AVPacket*)>& sink);

 private:
  bool EncodeFrame(AVFrame* frame, const std::function<bool(AVPacket*)>& sink);
  bool Drain(const std::function<bool(AVPacket*)>& sink, bool flush);
  AVCodecContext* m_dec = nullptr;
  AVCodecContext* m_enc = nullptr;
  AVCodecParameters* m_outPar = nullptr;
  AVRational m_inBase{1, 1000};
  SwsContext* m_sws = nullptr;
  SwrContext* m_swr = nullptr;
  AVAudioFifo* m_fifo = nullptr;
  int64_t m_samples = 0;
  int64_t m_lastVideoPts = INT64_MIN;
  bool m_video = true;
};

}  // namespace MARLOK
