// The conversion engine: every job type read back through libavformat, cuts
// exact to the key frame over one and two sources, byte copies, bad input.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

#include "cachedpages.h"
#include "convertengine.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/recordread.h"
#include "convertsupport.h"
#include "mediagen.h"
#include "recordershapes.h"
#include "recordwalker.h"
#include "base/sfoutputfile.h"
#include "zerorunlook.h"

using namespace converttest;
using namespace MARLOK;
using mediagen::BytesRead;

namespace {

bool Exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

struct Outcome {
  int code = 0;
  std::vector<int> progress;
  ConvertReport report;
};

Outcome Convert(std::vector<std::string> sources, int type, const std::string& target,
                std::vector<std::string> passwords = {}, uint32_t start = 0, uint32_t end = 0,
                const std::atomic<bool>* stop = nullptr) {
  ConvertRequest req;
  req.sources = std::move(sources);
  req.passwords = std::move(passwords);
  req.cutStart = start;
  req.cutEnd = end;
  req.type = type;
  req.target = target;
  Outcome o;
  o.code = RunConvertJob(&req, [&](int p) { o.progress.push_back(p); }, stop, &o.report);
  EXPECT_TRUE(req.passwords.empty());
  return o;
}

// Progress never goes back and ends in exactly one final code, the returned one.
void ExpectProgress(const Outcome& o, const std::string& what) {
  ASSERT_FALSE(o.progress.empty()) << what;
  EXPECT_EQ(o.progress.back(), o.code) << what;
  for (size_t i = 0; i + 1 < o.progress.size(); ++i) {
    EXPECT_GE(o.progress[i], 0) << what;
    EXPECT_LT(o.progress[i], 100) << what;
    if (i > 0) {
      EXPECT_GT(o.progress[i], o.progress[i - 1]) << what;
    }
  }
}


// The video of an MP4 as stored: its packets and its codec record.
struct StoredVideo {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> extradata;
};

StoredVideo ReadStoredVideo(const std::string& path) {
  StoredVideo v;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return v;
  const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi >= 0) {
    const AVCodecParameters* par = fmt->streams[vi]->codecpar;
    v.extradata.assign(par->extradata, par->extradata + par->extradata_size);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == vi) v.packets.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&fmt);
  return v;
}

// Pictures with start codes put into MP4 by the muxer itself, as reference.
bool MuxStartCodes(const std::string& path, const DavStreamDesc& desc, const std::vector<std::vector<uint8_t>>& pics) {
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str()) < 0) return false;
  AVStream* st = avformat_new_stream(fmt, nullptr);
  bool ok = st && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  if (ok) {
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = desc.width;
    st->codecpar->height = desc.height;
    st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(desc.videoSetup.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(desc.videoSetup.begin(), desc.videoSetup.end(), st->codecpar->extradata);
    st->codecpar->extradata_size = static_cast<int>(desc.videoSetup.size());
    st->time_base = AVRational{1, 1000};
    ok = avformat_write_header(fmt, nullptr) >= 0;
  }
  AVPacket* pkt = av_packet_alloc();
  for (size_t i = 0; ok && i < pics.size(); ++i) {
    ok = av_new_packet(pkt, static_cast<int>(pics[i].size())) >= 0;
    if (!ok) break;
    std::copy(pics[i].begin(), pics[i].end(), pkt->data);
    pkt->pts = pkt->dts = static_cast<int64_t>(i) * 40;
    ok = av_write_frame(fmt, pkt) >= 0;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  ok = ok && av_write_trailer(fmt) >= 0;
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

uint32_t Utc(int h, int mi, int s) { return static_cast<uint32_t>(mediagen::LocalEpoch(2024, 5, 1, h, mi, s)); }

}  // namespace

TEST(ConvertEngineTest, EveryJobTypeKeepsFramesAndTimes) {
  struct Case {
    const char* clip;
    bool dav;
    int type;
    const char* ext;
    const char* video;  // codec read back
    const char* audio;  // "" none, "*" any
  };
  const Case cases[] = {
      {"h264", true, kConvertAvi, "avi", "h264", "aac"},   {"h264", true, kConvertAsf, "asf", "h264", "aac"},
      {"h264", true, kConvertMp4, "mp4", "h264", "aac"},   {"h264", true, kConvertTs, "ts", "h264", "aac"},
      {"h264", true, kConvertPs, "ps", "h264", "mp2"},     {"h264", true, kConvertFlv, "flv", "h264", "aac"},
      {"h265", true, kConvertMp4, "mp4", "hevc", ""},      {"h265", true, kConvertFlv, "flv", "*", ""},
      {"mjpeg", true, kConvertMp4, "mp4", "mjpeg", ""},    {"h264_alaw", true, kConvertMp4, "mp4", "h264", "aac"},
      {"h264", false, kConvertTs, "ts", "h264", "aac"},    {"h264", false, kConvertAvi, "avi", "h264", "*"},
      {"h264", false, kConvertPs, "ps", "h264", "*"},      {"h264", false, kConvertFlv, "flv", "h264", "*"},
  };
  const std::string dir = NewFolder("engine_types");
  int n = 0;
  for (const Case& c : cases) {
    const std::string src = c.dav ? Dav(std::string(c.clip) + ".dav", c.clip, "") : Clip(c.clip);
    ASSERT_FALSE(src.empty());
    const std::string what = std::string(c.clip) + (c.dav ? ".dav -> " : " -> ") + c.ext;
    const std::string target = dir + "/out" + std::to_string(++n) + "." + c.ext;
    const Outcome o = Convert({src}, c.type, target);
    EXPECT_EQ(o.code, kConvertDone) << what << ": " << o.report.error;
    ExpectProgress(o, what);
    const MediaFacts f = ReadBack(target);
    if (std::string(c.video) != "*") {
      EXPECT_EQ(f.videoCodec, c.video) << what;
    }
    if (std::string(c.audio) != "*") {
      EXPECT_EQ(f.audioCodec, c.audio) << what;
    }
    ExpectFrames(f, 100, what);
    // The container's own length (what players show) is the clip's 4 s.
    EXPECT_NEAR(f.duration, 4.0, 1.0) << what;
  }
  EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);
}

// A long AVI, written in many parts: what reached the disk leaves the page
// cache while the job runs (all but the first part, where the muxer patches
// its headers at the end), and the file decodes to the source's pictures,
// every one in order.
// A recorder file ends in the zeros it allocated ahead, 16 GiB of them here
// (a hole, and the same read as zeros written out, as on a card's FAT): a
// conversion ends with the records, as play does. It holds every picture
// and reads, beyond what the conversion of the file without the zeros
// reads, no more than the look past them.
TEST(ConvertEngineTest, AConversionEndsWithTheRecordsBeforeTheZerosAfterThem) {
  const std::string src = Dav("tail_src.dav", "h264", "");
  ASSERT_FALSE(src.empty());
  const std::string dir = NewFolder("engine_tail");
  const std::vector<uint8_t> bytes = mediagen::ReadFile(src);
  const std::string tailed = dir + "/tailed.dav";
  mediagen::WriteFile(tailed, bytes);
  ASSERT_EQ(::truncate(tailed.c_str(), static_cast<off_t>(bytes.size() + (uint64_t{16} << 30))), 0);
  const std::vector<std::string> pictures = mediagen::FrameDigests(Clip("h264"));
  ASSERT_EQ(pictures.size(), 100u);
  for (const int type : {kConvertMp4, kConvertAvi}) {
    const std::string ext = type == kConvertMp4 ? ".mp4" : ".avi";
    uint64_t before = BytesRead();
    const Outcome clean = Convert({src}, type, dir + "/clean" + ext);
    const uint64_t cleanRead = BytesRead() - before;
    ASSERT_EQ(clean.code, kConvertDone) << clean.report.error;
    const std::vector<std::string> cleanPictures = mediagen::FrameDigests(dir + "/clean" + ext);
    EXPECT_EQ(cleanPictures, pictures) << ext;
    for (const bool mapped : {true, false}) {
      SCOPED_TRACE(ext + (mapped ? ", a hole" : ", read as written out"));
      const std::string target = dir + "/tailed" + (mapped ? "-hole" : "-written") + ext;
      CZeroRunLook::SetDataMapUsedForTest(mapped);
      before = BytesRead();
      const Outcome o = Convert({tailed}, type, target);
      const uint64_t read = BytesRead() - before;
      CZeroRunLook::SetDataMapUsedForTest(true);
      ASSERT_EQ(o.code, kConvertDone) << o.report.error;
      ExpectProgress(o, target);
      // Zeros held as data are read once, by the look past them.
      const uint64_t look = mapped ? 0 : uint64_t{16} << 30;
      EXPECT_LT(read, cleanRead + look + (16u << 20));
      EXPECT_EQ(mediagen::FrameDigests(target), cleanPictures);
    }
  }
}

