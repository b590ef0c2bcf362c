// Conversion and watermark benchmarks:
//  - a 1080p H.264 + AAC recording of the own format converted to MP4 by the
//    conversion engine, next to `ffmpeg -i in.mp4 -c copy out.mp4` on the MP4
//    that holds the same streams;
//  - the user's case: about 1 GiB of the same streams (the recording looped
//    without re-encoding) cut to MP4 by the conversion engine over its whole
//    length, against `ffmpeg -i in.mp4 -c copy out.mp4` of the looped MP4,
//    in alternating pairs (each side's input in the cache, the other's output
//    deleted); ratios of wall and CPU time, engine / ffmpeg (ffmpeg's process
//    start included);
//  - the same recording converted whole to AVI and to MP4 as the program's
//    transcoding runs it (done only once the output is on the disk), against
//    `ffmpeg -i in.mp4 -c copy -f avi` (or `-f mp4`) of the looped MP4
//    followed by `sync` of its file and folder, in alternating pairs;
//  - watermark seal verification (parse, hash, signature checks) in MB/s on
//    one core, next to `sha256sum` of the same file;
//  - a whole conversion (MP4, AVI) of a recording of pictures filled to 20,
//    100 and 300 KB on a simulated card (5 ms a read call, 40 MB/s, one read
//    at a time), against a plain read of the file in 1 MiB reads on the same
//    card: the time ratio, the read calls and the bytes asked
//    (BENCH_CARD_MIB sets the recording's size, default 64);
//  - the rule of lost pictures alone over every picture of the 1080p
//    recording (its parameter sets and first slice header read), and play's
//    reader (the index scan's) through the whole recording, in MB/s.
// BENCH_CONVERT_MIB sets the size of the looped recording (default 1024).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../scratchdir.h"
#include "../benchspawn.h"
#include "../benchstats.h"
#include "convertengine.h"
#include "demuxer.h"
#include "picturerefs.h"
#include "marlok/davformat.h"
#include "marlok/davseal.h"
#include "marlok/davstreamwalk.h"
#include "marlok/marlok.h"
#include "marlok/sealverifier.h"
#include "preadfull.h"

using namespace MARLOK;

namespace {

// A private folder, removed when the program ends (the looped recordings
// take gigabytes).
const std::string& Dir() { return BenchScratchDir("bench_convert"); }

// 1080p H.264 (8 Mbit/s) + AAC, 25 fps, key frame every 25 frames, 20 s.
const std::string& Mp4() {
  static const std::string p = [] {
    const std::string out = Dir() + "/hd.mp4";
    BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000:duration=20 -c:v libx264 -preset veryfast -b:v 8M -g 25 "
                 "-pix_fmt yuv420p -c:a aac -shortest '" + out + "'").c_str());
    return out;
  }();
  return p;
}

std::string Keys() {
  const std::string priv = Dir() + "/sign.pem", pub = Dir() + "/sign.pub.pem";
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  FILE* f = std::fopen(priv.c_str(), "w");
  if (k && f) PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
  if (f) std::fclose(f);
  f = std::fopen(pub.c_str(), "w");
  if (k && f) PEM_write_PUBKEY(f, k);
  if (f) std::fclose(f);
  EVP_PKEY_free(k);
  return priv;
}

// The same streams as a signed recording of the own format.
const std::string& Dav() {
  static const std::string p = [] {
    const std::string out = Dir() + "/hd.dav";
    const std::string priv = Keys();
    BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' --sign '" + priv +
                 "' --watermark 'Fleet bench' '" + Mp4() + "' '" + out + "'")
                    .c_str());
    return out;
  }();
  return p;
}


int64_t FileSize(const std::string& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  return in ? static_cast<int64_t>(in.tellg()) : 0;
}

