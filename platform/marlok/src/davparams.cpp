/*
 * Turns a stream description into libavcodec parameters and into the record types its pictures and
 * sound are stored under. Both parameter builders first refuse an absent stream or unusable
 * values, then allocate, fill in the codec fields and attach the setup bytes as extradata. A
 * failure at any of these steps gives null, so a caller never receives half-filled parameters. No
 * state is kept between calls.
 */
#include "davparams.h"

#include <cstring>

namespace MARLOK {
namespace {

// Empty setup bytes count as success and leave the extradata unset; exactly 1 MiB still passes,
// one byte more is refused. libavcodec needs zeroed padding behind extradata, which av_mallocz
// supplies, while extradata_size counts the setup bytes alone.
bool SetExtradata(AVCodecParameters* p, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > (1u << 20)) return false;
  p->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!p->extradata) return false;
  std::memcpy(p->extradata, bytes.data(), bytes.size());
  p->extradata_size = static_cast<int>(bytes.size());
  return true;
}

}  // namespace

uint8_t DavVideoRecordType(const DavStreamDesc& d) {
  switch (d.videoCodec) {
    case kDavVH264: return kDavVideoH264;
    case kDavVH265: return kDavVideoH265;
    case kDavVMjpeg: return kDavVideoMjpeg;
    default: return 0;
  }
}

uint8_t DavAudioRecordType(const DavStreamDesc& d) {
  switch (d.audioCodec) {
    case kDavAAlaw: return kDavAudioAlaw;
    case kDavAMulaw: return kDavAudioMulaw;
    case kDavAAac: return kDavAudioAac;
    case kDavAPcm: return kDavAudioPcm;
    default: return 0;
  }
}

AVCodecParameters* DavVideoParams(const DavStreamDesc& d) {
  if (d.videoCodec == kDavVNone || d.width == 0 || d.height == 0 || d.width > 16384 || d.height > 16384)
    return nullptr;
  AVCodecParameters* p = avcodec_parameters_alloc();
  if (!p) return nullptr;
  p->codec_type = AVMEDIA_TYPE_VIDEO;
  p->codec_id = d.videoCodec == kDavVH264 ? AV_CODEC_ID_H264 : d.videoCodec == kDavVH265 ? AV_CODEC_ID_HEVC
                                                                                          : AV_CODEC_ID_MJPEG;
  p->width = d.width;
  p->height = d.height;
  p->format = d.videoCodec == kDavVMjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  // The free also sets p to null, so the return below reports the failure.
  if (!SetExtradata(p, d.videoSetup)) avcodec_parameters_free(&p);
  return p;
}

AVCodecParameters* DavAudioParams(const DavStreamDesc& d) {
  if (d.audioCodec == kDavANone || d.sampleRate == 0 || d.audioChannels == 0) return nullptr;
  AVCodecParameters* p = avcodec_parameters_alloc();
  if (!p) return nullptr;
  p->codec_type = AVMEDIA_TYPE_AUDIO;
  p->codec_id = d.audioCodec == kDavAAlaw    ? AV_CODEC_ID_PCM_ALAW
                : d.audioCodec == kDavAMulaw ? AV_CODEC_ID_PCM_MULAW
                : d.audioCodec == kDavAAac   ? AV_CODEC_ID_AAC
                                             : AV_CODEC_ID_PCM_S16LE;
  p->sample_rate = static_cast<int>(d.sampleRate);
  av_channel_layout_default(&p->ch_layout, d.audioChannels);
  // AAC has no fixed sample size and gets its frame length instead; PCM takes 16 bits a sample,
  // A-law and mu-law 8.
  if (p->codec_id == AV_CODEC_ID_AAC) p->frame_size = 1024;
  else p->bits_per_coded_sample = p->codec_id == AV_CODEC_ID_PCM_S16LE ? 16 : 8;
  if (!SetExtradata(p, d.audioSetup)) avcodec_parameters_free(&p);
  return p;
}

}  // namespace MARLOK