// A whole conversion reads each record once: on a table of bit rates (the
// recording's own pictures of about 1-2 KB, and its pictures filled to about
// 20 KB, 100 KB and 300 KB each, as a recorder at 4, 20 and 60 Mbit/s writes
// them), the bytes the engine asks of the recording (its walk's looks at the
// record headers and its record reads) come to no more than the file holds,
// 2 % and two chunks, and to a tenth more than the file past the head's
// check; and it reads them in large blocks, not in a read per record: a read
// call per 128 KiB and a few more. So does a cut of the whole recording by
// recorder time, whose walk looks at every record header before the copy.
// The pictures stay those of the clip.
TEST(ConvertEngineTest, AWholeConversionReadsEachRecordOnce) {
  const std::string dir = NewFolder("engine_read_once");
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("read_once.dav", "h264_noaudio", ""));
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip("h264_noaudio"));
  ASSERT_EQ(clip.size(), 100u);
  static std::atomic<uint64_t> read{0};
  struct Meter {
    Meter() {
      CMarlok::SetFileReadHookForTest([](uint64_t, size_t size) {
        read += size;
        return 0;
      });
    }
    ~Meter() { CMarlok::SetFileReadHookForTest(nullptr); }
  } meter;
  for (const size_t recordBytes : {size_t{0}, size_t{20} << 10, size_t{100} << 10, size_t{300} << 10}) {
    SCOPED_TRACE(std::to_string(recordBytes >> 10) + " KB a picture");
    // Each picture's payload with a filler unit after it, which decoders pass.
    std::vector<uint8_t> filled;
    for (const RecordInfo& r : Records(bytes)) {
      DavRecordView view;
      ASSERT_EQ(ParseDavRecord(bytes.data() + r.offset, r.size, &view), DavParse::Ok);
      std::vector<uint8_t> payload(view.payload, view.payload + view.header.payloadLength);
      if (IsDavVideoType(r.type) && payload.size() + 6 < recordBytes) {
        const uint8_t filler[] = {0, 0, 0, 1, 0x0c};
        payload.insert(payload.end(), std::begin(filler), std::end(filler));
        payload.resize(recordBytes - 1, 0xff);
        payload.push_back(0x80);
      }
      AppendDavRecord(&filled, view.header.type, view.header.flags, view.header.sequence, view.header.timeMs,
                      payload.data(), payload.size());
    }
    const std::string src = dir + "/filled_" + std::to_string(recordBytes >> 10) + ".dav";
    mediagen::WriteFile(src, filled);
    for (const int type : {kConvertMp4, kConvertAvi}) {
      const std::string target = src + (type == kConvertMp4 ? ".mp4" : ".avi");
      read = 0;
      const uint64_t calls = CMarlok::FileReadsForTest();
      const Outcome o = Convert({src}, type, target);
      ASSERT_EQ(o.code, kConvertDone) << target << ": " << o.report.error;
      EXPECT_LE(read.load(), filled.size() + filled.size() / 50 + (512u << 10)) << target << ": " << filled.size()
                                                                                << " bytes";
      EXPECT_LE(read.load(), kOwnHeadBytes + filled.size() + filled.size() / 10) << target << ": " << filled.size()
                                                                                 << " bytes";
      EXPECT_LE(CMarlok::FileReadsForTest() - calls, filled.size() / (128u << 10) + 8)
          << target << ": " << Records(filled).size() << " records";
      EXPECT_EQ(mediagen::FrameDigests(target), clip) << target;
    }
    const std::string cut = src + ".cut.mp4";
    const uint64_t calls = CMarlok::FileReadsForTest();
    const Outcome o = Convert({src}, kConvertMp4, cut, {}, 1, UINT32_MAX);
    ASSERT_EQ(o.code, kConvertDone) << cut << ": " << o.report.error;
    EXPECT_LE(CMarlok::FileReadsForTest() - calls, filled.size() / (128u << 10) + 8)
        << cut << ": " << Records(filled).size() << " records";
    EXPECT_EQ(mediagen::FrameDigests(cut), clip) << cut;
  }
}

// An MP4 or AVI of the records a cut from a play window takes reads those
// records and not the file: one second in the middle of a recording takes a
// few read calls and about the bytes of that second twice (the walk over its
// records, then the copy), not a look at every record header of the file.
// The pictures are those of that second.
TEST(ConvertEngineTest, ACutFromAPlayWindowReadsTheRecordsItTakes) {
  const std::string dir = NewFolder("engine_records_read");
  const std::string src = Dav("records_read.dav", "h264_noaudio", "");
  const std::vector<uint8_t> bytes = mediagen::ReadFile(src);
  const std::vector<KeySpan> spans = KeySpans(bytes);
  ASSERT_EQ(spans.size(), 4u);
  const uint64_t begin = spans[1].begin, end = spans[2].begin;  // the second 12:00:01
  static std::atomic<uint64_t> read{0};
  struct Meter {
    Meter() {
      CMarlok::SetFileReadHookForTest([](uint64_t, size_t size) {
        read += size;
        return 0;
      });
    }
    ~Meter() { CMarlok::SetFileReadHookForTest(nullptr); }
  } meter;
  for (const int type : {kConvertMp4, kConvertAvi}) {
    const std::string target = dir + (type == kConvertMp4 ? "/second.mp4" : "/second.avi");
    ConvertRequest req;
    req.sources = {src};
    req.type = type;
    req.target = target;
    req.records = {{begin, end}};
    read = 0;
    const uint64_t calls = CMarlok::FileReadsForTest();
    ConvertReport report;
    ASSERT_EQ(RunConvertJob(&req, nullptr, nullptr, &report), kConvertDone) << target << ": " << report.error;
    // The head's check, the walk, the stream description and the copy.
    EXPECT_LE(CMarlok::FileReadsForTest() - calls, 8u) << target << ": " << Records(bytes).size() << " records";
    EXPECT_LE(read.load(), kOwnHeadBytes + 3 * (end - begin)) << target;
    ExpectFrames(ReadBack(target), 25, target);
  }
}

TEST(ConvertEngineTest, LongAviLeavesThePageCacheAndKeepsEveryPicture) {
  const std::string clip = Clip("h264_long");
  const std::string src = Dav("long.dav", "h264_long", "");
  ASSERT_FALSE(src.empty());
  const std::string dir = NewFolder("engine_long");
  if (OnTmpfs(dir)) GTEST_SKIP() << "tmpfs pages never leave the cache";
  const std::string target = dir + "/long.avi";
  const Outcome o = Convert({src}, kConvertAvi, target);
  ASSERT_EQ(o.code, kConvertDone) << o.report.error;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const uint64_t step = SF_SOFT_BASE::CSFOutputFile::kWriteBackStep, size = static_cast<uint64_t>(st.st_size);
  ASSERT_GT(size, 4 * step);
  // Parts are waited for two behind the last one handed over.
  EXPECT_EQ(CachedPages(target, step, size - 2 * step - (1 << 20)), 0);
  ExpectFrames(ReadBack(target), 100, "long AVI");
  const std::vector<std::string> expected = mediagen::FrameDigests(clip);
  ASSERT_EQ(expected.size(), 100u);
  EXPECT_EQ(mediagen::FrameDigests(target), expected);
}