void BM_EngineDavToMp4(benchmark::State& state) {
  const std::string src = Dav(), out = Dir() + "/engine.mp4";
  for (auto _ : state) {
    ::unlink(out.c_str());
    ConvertRequest req;
    req.sources = {src};
    req.type = kConvertMp4;
    req.target = out;
    if (RunConvertJob(&req, nullptr) != kConvertDone) state.SkipWithError("conversion failed");
  }
  state.SetBytesProcessed(state.iterations() * FileSize(src));
}
BENCHMARK(BM_EngineDavToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_FfmpegCopyMp4(benchmark::State& state) {
  const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + Mp4() + "' -c copy '" + Dir() + "/ffmpeg.mp4'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.SetBytesProcessed(state.iterations() * FileSize(Mp4()));
}
BENCHMARK(BM_FfmpegCopyMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The 20 s MP4 looped to about BENCH_CONVERT_MIB (1 GiB unless set) without
// re-encoding, and the same as a recording of the own format.
const std::string& BigMp4() {
  static const std::string p = [] {
    const std::string out = Dir() + "/big.mp4";
    const char* mib = std::getenv("BENCH_CONVERT_MIB");
    const long long bytes = (mib && std::atoll(mib) > 0 ? std::atoll(mib) : 1024) << 20;
    BenchShell(("ffmpeg -nostdin -v error -y -stream_loop -1 -i '" + Mp4() + "' -c copy -fs " +
                 std::to_string(bytes) + " '" + out + "'")
                    .c_str());
    return out;
  }();
  return p;
}

const std::string& BigDav() {
  static const std::string p = [] {
    const std::string out = Dir() + "/big.dav";
    BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + BigMp4() + "' '" + out + "'")
                    .c_str());
    return out;
  }();
  return p;
}

void ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buf(1 << 20);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
  }
}

// Alternating pairs of the conversion engine turning the looped recording
// into out (type; over its whole length either way, as a cut when cut is
// set) against theirs, which writes ffOut from the looped MP4. Before each
// side its input is read into the cache and both outputs are deleted (the
// other side's dirty pages dropped, not written back during the run).
// Returns the size of our last output.
template <typename Theirs>
int64_t ConvertPairs(benchmark::State& state, int type, bool cut, const std::string& out, const std::string& ffOut,
                     Theirs&& theirs) {
  const std::string src = BigDav();
  int64_t outSize = 0;
  BenchAlternatingPair(
      state,
      [&](bool oursNext) {
        ::unlink(out.c_str());
        ::unlink(ffOut.c_str());
        ReadWhole(oursNext ? src : BigMp4());
      },
      [&] {
        ConvertRequest req;
        req.sources = {src};
        req.type = type;
        req.target = out;
        if (cut) {
          req.cutStart = 1;  // from before the first picture to after the last
          req.cutEnd = UINT32_MAX;
        }
        if (RunConvertJob(&req, nullptr) != kConvertDone) state.SkipWithError("the conversion failed");
        outSize = FileSize(out);
      },
      theirs);
  state.SetBytesProcessed(state.iterations() * FileSize(src));
  ::unlink(out.c_str());
  ::unlink(ffOut.c_str());
  return outSize;
}

void BM_CutToMp4AgainstFfmpeg1GiB(benchmark::State& state) {
  const std::string out = Dir() + "/cut.mp4", ffOut = Dir() + "/ffmpeg-big.mp4";
  const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + BigMp4() + "' -c copy '" + ffOut + "'";
  int64_t ffOutSize = 0;
  const int64_t outSize = ConvertPairs(state, kConvertMp4, true, out, ffOut, [&] {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    ffOutSize = FileSize(ffOut);
  });
  state.counters["out_ratio"] = static_cast<double>(outSize) / static_cast<double>(ffOutSize);
}
BENCHMARK(BM_CutToMp4AgainstFfmpeg1GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Repetitions(7)->ComputeStatistics("min", BenchMin)->ComputeStatistics("max", BenchMax)->DisplayAggregatesOnly();

// The whole recording converted (arg 0: AVI, 1: MP4) against ffmpeg putting
// the same streams into the same container, then on the disk.
void BM_ConvertAgainstFfmpegSync1GiB(benchmark::State& state) {
  const bool avi = state.range(0) == 0;
  const std::string ext = avi ? "avi" : "mp4";
  const std::string ffOut = Dir() + "/ffmpeg-whole." + ext;
  ConvertPairs(state, avi ? kConvertAvi : kConvertMp4, false, Dir() + "/whole." + ext, ffOut, [&] {
    if (!BenchSpawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", BigMp4(), "-c", "copy", "-f", ext, ffOut}) ||
        !BenchSyncOutput(ffOut))
      state.SkipWithError("ffmpeg failed");
  });
  state.SetLabel(ext);
}
BENCHMARK(BM_ConvertAgainstFfmpegSync1GiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(7)->ComputeStatistics("min", BenchMin)->ComputeStatistics("max", BenchMax)
    ->DisplayAggregatesOnly();

// A recording of the own format of about BENCH_CARD_MIB (64 unless set):
// 20 s of 320x240 H.264 (pictures of 1-3 KB) written again and again one
// after the other, numbered and timed on, each picture filled to about
// recordBytes with a filler unit after its own (decoders pass it), as a
// recorder at 4, 20 or 60 Mbit/s writes them.
std::string FilledCardRecording(size_t recordBytes) {
  const std::string out = Dir() + "/card_" + std::to_string(recordBytes >> 10) + ".dav";
  if (FileSize(out) > 0) return out;
  static const std::string small = [] {
    const std::string mp4 = Dir() + "/card20.mp4", dav = Dir() + "/card20.dav";
    BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=20 -c:v libx264 "
                 "-preset veryfast -g 25 -pix_fmt yuv420p -an '" + mp4 + "'").c_str());
    BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + mp4 + "' '" + dav + "'")
                   .c_str());
    return dav;
  }();
  std::ifstream in(small, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<DavRecordView> recs;
  DavRecordView rec;
  for (size_t at = 0;
       at < bytes.size() && ParseDavRecord(bytes.data() + at, bytes.size() - at, &rec) == DavParse::Ok;
       at += rec.totalSize)
    recs.push_back(rec);
  if (recs.empty()) return out;
  const char* mib = std::getenv("BENCH_CARD_MIB");
  const uint64_t target = static_cast<uint64_t>(mib && std::atoll(mib) > 0 ? std::atoll(mib) : 64) << 20;
  const int64_t span = recs.back().header.timeMs - recs.front().header.timeMs + 40;
  std::vector<uint8_t> file, payload;
  for (uint32_t pass = 0; file.size() < target; ++pass) {
    for (const DavRecordView& r : recs) {
      payload.assign(r.payload, r.payload + r.header.payloadLength);
      if (IsDavVideoType(r.header.type) && payload.size() + 6 < recordBytes) {
        const uint8_t filler[] = {0, 0, 0, 1, 0x0c};
        payload.insert(payload.end(), std::begin(filler), std::end(filler));
        payload.resize(recordBytes - 1, 0xff);
        payload.push_back(0x80);
      }
      AppendDavRecord(&file, r.header.type, r.header.flags,
                      r.header.sequence + pass * static_cast<uint32_t>(recs.size()), r.header.timeMs + pass * span,
                      payload.data(), payload.size());
    }
  }
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                             static_cast<std::streamsize>(file.size()));
  return out;
}

