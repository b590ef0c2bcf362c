// The export on real generated recordings: the play logic's byte range from
// the playback layer's key frames, the engine over the real stream converter
// writing a raw ".dav" and an AVI of a range, pictures that decode to the
// recording's size, and a full disk.
#include "exporttestenv.h"

#include "ToolBox/Export/exportconverter.h"
#include "ToolBox/Export/exportviewexportlogic.h"
#include "ToolBox/Export/exportviewplaylogic.h"
#include "ToolBox/Export/exportviewuilogic.h"
#include "base/sfcopyrange.h"
#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "services/configmanager.h"

#include <QDir>
#include <QImage>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace exporttest;
using namespace TessaroBase;

namespace {

// Seconds on the day the test recordings start, which Davwrite is given as 2024-05-01 12:00:00, so
// T(12, 0, 2) is two seconds into a clip. Record times are in milliseconds and are compared with
// this times 1000.
uint32_t T(int h, int m, int s)
{
    return static_cast<uint32_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 5, 1, h, m, s));
}

// The playback layer's own key-frame lookups on the opened recording.
class LayerKeyFrames : public IExportKeyFrames {
public:
    explicit LayerKeyFrames(const std::string& path) : m_player(&m_listener)
    {
        EXPECT_NE(m_player.Open(path.c_str(), nullptr), 0);
        // The lookups need the index, which the layer builds after the open.
        std::unique_lock<std::mutex> l(m_listener.m);
        // The predicate is tested before waiting, so an index finished before this line is not
        // missed. The time limit turns a callback that does not come into a failed expectation.
        EXPECT_TRUE(m_listener.cv.wait_for(l, std::chrono::minutes(3), [&] { return m_listener.done; }));
    }
    int GetKeyFramePosByAbsTime(void*, MARLOK::MARLOK_SYSTEMTIME t, MARLOK::FRAME_POS& pos) override
    {
        return m_player.GetKeyFramePosByAbsTime(t, pos);
    }
    int GetNextKeyFramePosByAbsTime(void*, MARLOK::MARLOK_SYSTEMTIME t, MARLOK::FRAME_POS& pos) override
    {
        return m_player.GetNextKeyFramePosByAbsTime(t, pos);
    }

private:
    struct IndexListener : MARLOK::IMarlokListener {
        void OnFileRefFinished(MARLOK::CMarlok*, int) override
        {
            std::lock_guard<std::mutex> l(m);
            done = true;
            cv.notify_all();
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Declared before the player, which is given its address: it is built first and destroyed
    // last, so a late callback still finds its mutex.
    IndexListener m_listener;
    MARLOK::CMarlok m_player;
};

// Times (ms) of the video records of a ".dav".
std::vector<int64_t> VideoTimes(const std::vector<uint8_t>& dav, int64_t* firstRecordMs)
{
    std::vector<int64_t> times;
    *firstRecordMs = -1;
    // Walks record by record, each step as long as the record just parsed. The first one that does
    // not parse ends the walk, so a tail cut mid-record adds no time. With no record at all the
    // first time stays -1.
    for (size_t off = 0; off < dav.size();) {
        MARLOK::DavRecordView rec;
        if (MARLOK::ParseDavRecord(dav.data() + off, dav.size() - off, &rec) != MARLOK::DavParse::Ok) break;
        if (*firstRecordMs < 0) *firstRecordMs = rec.header.timeMs;
        if (MARLOK::IsDavVideoType(rec.header.type)) times.push_back(rec.header.timeMs);
        off += rec.totalSize;
    }
    return times;
}

// Returns what ffprobe prints, or an empty string if it cannot be started or exits with an error,
// so callers must treat empty as failure. The path goes between single quotes and must not contain
// one.
std::string Probe(const std::string& args, const std::string& path)
{
    const std::string cmd = "ffprobe -v error " + args + " '" + path + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return std::string();
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), p)) out += buf;
    return ::pclose(p) == 0 ? out : std::string();
}