TEST(ConvertEngineTest, CutsAreExactToTheKeyFrameOverOneAndTwoSources) {
  const std::string a = Dav("a.dav", "h264", "", "2024-05-01 12:00:00");
  const std::string b = Dav("b.dav", "h264", "", "2024-05-01 12:00:04");
  const std::string dir = NewFolder("engine_cut");
  const std::vector<uint8_t> abytes = mediagen::ReadFile(a), bbytes = mediagen::ReadFile(b);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;

  // One source: key frame at 1 s (at or before 1 s) through the key frame after 2 s (3 s).
  Outcome o = Convert({a}, kConvertMp4, dir + "/one.mp4", {}, Utc(12, 0, 1), Utc(12, 0, 2));
  ASSERT_EQ(o.code, kConvertDone) << o.report.error;
  ExpectFrames(ReadBack(dir + "/one.mp4"), 51, "one source");
  o = Convert({a}, kConvertDav, dir + "/one.dav", {}, Utc(12, 0, 1), Utc(12, 0, 2));
  ASSERT_EQ(o.code, kConvertDone);
  EXPECT_EQ(mediagen::ReadFile(dir + "/one.dav"), CutBytes(abytes, t0 + 1000, t0 + 2000));

  // Two sources: from A's key frame at 3 s through B's first key frame after 4.5 s (at 5 s).
  o = Convert({a, b}, kConvertAvi, dir + "/two.avi", {}, Utc(12, 0, 3), Utc(12, 0, 4));
  ASSERT_EQ(o.code, kConvertDone) << o.report.error;
  ExpectFrames(ReadBack(dir + "/two.avi"), 25 + 26, "two sources");
  o = Convert({a, b}, kConvertDav, dir + "/two.dav", {}, Utc(12, 0, 3), Utc(12, 0, 4));
  ASSERT_EQ(o.code, kConvertDone);
  std::vector<uint8_t> expected = CutBytes(abytes, t0 + 3000, t0 + 99000);
  const std::vector<uint8_t> bpart = CutBytes(bbytes, 0, t0 + 4000);
  expected.insert(expected.end(), bpart.begin(), bpart.end());
  EXPECT_EQ(mediagen::ReadFile(dir + "/two.dav"), expected);

  // Whole sources joined, and a protected recording copied as it is.
  const std::string prot = Dav("prot.dav", "h264", "--password pw-1");
  o = Convert({a, prot}, kConvertDav, dir + "/whole.dav");
  ASSERT_EQ(o.code, kConvertDone);
  expected = abytes;
  const std::vector<uint8_t> pbytes = mediagen::ReadFile(prot);
  expected.insert(expected.end(), pbytes.begin(), pbytes.end());
  EXPECT_EQ(mediagen::ReadFile(dir + "/whole.dav"), expected);
  // The protected one converted with its password.
  o = Convert({prot}, kConvertMp4, dir + "/prot.mp4", {"pw-1"});
  ASSERT_EQ(o.code, kConvertDone);
  ExpectFrames(ReadBack(dir + "/prot.mp4"), 100, "protected with its password");
}

// A damaged record never bounds a cut: the cut starts at the last sound key
// frame at or before its start and ends at the first sound one after its end,
// as if the damaged record were not there; the conversion leaves it out, and
// with a key frame lost, the pictures that refer to it up to the next one.
TEST(ConvertEngineTest, CutsAreBoundedBySoundRecordsOnly) {
  const std::string good = Dav("h264.dav", "h264", "");
  const std::string dir = NewFolder("engine_cut_damaged");
  const std::vector<uint8_t> clean = mediagen::ReadFile(good);
  const std::vector<RecordInfo> recs = Records(clean);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  auto find = [&](size_t from, auto pred) {
    for (size_t i = from; i < recs.size(); ++i)
      if (pred(recs[i])) return i;
    ADD_FAILURE() << "no such record";
    return recs.size() - 1;
  };
  auto keyAt = [&](int64_t ms) {
    return find(0, [&](const RecordInfo& r) { return IsDavVideoType(r.type) && r.key && r.timeMs == t0 + ms; });
  };
  const size_t key0 = keyAt(0), key1 = keyAt(1000), key3 = keyAt(3000);
  ASSERT_EQ(recs[key1 - 1].type, kDavStreamDesc);  // each group starts with a stream description
  const size_t picAfter3 = find(key3 + 1, [](const RecordInfo& r) { return IsDavVideoType(r.type); });
  const size_t picAfter3Next = find(picAfter3 + 1, [](const RecordInfo& r) { return IsDavVideoType(r.type); });
  auto damagePayload = [&](std::vector<uint8_t>* b, size_t rec) { (*b)[recs[rec].offset + recs[rec].size - 1] ^= 0x41; };
  auto damageHeader = [&](std::vector<uint8_t>* b, size_t rec) { (*b)[recs[rec].offset + 9] ^= 0x41; };

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
    size_t begin, end;  // the cut 1 s - 2 s as bytes of the file
    size_t mp4Frames;   // the same cut to MP4
  };
  const size_t groupStart0 = recs[key0 - 1].type == kDavStreamDesc ? recs[key0 - 1].offset : recs[key0].offset;
  const std::vector<Case> cases = {
      {"sound", [](std::vector<uint8_t>*) {}, recs[key1 - 1].offset, recs[picAfter3].offset, 51},
      {"start key frame's payload", [&](auto* b) { damagePayload(b, key1); }, groupStart0, recs[picAfter3].offset,
       51},
      {"start key frame's header", [&](auto* b) { damageHeader(b, key1); }, groupStart0, recs[picAfter3].offset, 51},
      {"description before the start", [&](auto* b) { damagePayload(b, key1 - 1); }, recs[key1].offset,
       recs[picAfter3].offset, 51},
      {"end key frame", [&](auto* b) { damagePayload(b, key3); }, recs[key1 - 1].offset, clean.size(), 50},
      {"picture after the end key frame", [&](auto* b) { damagePayload(b, picAfter3); }, recs[key1 - 1].offset,
       recs[picAfter3Next].offset, 51},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = clean;
    c.damage(&bytes);
    const std::string src = dir + "/src" + std::to_string(++n) + ".dav";
    mediagen::WriteFile(src, bytes);
    Outcome o = Convert({src}, kConvertDav, src + ".cut.dav", {}, Utc(12, 0, 1), Utc(12, 0, 2));
    ASSERT_EQ(o.code, kConvertDone) << c.name << ": " << o.report.error;
    EXPECT_EQ(mediagen::ReadFile(src + ".cut.dav"),
              std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(c.begin),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(c.end)))
        << c.name;
    o = Convert({src}, kConvertMp4, src + ".cut.mp4", {}, Utc(12, 0, 1), Utc(12, 0, 2));
    ASSERT_EQ(o.code, kConvertDone) << c.name << ": " << o.report.error;
    const MediaFacts f = ReadBack(src + ".cut.mp4");
    EXPECT_TRUE(f.ok) << c.name;
    EXPECT_EQ(f.videoPackets, c.mp4Frames) << c.name;
  }
}

