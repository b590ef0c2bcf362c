// mkrecdisk: makes an emulated recorder disk (a folder with RECDISK.INI and
// the recorder's path tree) from ordinary recordings.
//
//   mkrecdisk --name NAME [--type 0|1] [--layout 0|1] [--partitions A,B]
//             [--segment SECONDS] DISKFOLDER ITEM...
//
// Items (values separated by ',', "key=value"):
//   --record channel=N,type=T,file=F[,stream=1|2|3][,partition=P][,start="YYYY-MM-DD hh:mm:ss"]
//       video records of channel N (0-based) and record type T (-128..127)
//       from the recording F: a ".dav" file is used as it is, anything else
//       goes through davwrite (next to this program) first, with start as
//       its capture time. The recording is cut at key frames into segments
//       of about SECONDS (default 60), each padded with zero bytes to whole
//       KiB and named from the local times of its first and last frame. A
//       signed recording's segment ends with the seal after the key frame
//       it is cut at; the next starts at that key frame. A last segment of
//       128 KiB or less stays in a longer one before it, as a recorder
//       closes its files. (A disk lists a video record of 128 KiB or less
//       only when a recording runs through it, such as a still picture cut
//       into a segment of its own between moving ones.)
//   --plate start="YYYY-MM-DD hh:mm:ss",plate=TEXT   a time-plate record (channel 189)
//   --pictures n=N,start="YYYY-MM-DD hh:mm:ss",jpeg=A.jpg[,jpeg=B.jpg...]
//       a picture container (ZKII, entry type 3) on channel 63 + N, the
//       pictures one second apart from start.
// The folder must not exist yet or be empty. The descriptor format and the
// path layouts are those of the playback layer (marlok/recdisk.h).
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "marlok/davformat.h"
#include "marlok/recdisk.h"
#include "zorbin_screenshot/zkii.h"

extern char** environ;

namespace {

using MARLOK::recdisk::PackTime;

// The usage text: asked for (--help, -h) on standard output, after an
// error of usage on standard error.
void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: mkrecdisk --name NAME [--type 0|1] [--layout 0|1] [--partitions A,B] [--segment SECONDS]\n"
               "                 DISKFOLDER [--record channel=N,type=T,file=F[,stream=S][,partition=P][,start=T]]\n"
               "                 [--plate start=T,plate=TEXT] [--pictures n=N,start=T,jpeg=A.jpg,...] ...\n"
               "       mkrecdisk --help | -h\n"
               "Exit status: 0 done, 1 failed (the usage asked for included, when it cannot be written), 2 usage.\n");
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

