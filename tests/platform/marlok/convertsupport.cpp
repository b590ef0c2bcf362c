/*
 * Helpers for tests that convert and play recordings. Sample clips are encoded by an external
 * tool, wrapped into record streams and kept per name, so later callers in the process reuse them.
 * Byte-level editors walk such a stream record by record and return a cut, retimed or stripped
 * copy, leaving their input untouched. Drivers then open a player wrapper, push the bytes in
 * blocks, wait for its buffers to empty and close it, collecting results through listeners. The
 * last group reads converted files back with libavformat and compares packet counts and times with
 * the 25 frames per second of the sources.
 */
#include "convertsupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "marlok/davformat.h"
#include "mediagen.h"

namespace converttest {

std::string Dir() { return mediagen::TempDir(); }

// The mutex stays held while a pair is generated, so two threads asking for the same name can't
// write the same files at once. Later calls with that name get the stored paths and make no new
// key.
KeyPair Keys(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, KeyPair> made;
  std::lock_guard<std::mutex> lk(lock);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  KeyPair kp{Dir() + "/" + name + ".key.pem", Dir() + "/" + name + ".pub.pem"};
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  FILE* f = std::fopen(kp.privatePem.c_str(), "w");
  if (k && f) PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
  if (f) std::fclose(f);
  f = std::fopen(kp.publicPem.c_str(), "w");
  if (k && f) PEM_write_PUBKEY(f, k);
  if (f) std::fclose(f);
  EVP_PKEY_free(k);
  made[name] = kp;
  return kp;
}

// Each kind is encoded once. An unknown kind leaves args empty and gives an empty string, as does
// a failed encoder run; neither is stored, so a later call tries again. At 25 frames per second
// the 4 second kinds hold 100 pictures and h264_big, at 2 seconds, holds 50. Tests that count
// frames depend on these lengths.
std::string Clip(const std::string& kind) {
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> lk(lock);
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  const std::string video = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4";
  const std::string sine = " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=4";
  // At most 25 pictures separate key frames, so a clip offers a cut point at least once a second.
  const std::string x264 = " -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p";
  std::string args, out = Dir() + "/clip_" + kind + ".mkv";
  if (kind == "h264") args = video + sine + x264 + " -c:a aac -shortest";
  else if (kind == "h264_noaudio") args = video + x264 + " -an";
  else if (kind == "h264_alaw") args = video + sine + x264 + " -c:a pcm_alaw -shortest";
  else if (kind == "h265") args = video + " -c:v libx265 -x265-params log-level=none:keyint=25 -pix_fmt yuv420p -an";
  else if (kind == "mjpeg") args = video + " -c:v mjpeg -pix_fmt yuvj420p -q:v 5 -an";
  else if (kind == "h264_big") args = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2" + x264 + " -an";
  else if (kind == "h264_long")
    args = "-f lavfi -i testsrc2=size=640x480:rate=25:duration=4 -vf noise=alls=40:allf=t -c:v libx264 -preset "
           "ultrafast -qp 0 -g 25 -pix_fmt yuv420p -an";
  if (args.empty() || !mediagen::Run(mediagen::Ffmpeg(args, out))) return std::string();
  made[kind] = out;
  return out;
}

// The name alone is the lookup key: a second call with the same name but another clip, options or
// start gets the first file back. Use a new name for each combination. Clip() takes its own mutex
// while this one is held, so Clip() must never call back into here.
std::string Dav(const std::string& name, const std::string& clipKind, const std::string& options, const char* start) {
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> lk(lock);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string clip = Clip(clipKind);
  const std::string out = Dir() + "/" + name;
  if (clip.empty() || !mediagen::Run(mediagen::Davwrite(clip, out, options, start))) return std::string();
  made[name] = out;
  return out;
}

// Walks from record to record by totalSize and stops at the first one that doesn't parse. A
// truncated tail or damaged record therefore ends the list without an error, and the records
// before it are still returned.
std::vector<RecordInfo> Records(const std::vector<uint8_t>& bytes) {
  std::vector<RecordInfo> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    MARLOK::DavRecordView r;
    if (MARLOK::ParseDavRecord(bytes.data() + pos, bytes.size() - pos, &r) != MARLOK::DavParse::Ok) break;
    out.push_back(RecordInfo{pos, r.totalSize, r.header.type, (r.header.flags & MARLOK::kDavFlagKey) != 0,
                             r.header.sequence, r.header.timeMs});
    pos += r.totalSize;
  }
  return out;
}