// H.264 with start codes goes into MP4 as the muxer itself would put it:
// the same units behind their lengths and the same codec record, also for
// pictures with short start codes, zeros or a start code at the end, an empty
// unit or bytes before the first start code.
TEST(ConvertEngineTest, Mp4CarriesStartCodeUnitsAsTheMuxerWould) {
  const std::vector<uint8_t> clean = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::string dir = NewFolder("engine_units");
  const std::vector<RecordInfo> recs = Records(clean);
  ASSERT_FALSE(recs.empty());
  DavStreamDesc desc;
  ASSERT_EQ(recs[0].type, kDavStreamDesc);
  const size_t hl0 = clean[6] | (clean[7] << 8);
  ASSERT_TRUE(ParseDavStreamDesc(clean.data() + hl0, recs[0].size - hl0, &desc));

  using Bytes = std::vector<uint8_t>;
  const std::vector<std::function<void(Bytes*)>> edits = {
      [](Bytes* p) {  // short start codes
        Bytes out;
        for (size_t i = 0; i < p->size(); ++i) {
          if (i + 3 < p->size() && (*p)[i] == 0 && (*p)[i + 1] == 0 && (*p)[i + 2] == 0 && (*p)[i + 3] == 1) continue;
          out.push_back((*p)[i]);
        }
        *p = out;
      },
      [](Bytes* p) { p->insert(p->end(), {0, 0}); },                       // zeros at the end
      [](Bytes* p) { p->insert(p->end(), {0, 0, 1}); },                    // a start code at the end
      [](Bytes* p) { p->insert(p->end(), {0, 0, 0, 1, 0x41, 0, 0, 1}); },  // a unit of one byte, then a start code
      [](Bytes* p) { p->insert(p->begin(), {0, 0, 1}); },                  // an empty unit first
      [](Bytes* p) { p->insert(p->begin(), {0xab, 0xcd}); },               // bytes before the first start code
  };
  Bytes edited;
  std::vector<Bytes> pics;
  size_t nextEdit = 0;
  for (const RecordInfo& r : recs) {
    const size_t hl = clean[r.offset + 6] | (clean[r.offset + 7] << 8);
    Bytes header(clean.begin() + static_cast<std::ptrdiff_t>(r.offset),
                 clean.begin() + static_cast<std::ptrdiff_t>(r.offset + hl));
    Bytes payload(clean.begin() + static_cast<std::ptrdiff_t>(r.offset + hl),
                  clean.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
    if (IsDavVideoType(r.type)) {
      if (!r.key && nextEdit < edits.size()) edits[nextEdit++](&payload);
      pics.push_back(payload);
    }
    const uint32_t len = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) header[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(len >> (8 * i));
    const size_t at = edited.size();
    edited.insert(edited.end(), header.begin(), header.end());
    edited.insert(edited.end(), payload.begin(), payload.end());
    FixCrc(&edited, at);
  }
  ASSERT_EQ(nextEdit, edits.size());
  mediagen::WriteFile(dir + "/edited.dav", edited);

  const Outcome o = Convert({dir + "/edited.dav"}, kConvertMp4, dir + "/engine.mp4");
  ASSERT_EQ(o.code, kConvertDone) << o.report.error;
  ASSERT_TRUE(MuxStartCodes(dir + "/muxer.mp4", desc, pics));
  const StoredVideo ours = ReadStoredVideo(dir + "/engine.mp4"), theirs = ReadStoredVideo(dir + "/muxer.mp4");
  ASSERT_EQ(ours.packets.size(), pics.size());
  EXPECT_EQ(ours.extradata, theirs.extradata);
  ASSERT_EQ(ours.packets.size(), theirs.packets.size());
  for (size_t i = 0; i < ours.packets.size(); ++i) EXPECT_EQ(ours.packets[i], theirs.packets[i]) << "picture " << i;
}

TEST(ConvertEngineTest, BadInputGivesItsCodeAndNoPartialOutput) {
  const std::string good = Dav("h264.dav", "h264", "");
  const std::string prot = Dav("prot.dav", "h264", "--password pw-1");
  const std::string dir = NewFolder("engine_bad");
  std::vector<uint8_t> random(200000);
  std::mt19937 rng(3);
  for (uint8_t& x : random) x = static_cast<uint8_t>(rng());
  mediagen::WriteFile(dir + "/random.bin", random);
  std::vector<uint8_t> damaged = mediagen::ReadFile(good);
  for (size_t i = 3000; i < damaged.size(); i += 7000) damaged[i] ^= 0x33;
  mediagen::WriteFile(dir + "/damaged.dav", damaged);
  std::vector<uint8_t> truncated = mediagen::ReadFile(good);
  truncated.resize(truncated.size() / 2 + 55);
  mediagen::WriteFile(dir + "/truncated.dav", truncated);
  mediagen::WriteFile(dir + "/exists.mp4", std::string("keep"));

  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> passwords;
    std::string target;
    int code;
  };
  const std::vector<Case> cases = {
      {"random", dir + "/random.bin", {}, dir + "/random.mp4", kConvertFailed},
      {"damaged", dir + "/damaged.dav", {}, dir + "/damaged.mp4", kConvertDone},
      {"truncated", dir + "/truncated.dav", {}, dir + "/truncated.mp4", kConvertDone},
      {"protected without key", prot, {}, dir + "/prot.mp4", kConvertProtected},
      {"protected, wrong password", prot, {"pw-2"}, dir + "/prot2.mp4", kConvertProtected},
      {"existing target", good, {}, dir + "/exists.mp4", kConvertFailed},
      {"target is the source", good, {}, good, kConvertFailed},
      {"unwritable folder", good, {}, "/proc/orvane-engine.mp4", kConvertFailed},
      {"missing folder", good, {}, dir + "/none/x.mp4", kConvertFailed},
      {"missing source", dir + "/none.dav", {}, dir + "/none.mp4", kConvertFailed},
  };
  for (const Case& c : cases) {
    const Outcome o = Convert({c.source}, kConvertMp4, c.target, c.passwords);
    EXPECT_EQ(o.code, c.code) << c.name;
    ExpectProgress(o, c.name);
    if (c.code == kConvertDone) {
      EXPECT_TRUE(ReadBack(c.target).ok) << c.name;
    } else if (c.target != good && c.name != std::string("existing target")) {
      EXPECT_FALSE(Exists(c.target)) << c.name;
    }
  }
  EXPECT_EQ(mediagen::ReadFile(dir + "/exists.mp4").size(), 4u);
  EXPECT_FALSE(mediagen::ReadFile(good).empty());  // the source that was also the target is untouched

  // A stop ends the job with -2 and leaves nothing.
  std::atomic<bool> stop{true};
  Outcome o = Convert({good}, kConvertDav, dir + "/stopped.dav", {}, 0, 0, &stop);
  EXPECT_EQ(o.code, kConvertFailed);
  EXPECT_FALSE(Exists(dir + "/stopped.dav"));
  o = Convert({good}, kConvertMp4, dir + "/stopped.mp4", {}, 0, 0, &stop);
  EXPECT_EQ(o.code, kConvertFailed);
  EXPECT_FALSE(Exists(dir + "/stopped.mp4"));
  EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);
}

// A recorder file: a recording followed by 64 GiB of zeros (a hole of a
// sparse file). A stop ends the job before its index pass has read more than
// a small part of them, for a copy and a conversion alike.
TEST(ConvertEngineTest, AStopEndsTheIndexPassOverARecorderFilesZeros) {
  constexpr uint64_t kZeros = uint64_t{64} << 30;
  const std::string good = Dav("h264.dav", "h264", "");
  const std::string dir = NewFolder("engine_zeros");
  const std::string padded = dir + "/padded.dav";
  const std::vector<uint8_t> bytes = mediagen::ReadFile(good);
  mediagen::WriteFile(padded, bytes);
  ASSERT_EQ(::truncate(padded.c_str(), static_cast<off_t>(bytes.size() + kZeros)), 0);
  std::atomic<bool> stop{true};
  for (int type : {kConvertDav, kConvertMp4}) {
    const std::string target = dir + "/out" + std::to_string(type);
    const uint64_t before = BytesRead();
    const Outcome o = Convert({padded}, type, target, {}, 0, 0, &stop);
    EXPECT_LT(BytesRead() - before, kZeros / 2) << type;
    EXPECT_EQ(o.code, kConvertFailed) << type;
    EXPECT_EQ(o.report.error, "stopped") << type;
    EXPECT_FALSE(Exists(target)) << type;
  }
}