// Every read call of a recording waits as a card's does: latencyMs, and its
// bytes at bytesPerSecond, one read at a time; the calls and the bytes asked
// are counted. Undone at the end of the scope.
class CardReads {
 public:
  CardReads(int64_t latencyMs, int64_t bytesPerSecond) {
    CMarlok::SetFileReadHookForTest([this, latencyMs, bytesPerSecond](uint64_t, size_t size) {
      m_calls.fetch_add(1, std::memory_order_relaxed);
      m_bytes.fetch_add(size, std::memory_order_relaxed);
      std::lock_guard<std::mutex> card(m_card);
      std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs) +
                                  std::chrono::microseconds(static_cast<int64_t>(size) * 1000000 / bytesPerSecond));
      return 0;
    });
  }
  ~CardReads() { CMarlok::SetFileReadHookForTest(nullptr); }
  CardReads(const CardReads&) = delete;
  CardReads& operator=(const CardReads&) = delete;
  uint64_t Calls() const { return m_calls.load(std::memory_order_relaxed); }
  uint64_t Bytes() const { return m_bytes.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> m_calls{0};
  std::atomic<uint64_t> m_bytes{0};
  std::mutex m_card;  // the read being served
};

double SecondsOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A whole conversion on a card (args: picture KB, container 0 AVI / 1 MP4),
// timed against a plain read of the file in 1 MiB reads on the same card:
// ratio (conversion / plain read), its read calls and MiB asked.
void BM_WholeConversionOnACard(benchmark::State& state) {
  const size_t recordBytes = static_cast<size_t>(state.range(0)) << 10;
  const bool mp4 = state.range(1) == 1;
  const std::string src = FilledCardRecording(recordBytes), out = Dir() + "/card_out." + (mp4 ? "mp4" : "avi");
  const uint64_t size = static_cast<uint64_t>(FileSize(src));
  constexpr int64_t kLatencyMs = 5, kCardBytesPerSecond = 40 * 1000 * 1000;
  for (auto _ : state) {
    ReadWhole(src);  // the card's pages come from the cache; the card's time is the hook's
    ::unlink(out.c_str());
    double plain = 0, conversion = 0;
    uint64_t plainCalls = 0, calls = 0, asked = 0;
    {
      CardReads card(kLatencyMs, kCardBytesPerSecond);
      plain = SecondsOf([&] {
        const int fd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<uint8_t> buf(1 << 20);
        for (uint64_t at = 0; fd >= 0 && at < size; at += buf.size())
          if (PreadFull(fd, buf.data(), buf.size(), at) <= 0) break;
        if (fd >= 0) ::close(fd);
      });
      plainCalls = card.Calls();
    }
    {
      CardReads card(kLatencyMs, kCardBytesPerSecond);
      conversion = SecondsOf([&] {
        ConvertRequest req;
        req.sources = {src};
        req.type = mp4 ? kConvertMp4 : kConvertAvi;
        req.target = out;
        if (RunConvertJob(&req, nullptr) != kConvertDone) state.SkipWithError("the conversion failed");
      });
      calls = card.Calls();
      asked = card.Bytes();
    }
    state.SetIterationTime(conversion);
    state.counters["plain_ms"] = plain * 1000;
    state.counters["ratio"] = conversion / plain;
    state.counters["reads"] = static_cast<double>(calls);
    state.counters["reads_plain"] = static_cast<double>(plainCalls);
    state.counters["asked_of_file"] = static_cast<double>(asked) / static_cast<double>(size);
    state.counters["file_mib"] = static_cast<double>(size) / (1 << 20);
  }
  ::unlink(out.c_str());
  state.SetLabel(mp4 ? "mp4" : "avi");
}
BENCHMARK(BM_WholeConversionOnACard)
    ->ArgNames({"record_kb", "mp4"})
    ->ArgsProduct({{20, 100, 300}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SealVerify(benchmark::State& state) {
  std::ifstream in(Dav(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto keys = std::make_shared<std::vector<DavPKey>>(LoadDavPublicKeys(Dir() + "/sign.pub.pem"));
  size_t texts = 0, errors = 0;
  for (auto _ : state) {
    CSealVerifier verifier(keys);
    CDavStreamWalk walk;
    std::vector<WatermarkReport> reports;
    DavStreamEvent ev;
    for (size_t pos = 0; pos < bytes.size(); pos += 128 * 1024) {
      walk.Append(bytes.data() + pos, std::min<size_t>(128 * 1024, bytes.size() - pos));
      while (walk.Next(&ev)) verifier.Feed(ev, &reports);
    }
    verifier.Finish(&reports);
    for (const WatermarkReport& r : reports) (r.kind == 1 ? texts : errors)++;
  }
  if (errors != 0 || texts != static_cast<size_t>(state.iterations())) state.SkipWithError("verification did not find one text only");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SealVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Sha256sum(benchmark::State& state) {
  const std::string cmd = "sha256sum '" + Dav() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sha256sum failed");
  state.SetBytesProcessed(state.iterations() * FileSize(Dav()));
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The rule of lost pictures over every picture of the 1080p recording, in
// file order, as a reader asks it: the bytes it judges per second.
void BM_PictureRefsRule(benchmark::State& state) {
  std::ifstream in(Dav(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Picture {
    const uint8_t* payload;
    size_t size;
    bool key;
  };
  std::vector<Picture> pictures;
  DavStreamDesc desc;
  DavRecordView rec;
  for (size_t at = 0;
       at < bytes.size() && ParseDavRecord(bytes.data() + at, bytes.size() - at, &rec) == DavParse::Ok;
       at += rec.totalSize) {
    if (rec.header.type == kDavStreamDesc) ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &desc);
    if (IsDavVideoType(rec.header.type))
      pictures.push_back(Picture{rec.payload, rec.header.payloadLength, (rec.header.flags & kDavFlagKey) != 0});
  }
  if (pictures.empty()) {
    state.SkipWithError("no pictures");
    return;
  }
  size_t judged = 0;
  for (auto _ : state) {
    CPictureRefs refs;
    refs.SetStream(desc.videoCodec, desc.videoSetup.data(), desc.videoSetup.size());
    for (const Picture& p : pictures) {
      benchmark::DoNotOptimize(refs.Next(p.payload, p.size, p.key));
      judged += p.size;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(judged));
  state.counters["pictures"] = static_cast<double>(pictures.size());
}
BENCHMARK(BM_PictureRefsRule)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Play's reader, which the index scan runs, through the whole 1080p
// recording from the page cache: every record read, checked and judged.
void BM_ReaderWholeRecording(benchmark::State& state) {
  const std::string src = Dav();
  for (auto _ : state) {
    int error = 0;
    std::unique_ptr<CDemuxer> reader = CDemuxer::Open(src, &error);
    if (!reader) {
      state.SkipWithError("the recording cannot be opened");
      return;
    }
    DemuxPacket p;
    while (reader->Read(&p) > 0) FreePacket(&p);
  }
  state.SetBytesProcessed(state.iterations() * FileSize(src));
}
BENCHMARK(BM_ReaderWholeRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