// Runs the whole path with a fake dialog at one end: StartExport on the UI logic has the play
// logic turn times into a byte range, the export logic runs the engine, and results come back
// through the UI logic into dlg->calls.
class RealExport : public LoopsTest {
public:
    // Public because the full-disk test calls it directly, outside the framework's own handling of
    // this fixture.
    static void SetUpTestSuite()
    {
        s_dav = mediagen::TempDir() + "/export-clip.dav";
        const std::string mp4 = mediagen::TempDir() + "/export-clip.mp4";
        ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, 8), mp4)));
        ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(mp4, s_dav, "", "2024-05-01 12:00:00")));
    }

    void SetUp() override
    {
        LoopsTest::SetUp();
        CaptureMessages();
        // A folder per test name, so outputs of different tests do not clash and a test can
        // require its folder to be empty.
        out = mediagen::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(QString::fromStdString(out));
        dlg = std::make_shared<FakeCutDlg>();
        auto s = std::make_shared<ExportPlaySnapshot>();
        s->handleWindows = {{reinterpret_cast<void*>(0x10), 0}};
        _QUERY_FILE_INFO q;
        q.path = QString::fromStdString(s_dav).toStdWString();
        s->windowRecords[0] = q;
        dlg->snapshot = s;
        ui = std::make_shared<CExportViewUILogic>();
        play = std::make_shared<CExportViewPlayLogic>();
        exportLogic = CExportViewExportLogic::Create();
        ui->SetCutDlg(dlg);
        ui->SetPlayLogic(play);
        ui->SetExportLogic(exportLogic);
        play->Init(ui, std::make_shared<LayerKeyFrames>(s_dav));
        exportLogic->SetListener(ui);
        g_config.OneAviFile = true;
    }
    void TearDown() override
    {
        // Queued work is let finish first. Then each logic is released on the loop it works on,
        // and the UI logic last, since both were given it.
        Settle();
        RunOn(ML_EXPORT, [this] { exportLogic.reset(); });
        RunOn(ML_PLAY, [this] { play.reset(); });
        ui.reset();
        LoopsTest::TearDown();
    }
protected:
    std::string Output()
    {
        return QString::fromStdWString(dlg->exportPath).toStdString();
    }
    void WaitEnd()
    {
        // A failed export calls "close" before "failed", so the wait may return early and Settle
        // has to bring in the rest. dlg->calls must be cleared before a second export, or the old
        // "end" ends the wait at once.
        PumpUntil([&] {
            for (const auto& c : dlg->calls)
                if (c == "end" || c == "close") return true;
            return false;
        });
        Settle();
    }

    static std::string s_dav;
    std::string out;
    std::shared_ptr<FakeCutDlg> dlg;
    std::shared_ptr<CExportViewUILogic> ui;
    std::shared_ptr<CExportViewPlayLogic> play;
    std::shared_ptr<CExportViewExportLogic> exportLogic;
};
std::string RealExport::s_dav;

TEST_F(RealExport, RawRangeRunsFromTheKeyFrameBeforeToTheOneAfter)
{
    const uint32_t from = T(12, 0, 2) , to = T(12, 0, 4);
    ui->StartExport(2, QString::fromStdString(out).toStdWString(), from, to, 0, 0, 0);
    WaitEnd();
    ASSERT_EQ(dlg->calls, (std::vector<std::string>{"state3", "end"}));
    const std::vector<uint8_t> cut = mediagen::ReadFile(Output());
    ASSERT_FALSE(cut.empty());
    int64_t first = 0;
    const std::vector<int64_t> times = VideoTimes(cut, &first);
    ASSERT_FALSE(times.empty());
    // Key frames every second: the range starts at most a second before the
    // start and ends with the key frame after the end.
    EXPECT_LE(first, int64_t{from} * 1000);
    // Widened to 64 bits first, as the seconds times 1000 would not fit in 32. For 12:00:02 to
    // 12:00:04 the first record lies after 12:00:01, and the last video record between 12:00:04
    // and 12:00:05.
    EXPECT_GT(first, (int64_t{from} - 1) * 1000);
    EXPECT_GE(times.back(), int64_t{to} * 1000);
    EXPECT_LE(times.back(), (int64_t{to} + 1) * 1000);
    // A byte range of the source.
    const std::vector<uint8_t> src = mediagen::ReadFile(s_dav);
    // Found as one unbroken run in the source, which rules out rewritten headers or dropped
    // records.
    EXPECT_NE(std::search(src.begin(), src.end(), cut.begin(), cut.end()), src.end());
}