TEST(ConvertEngineTest, FullDiskFailsWithoutPartialOutput) {
  const std::string good = Dav("h264.dav", "h264", "");
  const std::string dir = NewFolder("engine_full");
  EXPECT_TRUE(InChildWithFileLimit(32 * 1024, [&] {
    ConvertRequest r1{{good}, {}, 0, 0, kConvertDav, dir + "/full.dav", {}};
    ConvertRequest r2{{good}, {}, 0, 0, kConvertMp4, dir + "/full.mp4", {}};
    return RunConvertJob(&r1, nullptr) == kConvertFailed && RunConvertJob(&r2, nullptr) == kConvertFailed;
  }));
  EXPECT_FALSE(Exists(dir + "/full.dav"));
  EXPECT_FALSE(Exists(dir + "/full.mp4"));
  EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);
}

// The output goes to the file in whole buffers (a megabyte each), as a copy
// writes it, not in a write per packet: while the job runs the unfinished
// file grows only by whole buffers after its header.
TEST(ConvertEngineTest, OutputIsWrittenInWholeBuffers) {
  const std::string good = Dav("h264.dav", "h264", "");
  const std::string dir = NewFolder("engine_buffers");
  for (const int type : {kConvertMp4, kConvertAvi}) {
    std::vector<int64_t> sizes;  // the unfinished file's size at each progress step
    ConvertRequest req{{good}, {}, 0, 0, type, dir + "/out" + std::to_string(type), {}};
    const int code = RunConvertJob(&req, [&](int p) {
      if (p <= 0 || p >= 100) return;
      for (const std::string& name : FilesStartingWith(dir, ".")) {
        struct stat st {};
        if (name != "." && name != ".." && ::stat((dir + "/" + name).c_str(), &st) == 0) sizes.push_back(st.st_size);
      }
    });
    ASSERT_EQ(code, kConvertDone) << type;
    ASSERT_FALSE(sizes.empty()) << type;
    for (size_t i = 1; i < sizes.size(); ++i)
      EXPECT_EQ((sizes[i] - sizes[i - 1]) % (1 << 20), 0) << type << ": " << sizes[i - 1] << " -> " << sizes[i];
  }
}

// An MP4 shows every picture it holds: decoded as players decode it (its
// edit list followed), a whole recording, a cut and two sources joined give
// the source's pictures, each one, by content, the last one too.
TEST(ConvertEngineTest, Mp4ShowsEveryPictureItHolds) {
  const std::string dir = NewFolder("engine_mp4_pictures");
  struct Case {
    const char* clip;
    int sources;            // the clip's recording once, or twice one after the other
    uint32_t from, to;      // cut (0, 0 = whole)
    size_t first, count;    // the source's pictures expected
  };
  const Case cases[] = {
      {"h264", 1, 0, 0, 0, 100},
      {"h264", 1, Utc(12, 0, 1), Utc(12, 0, 2), 25, 51},
      {"h264", 2, 0, 0, 0, 200},
      {"h265", 1, 0, 0, 0, 100},
      // Every picture a key frame: the range's end second is whole, so the
      // cut holds 12:00:03.960, the recording's last picture.
      {"mjpeg", 1, Utc(12, 0, 2), Utc(12, 0, 3), 50, 50},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.clip) + " case " + std::to_string(++n);
    std::vector<std::string> sources = {Dav(std::string(c.clip) + ".dav", c.clip, "")};
    if (c.sources == 2) sources.push_back(Dav(std::string(c.clip) + "-b.dav", c.clip, "", "2024-05-01 12:00:04"));
    const std::string target = dir + "/out" + std::to_string(n) + ".mp4";
    const Outcome o = Convert(sources, kConvertMp4, target, {}, c.from, c.to);
    ASSERT_EQ(o.code, kConvertDone) << what << ": " << o.report.error;
    std::vector<std::string> source = mediagen::FrameDigests(Clip(c.clip));
    ASSERT_EQ(source.size(), 100u) << what;
    if (c.sources == 2) {
      const std::vector<std::string> once = source;
      source.insert(source.end(), once.begin(), once.end());
    }
    const std::vector<std::string> expected(source.begin() + static_cast<std::ptrdiff_t>(c.first),
                                            source.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
    const std::vector<std::string> got = mediagen::FrameDigests(target);
    size_t same = 0;
    while (same < got.size() && same < expected.size() && got[same] == expected[same]) ++same;
    EXPECT_TRUE(got == expected) << what << ": the same up to picture " << same << ", " << got.size()
                                 << " pictures decode, the source's " << expected.size() << " expected";
  }
}

// The engine takes a cut from the runs of records that hold its range: a
// file written over an older recording (whose records stay behind its end,
// the first of them cut off mid-record) gives the newer recording's pictures
// of the range; a range over two recordings of one file (zeros between
// them, or a clock set back) holds each one's part, each from its own key
// frame, in file order; a range whose records were zeroed holds nothing: the
// job fails and leaves no file.
TEST(ConvertEngineTest, ACutTakesTheRunsOfRecordsThatHoldItsRange) {
  const std::string dir = NewFolder("engine_cut_runs");
  const std::vector<uint8_t> newer = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::vector<uint8_t> older = mediagen::ReadFile(Dav("h264-older.dav", "h264", "", "2024-05-01 11:00:00"));
  const std::vector<uint8_t> later = mediagen::ReadFile(Dav("h264-later.dav", "h264", "", "2024-05-01 12:00:30"));
  const std::vector<RecordInfo> recs = Records(newer);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const auto groupAt = [&](int64_t ms) {
    for (const RecordInfo& r : recs)
      if (r.type == kDavStreamDesc && r.timeMs == t0 + ms) return r.offset;
    ADD_FAILURE() << "no stream description at " << ms;
    return size_t{0};
  };
  std::vector<uint8_t> reused = newer;
  reused.insert(reused.end(), older.begin() + 5000, older.end());
  // The older records numbered on from the newer's last, their clock half
  // an hour ahead: a range at the newer recording's end ends with it.
  std::vector<uint8_t> reusedOn = newer;
  {
    const std::vector<uint8_t> ahead = recordershapes::Renumbered(
        mediagen::ReadFile(Dav("h264-ahead.dav", "h264", "", "2024-05-01 12:30:00")),
        recordershapes::LastSequence(newer) + 1);
    reusedOn.insert(reusedOn.end(), ahead.begin() + 5000, ahead.end());
  }
  // A GPS record stamped 1.5 s behind the picture of 12:00:02.200 it comes
  // with: side records' times split no recording.
  const std::vector<uint8_t> lateSide = recordershapes::WithLateSideRecord(newer, t0 + 2200, 1500);
  ASSERT_FALSE(lateSide.empty());
  std::vector<uint8_t> zeroed = newer;
  std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(groupAt(1000)),
            zeroed.begin() + static_cast<std::ptrdiff_t>(groupAt(3000)), 0);
  std::vector<uint8_t> twoRecordings = newer;
  twoRecordings.resize(twoRecordings.size() + (1u << 20), 0);
  twoRecordings.insert(twoRecordings.end(), later.begin(), later.end());
  const std::vector<uint8_t> setBack = Retimed(newer, groupAt(2000), -3600 * 1000);
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip("h264"));
  ASSERT_EQ(clip.size(), 100u);
  const auto pictures = [&](size_t first, size_t count) {
    return std::vector<std::string>(clip.begin() + static_cast<std::ptrdiff_t>(first),
                                    clip.begin() + static_cast<std::ptrdiff_t>(first + count));
  };
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    uint32_t from, to;
    int code;
    std::vector<std::string> expected;
    std::vector<uint8_t> bytes;  // of a DAV cut
  };
  const std::vector<Case> cases = {
      {"reused file", &reused, Utc(12, 0, 1), Utc(12, 0, 2), kConvertDone, pictures(25, 51),
       CutBytes(newer, t0 + 1000, t0 + 2999)},
      {"zeroed range", &zeroed, Utc(12, 0, 1), Utc(12, 0, 2), kConvertFailed, {}, {}},
      {"reused file numbered on, at the end of the newer", &reusedOn, Utc(12, 0, 3), Utc(12, 0, 4), kConvertDone,
       pictures(75, 25), CutBytes(newer, t0 + 3000, t0 + 99000)},
      {"a side record stamped late", &lateSide, Utc(12, 0, 1), Utc(12, 0, 2), kConvertDone, pictures(25, 51), {}},
      // From the first recording's key frame at 2 s to its end, then the
      // second's from its first key frame through the one after 31.999 s.
      {"two recordings with zeros between", &twoRecordings, Utc(12, 0, 2), Utc(12, 0, 31), kConvertDone,
       join(pictures(50, 50), pictures(0, 51)), [&] {
         std::vector<uint8_t> b = CutBytes(newer, t0 + 2000, t0 + 99000);
         const std::vector<uint8_t> second = CutBytes(later, 0, t0 + 31999);
         b.insert(b.end(), second.begin(), second.end());
         return b;
       }()},
      // 12:00:00-12:00:01.96, then 11:00:02-11:00:03.96: the range holds the
      // first run whole and the second from its key frame at 11:00:03.
      {"clock set back", &setBack, Utc(11, 0, 3), Utc(12, 0, 1), kConvertDone, join(pictures(0, 50), pictures(75, 25)),
       {}},
  };
  for (const Case& c : cases) {
    const std::string src = dir + "/" + c.name + ".dav";
    mediagen::WriteFile(src, *c.file);
    for (const int type : {kConvertMp4, kConvertDav}) {
      if (type == kConvertDav && c.code == kConvertDone && c.bytes.empty()) continue;
      SCOPED_TRACE(std::string(c.name) + (type == kConvertDav ? " to .dav" : " to .mp4"));
      const std::string target = src + (type == kConvertDav ? ".cut.dav" : ".mp4");
      const Outcome o = Convert({src}, type, target, {}, c.from, c.to);
      EXPECT_EQ(o.code, c.code) << o.report.error;
      if (c.code != kConvertDone) {
        EXPECT_FALSE(Exists(target));
        continue;
      }
      if (type == kConvertDav) {
        EXPECT_TRUE(mediagen::ReadFile(target) == c.bytes);
        continue;
      }
      const std::vector<std::string> got = mediagen::FrameDigests(target);
      EXPECT_TRUE(got == c.expected) << got.size() << " pictures decode, " << c.expected.size() << " expected";
    }
  }
}