// Gives one span per key picture, running to the next video record or stream description, so audio
// and other records in between belong to it. With a description at 0, a key picture at 100, audio
// at 900 and the next picture at 1000, the span is 0 to 1000.
std::vector<KeySpan> KeySpans(const std::vector<uint8_t>& bytes) {
  const std::vector<RecordInfo> recs = Records(bytes);
  std::vector<KeySpan> spans;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (!(MARLOK::IsDavVideoType(recs[i].type) && recs[i].key)) continue;
    size_t begin = recs[i].offset;
    // A description directly in front of the key picture goes with it, so a cut that begins here
    // still carries it. One separated by any other record is not picked up.
    if (i > 0 && recs[i - 1].type == MARLOK::kDavStreamDesc) begin = recs[i - 1].offset;
    size_t end = bytes.size();
    for (size_t j = i + 1; j < recs.size(); ++j) {
      if (MARLOK::IsDavVideoType(recs[j].type) || recs[j].type == MARLOK::kDavStreamDesc) {
        end = recs[j].offset;
        break;
      }
    }
    spans.push_back(KeySpan{begin, end, recs[i].timeMs});
  }
  return spans;
}

// Starts at the last key picture not later than startMs and ends after the first one later than
// endMs, that picture included. With keys at 0, 1000, 2000 and 3000, asking for 1500 to 2500 gives
// the bytes from key 1000 through key 3000. If no key qualifies, that side stays at the edge of
// the input. Key times must ascend and startMs must not exceed endMs, or begin could pass end.
std::vector<uint8_t> CutBytes(const std::vector<uint8_t>& bytes, int64_t startMs, int64_t endMs) {
  const std::vector<KeySpan> spans = KeySpans(bytes);
  size_t begin = 0, end = bytes.size();
  for (const KeySpan& s : spans)
    if (s.timeMs <= startMs) begin = s.begin;
  for (const KeySpan& s : spans) {
    if (s.timeMs > endMs) {
      end = s.end;
      break;
    }
  }
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                              bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Recomputes both checksums after a test has edited a record in place. The offset must be the
// start of a 32-byte header whose length field is already right and whose payload lies wholly in
// the buffer.
void FixCrc(std::vector<uint8_t>* bytes, size_t at) {
  uint8_t* h = bytes->data() + at;
  // The length is little-endian: bytes 10 02 00 00 in hex read as 0x210, or 528. The top byte is
  // widened to unsigned first so that its shift can't reach a sign bit.
  const uint32_t len = h[8] | (h[9] << 8) | (h[10] << 16) | (static_cast<uint32_t>(h[11]) << 24);
  auto put = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The payload checksum has to be written first, because the header checksum covers the first 28
  // bytes and those include it.
  put(h + 24, static_cast<uint32_t>(crc32(0L, h + 32, len)));
  put(h + 28, static_cast<uint32_t>(crc32(0L, h, 28)));
}

// Bytes before from are copied as they are; each record after it is encoded again with its time
// moved by shiftMs, which may be negative. Type, flags, sequence and payload stay the same. The
// offset must fall on a record boundary, otherwise parsing fails, the test is marked failed and
// only the part built so far is returned.
std::vector<uint8_t> Retimed(const std::vector<uint8_t>& bytes, size_t from, int64_t shiftMs) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
  for (size_t off = from; off < bytes.size();) {
    MARLOK::DavRecordView r;
    if (MARLOK::ParseDavRecord(bytes.data() + off, bytes.size() - off, &r) != MARLOK::DavParse::Ok || !r.payload) {
      ADD_FAILURE() << "no record at " << off;
      break;
    }
    MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, r.header.sequence, r.header.timeMs + shiftMs,
                            r.payload, r.header.payloadLength);
    off += r.totalSize;
  }
  return out;
}

