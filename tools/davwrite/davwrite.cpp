// davwrite: copies the compressed video and audio of anything FFmpeg reads into
// the playback layer's recording format, without re-encoding.
//
//   davwrite [--start "YYYY-MM-DD hh:mm:ss"] [--channel N] INPUT OUTPUT.dav
//
// --start gives the local capture time of the first frame (default: now);
// --channel the recorder channel stored in the stream description (default 0).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "marlok/davformat.h"

using namespace MARLOK;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: davwrite [--start \"YYYY-MM-DD hh:mm:ss\"] [--channel N] INPUT OUTPUT.dav\n");
  return 2;
}

bool ParseLocalTime(const char* text, int64_t* ms) {
  struct tm tmv {};
  int y, mo, d, h, mi, s;
  char tail = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 1970 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      s < 0 || s > 59)
    return false;
  tmv.tm_year = y - 1900;
  tmv.tm_mon = mo - 1;
  tmv.tm_mday = d;
  tmv.tm_hour = h;
  tmv.tm_min = mi;
  tmv.tm_sec = s;
  tmv.tm_isdst = -1;
  const time_t t = mktime(&tmv);
  if (t == static_cast<time_t>(-1)) return false;
  *ms = static_cast<int64_t>(t) * 1000;
  return true;
}

int16_t LocalOffsetMinutes(int64_t ms) {
  const time_t t = static_cast<time_t>(ms / 1000);
  struct tm lt {};
  localtime_r(&t, &lt);
  return static_cast<int16_t>(lt.tm_gmtoff / 60);
}

struct Output {
  FILE* file = nullptr;
  uint32_t sequence = 0;
  bool ok = true;
  void Write(uint8_t type, uint8_t flags, int64_t timeMs, const uint8_t* p, size_t n) {
    std::vector<uint8_t> rec;
    AppendDavRecord(&rec, type, flags, sequence++, timeMs, p, n);
    if (std::fwrite(rec.data(), 1, rec.size(), file) != rec.size()) ok = false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int64_t startMs = static_cast<int64_t>(std::time(nullptr)) * 1000;
  int channel = 0;
  std::vector<const char*> pos;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
      if (!ParseLocalTime(argv[++i], &startMs)) {
        std::fprintf(stderr, "davwrite: bad --start value\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long c = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || c < 0 || c > 65535) return Usage();
      channel = static_cast<int>(c);
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else {
      pos.push_back(argv[i]);
    }
  }
  if (pos.size() != 2) return Usage();

  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, pos[0], nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0) {
    std::fprintf(stderr, "davwrite: cannot read %s\n", pos[0]);
    if (in) avformat_close_input(&in);
    return 1;
  }
  const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vi < 0) {
    std::fprintf(stderr, "davwrite: no video stream\n");
    avformat_close_input(&in);
    return 1;
  }
  AVStream* vs = in->streams[vi];
  DavStreamDesc desc;
  desc.channel = static_cast<uint16_t>(channel);
  uint8_t vtype = 0;
  const char* bsfName = nullptr;
  switch (vs->codecpar->codec_id) {
    case AV_CODEC_ID_H264: desc.videoCodec = kDavVH264; vtype = kDavVideoH264; bsfName = "h264_mp4toannexb"; break;
    case AV_CODEC_ID_HEVC: desc.videoCodec = kDavVH265; vtype = kDavVideoH265; bsfName = "hevc_mp4toannexb"; break;
    case AV_CODEC_ID_MJPEG: desc.videoCodec = kDavVMjpeg; vtype = kDavVideoMjpeg; break;
    default:
      std::fprintf(stderr, "davwrite: unsupported video codec %s\n", avcodec_get_name(vs->codecpar->codec_id));
      avformat_close_input(&in);
      return 1;
  }
  desc.width = static_cast<uint16_t>(vs->codecpar->width);
  desc.height = static_cast<uint16_t>(vs->codecpar->height);
  AVRational fr = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  if (fr.num > 0 && fr.den > 0) desc.frameRateMilli = static_cast<uint32_t>(av_rescale(fr.num, 1000, fr.den));
  desc.tzOffsetMinutes = LocalOffsetMinutes(startMs);