namespace {

// The presentation times (ms) of the pictures a file decodes to, in the
// order the decoder gives them; empty when it cannot be read. An AVI keeps
// no presentation times: its pictures are shown in the order they come, each
// at the time of its place (skipped frames, empty, hold a place too).
std::vector<int64_t> DecodedTimes(const std::string& path) {
  std::vector<int64_t> times;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return times;
  AVCodecContext* dec = nullptr;
  const AVCodec* codec = nullptr;
  const int vi = avformat_find_stream_info(fmt, nullptr) >= 0
                     ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                     : -1;
  if (vi >= 0 && (dec = avcodec_alloc_context3(codec)) != nullptr &&
      avcodec_parameters_to_context(dec, fmt->streams[vi]->codecpar) >= 0 &&
      (dec->pkt_timebase = fmt->streams[vi]->time_base, avcodec_open2(dec, codec, nullptr) >= 0)) {
    const AVRational tb = fmt->streams[vi]->time_base;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
      while (avcodec_receive_frame(dec, frame) >= 0) {
        times.push_back(av_rescale_q(frame->best_effort_timestamp, tb, AVRational{1, 1000}));
        av_frame_unref(frame);
      }
    };
    const bool avi = std::strcmp(fmt->iformat->name, "avi") == 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      if (avi && pkt->stream_index == vi && pkt->size > 0)
        times.push_back(av_rescale_q(pkt->dts, tb, AVRational{1, 1000}));
      else if (!avi && pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0)
        drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return times;
}

}  // namespace