// Only stream descriptions are rebuilt, without their watermark descriptors; other records are
// copied byte for byte. Bytes after the last readable record are dropped, since Records() doesn't
// list them.
std::vector<uint8_t> WithoutWatermark(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (const RecordInfo& info : Records(bytes)) {
    MARLOK::DavRecordView r;
    MARLOK::DavStreamDesc desc;
    // The order of these tests matters: r is filled by the second and read by the third. A
    // description that can't be decoded is copied unchanged.
    if (info.type != MARLOK::kDavStreamDesc ||
        MARLOK::ParseDavRecord(bytes.data() + info.offset, info.size, &r) != MARLOK::DavParse::Ok ||
        !MARLOK::ParseDavStreamDesc(r.payload, r.header.payloadLength, &desc)) {
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(info.offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(info.offset + info.size));
      continue;
    }
    desc.descriptors.erase(std::remove_if(desc.descriptors.begin(), desc.descriptors.end(),
                                          [](const MARLOK::DavDescriptor& d) { return d.tag == MARLOK::kDavTagWatermark; }),
                           desc.descriptors.end());
    const std::vector<uint8_t> payload = MARLOK::EncodeDavStreamDesc(desc);
    MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, r.header.sequence, r.header.timeMs, payload.data(),
                            payload.size());
  }
  return out;
}

// Merges two versions of one recording: seals come from the signed one, everything else from the
// unsigned one. Signed records picture, seal, audio and unsigned records picture, audio give
// picture, seal, audio, with only the seal's bytes taken from the signed side.
std::vector<uint8_t> SealsCopiedInto(const std::vector<uint8_t>& unsignedBytes,
                                     const std::vector<uint8_t>& signedBytes) {
  const std::vector<RecordInfo> plain = Records(unsignedBytes);
  std::vector<uint8_t> out;
  size_t next = 0;
  auto copy = [&](const std::vector<uint8_t>& from, const RecordInfo& r) {
    out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(r.offset),
               from.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
  };
  for (const RecordInfo& r : Records(signedBytes)) {
    if (r.type == MARLOK::kDavWatermarkSeal) {
      copy(signedBytes, r);
      continue;
    }
    // Apart from seals, both streams must have the same types and times in the same order. A
    // mismatch gives an empty result, so seals never land next to the wrong records.
    if (next == plain.size() || plain[next].type != r.type || plain[next].timeMs != r.timeMs) return {};
    copy(unsignedBytes, plain[next++]);
  }
  // Unsigned records left over mean the signed stream was shorter, which also counts as a
  // mismatch.
  if (next != plain.size()) return {};
  return out;
}

// The text is copied by its given length, so it needs no terminator and the buffer isn't used
// after the call. A report arriving once closed is set is still stored, but also raises lateCall.
void WatermarkRecorder::OnWatermarkCheckInfo(void* h, char* text, int time, int detail, int, int textLen, int kind) {
  std::lock_guard<std::mutex> lk(m);
  if (closed) lateCall = true;
  handle = h;
  reports.push_back(WmReport{kind, time, detail, std::string(text, static_cast<size_t>(textLen))});
}
// This callback and the next two share one list, where the first number, 3, 4 or 5, tells which
// was called. Their order of arrival can be checked that way.
void WatermarkRecorder::OnGdprEncryptType(void* h, int type) {
  std::lock_guard<std::mutex> lk(m);
  handle = h;
  slots.push_back(SlotCall{3, type});
}
void WatermarkRecorder::OnVKEKIDBuffer(void* h, unsigned char*, int len) {
  std::lock_guard<std::mutex> lk(m);
  handle = h;
  slots.push_back(SlotCall{4, len});
}
void WatermarkRecorder::OnAiderFrameBuffer(void* h, unsigned char*, int keyIdLen, unsigned char*, int, unsigned char*,
                                           int) {
  std::lock_guard<std::mutex> lk(m);
  handle = h;
  slots.push_back(SlotCall{5, keyIdLen});
}
std::vector<WmReport> WatermarkRecorder::Reports() {
  std::lock_guard<std::mutex> lk(m);
  return reports;
}
std::vector<SlotCall> WatermarkRecorder::Slots() {
  std::lock_guard<std::mutex> lk(m);
  return slots;
}
// Takes no lock itself, because Reports() does and a std::mutex must not be locked twice by one
// thread.
std::vector<int> WatermarkRecorder::Kinds() {
  std::vector<int> k;
  for (const WmReport& r : Reports()) k.push_back(r.kind);
  return k;
}