  uint8_t atype = 0;
  AVStream* as = ai >= 0 ? in->streams[ai] : nullptr;
  if (as) {
    switch (as->codecpar->codec_id) {
      case AV_CODEC_ID_PCM_ALAW: desc.audioCodec = kDavAAlaw; atype = kDavAudioAlaw; break;
      case AV_CODEC_ID_PCM_MULAW: desc.audioCodec = kDavAMulaw; atype = kDavAudioMulaw; break;
      case AV_CODEC_ID_AAC: desc.audioCodec = kDavAAac; atype = kDavAudioAac; break;
      case AV_CODEC_ID_PCM_S16LE: desc.audioCodec = kDavAPcm; atype = kDavAudioPcm; break;
      default:
        std::fprintf(stderr, "davwrite: audio codec %s not stored\n", avcodec_get_name(as->codecpar->codec_id));
        as = nullptr;
    }
  }
  if (as) {
    desc.sampleRate = static_cast<uint32_t>(as->codecpar->sample_rate);
    desc.audioChannels = static_cast<uint8_t>(as->codecpar->ch_layout.nb_channels);
    desc.bitsPerSample = static_cast<uint8_t>(av_get_bits_per_sample(as->codecpar->codec_id));
    if (as->codecpar->extradata_size > 0)
      desc.audioSetup.assign(as->codecpar->extradata, as->codecpar->extradata + as->codecpar->extradata_size);
  }

  AVBSFContext* bsf = nullptr;
  if (bsfName) {
    const AVBitStreamFilter* f = av_bsf_get_by_name(bsfName);
    if (!f || av_bsf_alloc(f, &bsf) < 0 || avcodec_parameters_copy(bsf->par_in, vs->codecpar) < 0 ||
        (bsf->time_base_in = vs->time_base, av_bsf_init(bsf) < 0)) {
      std::fprintf(stderr, "davwrite: cannot set up the bitstream filter\n");
      av_bsf_free(&bsf);
      avformat_close_input(&in);
      return 1;
    }
    if (bsf->par_out->extradata_size > 0)
      desc.videoSetup.assign(bsf->par_out->extradata, bsf->par_out->extradata + bsf->par_out->extradata_size);
  } else if (vs->codecpar->extradata_size > 0) {
    desc.videoSetup.assign(vs->codecpar->extradata, vs->codecpar->extradata + vs->codecpar->extradata_size);
  }
  const std::vector<uint8_t> descBytes = EncodeDavStreamDesc(desc);

  Output out;
  out.file = std::fopen(pos[1], "wb");
  if (!out.file) {
    std::fprintf(stderr, "davwrite: cannot create %s\n", pos[1]);
    av_bsf_free(&bsf);
    avformat_close_input(&in);
    return 1;
  }

  int64_t originMs = AV_NOPTS_VALUE;
  auto toMs = [&](const AVPacket* p, AVRational tb) -> int64_t {
    int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, tb, AVRational{1, 1000});
  };
  bool sawKey = false;
  int64_t lastVideoMs = 0;
  auto writeVideo = [&](AVPacket* p) {
    int64_t ms = toMs(p, vs->time_base);
    if (ms == AV_NOPTS_VALUE) ms = lastVideoMs;
    if (originMs == AV_NOPTS_VALUE) originMs = ms;
    lastVideoMs = ms;
    const bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    if (!key && !sawKey) return;  // nothing decodable before the first key frame
    const int64_t abs = startMs + (ms - originMs);
    if (key) {
      sawKey = true;
      out.Write(kDavStreamDesc, 0, abs, descBytes.data(), descBytes.size());
    }
    out.Write(vtype, key ? kDavFlagKey : 0, abs, p->data, static_cast<size_t>(p->size));
  };

  AVPacket* pkt = av_packet_alloc();
  while (out.ok && av_read_frame(in, pkt) >= 0) {
    if (pkt->stream_index == vi) {
      if (bsf) {
        if (av_bsf_send_packet(bsf, pkt) == 0) {
          while (av_bsf_receive_packet(bsf, pkt) == 0) {
            writeVideo(pkt);
            av_packet_unref(pkt);
          }
        }
      } else {
        writeVideo(pkt);
      }
    } else if (as && pkt->stream_index == as->index && sawKey) {
      int64_t ms = toMs(pkt, as->time_base);
      if (ms != AV_NOPTS_VALUE && originMs != AV_NOPTS_VALUE)
        out.Write(atype, 0, startMs + (ms - originMs), pkt->data, static_cast<size_t>(pkt->size));
    }
    av_packet_unref(pkt);
  }
  if (bsf && av_bsf_send_packet(bsf, nullptr) == 0) {
    while (av_bsf_receive_packet(bsf, pkt) == 0) {
      writeVideo(pkt);
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  av_bsf_free(&bsf);
  avformat_close_input(&in);
  if (std::fclose(out.file) != 0) out.ok = false;
  if (!out.ok || !sawKey) {
    std::remove(pos[1]);  // no half-written recording is left behind
    std::fprintf(stderr, "davwrite: %s\n", sawKey ? "write error" : "no key frame in the input");
    return 1;
  }
  return 0;
}