// A whole recorder file converted holds every recording in it: each run of
// records (a file written over an older recording, whose records stay behind
// its end with the first of them cut off, the older one's clock behind or
// ahead; a clock set back an hour; two recordings with zeros between) from
// its first key frame on, in file order, with times that go on from the run
// before instead of running back; a damaged record inside one recording ends
// no run. Every picture decodes to the source's own, none against another
// recording's references, and none is lost.
TEST(ConvertEngineTest, AWholeConversionHoldsEveryRunOfRecordsFromItsFirstKeyFrame) {
  const std::string dir = NewFolder("engine_whole_runs");
  const std::vector<uint8_t> newer = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::vector<uint8_t> older = mediagen::ReadFile(Dav("h264-older.dav", "h264", "", "2024-05-01 11:00:00"));
  const std::vector<uint8_t> later = mediagen::ReadFile(Dav("h264-later.dav", "h264", "", "2024-05-01 12:00:30"));
  const std::vector<uint8_t> ahead = mediagen::ReadFile(Dav("h264-ahead.dav", "h264", "", "2024-05-01 12:30:00"));
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip("h264"));
  ASSERT_EQ(clip.size(), 100u);
  const std::vector<RecordInfo> recs = Records(newer), olderRecs = Records(older);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const auto groupAt = [&](int64_t ms) {
    for (const RecordInfo& r : recs)
      if (r.type == kDavStreamDesc && r.timeMs == t0 + ms) return r.offset;
    ADD_FAILURE() << "no stream description at " << ms;
    return size_t{0};
  };
  const auto from = [&](size_t first) {
    return std::vector<std::string>(clip.begin() + static_cast<std::ptrdiff_t>(first), clip.end());
  };
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // The older recording loses its first 5,000 bytes: its pictures count from
  // its first key frame that stays whole.
  constexpr size_t kLost = 5000;
  size_t olderFirst = 0;
  for (const RecordInfo& r : olderRecs) {
    if (!IsDavVideoType(r.type)) continue;
    if (r.key && r.offset >= kLost) break;
    ++olderFirst;
  }
  ASSERT_GT(olderFirst, 0u) << "the lost bytes take the older recording's first key frame";
  ASSERT_LT(olderFirst, 100u);
  std::vector<uint8_t> reused = newer;
  reused.insert(reused.end(), older.begin() + kLost, older.end());
  std::vector<uint8_t> reusedAhead = newer;
  reusedAhead.insert(reusedAhead.end(), ahead.begin() + kLost, ahead.end());
  // Records are numbered per file: the older records behind the newer one's
  // end may be numbered on from its last, in number order but half an hour on.
  std::vector<uint8_t> reusedAheadOn = newer;
  {
    const std::vector<uint8_t> on = recordershapes::Renumbered(ahead, recordershapes::LastSequence(newer) + 1);
    reusedAheadOn.insert(reusedAheadOn.end(), on.begin() + kLost, on.end());
  }
  const std::vector<uint8_t> setBack = Retimed(newer, groupAt(2000), -3600 * 1000);
  // The clock stepped half a second back (less than ends a run of records)
  // and an hour ahead.
  const std::vector<uint8_t> halfBack = Retimed(newer, groupAt(2000), -500);
  const std::vector<uint8_t> hourAhead = Retimed(newer, groupAt(2000), 3600 * 1000);
  // Half a second back inside a group, from a picture read before pictures
  // shown ahead of it (a P picture) and from one read after them (a B
  // picture): fewer frame intervals than a clock step of play's timeline.
  size_t pAt = 0, bAt = 0;
  {
    int64_t latest = INT64_MIN;
    for (const RecordInfo& r : recs) {
      if (!IsDavVideoType(r.type) || r.timeMs <= t0 + 2400) continue;
      if (pAt == 0 && !r.key && r.timeMs > latest) pAt = r.offset;
      if (pAt != 0 && bAt == 0 && r.timeMs < latest) bAt = r.offset;
      latest = std::max(latest, r.timeMs);
    }
  }
  ASSERT_GT(pAt, 0u);
  ASSERT_GT(bAt, 0u) << "the clip holds no B pictures";
  const std::vector<uint8_t> halfBackAtP = Retimed(newer, pAt, -500);
  const std::vector<uint8_t> halfBackAtB = Retimed(newer, bAt, -500);
  // One recording with an audio record's header damaged mid-group: the
  // records after it are numbered on and stay in the run.
  std::vector<uint8_t> damagedAudio = newer;
  {
    size_t k = 0;
    while (k < recs.size() && !(recs[k].key && recs[k].timeMs == t0 + 1000)) ++k;
    while (k < recs.size() && recs[k].type != kDavAudioAac) ++k;
    ASSERT_LT(k, recs.size());
    ASSERT_LT(recs[k].timeMs, t0 + 1500);
    damagedAudio[recs[k].offset + 9] ^= 0x41;
  }
  const std::vector<uint8_t> lateSide = recordershapes::WithLateSideRecord(newer, t0 + 2200, 1500);
  ASSERT_FALSE(lateSide.empty());
  std::vector<uint8_t> twoRecordings = newer;
  twoRecordings.resize(twoRecordings.size() + (1u << 20), 0);
  twoRecordings.insert(twoRecordings.end(), later.begin(), later.end());
  // The newer recording cut off inside its last key frame's record, the
  // older one's records from its group of 11:00:01 written over the rest of
  // it: that record's length runs over the older group's first records.
  std::vector<uint8_t> cutOff;
  {
    const auto key = std::find_if(recs.begin(), recs.end(), [&](const RecordInfo& r) {
      return IsDavVideoType(r.type) && r.key && r.timeMs == t0 + 3000;
    });
    const int64_t olderT0 = mediagen::LocalEpoch(2024, 5, 1, 11, 0, 0) * 1000;
    const auto group = std::find_if(olderRecs.begin(), olderRecs.end(), [&](const RecordInfo& r) {
      return r.type == kDavStreamDesc && r.timeMs == olderT0 + 1000;
    });
    ASSERT_NE(key, recs.end());
    ASSERT_NE(group, olderRecs.end());
    const size_t kept = kDavHeaderSize + 64;
    ASSERT_GT(key->size, kept + group->size);
    cutOff.assign(newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(key->offset + kept));
    cutOff.insert(cutOff.end(), older.begin() + static_cast<std::ptrdiff_t>(group->offset), older.end());
  }

  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    std::vector<std::string> pictures;
    int64_t gapMs;  // before picture gapAt beyond one frame (a forward step of the clock is kept, but in an AVI)
    size_t gapAt;
  };
  const std::vector<Case> cases = {
      {"reused file", &reused, join(clip, from(olderFirst)), 0, 100},
      {"reused file, the older one's clock ahead", &reusedAhead, join(clip, from(olderFirst)),
       1800000 + static_cast<int64_t>(olderFirst) * 40 - 4000, 100},
      {"reused file, the older one's clock ahead and its records numbered on", &reusedAheadOn,
       join(clip, from(olderFirst)), 1800000 + static_cast<int64_t>(olderFirst) * 40 - 4000, 100},
      {"clock set back", &setBack, clip, 0, 100},
      {"clock set back half a second", &halfBack, clip, 0, 100},
      {"clock set back half a second at a P picture inside a group", &halfBackAtP, clip, 0, 100},
      {"clock set back half a second at a B picture inside a group", &halfBackAtB, clip, 0, 100},
      {"clock an hour ahead", &hourAhead, clip, 3600000, 50},
      {"an audio record damaged", &damagedAudio, clip, 0, 100},
      {"a side record stamped late", &lateSide, clip, 0, 100},
      {"two recordings with zeros between", &twoRecordings, join(clip, clip), 26000, 100},
      {"the newer one cut off mid-record, the older one written on", &cutOff,
       join(std::vector<std::string>(clip.begin(), clip.begin() + 75), from(25)), 0, 100},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string src = dir + "/src" + std::to_string(++n) + ".dav";
    mediagen::WriteFile(src, *c.file);
    for (const int type : {kConvertMp4, kConvertAvi, kConvertTs}) {
      const std::string ext = type == kConvertMp4 ? ".mp4" : type == kConvertAvi ? ".avi" : ".ts";
      SCOPED_TRACE(c.name + (" to " + ext));
      const std::string target = src + ext;
      const Outcome o = Convert({src}, type, target);
      ASSERT_EQ(o.code, kConvertDone) << o.report.error;
      const std::vector<std::string> got = mediagen::FrameDigests(target);
      size_t same = 0;
      while (same < got.size() && same < c.pictures.size() && got[same] == c.pictures[same]) ++same;
      EXPECT_TRUE(got == c.pictures) << "the same up to picture " << same << ", " << got.size() << " pictures decode, "
                                     << c.pictures.size() << " expected";
      // Each picture 40 ms after the one before, the first of a run that
      // ran back too: the times never run back. An AVI, which stores a gap
      // as skipped frames, closes a forward jump up as well.
      const std::vector<int64_t> times = DecodedTimes(target);
      EXPECT_EQ(times.size(), c.pictures.size());
      if (times.size() != c.pictures.size()) continue;
      const int64_t gapMs = type == kConvertAvi ? 0 : c.gapMs;
      for (size_t i = 0; i < times.size(); ++i) {
        const int64_t expected = static_cast<int64_t>(i) * 40 + (i >= c.gapAt ? gapMs : 0);
        if (std::llabs(times[i] - times[0] - expected) > 1) {
          ADD_FAILURE() << "picture " << i << " at " << times[i] - times[0] << " ms, " << expected << " expected";
          break;
        }
      }
    }
    // The byte copy stays a copy of the whole file.
    const Outcome o = Convert({src}, kConvertDav, src + ".copy.dav");
    ASSERT_EQ(o.code, kConvertDone) << c.name << ": " << o.report.error;
    EXPECT_TRUE(mediagen::ReadFile(src + ".copy.dav") == *c.file) << c.name;
  }
}

// A picture lost with damage inside one recording (its header garbled, the
// first after the key frame of 12:00:01 in file order): the pictures after
// it up to the next key frame refer to it, so neither a whole conversion nor
// a cut takes them; the run goes on at that key frame. (An audio record lost
// the same way costs no picture: AWholeConversionHoldsEveryRun... above.)
TEST(ConvertEngineTest, NoPictureAfterOneLostWithDamageIsTakenBeforeTheNextKeyFrame) {
  const std::string dir = NewFolder("engine_lost_picture");
  std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip("h264"));
  ASSERT_EQ(clip.size(), 100u);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const std::vector<RecordInfo> recs = Records(bytes);
  auto lost = std::find_if(recs.begin(), recs.end(), [&](const RecordInfo& r) {
    return IsDavVideoType(r.type) && r.key && r.timeMs == t0 + 1000;
  });
  ASSERT_NE(lost, recs.end());
  lost = std::find_if(lost + 1, recs.end(), [](const RecordInfo& r) { return IsDavVideoType(r.type); });
  ASSERT_NE(lost, recs.end());
  ASSERT_FALSE(lost->key);
  bytes[lost->offset + 9] ^= 0x41;
  const std::string src = dir + "/damaged.dav";
  mediagen::WriteFile(src, bytes);
  const auto pictures = [&](size_t from, size_t to) {
    std::vector<std::string> v(clip.begin() + static_cast<std::ptrdiff_t>(from), clip.begin() + 26);
    v.insert(v.end(), clip.begin() + 50, clip.begin() + static_cast<std::ptrdiff_t>(to));
    return v;
  };
  struct Case {
    const char* name;
    int type;
    uint32_t from, to;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"whole.mp4", kConvertMp4, 0, 0, pictures(0, 100)},
      {"whole.avi", kConvertAvi, 0, 0, pictures(0, 100)},
      {"cut.mp4", kConvertMp4, Utc(12, 0, 1), Utc(12, 0, 2), pictures(25, 76)},
  };
  for (const Case& c : cases) {
    const std::string target = dir + "/" + c.name;
    const Outcome o = Convert({src}, c.type, target, {}, c.from, c.to);
    ASSERT_EQ(o.code, kConvertDone) << c.name << ": " << o.report.error;
    const std::vector<std::string> got = mediagen::FrameDigests(target);
    std::string which;
    for (const std::string& d : got)
      which += std::to_string(std::find(clip.begin(), clip.end(), d) - clip.begin()) + " ";
    EXPECT_TRUE(got == c.expected) << c.name << ": " << got.size() << " pictures, " << c.expected.size()
                                   << " expected; the clip's " << which;
  }
}