// A sandbox whose system-call filter predates the kernel copy refuses it
// (EPERM): the range goes through the buffer instead, the same bytes.
TEST_F(RealExport, RawRangeRefusedTheKernelCopyIsCopiedThroughTheBuffer)
{
    // Static so that the lambda, which captures nothing, can reach it; atomic because the copy
    // runs on the export loop and the count is read here.
    static std::atomic<int> refused{0};
    const uint32_t from = T(12, 0, 2), to = T(12, 0, 4);
    ui->StartExport(2, QString::fromStdString(out).toStdWString(), from, to, 0, 0, 0);
    WaitEnd();
    ASSERT_EQ(dlg->calls, (std::vector<std::string>{"state3", "end"}));
    const std::vector<uint8_t> kernelCopy = mediagen::ReadFile(Output());
    ASSERT_GT(kernelCopy.size(), 0u);

    dlg->calls.clear();
    const std::string sandboxed = out + "/sandboxed";
    QDir().mkpath(QString::fromStdString(sandboxed));
    SF_SOFT_BASE::SetCopyFileRangeCall([](int, off64_t*, int, off64_t*, size_t, unsigned int) -> ssize_t {
        ++refused;
        errno = EPERM;
        return -1;
    });
    ui->StartExport(2, QString::fromStdString(sandboxed).toStdWString(), from, to, 0, 0, 0);
    WaitEnd();
    // The replacement outlives the test unless it is taken back, so this comes before the ASSERT
    // lines, which can leave the test early.
    SF_SOFT_BASE::SetCopyFileRangeCall(nullptr);
    // Without this the test would pass even if the engine had not tried the kernel copy.
    EXPECT_GT(refused.load(), 0) << "the kernel copy was not asked";
    ASSERT_EQ(dlg->calls, (std::vector<std::string>{"state3", "end"}));
    ASSERT_EQ(Output().rfind(sandboxed + "/", 0), 0u) << Output();
    EXPECT_TRUE(mediagen::ReadFile(Output()) == kernelCopy);
}