// A result of 0 means the block wasn't taken, so the same bytes are offered again; a negative one
// ends the feed without draining. The block size must be above zero for pos to advance. With
// 300000 bytes and blocks of 131072, the calls carry 131072, 131072 and 37856 bytes.
bool Feed(MARLOK::CPlaySdkWrapper* w, const std::vector<uint8_t>& bytes, size_t block) {
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t n = std::min(block, bytes.size() - pos);
    const int r = w->InputData(bytes.data() + pos, static_cast<unsigned>(n));
    if (r < 0) return false;
    if (r == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the callers' retry pace
      continue;
    }
    pos += n;
  }
  WaitDrained(w);
  return true;
}

// Returns only when both counters read zero in the same pass, so something must be consuming the
// input. There is no time limit.
void WaitDrained(MARLOK::CPlaySdkWrapper* w) {
  while (w->GetBufferValue(3) + w->GetSourceBufferRemain() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Conversion starts before any input arrives, so it can see the stream from its first byte. Feed()
// drains before the conversion is stopped, and the stop comes ahead of Stop() and CloseStream(). A
// conversion that did start is stopped even when feeding failed, but the result is then false.
bool ToAvi(const std::vector<uint8_t>& bytes, const std::string& target) {
  MARLOK::CPlaySdkWrapper w;
  w.SetStreamOpenMode(1);
  w.OpenStream(0x100000, nullptr);
  const bool started = w.StartAVIConvert(target.c_str()) == 1;
  w.Play(nullptr);
  w.SetSpeed(64.0f);
  const bool fed = started && Feed(&w, bytes, 0x100000);
  const bool stopped = started && w.StopAVIConvert() == 1;
  w.Stop();
  w.CloseStream();
  return fed && stopped;
}

namespace {

class SeriesDigests : public MARLOK::IImageSnapshotListener {
 public:
  void OnSnapshot(char* picture, long size, long, long, long, long) override {
    // Hashing happens before the lock is taken, and only the digest is kept, so the picture buffer
    // isn't needed after the call.
    std::string digest = mediagen::Md5Hex(reinterpret_cast<const unsigned char*>(picture), static_cast<size_t>(size));
    std::lock_guard<std::mutex> lk(m_lock);
    m_pictures.push_back(std::move(digest));
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_pictures;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_pictures;
};

}  // namespace

// The wrapper lives in an inner block so that it is destroyed before the digests are read and
// before the listener it points to.
std::vector<std::string> SeriesPictures(const std::vector<uint8_t>& bytes) {
  SeriesDigests l;
  {
    MARLOK::CPlaySdkWrapper w;
    w.SetImageSnapShotListener(&l);
    w.SetStreamOpenMode(1);
    EXPECT_EQ(w.OpenStream(0x100000, nullptr), 1);
    EXPECT_EQ(w.EnableDisplayCallBack(1), 1);
    EXPECT_TRUE(Feed(&w, bytes, 0x100000));
    EXPECT_EQ(w.EnableDisplayCallBack(0), 1);  // the pictures the decoder held come now
    w.Stop();
    w.CloseStream();
  }
  return l.Taken();
}

// Reporting is enabled before the first byte is fed, so records at the head of the stream are
// covered. The feed result is ignored: whatever was reported before a refusal is still returned.
// enableResult may be null.
std::vector<WmReport> Check(const std::vector<uint8_t>& bytes, const char* password, int* enableResult) {
  WatermarkRecorder rec;
  {
    MARLOK::CPlaySdkWrapper w;
    w.SetWatermarkListener(&rec);
    w.SetStreamOpenMode(1);
    w.OpenStream(0xE1000, password);
    w.Play(nullptr);
    const int e = w.EnableWaterMarkCallBackEx();
    if (enableResult) *enableResult = e;
    Feed(&w, bytes, 128 * 1024);
    w.Stop();
    w.CloseStream();
  }
  return rec.Reports();
}

// A file that can't be opened or probed gives default facts. Without a video stream ok is false as
// well, though format, duration and audio facts are still filled in.
MediaFacts ReadBack(const std::string& path) {
  MediaFacts f;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return f;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return f;
  }
  f.format = fmt->iformat->name;
  if (fmt->duration != AV_NOPTS_VALUE) f.duration = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vi >= 0) {
    f.videoCodec = avcodec_get_name(fmt->streams[vi]->codecpar->codec_id);
    f.width = fmt->streams[vi]->codecpar->width;
    f.height = fmt->streams[vi]->codecpar->height;
  }
  if (ai >= 0) f.audioCodec = avcodec_get_name(fmt->streams[ai]->codecpar->codec_id);
  AVPacket* pkt = av_packet_alloc();
  std::vector<int64_t> pts;
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == vi && pkt->size > 0) {
      // AVI keeps only decode times; elsewhere a packet without a presentation time has none.
      const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : f.format == "avi" ? pkt->dts : AV_NOPTS_VALUE;
      ++f.videoPackets;
      if (t != AV_NOPTS_VALUE) pts.push_back(t);
      if (pkt->flags & AV_PKT_FLAG_KEY) ++f.videoKeyFrames;
    } else if (pkt->stream_index == ai) {
      ++f.audioPackets;
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  if (vi >= 0 && !pts.empty()) {
    // Packets arrive in decode order, which differs from display order when pictures are
    // reordered. Sorting and subtracting the earliest time makes the list start at 0: times 80, 0
    // and 40 in a 1/1000 time base become 0, 0.04 and 0.08 seconds.
    std::sort(pts.begin(), pts.end());
    const AVRational tb = fmt->streams[vi]->time_base;
    for (int64_t t : pts) f.videoTimes.push_back(static_cast<double>(t - pts.front()) * av_q2d(tb));
  }
  avformat_close_input(&fmt);
  f.ok = vi >= 0;
  return f;
}

void ExpectFrames(const MediaFacts& f, size_t count, const std::string& what) {
  // 25 frames per second sources.
  ASSERT_TRUE(f.ok) << what;
  EXPECT_EQ(f.videoPackets, count) << what;
  // Each time lies on the frame grid, once; a container may leave some packets
  // without a time (program streams), the others must all be there.
  std::vector<long> ticks;
  for (double t : f.videoTimes) {
    // The grid step is 40 ms and a quarter step, 10 ms, is tolerated: 0.125 s gives 3.125 and
    // counts as tick 3, while 0.14 s gives 3.5 and fails.
    const double k = t * 25.0;
    if (std::fabs(k - std::round(k)) > 0.25 || k > static_cast<double>(count)) {
      ADD_FAILURE() << what << ": a frame at " << t;
      break;
    }
    ticks.push_back(std::lround(k));
  }
  // (The program-stream reader hands a pack's time to the picture it parses
  // out first, which can repeat a time: no uniqueness there.)
  if (f.format != "mpeg") {
    // Comparing neighbours is enough because ReadBack() delivers the times sorted.
    EXPECT_TRUE(std::adjacent_find(ticks.begin(), ticks.end()) == ticks.end()) << what;
  }
  // The index can stand for the frame number only when every packet has a time. Each may then be
  // off by one frame at most, so a gap that shifts later pictures further is caught.
  if (f.videoTimes.size() == count) {
    for (size_t i = 0; i < count; ++i) {
      if (std::fabs(f.videoTimes[i] - static_cast<double>(i) / 25.0) > 1.0 / 25.0) {
        ADD_FAILURE() << what << ": frame " << i << " at " << f.videoTimes[i];
        break;
      }
    }
  }
}

// A folder that can't be opened gives an empty list, the same as one without matches. Names are
// sorted because readdir promises no order.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The size limit can't be lifted again by an ordinary process, so it is set in a child and the
// test process keeps its own. Only the exit status comes back: expectations that fail inside body
// must be turned into its return value. A child killed by a signal counts as false.
bool InChildWithFileLimit(size_t maxBytes, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // By default exceeding the limit kills the process. Ignoring the signal makes the write fail
    // with an error instead, which is what body gets to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = maxBytes;
    setrlimit(RLIMIT_FSIZE, &lim);
    // _exit skips exit handlers and doesn't flush stdio buffers inherited from the parent, so
    // pending test output isn't printed twice.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string NewFolder(const std::string& name) {
  const std::string d = Dir() + "/" + name;
  // Leftovers go first, since mkdir on an existing folder fails and would leave old files for
  // FilesStartingWith() to find.
  mediagen::Run("rm -rf '" + d + "'");
  ::mkdir(d.c_str(), 0700);
  return d;
}

}  // namespace converttest
