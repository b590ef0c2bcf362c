// The open-and-decode path of a recording in the own format, from bytes: the
// bytes become a file (a memory file, reopened by path as the layer does),
// the layer's reader opens it by content, reads its packets, decodes the video
// with the decoder its stream description names, seeks back to the first key
// frame and reads on. Protected recordings are read with a wrong key and
// with encrypted records passed through.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "demuxer.h"
#include "marlok/davformat.h"

using namespace MARLOK;

namespace {

constexpr int kMaxPackets = 96;

struct Decoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  explicit Decoder(const AVCodecParameters* params) {
    const AVCodec* codec = params ? avcodec_find_decoder(params->codec_id) : nullptr;
    if (!codec) return;
    ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_parameters_to_context(ctx, params) < 0 || avcodec_open2(ctx, codec, nullptr) < 0)
      avcodec_free_context(&ctx);
  }
  ~Decoder() {
    avcodec_free_context(&ctx);
    av_frame_free(&frame);
  }
  void Feed(AVPacket* pkt) {
    if (!ctx || avcodec_send_packet(ctx, pkt) < 0) return;
    while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
  }
};

// Reads up to max packets; returns the first key video packet's position.
bool ReadPackets(CDemuxer& demuxer, Decoder& video, int max, uint64_t* keyOffset, int64_t* keyMs, int64_t* keyRawMs) {
  bool haveKey = false;
  for (int i = 0; i < max; ++i) {
    DemuxPacket p;
    const int r = demuxer.Read(&p);
    if (r <= 0) {
      FreePacket(&p);
      break;
    }
    if (p.kind == PacketKind::Video) {
      if (p.key && !haveKey) {
        haveKey = true;
        *keyOffset = p.offset;
        *keyMs = p.timeMs;
        *keyRawMs = p.rawTimeMs;
      }
      video.Feed(p.pkt);
    }
    FreePacket(&p);
  }
  video.Feed(nullptr);
  return haveKey;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = [] {
    av_log_set_level(AV_LOG_QUIET);
    return memfd_create("fuzz_dav_open", MFD_CLOEXEC);
  }();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Only the own format: other files go to the container library, which is
  // not ours to fuzz.
  if (fd < 0 || size == 0 || FindDavMagic(data, size, 0) >= size) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  int error = 0;
  std::unique_ptr<CDemuxer> demuxer = CDemuxer::Open(path, &error);
  if (!demuxer) return 0;
  const StreamInfo& info = demuxer->Info();
  (void)info;
  if (demuxer->Encryption()) {
    const uint8_t wrongKey[kDavKeySize] = {1, 2, 3};
    if (data[size - 1] & 1)
      demuxer->SetKey(wrongKey);
    else
      demuxer->SetPassEncrypted(true);
  }
  Decoder video(demuxer->VideoParams());
  uint64_t keyOffset = 0;
  int64_t keyMs = 0, keyRawMs = 0;
  if (ReadPackets(*demuxer, video, kMaxPackets, &keyOffset, &keyMs, &keyRawMs) &&
      demuxer->SeekTo(keyOffset, keyMs, keyRawMs)) {
    Decoder again(demuxer->VideoParams());
    ReadPackets(*demuxer, again, 8, &keyOffset, &keyMs, &keyRawMs);
  }
  return 0;
}
