// Recorder-disk download benchmark: a 1 GiB ".dav" record downloaded as a
// byte copy (type 0) next to `cp` of the same file, both inside one mkdtemp
// folder (same file system), warm cache; and the two in alternating pairs
// (the record in the cache, the other's copy deleted; ratios of wall and CPU
// time, download / cp), the download once as a whole process (its start, which
// loads every library the player links, included) and once as the running
// program starts it. The folder is removed at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../benchmain.h"
#include "../benchstats.h"
#include "marlok/davformat.h"
#include "marlok/filesystemmodule.h"
#include "marlok/recorddownload.h"
#include "ToolBox/Download/downloadmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthreadex_qt.h"
#include "../benchspawn.h"

extern char** environ;

namespace {

constexpr uint64_t kSize = 1ull << 30;
const char* kRecord = "/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.30.00/1/1048576/1.dav";

struct Fixture {
  std::string dir;
  std::string disk;
  std::string source;
  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/bench_recdisk-XXXXXX";
    if (!::mkdtemp(&templ[0])) std::abort();
    dir = templ;
    disk = dir + "/disk";
    const std::string folder = disk + "/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.30.00/1/1048576";
    BenchShell(("mkdir -p '" + folder + "'").c_str());
    FILE* d = std::fopen((disk + "/RECDISK.INI").c_str(), "w");
    std::fputs("name=Disk_101\ntype=0\nlayout=0\npartitions=part0\n", d);
    std::fclose(d);
    // 4 MiB of records (a stream description and 64 KiB key frames), repeated.
    std::vector<uint8_t> block;
    MARLOK::DavStreamDesc desc;
    desc.videoCodec = MARLOK::kDavVH264;
    desc.width = 1920;
    desc.height = 1080;
    desc.frameRateMilli = 25000;
    const std::vector<uint8_t> descBytes = MARLOK::EncodeDavStreamDesc(desc);
    std::vector<uint8_t> payload(64 * 1024 - MARLOK::kDavHeaderSize);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    MARLOK::AppendDavRecord(&block, MARLOK::kDavStreamDesc, 0, 0, 1714564800000, descBytes.data(), descBytes.size());
    uint32_t seq = 1;
    while (block.size() + 64 * 1024 <= 4u * 1024 * 1024) {
      MARLOK::AppendDavRecord(&block, MARLOK::kDavVideoH264, MARLOK::kDavFlagKey, seq, 1714564800000 + seq * 40,
                              payload.data(), payload.size());
      ++seq;
    }
    block.resize(4u * 1024 * 1024, 0);
    source = disk + kRecord;
    FILE* f = std::fopen(source.c_str(), "wb");
    for (uint64_t n = 0; n < kSize / block.size(); ++n) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    WarmUp();
  }
  ~Fixture() { BenchShell(("rm -rf '" + dir + "'").c_str()); }
  void WarmUp() const {
    FILE* f = std::fopen(source.c_str(), "rb");
    std::vector<char> buf(1 << 20);
    while (std::fread(buf.data(), 1, buf.size(), f) > 0) {
    }
    std::fclose(f);
  }
};

Fixture& Fx() {
  static Fixture f;
  return f;
}

