// Record download into AVI (type 1) or MP4 (type 5) without re-encoding: the
// sources' packets go through libavformat into the job's temporary file.
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "demuxer.h"
#include "marlok/davcrypto.h"
#include "marlok/marlok.h"
#include "recordconvert.h"

namespace MARLOK {

namespace {

constexpr int kReorderFrames = 4;  // decode-order slack for pictures shown later

// The descriptor is borrowed: nothing here closes it. Once failed is set it stays set, so a write
// error shows even where libavformat does not pass it on.
struct FdSink {
  int fd = -1;
  bool failed = false;
};

int WriteCb(void* opaque, uint8_t* buf, int size) {
  FdSink* s = static_cast<FdSink*>(opaque);
  int put = 0;
  while (put < size) {
    const ssize_t n = ::write(s->fd, buf + put, static_cast<size_t>(size - put));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure too, otherwise the loop could spin forever.
    if (n <= 0) {
      s->failed = true;
      return AVERROR(EIO);
    }
    put += static_cast<int>(n);
  }
  return size;
}

int64_t SeekCb(void* opaque, int64_t offset, int whence) {
  FdSink* s = static_cast<FdSink*>(opaque);
  if (whence == AVSEEK_SIZE) {
    // The size is asked for in the middle of writing, so the position is put back: WriteCb writes
    // wherever the descriptor stands.
    const off_t cur = ::lseek(s->fd, 0, SEEK_CUR);
    const off_t end = ::lseek(s->fd, 0, SEEK_END);
    ::lseek(s->fd, cur, SEEK_SET);
    return end;
  }
  // AVSEEK_FORCE is a flag added to whence that lseek would reject.
  const off_t r = ::lseek(s->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : r;
}

class Muxer {
 public:
  ~Muxer() {
    if (m_fmt) {
      if (m_fmt->pb) {
        // libavformat may have replaced the buffer given in Open, so the context's current one is
        // freed.
        av_freep(&m_fmt->pb->buffer);
        avio_context_free(&m_fmt->pb);
      }
      avformat_free_context(m_fmt);
    }
  }

  bool Open(int jobType, int fd) {
    m_sink.fd = fd;
    if (avformat_alloc_output_context2(&m_fmt, nullptr, jobType == 1 ? "avi" : "mp4", nullptr) < 0 || !m_fmt)
      return false;
    const int size = 64 * 1024;
    uint8_t* buf = static_cast<uint8_t*>(av_malloc(size));
    if (!buf) return false;
    // The context keeps a pointer to m_sink, so a Muxer must stay at its address once opened. From
    // here on the buffer belongs to the context.
    m_fmt->pb = avio_alloc_context(buf, size, 1, &m_sink, nullptr, WriteCb, SeekCb);
    if (!m_fmt->pb) {
      av_free(buf);
      return false;
    }
    // Both containers go back to fill in sizes known only later, so the descriptor must be
    // seekable.
    m_fmt->pb->seekable = AVIO_SEEKABLE_NORMAL;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
  }

  // Streams from the first source; later sources must carry the same codecs.
  bool AddStreams(const CDemuxer& d) {
    const AVCodecParameters* v = d.VideoParams();
    // Only 1 means the container can hold the codec; 0 and negative answers are refused. Video is
    // required, while unsuitable audio is just left out below.
    if (!v || avformat_query_codec(m_fmt->oformat, v->codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;
    m_video = avformat_new_stream(m_fmt, nullptr);
    if (!m_video || avcodec_parameters_copy(m_video->codecpar, v) < 0) return false;
    // A tag from the source container may be wrong in this one; 0 lets the muxer choose.
    m_video->codecpar->codec_tag = 0;
    m_video->time_base = AVRational{1, 1000};
    m_videoCodec = v->codec_id;
    // Whole milliseconds, cut down: 25 fps gives 40, 30 fps gives 33, and a rate of 0 counts as 1
    // fps, giving 1000.
    m_frameMs = std::max<int64_t>(1, static_cast<int64_t>(1000.0 / std::max(1.0, d.Info().fps)));
    const AVCodecParameters* a = d.AudioParams();
    if (a && avformat_query_codec(m_fmt->oformat, a->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
      m_audio = avformat_new_stream(m_fmt, nullptr);
      if (!m_audio || avcodec_parameters_copy(m_audio->codecpar, a) < 0) return false;
      m_audio->codecpar->codec_tag = 0;
      m_audio->time_base = AVRational{1, 1000};
      m_audioCodec = a->codec_id;
    }
    return avformat_write_header(m_fmt, nullptr) >= 0 && !m_sink.failed;
  }

  bool Compatible(const CDemuxer& d) const {
    return d.VideoParams() && d.VideoParams()->codec_id == m_videoCodec;
  }

  // Times in ms on the sources' common timeline.
  bool Write(DemuxPacket* p) {
    AVPacket* pkt = p->pkt;
    int64_t pts = p->timeMs;
    // The first packet of the whole job, of whichever kind, sets time zero. It is not reset per
    // source, so gaps between sources stay in the output.
    if (m_origin == AV_NOPTS_VALUE) m_origin = pts;
    pts -= m_origin;
    if (p->kind == PacketKind::Video) {
      // Records carry presentation times only: decode times are derived
      // from the frame count, held back by a few frames and kept rising.
      int64_t dts = (m_videoFrames - kReorderFrames) * m_frameMs;
      if (dts <= m_lastVideoDts) dts = m_lastVideoDts + 1;
      // The muxer refuses a picture shown before it is decoded: the eleventh picture, with dts 240
      // and pts 200, is moved to 240.
      if (pts < dts) pts = dts;
      m_lastVideoDts = dts;
      ++m_videoFrames;
      pkt->stream_index = m_video->index;
      pkt->pts = pts;
      pkt->dts = dts;
      // avformat_write_header may have changed the stream's time base from the 1/1000 asked for.
      av_packet_rescale_ts(pkt, AVRational{1, 1000}, m_video->time_base);
    } else if (p->kind == PacketKind::Audio && m_audio) {
      if (pts <= m_lastAudio) return true;  // out of order: dropped
      m_lastAudio = pts;
      pkt->stream_index = m_audio->index;
      pkt->pts = pkt->dts = pts;
      av_packet_rescale_ts(pkt, AVRational{1, 1000}, m_audio->time_base);
    } else {
      return true;
    }
    pkt->duration = 0;
    pkt->pos = -1;
    // This takes over the packet's data and leaves pkt blank, even on failure.
    return av_interleaved_write_frame(m_fmt, pkt) >= 0 && !m_sink.failed;
  }

  bool Finish() {
    // Also keeps the trailer from being written when no source came and thus no header was.
    if (m_videoFrames == 0) return false;
    // The last buffered bytes reach WriteCb only in the flush, so the sink is checked again after
    // it.
    return av_write_trailer(m_fmt) >= 0 && !m_sink.failed && (avio_flush(m_fmt->pb), !m_sink.failed);
  }

  bool HasStreams() const { return m_video != nullptr; }

 private:
  AVFormatContext* m_fmt = nullptr;
  FdSink m_sink;
  AVStream* m_video = nullptr;
  AVStream* m_audio = nullptr;
  AVCodecID m_videoCodec = AV_CODEC_ID_NONE;
  AVCodecID m_audioCodec = AV_CODEC_ID_NONE;
  int64_t m_frameMs = 40;
  int64_t m_origin = AV_NOPTS_VALUE;
  int64_t m_videoFrames = 0;
  int64_t m_lastVideoDts = INT64_MIN;
  int64_t m_lastAudio = INT64_MIN;
};

}  // namespace

int RemuxRecords(const std::vector<ConvertSource>& sources, int jobType, int outFd, const ConvertProgress& progress) {
  if (jobType != 1 && jobType != 5) return kConvertFailed;
  uint64_t total = 0;
  for (const ConvertSource& c : sources) total += c.end - c.begin;
  Muxer mux;
  if (!mux.Open(jobType, outFd)) return kConvertFailed;
  uint64_t doneBefore = 0;
  for (const ConvertSource& c : sources) {
    int err = 0;
    // This path reaches the open file even if its name has changed or gone.
    std::unique_ptr<CDemuxer> d = CDemuxer::Open("/proc/self/fd/" + std::to_string(c.fd), &err);
    if (!d) return kConvertFailed;
    if (d->EncryptionDamaged()) return kConvertFailed;
    if (const DavEncryption* enc = d->Encryption()) {
      if (c.password.empty()) return kConvertNoKey;
      uint8_t key[kDavKeySize];
      DavPasswordKey(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(), key);
      const bool fits = DavKeyFits(*enc, key);
      if (fits) d->SetKey(key);
      // Wiped before either way out; unlike a plain memset this is not optimised away.
      OPENSSL_cleanse(key, sizeof(key));
      if (!fits) return kConvertNoKey;
    }
    // The first source defines the streams and writes the header, after which later sources can
    // only be compared.
    if (!mux.HasStreams() ? !mux.AddStreams(*d) : !mux.Compatible(*d)) return kConvertFailed;
    const bool dav = d->Info().fileType == kFileTypeDav;
    const bool cut = c.cutStartMs != 0 || c.cutEndMs != 0;
    // Byte ranges bound only the own format; other files are read from their start to their end.
    if (dav && c.begin > 0 && !d->SeekTo(c.begin, 0)) return kConvertFailed;
    // A cut drops everything, sound included, until the first key picture, as earlier pictures
    // could not be decoded.
    bool started = !cut;
    while (true) {
      DemuxPacket p;
      const int r = d->Read(&p);
      if (r == 0) break;
      if (r < 0) return kConvertFailed;
      // The end is exclusive: with end 4096, a packet at 4000 is written whole and one at 4096
      // stops the source.
      if (dav && p.offset >= c.end) {
        FreePacket(&p);
        break;
      }
      if (!started && p.kind == PacketKind::Video && p.key) started = true;
      bool ok = true;
      if (started) ok = mux.Write(&p);
      // Kept within the source's range so progress never passes total: for 1000 to 5000, an
      // endOffset of 5200 counts as 4000.
      const uint64_t at = std::min<uint64_t>(c.end, std::max<uint64_t>(c.begin, p.endOffset)) - c.begin;
      FreePacket(&p);
      if (!ok) return kConvertFailed;
      // Any other answer ends the job with that code, leaving the output without its trailer.
      if (int s = progress(doneBefore + at, total); s != kConvertOk) return s;
    }
    doneBefore += c.end - c.begin;
  }
  return mux.Finish() ? kConvertOk : kConvertFailed;
}

}  // namespace MARLOK