// The usage asked for: 0 once it is written, 1 when standard output cannot
// take it (closed, or a full disk).
int Help() {
  PrintUsage(stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "mkrecdisk: cannot write the usage: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

std::multimap<std::string, std::string> ParseItem(const std::string& text) {
  std::multimap<std::string, std::string> out;
  size_t p = 0;
  while (p <= text.size()) {
    size_t comma = text.find(',', p);
    if (comma == std::string::npos) comma = text.size();
    const std::string kv = text.substr(p, comma - p);
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) out.emplace(kv.substr(0, eq), kv.substr(eq + 1));
    p = comma + 1;
  }
  return out;
}

std::string Get(const std::multimap<std::string, std::string>& m, const char* key, const char* def = "") {
  auto it = m.find(key);
  return it == m.end() ? std::string(def) : it->second;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool MakeDirs(const std::string& path) {
  for (size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') {
      const std::string part = path.substr(0, p);
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool WritePadded(const std::string& path, std::vector<uint8_t> bytes, uint32_t* kib) {
  bytes.resize((bytes.size() + 1023) / 1024 * 1024, 0);
  *kib = static_cast<uint32_t>(bytes.size() / 1024);
  const size_t slash = path.rfind('/');
  if (!MakeDirs(path.substr(0, slash))) return false;
  FILE* f = std::fopen(path.c_str(), "wbx");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct LocalTime {
  int y, mo, d, h, mi, s;
};

LocalTime ToLocal(int64_t ms) {
  const time_t t = static_cast<time_t>(ms / 1000);
  struct tm lt {};
  localtime_r(&t, &lt);
  return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
}

bool ParseLocal(const std::string& text, int64_t* ms) {
  struct tm t {};
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec, &tail) != 6)
    return false;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  const time_t v = mktime(&t);
  if (v == static_cast<time_t>(-1)) return false;
  *ms = static_cast<int64_t>(v) * 1000;
  return true;
}

std::string ProgramDir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

bool RunDavwrite(const std::string& in, const std::string& out, const std::string& start, int channel) {
  const std::string tool = ProgramDir() + "/davwrite";
  std::vector<std::string> args = {tool, "--channel", std::to_string(channel)};
  if (!start.empty()) {
    args.push_back("--start");
    args.push_back(start);
  }
  args.push_back(in);
  args.push_back(out);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DiskWriter {
 public:
  MARLOK::recdisk::DiskDescriptor desc;
  std::string folder;
  int segmentSeconds = 60;

  bool WriteDescriptor() {
    if (!MakeDirs(folder)) return false;
    std::string text = "name=" + desc.name + "\ntype=" + std::to_string(desc.type) +
                       "\nlayout=" + std::to_string(desc.layout) + "\npartitions=";
    for (size_t i = 0; i < desc.partitions.size(); ++i) text += (i ? "," : "") + desc.partitions[i];
    text += "\n";
    FILE* f = std::fopen((folder + "/RECDISK.INI").c_str(), "wx");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
  }

  // One record file; times in ms since 1970 UTC, shown in local time.
  bool Place(int channel, int type, int stream, const std::string& partition, int64_t startMs, int64_t endMs,
             bool picture, const std::vector<uint8_t>& bytes) {
    const LocalTime s = ToLocal(startMs), e = ToLocal(endMs);
    _TIME ps = 0, pe = 0;
    if (!PackTime(s.y, s.mo, s.d, s.h, s.mi, s.s, &ps) || !PackTime(e.y, e.mo, e.d, e.h, e.mi, e.s, &pe)) return false;
    const uint32_t number = ++m_number;
    uint32_t kib = static_cast<uint32_t>((bytes.size() + 1023) / 1024);
    char rel[1024];
    if (desc.layout == 0) {
      std::snprintf(rel, sizeof(rel), "mnt/%s/%s/%04d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d/%d/%u/%u.%s",
                    desc.name.c_str(), partition.c_str(), s.y, s.mo, s.d, channel + 1, s.h, s.mi, s.s, e.h, e.mi, e.s,
                    type, kib, number, picture ? "jpg" : "dav");
    } else {
      const char* streams[] = {"", "Main", "Extra1", "Extra2"};
      std::snprintf(rel, sizeof(rel),
                    "var/local/%04d-%02d-%02d-%02d-%02d-%02d/%04d-%02d-%02d-%02d-%02d-%02d/%d/%s/%s/%u/%05u_%d.%s", s.y,
                    s.mo, s.d, s.h, s.mi, s.s, e.y, e.mo, e.d, e.h, e.mi, e.s, channel, picture ? "jpg" : "dav",
                    streams[stream], kib, number, type, picture ? "jpg" : "dav");
    }
    uint32_t written = 0;
    if (!WritePadded(folder + "/" + rel, bytes, &written) || written != kib) return false;
    std::printf("/%s\n", rel);
    return true;
  }

  // Cuts a recording of the own format at key frames into segments. A
  // signed recording (one with seals) is cut as its recorder closes a file:
  // a segment ends with the seal that closes the span of the key frame it is
  // cut at, and the next one starts at that key frame's stream description,
  // so both check whole (as two downloads cut at one key frame do).
  bool PlaceRecording(int channel, int type, int stream, const std::string& partition, const std::vector<uint8_t>& dav) {
    struct Rec {
      size_t begin, end;
      uint8_t type;
      int64_t timeMs;
    };
    std::vector<Rec> recs;
    bool sealed = false;
    for (size_t off = 0; off < dav.size();) {
      MARLOK::DavRecordView rec;
      if (MARLOK::ParseDavRecord(dav.data() + off, dav.size() - off, &rec) != MARLOK::DavParse::Ok) break;
      recs.push_back({off, off + rec.totalSize, rec.header.type, rec.header.timeMs});
      sealed = sealed || rec.header.type == MARLOK::kDavWatermarkSeal;
      off += rec.totalSize;
    }
    bool any = false;
    // Records [first, last) as one segment, named from its video records' times.
    auto place = [&](size_t first, size_t last) {
      int64_t start = INT64_MIN, end = 0;
      for (size_t i = first; i < last; ++i) {
        if (!MARLOK::IsDavVideoType(recs[i].type)) continue;
        if (start == INT64_MIN) start = recs[i].timeMs;
        end = recs[i].timeMs;
      }
      if (start == INT64_MIN) return true;
      any = true;
      const std::vector<uint8_t> bytes(dav.begin() + static_cast<long>(recs[first].begin),
                                       dav.begin() + static_cast<long>(recs[last - 1].end));
      return Place(channel, type, stream, partition, start, end, false, bytes);
    };
    // A short last segment is not cut off a longer one: it stays in the one
    // before. (Segments all that short, as tests of the search make, are
    // left as they are; a disk lists them only when a recording runs
    // through them.) Each cut segment waits until the next cut to be placed.
    const auto bytesOf = [&](size_t first, size_t last) { return recs[last - 1].end - recs[first].begin; };
    constexpr size_t kListedAbove = 128 * 1024;
    size_t pendingBegin = 0, pendingEnd = 0;
    size_t segBegin = 0;
    int64_t segStart = INT64_MIN;
    for (size_t i = 0; i < recs.size(); ++i) {
      if (recs[i].type == MARLOK::kDavStreamDesc && segStart != INT64_MIN &&
          recs[i].timeMs - segStart >= static_cast<int64_t>(segmentSeconds) * 1000) {
        size_t segEnd = i;
        if (sealed) {
          // The seal after the key frame, before the next picture or stream
          // description; a span no seal closes is cut as an unsigned one.
          size_t seal = i + 1;
          int pictures = 0;
          while (seal < recs.size() && recs[seal].type != MARLOK::kDavWatermarkSeal &&
                 recs[seal].type != MARLOK::kDavStreamDesc &&
                 !(MARLOK::IsDavVideoType(recs[seal].type) && ++pictures > 1))
            ++seal;
          if (seal < recs.size() && recs[seal].type == MARLOK::kDavWatermarkSeal) {
            // The seal that ends the recording ends the last segment too.
            if (seal + 1 >= recs.size()) break;
            segEnd = seal + 1;
          }
        }
        if (pendingEnd > pendingBegin && !place(pendingBegin, pendingEnd)) return false;
        pendingBegin = segBegin;
        pendingEnd = segEnd;
        segBegin = i;
        segStart = INT64_MIN;
      }
      if (MARLOK::IsDavVideoType(recs[i].type) && segStart == INT64_MIN) segStart = recs[i].timeMs;
    }
    if (segBegin >= recs.size()) return (pendingEnd <= pendingBegin || place(pendingBegin, pendingEnd)) && any;
    if (pendingEnd > pendingBegin) {
      // The whole span from the pending segment's start on, as the recording
      // holds it (its seal stays where it was).
      if (bytesOf(segBegin, recs.size()) <= kListedAbove && bytesOf(pendingBegin, pendingEnd) > kListedAbove)
        return place(pendingBegin, recs.size()) && any;
      if (!place(pendingBegin, pendingEnd)) return false;
    }
    return place(segBegin, recs.size()) && any;
  }

 private:
  uint32_t m_number = 0;
};

}  // namespace

int main(int argc, char** argv) {
  DiskWriter w;
  std::vector<std::pair<std::string, std::string>> items;
  std::string partitions = "part0";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      return Help();
    }
    if (a == "--name" && hasValue) w.desc.name = argv[++i];
    else if (a == "--type" && hasValue) w.desc.type = std::atoi(argv[++i]);
    else if (a == "--layout" && hasValue) w.desc.layout = std::atoi(argv[++i]);
    else if (a == "--partitions" && hasValue) partitions = argv[++i];
    else if (a == "--segment" && hasValue) w.segmentSeconds = std::max(1, std::atoi(argv[++i]));
    else if ((a == "--record" || a == "--plate" || a == "--pictures") && hasValue) items.emplace_back(a, argv[++i]);
    else if (a.compare(0, 2, "--") == 0 || !w.folder.empty()) return Usage();
    else w.folder = a;
  }
  if (w.folder.empty()) return Usage();
  const std::string text = "name=" + w.desc.name + "\ntype=" + std::to_string(w.desc.type) +
                           "\nlayout=" + std::to_string(w.desc.layout) + "\npartitions=" + partitions + "\n";
  std::string why;
  if (!MARLOK::recdisk::ParseDescriptor(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &w.desc, &why)) {
    std::fprintf(stderr, "mkrecdisk: %s\n", why.c_str());
    return 2;
  }
  if (!w.WriteDescriptor()) {
    std::fprintf(stderr, "mkrecdisk: cannot write the descriptor in %s\n", w.folder.c_str());
    return 1;
  }
  int temp = 0;
  for (const auto& item : items) {
    const auto kv = ParseItem(item.second);
    const std::string partition = Get(kv, "partition", w.desc.partitions[0].c_str());
    bool ok = false;
    if (item.first == "--record") {
      const int channel = std::atoi(Get(kv, "channel", "0").c_str());
      const int type = std::atoi(Get(kv, "type", "0").c_str());
      const int stream = std::atoi(Get(kv, "stream", "1").c_str());
      std::string file = Get(kv, "file");
      std::vector<uint8_t> bytes;
      if (channel < 0 || channel > 998 || type < -128 || type > 127 || stream < 1 || stream > 3 ||
          !ReadAll(file, &bytes)) {
        std::fprintf(stderr, "mkrecdisk: bad record item %s\n", item.second.c_str());
        return 2;
      }
      if (!MARLOK::LooksLikeDav(bytes.data(), bytes.size())) {
        const std::string out = w.folder + "/.mkrecdisk-" + std::to_string(::getpid()) + "-" + std::to_string(temp++) + ".dav";
        ok = RunDavwrite(file, out, Get(kv, "start"), channel) && ReadAll(out, &bytes);
        std::remove(out.c_str());
        if (!ok) {
          std::fprintf(stderr, "mkrecdisk: davwrite failed on %s\n", file.c_str());
          return 1;
        }
      }
      ok = w.PlaceRecording(channel, type, stream, partition, bytes);
    } else if (item.first == "--plate") {
      int64_t ms = 0;
      if (!ParseLocal(Get(kv, "start"), &ms)) return Usage();
      const std::string body = "Time:" + Get(kv, "start") + ",Plate:" + Get(kv, "plate") + "\n";
      ok = w.Place(189, 0, 1, partition, ms, ms, false, std::vector<uint8_t>(body.begin(), body.end()));
    } else {
      int64_t ms = 0;
      const int n = std::atoi(Get(kv, "n", "0").c_str());
      if (!ParseLocal(Get(kv, "start"), &ms) || n < 0 || n > 100) return Usage();
      std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
      int64_t at = ms;
      for (auto it = kv.lower_bound("jpeg"); it != kv.upper_bound("jpeg"); ++it, at += 1000) {
        std::vector<uint8_t> jpeg;
        const LocalTime t = ToLocal(at);
        _TIME packed = 0;
        if (!ReadAll(it->second, &jpeg) || !PackTime(t.y, t.mo, t.d, t.h, t.mi, t.s, &packed)) return Usage();
        pictures.emplace_back(packed, std::move(jpeg));
      }
      const std::vector<uint8_t> container = zkii::Build(pictures);
      ok = !container.empty() && w.Place(63 + n, 5, 1, partition, ms, at - 1000, true, container);
    }
    if (!ok) {
      std::fprintf(stderr, "mkrecdisk: cannot place %s %s\n", item.first.c_str(), item.second.c_str());
      return 1;
    }
  }
  return 0;
}