class Waiter : public MARLOK::IFileSystemModuleListener {
 public:
  MARLOK::CFileSystemModule* module = nullptr;
  void OnDownloadPercent(int, int percent) override {
    if (percent < 0 || percent >= 100) {
      std::lock_guard<std::mutex> l(m_lock);
      m_final = percent;
      m_cv.notify_all();
    }
  }
  void FileRefDone() override { module->DoDownload(); }
  int Wait() {
    std::unique_lock<std::mutex> l(m_lock);
    m_cv.wait(l, [&] { return m_final != 0; });
    const int f = m_final;
    m_final = 0;
    return f;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  int m_final = 0;  // guarded by m_lock
};

void BM_DownloadDav1GiB(benchmark::State& state) {
  Fixture& fx = Fx();
  MARLOK::CFileSystemModule::SetDiskFolders({fx.disk});
  Waiter w;
  MARLOK::CFileSystemModule module(&w);
  w.module = &module;
  if (module.InitDisk() != 1) state.SkipWithError("no disk");
  const std::string target = fx.dir + "/download.dav";
  for (auto _ : state) {
    MARLOK::CRecordDownload job(&w);
    job.CutTimeRecordDownload(1, {std::wstring(kRecord, kRecord + std::strlen(kRecord))}, {}, 0, 0, 0, target.c_str());
    if (w.Wait() != 100) state.SkipWithError("download failed");
    state.PauseTiming();
    ::unlink(target.c_str());
    fx.WarmUp();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Runs args[0] (looked up in PATH) and waits; true when it exited with 0.
bool RunProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 && ::waitpid(pid, &status, 0) == pid &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CopyWithCp(const std::string& source, const std::string& target) { return RunProcess({"cp", source, target}); }

// The download as a process of its own: this program started again with
// --download DISK TARGET finds the disk, downloads the record to TARGET and
// exits with 0 when the download ended at 100 %.
int DownloadChild(const std::string& disk, const std::string& target) {
  MARLOK::CFileSystemModule::SetDiskFolders({disk});
  Waiter w;
  MARLOK::CFileSystemModule module(&w);
  w.module = &module;
  if (module.InitDisk() != 1) return 1;
  MARLOK::CRecordDownload job(&w);
  job.CutTimeRecordDownload(1, {std::wstring(kRecord, kRecord + std::strlen(kRecord))}, {}, 0, 0, 0, target.c_str());
  return w.Wait() == 100 ? 0 : 1;
}

void BM_Cp1GiB(benchmark::State& state) {
  Fixture& fx = Fx();
  const std::string target = fx.dir + "/copy.dav";
  for (auto _ : state) {
    if (!CopyWithCp(fx.source, target)) state.SkipWithError("cp failed");
    state.PauseTiming();
    ::unlink(target.c_str());
    fx.WarmUp();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// The download (into target) and cp of the record as alternating pairs.
template <typename Download>
void PairAgainstCp(benchmark::State& state, const std::string& target, Download&& download) {
  Fixture& fx = Fx();
  const std::string copy = fx.dir + "/copy.dav";
  BenchAlternatingPair(
      state,
      [&](bool) {
        ::unlink(target.c_str());
        ::unlink(copy.c_str());
        fx.WarmUp();
      },
      download,
      [&] {
        if (!CopyWithCp(fx.source, copy)) state.SkipWithError("cp failed");
      });
  ::unlink(target.c_str());
  ::unlink(copy.c_str());
}

void BM_DownloadAgainstCp1GiB(benchmark::State& state) {
  const std::string target = Fx().dir + "/download.dav";
  PairAgainstCp(state, target, [&] {
    if (!RunProcess({"/proc/self/exe", "--download", Fx().disk, target})) state.SkipWithError("download failed");
  });
}

// The user's case: the download started in the running program (the disk
// found once, as the program does at start), against cp as a process.
void BM_DownloadInProgramAgainstCp1GiB(benchmark::State& state) {
  MARLOK::CFileSystemModule::SetDiskFolders({Fx().disk});
  Waiter w;
  MARLOK::CFileSystemModule module(&w);
  w.module = &module;
  if (module.InitDisk() != 1) state.SkipWithError("no disk");
  const std::string target = Fx().dir + "/download.dav";
  PairAgainstCp(state, target, [&] {
    MARLOK::CRecordDownload job(&w);
    job.CutTimeRecordDownload(1, {std::wstring(kRecord, kRecord + std::strlen(kRecord))}, {}, 0, 0, 0,
                              target.c_str());
    if (w.Wait() != 100) state.SkipWithError("download failed");
  });
}

// The same download through the recorder-disk manager's queue: its tasks on
// ML_PLAY, its replies on ML_MAIN (both worker loops here).
class QueueEnd : public IDownloadManagerReply {
 public:
  bool IsDownloading() override { return true; }
  void SetDownloadPercent(int, int code) override {
    if (code < 0 || code >= 100) last = code;
  }
  void ResetDownloadState() override {
    std::lock_guard<std::mutex> l(m_lock);
    m_ended = true;
    m_cv.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> l(m_lock);
    m_cv.wait(l, [&] { return m_ended; });
    m_ended = false;
    return last == 100;
  }
  int last = 0;  // ML_MAIN, read after the queue ended

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_ended = false;  // guarded by m_lock
};

void BM_ManagerDownloadDav1GiB(benchmark::State& state) {
  using namespace TessaroBase;
  Fixture& fx = Fx();
  MARLOK::CFileSystemModule::SetDiskFolders({fx.disk});
  auto main = CSFThreadEx_Qt::CreateThreadEx({1, 0});
  auto play = CSFThreadEx_Qt::CreateThreadEx({1, 0});
  main->Start();
  play->Start();
  CSFMessageLoopManager::GetInstance()->SetLoop(main->GetLoop(), ML_MAIN);
  CSFMessageLoopManager::GetInstance()->SetLoop(play->GetLoop(), ML_PLAY);
  auto owner = std::make_shared<QueueEnd>();
  std::shared_ptr<CDownloadManager> manager = CDownloadManager::Create(owner);
  if (manager->GetExternDiskNum() != 1) state.SkipWithError("no disk");
  const std::string target = fx.dir + "/manager.dav";
  const std::wstring record(kRecord, kRecord + std::strlen(kRecord));
  for (auto _ : state) {
    manager->SetDownloadList({{record}}, {std::wstring(target.begin(), target.end())}, 3, {{0, 0}});
    SF_POST_TASK(ML_PLAY,
                 MakeTask(manager, &CDownloadManager::Task_DownloadRecord, std::wstring(target.begin(), target.end()),
                          std::vector<std::wstring>{record}, 0u, 0u, 0, 0, CDownloadManager::CutRecords{}),
                 "bench", "BM_ManagerDownloadDav1GiB");
    if (!owner->Wait()) {
      state.SkipWithError("download failed");
      break;
    }
    state.PauseTiming();
    ::unlink(target.c_str());
    fx.WarmUp();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  main->Stop();
  play->Stop();
  main->Join(30000);
  play->Join(30000);
  CSFMessageLoopManager::GetInstance()->Shutdown();
  manager.reset();
}

}  // namespace

BENCHMARK(BM_ManagerDownloadDav1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_DownloadDav1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_DownloadAgainstCp1GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ComputeStatistics("min", BenchMin)->ComputeStatistics("max", BenchMax)->DisplayAggregatesOnly();
BENCHMARK(BM_DownloadInProgramAgainstCp1GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Repetitions(7)->ComputeStatistics("min", BenchMin)->ComputeStatistics("max", BenchMax)->DisplayAggregatesOnly();
BENCHMARK(BM_Cp1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--download") return DownloadChild(argv[2], argv[3]);
  return RunBenchmarks(argc, argv);
}