// The kernel copy failing with an input/output error while the recording
// reads whole is the target's failure: the export fails and leaves nothing
// (a page of the recording that cannot be read is passed instead).
TEST_F(RealExport, RawRangeWhoseTargetFailsTheKernelCopyFails)
{
    SF_SOFT_BASE::SetCopyFileRangeCall([](int, off64_t*, int, off64_t*, size_t, unsigned int) -> ssize_t {
        errno = EIO;
        return -1;
    });
    ui->StartExport(2, QString::fromStdString(out).toStdWString(), T(12, 0, 2), T(12, 0, 4), 0, 0, 0);
    WaitEnd();
    SF_SOFT_BASE::SetCopyFileRangeCall(nullptr);
    EXPECT_EQ(dlg->calls, (std::vector<std::string>{"state3", "stop", "close", "failed"}));
    // Hidden files count too, so a leftover under a hidden temporary name would show.
    EXPECT_TRUE(QDir(QString::fromStdString(out)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RealExport, AviRangeIsReadWhole)
{
    const uint32_t from = T(12, 0, 2), to = T(12, 0, 4);
    ui->StartExport(3, QString::fromStdString(out).toStdWString(), from, to, 0, 0, 0);
    WaitEnd();
    ASSERT_EQ(dlg->calls, (std::vector<std::string>{"state3", "end"}));
    // nb_frames is the count stored in the file and nb_read_frames the count found by decoding it
    // through; equal numbers mean that the stored count matches the data.
    const std::string probe =
        Probe("-count_frames -select_streams v:0 -show_entries stream=nb_frames,nb_read_frames -of csv=p=0", Output());
    int frames = -1, read = -2;
    ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d", &frames, &read), 2) << probe;
    EXPECT_EQ(frames, read);
    // [key frame at or before 12:00:02, key frame after 12:00:04]: 2 to 3 s of 25 fps.
    EXPECT_GE(read, 2 * 25);
    // At most 3 s of 25 frames plus the closing key frame, 76 in all; at 25 fps that is 3.04 s,
    // hence the 3.1 limit below.
    EXPECT_LE(read, 3 * 25 + 1);
    const double duration = std::atof(Probe("-show_entries format=duration -of csv=p=0", Output()).c_str());
    EXPECT_GE(duration, 2.0);
    EXPECT_LE(duration, 3.1);
}

TEST_F(RealExport, PicturesDecodeToTheRecordingsSize)
{
    // An odd width and height (the chroma planes round up), in a codec that
    // keeps them.
    const std::string odd = mediagen::TempDir() + "/export-odd.dav";
    const std::string oddAvi = mediagen::TempDir() + "/export-odd.avi";
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i testsrc=size=161x121:rate=25:duration=8 -c:v mjpeg -pix_fmt yuvj420p -q:v 5", oddAvi)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(oddAvi, odd, "", "2024-05-01 12:00:00")));
    // The jobs go straight to the engine, past the UI and play logic, while results still reach
    // dlg through the listener set in SetUp.
    std::shared_ptr<ExportObject> engine = exportLogic->GetExportObject();
    struct Source {
        std::string path;
        QSize size;
    };
    for (const Source& source : {Source{s_dav, QSize(160, 120)}, Source{odd, QSize(161, 121)}}) {
        const int64_t size = static_cast<int64_t>(mediagen::ReadFile(source.path).size());
        for (int mode : {kExportJpeg, kExportBmp}) {
            SCOPED_TRACE(std::to_string(mode) + " " + source.path);
            const std::string folder = out + "/" + std::to_string(source.size.width()) + "-" + std::to_string(mode);
            QDir().mkpath(QString::fromStdString(folder));
            auto job = std::make_shared<ExportTarget>();
            job->mode = mode;
            ASSERT_TRUE(ExportTarget::SetPath(job->sourcePath, source.path));
            ASSERT_TRUE(ExportTarget::SetPath(job->targetPath, folder));
            job->endOffset = size;
            job->startTime = T(12, 0, 1);
            // Three seconds apart from 12:00:01 gives :01, :04 and :07; the eight-second clip ends
            // before :10.
            job->pictureInterval = 3;
            dlg->calls.clear();
            RunOn(ML_EXPORT, [&] {
                engine->AddFile(job);
                engine->Export(L"");
            });
            WaitEnd();
            EXPECT_EQ(dlg->calls, std::vector<std::string>{"end"});
            const QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
            const char* ext = mode == kExportJpeg ? ".jpg" : ".bmp";
            EXPECT_EQ(names, (QStringList{QString("20240501120001") + ext, QString("20240501120004") + ext,
                                          QString("20240501120007") + ext}));
            for (const QString& n : names) {
                // A file that does not decode gives a null image of size 0 x 0, so the size check
                // covers decoding too.
                const QImage image(QString::fromStdString(folder) + "/" + n);
                EXPECT_EQ(image.size(), source.size) << n.toStdString();
            }
        }
    }
}

TEST_F(RealExport, UserStopKeepsAnIndexedAvi)
{
    // A recording of several chunks; the stop comes once the converter has
    // taken and processed the first one.
    const std::string mp4 = out + "/long.mp4", dav = out + "/long.dav";
    // The noise keeps the encoder from shrinking the clip much, so that it spans more than three
    // buffers and a stop after the first one lands mid-file.
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -vf noise=alls=40:allf=t -c:v libx264 "
        "-preset ultrafast -g 25 -b:v 4M -pix_fmt yuv420p", mp4)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(mp4, dav, "", "2024-05-01 12:00:00")));
    const int64_t size = static_cast<int64_t>(mediagen::ReadFile(dav).size());
    ASSERT_GT(size, 3 * int64_t{ExportObject::kBufferSize});
    auto conv = std::make_unique<CExportConverter>();
    // Kept to poll the converter's buffers; the engine owns it, so it is valid until the engine is
    // reset at the end.
    CExportConverter* converter = conv.get();
    std::shared_ptr<ExportObject> engine = ExportObject::Create(std::move(conv));
    auto listener = std::make_shared<RecordingListener>();
    auto job = std::make_shared<ExportTarget>();
    job->mode = kExportAvi;
    job->oneAviFile = 1;
    ASSERT_TRUE(ExportTarget::SetPath(job->sourcePath, dav));
    ASSERT_TRUE(ExportTarget::SetPath(job->targetPath, out + "/stopped.avi"));
    job->endOffset = size;
    // Posted from the export loop itself, each task queues behind the run's
    // steps posted so far: the second runs after the job's start, the third
    // after the first chunk.
    auto stopAfterFirstChunk = [&] {
        // This runs on the export loop and holds it, so the second chunk cannot be handed over
        // while the first drains. One buffer counted shows that the posted tasks landed in the
        // intended gap.
        EXPECT_EQ(engine->DoneBytes(), ExportObject::kBufferSize);
        // The converter has no drain callback: wait for its buffers to empty.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (converter->GetBufferValue(3) + converter->GetSourceBufferRemain() != 0 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine->Stop();
    };
    // Export posts the job's start and the outer task goes behind it. The start posts the first
    // chunk, the outer task posts the stop behind that, and the step after the chunk lands behind
    // the stop.
    RunOn(ML_EXPORT, [&] {
        engine->SetListener(listener);
        engine->AddFile(job);
        engine->Export(L"");
        SF_POST_TASK(ML_EXPORT, MakePlainTask([&] {
                         SF_POST_TASK(ML_EXPORT, MakePlainTask(stopAfterFirstChunk), "test", "stop");
                     }),
                     "test", "after start");
    });
    PumpUntil([&] { return !listener->events.empty(); });
    Settle();
    EXPECT_EQ(listener->events, std::vector<std::string>{"stop"});
    const std::string probe = Probe(
        "-count_frames -select_streams v:0 -show_entries stream=nb_frames,nb_read_frames -of csv=p=0",
        out + "/stopped.avi");
    int frames = -1, read = -2;
    ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d", &frames, &read), 2) << probe;
    EXPECT_EQ(frames, read);  // the index holds every frame written
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 10 * 25);
    // Reset on its loop, before the listener and the other locals captured by reference go out of
    // scope.
    RunOn(ML_EXPORT, [&] { engine.reset(); });
}

