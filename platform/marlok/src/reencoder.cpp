/*
 * Turns the packets of one audio or video stream into packets of another codec that a given
 * container takes. PickEncoder settles the codec, and Open builds the decoder, the encoder and,
 * for audio, the resampler and sample FIFO between them. After that each Push feeds the decoder,
 * Drain converts the decoded frames to what the encoder wants, and EncodeFrame hands the resulting
 * packets to the caller's sink, timed in OutTimeBase. One last Push with a null packet brings out
 * what the decoder, FIFO and encoder still hold.
 */
#include "reencoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace MARLOK {

bool ContainerTakes(const AVOutputFormat* fmt, AVCodecID id) {
  const int q = avformat_query_codec(fmt, id, FF_COMPLIANCE_NORMAL);
  if (q == 1) return true;
  // A negative answer means the muxer cannot tell; only then do its default codecs and the names
  // below decide.
  if (q == 0) return false;
  // Containers that cannot be asked: what they are known to carry.
  const char* n = fmt->name;
  if (id == fmt->video_codec || id == fmt->audio_codec) return true;
  if (std::strcmp(n, "mpegts") == 0)
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3;
  if (std::strcmp(n, "vob") == 0 || std::strcmp(n, "mpeg") == 0) return id == AV_CODEC_ID_H264;
  return false;
}

// Tries the container's own default first, then the fixed fallbacks in order, and takes the first
// that this FFmpeg build can encode and the container accepts. Any type but video uses the audio
// list.
AVCodecID PickEncoder(const AVOutputFormat* fmt, AVMediaType type) {
  const AVCodecID video[] = {fmt->video_codec, AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MPEG2VIDEO};
  const AVCodecID audio[] = {fmt->audio_codec, AV_CODEC_ID_AAC, AV_CODEC_ID_MP2, AV_CODEC_ID_PCM_S16LE};
  const AVCodecID* list = type == AVMEDIA_TYPE_VIDEO ? video : audio;
  for (int i = 0; i < 4; ++i) {
    if (list[i] == AV_CODEC_ID_NONE || !avcodec_find_encoder(list[i])) continue;
    if (ContainerTakes(fmt, list[i])) return list[i];
  }
  return AV_CODEC_ID_NONE;
}

// Also releases what an Open that failed part way had allocated.
CReencoder::~CReencoder() {
  avcodec_free_context(&m_dec);
  avcodec_free_context(&m_enc);
  avcodec_parameters_free(&m_outPar);
  sws_freeContext(m_sws);
  swr_free(&m_swr);
  if (m_fifo) av_audio_fifo_free(m_fifo);
}

AVRational CReencoder::OutTimeBase() const { return m_enc ? m_enc->time_base : AVRational{1, 1000}; }
const char* CReencoder::EncoderName() const { return m_enc && m_enc->codec ? m_enc->codec->name : ""; }

// Call it once per object: it allocates into the members without freeing what they hold. Push is
// for use only after it returned true.
bool CReencoder::Open(const AVCodecParameters* in, AVRational inTimeBase, AVCodecID encoder, const AVOutputFormat* fmt,
                      AVRational frameRate) {
  m_inBase = inTimeBase;
  m_video = in->codec_type == AVMEDIA_TYPE_VIDEO;
  const AVCodec* dc = avcodec_find_decoder(in->codec_id);
  const AVCodec* ec = avcodec_find_encoder(encoder);
  if (!dc || !ec) return false;
  m_dec = avcodec_alloc_context3(dc);
  m_enc = avcodec_alloc_context3(ec);
  if (!m_dec || !m_enc || avcodec_parameters_to_context(m_dec, in) < 0) return false;
  // Decoded timestamps come in this base, which Drain rescales from.
  m_dec->pkt_timebase = inTimeBase;
  if (avcodec_open2(m_dec, dc, nullptr) < 0) return false;
  if (m_video) {
    if (frameRate.num <= 0 || frameRate.den <= 0) frameRate = AVRational{25, 1};
    m_enc->width = in->width;
    m_enc->height = in->height;
    m_enc->pix_fmt = ec->pix_fmts ? ec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    // One tick is one picture: 25/1 gives a time base of 1/25.
    m_enc->time_base = av_inv_q(frameRate);
    m_enc->framerate = frameRate;
    m_enc->gop_size = 25;
    // Without B-frames pictures are coded in the order they are shown.
    m_enc->max_b_frames = 0;
    m_enc->bit_rate = 2000000;
    // An encoder that does not know this option only returns an error, which is ignored.
    if (encoder == AV_CODEC_ID_H264) av_opt_set(m_enc->priv_data, "preset", "veryfast", 0);
  } else {
    const enum AVSampleFormat* fmts = ec->sample_fmts;
    m_enc->sample_fmt = fmts ? fmts[0] : AV_SAMPLE_FMT_S16;
    int rate = in->sample_rate;
    if (ec->supported_samplerates) {
      // Keeps the input's rate if the encoder lists it, else takes the first one listed;
      // swresample then converts.
      int best = ec->supported_samplerates[0];
      for (const int* r = ec->supported_samplerates; *r; ++r)
        if (*r == rate) best = rate;
      rate = best;
    }
    m_enc->sample_rate = rate;
    av_channel_layout_copy(&m_enc->ch_layout, &in->ch_layout);
    // One tick is one sample, so Drain can use its sample count as the pts.
    m_enc->time_base = AVRational{1, rate};
    m_enc->bit_rate = 64000;
  }
  // Must be set before the encoder opens: its headers then go to extradata, which m_outPar copies
  // below.
  if (fmt->flags & AVFMT_GLOBALHEADER) m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(m_enc, ec, nullptr) < 0) return false;
  m_outPar = avcodec_parameters_alloc();
  if (!m_outPar || avcodec_parameters_from_context(m_outPar, m_enc) < 0) return false;
  if (!m_video) {
    if (swr_alloc_set_opts2(&m_swr, &m_enc->ch_layout, m_enc->sample_fmt, m_enc->sample_rate, &m_dec->ch_layout,
                            m_dec->sample_fmt, m_dec->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_swr) < 0)
      return false;
    // 4096 samples is only the starting size; writes grow the FIFO as needed.
    m_fifo = av_audio_fifo_alloc(m_enc->sample_fmt, m_enc->ch_layout.nb_channels, 4096);
    if (!m_fifo) return false;
  }
  return true;
}