// One page of a recording a failing card cannot read (EIO) is passed as
// play passes it: a whole conversion, a cut and a byte copy all end done,
// every picture they hold is one of the recording's own (none decoded
// against a reference the page took), and the copy holds the page as zeros.
// Any other read error (a card pulled) ends the job with its message and
// leaves no file. A recording whose first bytes are lost converts from its
// first whole key frame, as play opens it. A stretch no read of the engine
// gets through is passed as the walk passes it.
TEST(ConvertEngineTest, AnUnreadablePageIsPassedAndALostHeadConverts) {
  const std::string dir = NewFolder("engine_unreadable");
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::vector<std::string> clip = mediagen::FrameDigests(Clip("h264"));
  ASSERT_EQ(clip.size(), 100u);
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const std::vector<RecordInfo> recs = Records(bytes);
  const auto pic = std::find_if(recs.begin(), recs.end(), [&](const RecordInfo& r) {
    return IsDavVideoType(r.type) && r.timeMs == t0 + 1480;
  });
  ASSERT_NE(pic, recs.end());
  constexpr uint64_t kPage = CZeroRunLook::kPage;
  const uint64_t bad = (pic->offset + pic->size / 2) / kPage * kPage;
  const std::string src = dir + "/src.dav";
  mediagen::WriteFile(src, bytes);
  static std::atomic<int> failWith{0};
  struct Hook {
    Hook(uint64_t begin, uint64_t end) {
      CMarlok::SetFileReadHookForTest(
          [begin, end](uint64_t at, size_t size) { return at < end && at + size > begin ? failWith.load() : 0; });
    }
    ~Hook() { CMarlok::SetFileReadHookForTest(nullptr); }
  };
  auto hook = std::make_unique<Hook>(bad, bad + kPage);

  failWith = EIO;
  struct Case {
    const char* name;
    int type;
    uint32_t from, to;
  };
  const Case cases[] = {
      {"whole.mp4", kConvertMp4, 0, 0},
      {"whole.avi", kConvertAvi, 0, 0},
      {"cut.mp4", kConvertMp4, Utc(12, 0, 1), Utc(12, 0, 2)},
      {"cut.avi", kConvertAvi, Utc(12, 0, 1), Utc(12, 0, 2)},
  };
  for (const Case& c : cases) {
    const std::string target = dir + "/" + c.name;
    const Outcome o = Convert({src}, c.type, target, {}, c.from, c.to);
    ASSERT_EQ(o.code, kConvertDone) << c.name << ": " << o.report.error;
    const std::vector<std::string> got = mediagen::FrameDigests(target);
    // At most the group the page lies in is lost, from its first lost picture on.
    EXPECT_GE(got.size() + 25, c.from == 0 ? 100u : 51u) << c.name;
    for (const std::string& d : got)
      EXPECT_NE(std::find(clip.begin(), clip.end(), d), clip.end()) << c.name << ": a picture not of the recording";
  }
  Outcome o = Convert({src}, kConvertDav, dir + "/copy.dav");
  ASSERT_EQ(o.code, kConvertDone) << o.report.error;
  std::vector<uint8_t> passed = bytes;
  std::fill(passed.begin() + static_cast<std::ptrdiff_t>(bad),
            passed.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(bad + kPage, passed.size())),
            MARLOK::kUnreadableFill);
  EXPECT_TRUE(mediagen::ReadFile(dir + "/copy.dav") == passed);

  failWith = ENODEV;
  for (const int type : {kConvertMp4, kConvertDav}) {
    const std::string target = dir + "/gone" + std::to_string(type);
    o = Convert({src}, type, target);
    EXPECT_EQ(o.code, kConvertFailed) << type;
    EXPECT_EQ(o.report.error, "a source cannot be read") << type;
    EXPECT_FALSE(Exists(target)) << type;
  }
  failWith = 0;

  // The head lost: the first 5,000 bytes cut off (the file starts inside a
  // record), or its first page zeroed.
  size_t firstWhole = 0;
  for (const RecordInfo& r : recs) {
    if (!IsDavVideoType(r.type)) continue;
    if (r.key && r.offset >= 5000) break;
    ++firstWhole;
  }
  std::vector<uint8_t> cutOff(bytes.begin() + 5000, bytes.end());
  std::vector<uint8_t> zeroed = bytes;
  std::fill(zeroed.begin(), zeroed.begin() + 4096, 0);
  for (const auto* file : {&cutOff, &zeroed}) {
    const std::string lost = dir + (file == &cutOff ? "/cutoff.dav" : "/zeroed.dav");
    mediagen::WriteFile(lost, *file);
    o = Convert({lost}, kConvertMp4, lost + ".mp4");
    ASSERT_EQ(o.code, kConvertDone) << lost << ": " << o.report.error;
    EXPECT_TRUE(mediagen::FrameDigests(lost + ".mp4") ==
                std::vector<std::string>(clip.begin() + static_cast<std::ptrdiff_t>(firstWhole), clip.end()))
        << lost;
  }

  // A stretch longer than the engine's reads (160 pages after the picture
  // of 12:00:01.480): the walk passes it as zeros and finds the records
  // after it in the same run; the conversion reads exactly the records the
  // walk found, at their offsets, and holds the pictures of the file without
  // the stretch.
  std::vector<std::vector<std::string>> expected;
  for (const Case& c : cases) {
    const std::string target = dir + "/intact-" + c.name;
    o = Convert({src}, c.type, target, {}, c.from, c.to);
    ASSERT_EQ(o.code, kConvertDone) << c.name << ": " << o.report.error;
    expected.push_back(mediagen::FrameDigests(target));
  }
  const size_t split = pic->offset + pic->size;
  std::vector<uint8_t> file(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split));
  file.resize((file.size() + kPage - 1) / kPage * kPage, 0);
  const uint64_t badBegin = file.size(), badEnd = badBegin + 160 * kPage;
  file.resize(badEnd, 0x5a);
  file.insert(file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end());
  const std::string stretch = dir + "/stretch.dav";
  mediagen::WriteFile(stretch, file);
  hook.reset();  // first: the end of a hook clears the one set
  hook = std::make_unique<Hook>(badBegin, badEnd);
  failWith = EIO;
  {
    const int fd = ::open(stretch.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CRecordWalker walker(fd, file.size());
    std::vector<CRecordWalker::Record> walked;
    const bool all = walker.All(&walked);
    ::close(fd);
    ASSERT_TRUE(all);
    EXPECT_GT(walker.Unreadable(), 0u);
    EXPECT_EQ(std::count_if(walked.begin(), walked.end(),
                            [](const CRecordWalker::Record& r) { return IsDavVideoType(r.header.type); }),
              100);
    EXPECT_EQ(walked.back().run, 0u);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string target = dir + "/stretch-" + cases[i].name;
    o = Convert({stretch}, cases[i].type, target, {}, cases[i].from, cases[i].to);
    ASSERT_EQ(o.code, kConvertDone) << cases[i].name << ": " << o.report.error;
    EXPECT_TRUE(mediagen::FrameDigests(target) == expected[i]) << cases[i].name;
  }
  failWith = 0;
}