// The set-up of RealExport in a forked child, before any thread exists there.
class FullDiskChild : public RealExport {
public:
    // Pure virtual in the framework's base class; it needs a body because the child creates the
    // object itself.
    void TestBody() override {}
    // Runs an export of the whole recording under a file-size limit; the
    // exit code: 0 when it ended as Failed and left nothing.
    int Run(int type, const std::string& folder)
    {
        SetUp();
        ::signal(SIGXFSZ, SIG_IGN);
        // SetUp comes first, so what it writes escapes the limit. From here a write past 20 KiB
        // fails with an error instead of ending the process, since SIGXFSZ is ignored. The hard
        // limit is lowered too, so this process is not meant to write larger files afterwards.
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = 20 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ui->StartExport(type, QString::fromStdString(folder).toStdWString(), T(12, 0, 0), T(12, 0, 7), 1, 1,
                        static_cast<int64_t>(mediagen::ReadFile(s_dav).size()));
        WaitEnd();
        const bool failed = dlg->calls == std::vector<std::string>{"state3", "stop", "close", "failed"};
        const bool empty = QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).isEmpty();
        TearDown();
        // 0 is full success, 2 means the events were right but files were left, 3 means the events
        // were wrong. The parent learns the result from this number.
        return failed && empty ? 0 : (failed ? 2 : 3);
    }
};

// A plain TEST, so LoopsTest has not started its loops for it: fork copies the calling thread
// alone, and locks held by other threads would stay locked in the child.
TEST(RealExportDisk, FullDiskFailsAndLeavesNoFile)
{
    // Called by hand because this test belongs to another suite; done in the parent, so both
    // children share the clip.
    RealExport::SetUpTestSuite();
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        const std::string folder = mediagen::TempDir() + "/full-disk-" + std::to_string(type);
        QDir().mkpath(QString::fromStdString(folder));
        // Empties the output buffers, which the child would otherwise inherit and could print a
        // second time.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves through _exit, so it skips the exit handlers inherited from the
            // parent and does not carry on with the remaining tests.
            FullDiskChild child;
            ::_exit(child.Run(type, folder));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit code, so this is checked before WEXITSTATUS is
        // read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

}  // namespace