// A null frame starts the encoder's flush. The packet is unreferenced once sink returns, so a sink
// that keeps it must take its own reference. A false from sink ends the work and is passed up.
bool CReencoder::EncodeFrame(AVFrame* frame, const std::function<bool(AVPacket*)>& sink) {
  if (avcodec_send_frame(m_enc, frame) < 0) return false;
  AVPacket* out = av_packet_alloc();
  bool ok = out != nullptr;
  while (ok && avcodec_receive_packet(m_enc, out) >= 0) {
    // A picture lasts one tick of the frame rate: the container's last one
    // then ends after it is shown, not where it begins.
    if (m_video && out->duration <= 0) out->duration = 1;
    ok = sink(out);
    av_packet_unref(out);
  }
  av_packet_free(&out);
  return ok;
}

bool CReencoder::Drain(const std::function<bool(AVPacket*)>& sink, bool flush) {
  AVFrame* f = av_frame_alloc();
  bool ok = f != nullptr;
  while (ok && avcodec_receive_frame(m_dec, f) >= 0) {
    const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (m_video) {
      // A new frame for each picture, since the encoder may hold a reference to the last one.
      AVFrame* e = av_frame_alloc();
      ok = e != nullptr;
      if (ok) {
        e->format = m_enc->pix_fmt;
        e->width = m_enc->width;
        e->height = m_enc->height;
        ok = av_frame_get_buffer(e, 0) >= 0;
      }
      if (ok) {
        // The scaler is reused until the decoded size or format changes.
        m_sws = sws_getCachedContext(m_sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), e->width,
                                     e->height, m_enc->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = m_sws && sws_scale(m_sws, f->data, f->linesize, 0, f->height, e->data, e->linesize) > 0;
      }
      if (ok) {
        int64_t pts = ts == AV_NOPTS_VALUE ? m_lastVideoPts + 1 : av_rescale_q(ts, m_inBase, m_enc->time_base);
        // Keeps pts strictly rising, as encoders require. With milliseconds in and 25 pictures a
        // second, 400 and 410 both rescale to 10; the second becomes 11.
        if (pts <= m_lastVideoPts) pts = m_lastVideoPts + 1;
        m_lastVideoPts = pts;
        e->pts = pts;
        ok = EncodeFrame(e, sink);
      }
      av_frame_free(&e);
    } else {
      uint8_t** conv = nullptr;
      // An upper bound that counts the samples the resampler still holds.
      const int max = swr_get_out_samples(m_swr, f->nb_samples);
      ok = max >= 0 && av_samples_alloc_array_and_samples(&conv, nullptr, m_enc->ch_layout.nb_channels, max,
                                                           m_enc->sample_fmt, 0) >= 0;
      int n = ok ? swr_convert(m_swr, conv, max, const_cast<const uint8_t**>(f->extended_data), f->nb_samples) : -1;
      ok = ok && n >= 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(conv), n) == n;
      // All planes share the one block at conv[0]; the pointer array is freed separately.
      if (conv) av_freep(&conv[0]);
      av_freep(&conv);
    }
    av_frame_unref(f);
  }
  av_frame_free(&f);
  if (!ok || m_video) return ok;
  // Whole encoder frames of samples (the rest at the end).
  const int size = m_enc->frame_size > 0 ? m_enc->frame_size : 1024;
  // With a size of 1024, 2500 samples make two frames and leave 452 for the next call; a flush
  // sends those as a short frame.
  while (ok && (av_audio_fifo_size(m_fifo) >= size || (flush && av_audio_fifo_size(m_fifo) > 0))) {
    const int n = std::min(size, av_audio_fifo_size(m_fifo));
    AVFrame* e = av_frame_alloc();
    ok = e != nullptr;
    if (ok) {
      e->nb_samples = n;
      e->format = m_enc->sample_fmt;
      e->sample_rate = m_enc->sample_rate;
      ok = av_channel_layout_copy(&e->ch_layout, &m_enc->ch_layout) >= 0 && av_frame_get_buffer(e, 0) >= 0 &&
           av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(e->data), n) == n;
    }
    if (ok) {
      e->pts = m_samples;
      m_samples += n;
      ok = EncodeFrame(e, sink);
    }
    av_frame_free(&e);
  }
  return ok;
}

bool CReencoder::Push(const AVPacket* pkt, const std::function<bool(AVPacket*)>& sink) {
  if (!m_dec || !m_enc) return false;
  if (pkt) {
    const int r = avcodec_send_packet(m_dec, pkt);
    // A damaged packet is passed over, and the stream goes on with the next.
    if (r < 0 && r != AVERROR_INVALIDDATA) return false;
    return Drain(sink, false);
  }
  // Puts the decoder in draining mode, so Drain receives its delayed frames. The encoder is
  // flushed last, as it takes no frames afterwards; nothing may be pushed after this.
  avcodec_send_packet(m_dec, nullptr);
  if (!Drain(sink, true)) return false;
  return EncodeFrame(nullptr, sink);
}

}  // namespace MARLOK
