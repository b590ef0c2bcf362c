// The export engine with a scripted converter and files in memory: chunks,
// queues, free space, stops, refusals, short sources, write errors, clashes,
// pictures at an interval and AVI split names.
#include "exporttestenv.h"

#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

using namespace exporttest;
using namespace TessaroBase;

namespace {

constexpr size_t MiB = 1024 * 1024;

// The engine works on the ML_EXPORT loop and reports to the listener, whose event strings a test
// compares as a list. A test first scripts files and converter, then calls Run, then reads what
// the two recorded.
class ExportEngine : public LoopsTest {
protected:
    void SetUp() override
    {
        LoopsTest::SetUp();
        files = std::make_shared<MemoryFiles>();
        auto conv = std::make_unique<FakeConverter>();
        // The raw pointer is taken before the move, since the engine becomes the owner; it dangles
        // once TearDown has released the engine.
        converter = conv.get();
        converter->files = files;
        engine = ExportObject::Create(std::move(conv), files);
        listener = std::make_shared<RecordingListener>();
        RunOn(ML_EXPORT, [this] { engine->SetListener(listener); });
    }
    void TearDown() override
    {
        // Released on its own loop and before the base class tears down, while ML_EXPORT can still
        // run the task.
        RunOn(ML_EXPORT, [this] { engine.reset(); });
        LoopsTest::TearDown();
    }

    // The byte range is half open: 1000 to 1010 means ten bytes, with byte 1010 left out. The
    // order of the offsets is not checked here, so the negative-size case can pass 10 and 5.
    // Fields not set keep their defaults until the test fills them in.
    std::shared_ptr<ExportTarget> Job(int mode, const std::string& source, const std::string& target, int64_t from,
                                      int64_t to)
    {
        auto job = std::make_shared<ExportTarget>();
        job->mode = mode;
        EXPECT_TRUE(ExportTarget::SetPath(job->sourcePath, source));
        EXPECT_TRUE(ExportTarget::SetPath(job->targetPath, target));
        job->startOffset = from;
        job->endOffset = to;
        return job;
    }

    // Runs the jobs and waits for the run's last result.
    std::vector<std::string> Run(const std::vector<std::shared_ptr<ExportTarget>>& jobs,
                                 const std::wstring& password = L"")
    {
        // Queueing and starting share one task, so the whole queue is in place before the loop
        // gets to a later step of the run. An empty list still calls Export, which the empty-queue
        // case depends on.
        RunOn(ML_EXPORT, [&] {
            for (const auto& j : jobs) engine->AddFile(j);
            engine->Export(password);
        });
        // A failed run reports "stop" and then "failed0", so with stopMayFail set a "stop" is not
        // yet the last event. The event list must be empty before a second Run: a leftover "end"
        // would satisfy the wait at once.
        PumpUntil([&] {
            const auto& e = listener->events;
            return !e.empty() && (e.back() == "end" || e.back().rfind("failed", 0) == 0 ||
                                  (e.back() == "stop" && !stopMayFail));
        });
        // Lets work still queued add its events, so a second "end" after the first would show in
        // the comparison.
        Settle();
        return listener->events;
    }

    std::shared_ptr<MemoryFiles> files;
    FakeConverter* converter = nullptr;  // owned by the engine
    std::shared_ptr<ExportObject> engine;
    std::shared_ptr<RecordingListener> listener;
    bool stopMayFail = false;
    const std::vector<std::string> kFailed{"stop", "failed0"};
};

TEST_F(ExportEngine, RawCopyWritesTheRangeInMebibyteChunks)
{
    const std::vector<uint8_t> src = Pattern(5 * MiB);
    files->Put("/in/a.dav", src);
    // The range starts off a chunk boundary and ends well inside the source: bytes 1000 to
    // 3671016, which is 3.5 MiB. Chunks are counted from the range's start, giving three full
    // writes and one of 524288 bytes.
    const int64_t from = 1000, to = from + static_cast<int64_t>(3 * MiB + MiB / 2);
    EXPECT_EQ(Run({Job(kExportRaw, "/in/a.dav", "/out/a.dav", from, to)}), std::vector<std::string>{"end"});
    EXPECT_EQ(files->Writes(), (std::vector<size_t>{MiB, MiB, MiB, MiB / 2}));
    EXPECT_EQ(*files->Get("/out/a.dav"), std::vector<uint8_t>(src.begin() + from, src.begin() + to));
    EXPECT_EQ(engine->GetPercent(), 100);
    // The percent stays until the next run.
    Settle();
    EXPECT_EQ(engine->GetPercent(), 100);
}

// A job over two recordings of one file: each one's byte range, one after
// the other, copied or fed to the converter, and counted in the percent.
TEST_F(ExportEngine, EveryByteRangeOfAJobGoesOutInOrder)
{
    const std::vector<uint8_t> src = Pattern(4 * MiB);
    files->Put("/in/a.dav", src);
    // The first range gives 1048776 bytes and the second 5000, so the output holds 1053776; the
    // source bytes between MiB + 300 and 3 MiB must not appear.
    std::vector<uint8_t> expected(src.begin() + 100, src.begin() + MiB + 300);
    expected.insert(expected.end(), src.begin() + 3 * MiB, src.begin() + 3 * MiB + 5000);
    for (const int mode : {kExportRaw, kExportAvi}) {
        SCOPED_TRACE(mode);
        listener->events.clear();
        const std::string target = mode == kExportRaw ? "/out/a.dav" : "/out/a.avi";
        auto job = Job(mode, "/in/a.dav", target, 100, MiB + 300);
        job->moreRanges = {{3 * MiB, 3 * MiB + 5000}};
        EXPECT_EQ(Run({job}), std::vector<std::string>{"end"});
        std::vector<uint8_t> out;
        if (mode == kExportRaw) {
            out = *files->Get(target);
        } else {
            for (const auto& chunk : converter->taken)
                out.insert(out.end(), chunk.begin(), chunk.end());
        }
        // Compared as a bool, so a mismatch prints two sizes and not a megabyte of bytes.
        EXPECT_TRUE(out == expected) << out.size() << " bytes, " << expected.size() << " expected";
        EXPECT_EQ(engine->GetPercent(), 100);
    }
}

TEST_F(ExportEngine, TwoJobsRunInOrderAndEndOnce)
{
    files->Put("/in/a.dav", Pattern(3 * MiB, 1));
    files->Put("/in/b.dav", Pattern(MiB, 2));
    std::vector<uint64_t> totals;
    // Samples the total during the writes: three from the first job and one from the second.
    // Reading 4 MiB at the first write shows that the second job was counted before copying began.
    files->onWrite = [&](size_t) { totals.push_back(engine->TotalBytes()); };
    EXPECT_EQ(Run({Job(kExportRaw, "/in/a.dav", "/out/a.dav", 0, 3 * MiB),
                   Job(kExportRaw, "/in/b.dav", "/out/b.dav", 0, MiB)}),
              std::vector<std::string>{"end"});
    // One total over both jobs; the second file only after the first is whole.
    ASSERT_EQ(totals.size(), 4u);
    for (uint64_t t : totals) EXPECT_EQ(t, 4 * MiB);
    EXPECT_EQ(files->Get("/out/a.dav")->size(), 3 * MiB);
    EXPECT_EQ(files->Get("/out/b.dav")->size(), MiB);
    EXPECT_EQ(engine->GetPercent(), 100);
}

TEST_F(ExportEngine, RefusedJobsFailTheRunAndLeaveNothing)
{
    files->Put("/in/a.dav", Pattern(2 * MiB));
    // Jobs and conditions are lambdas, so they are made after the previous case's settings are
    // cleared. With exactly 1 MiB free a 1 MiB export is refused: the free space must exceed the
    // size. The short-source cases ask for 1 to 4 MiB of a 2 MiB file, so one MiB can be read, yet
    // the run must fail and leave no partial output.
    const struct {
        const char* name;
        std::function<std::vector<std::shared_ptr<ExportTarget>>()> jobs;
        std::function<void()> setUp;
    } cases[] = {
        {"free space equal to the size", [&] { return std::vector{Job(kExportRaw, "/in/a.dav", "/out/x.dav", 0, MiB)}; },
         [&] { files->freeSpace = MiB; }},
        {"empty queue", [] { return std::vector<std::shared_ptr<ExportTarget>>{}; }, [] {}},
        {"negative size", [&] { return std::vector{Job(kExportRaw, "/in/a.dav", "/out/x.dav", 10, 5)}; }, [] {}},
        {"unknown mode", [&] { return std::vector{Job(7, "/in/a.dav", "/out/x.dav", 0, 10)}; }, [] {}},
        {"missing source", [&] { return std::vector{Job(kExportRaw, "/in/none.dav", "/out/x.dav", 0, 10)}; },
         [] {}},
        {"short source", [&] { return std::vector{Job(kExportRaw, "/in/a.dav", "/out/x.dav", MiB, 4 * MiB)}; },
         [] {}},
        {"short source, AVI", [&] { return std::vector{Job(kExportAvi, "/in/a.dav", "/out/x.avi", MiB, 4 * MiB)}; },
         [] {}},
        {"write error after 300000 bytes",
         [&] { return std::vector{Job(kExportRaw, "/in/a.dav", "/out/x.dav", 0, 2 * MiB)}; },
         [&] { files->failWritesAfter = 300000; }},
        {"converter output failure",
         [&] { return std::vector{Job(kExportAvi, "/in/a.dav", "/out/x.avi", 0, 2 * MiB)}; },
         [&] { converter->failOutputAt = MiB; }},
        {"picture that cannot be written",
         [&] {
             auto j = Job(kExportJpeg, "/in/a.dav", "/out", 0, 2 * MiB);
             j->startTime = static_cast<uint32_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 3, 1, 12, 0, 0));
             j->pictureInterval = 1;
             return std::vector{j};
         },
         [&] {
             converter->failPictures = true;
             converter->pictures = {{1, At(12, 0, 0)}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener->events.clear();
        // Back to no limits before the case sets its own: -1 switches a byte-count failure off,
        // and an unset free space means it cannot be read. Moving this after c.setUp() would wipe
        // the condition under test.
        files->freeSpace.reset();
        files->failWritesAfter = -1;
        converter->failOutputAt = -1;
        converter->failPictures = false;
        converter->pictures.clear();
        c.setUp();
        stopMayFail = true;
        EXPECT_EQ(Run(c.jobs()), kFailed);
        EXPECT_EQ(files->Names(), std::vector<std::string>{"/in/a.dav"});
    }
    // Unreadable free space is no reason to refuse.
    listener->events.clear();
    files->freeSpace.reset();
    files->failWritesAfter = -1;
    EXPECT_EQ(Run({Job(kExportRaw, "/in/a.dav", "/out/y.dav", 0, 10)}), std::vector<std::string>{"end"});
}

TEST_F(ExportEngine, StopMidCopyKeepsThePartialFileAndStopsOnce)
{
    files->Put("/in/a.dav", Pattern(4 * MiB));
    // Weak, because the hook lives in the file store, which the fixture holds longer than the
    // engine; a strong pointer there would keep the engine alive past TearDown.
    std::weak_ptr<ExportObject> weak = engine;
    // Posted during the first chunk's write: runs before the next chunk.
    files->onWrite = [weak](size_t) {
        std::shared_ptr<ExportObject> e = weak.lock();
        // DoneBytes still reads 0 during the first write, as a chunk is counted after it is
        // written; later writes would see more and post nothing. Posting lets the current write
        // finish before Stop runs.
        if (e && e->DoneBytes() == 0)
            SF_POST_TASK(ML_EXPORT, MakeWeakTask(weak, &ExportObject::Stop), "test", "stop");
    };
    EXPECT_EQ(Run({Job(kExportRaw, "/in/a.dav", "/out/a.dav", 0, 4 * MiB)}), std::vector<std::string>{"stop"});
    EXPECT_EQ(files->Writes().size(), 1u);
    EXPECT_EQ(files->Get("/out/a.dav")->size(), MiB);
}

TEST_F(ExportEngine, RefusedInputIsOfferedAgainWithoutCounting)
{
    files->Put("/in/a.dav", Pattern(MiB + 10));
    // Three refusals and one acceptance give four offers of the first MiB, followed by the last 10
    // bytes. If a refused offer moved the source position on, its bytes would be lost.
    converter->refuse = 3;
    std::string pw;
    EXPECT_EQ(Run({Job(kExportAvi, "/in/a.dav", "/out/a.avi", 0, MiB + 10)}, L"secret"),
              std::vector<std::string>{"end"});
    EXPECT_EQ(converter->inputs, (std::vector<unsigned>{MiB, MiB, MiB, MiB, 10}));
    ASSERT_EQ(converter->taken.size(), 2u);
    EXPECT_EQ(converter->taken[0].size(), MiB);
    EXPECT_EQ(converter->password, "secret");
    EXPECT_EQ(converter->aviTargets, std::vector<std::string>{"/out/a.avi"});
}

TEST_F(ExportEngine, OutputsNeverReplaceAFile)
{
    files->Put("/in/a.dav", Pattern(1000));
    // One-byte files mark the taken names. The raw job falls back to "[1]"; for the AVI "[1]" is
    // taken too, so it gets "[2]".
    files->Put("/out/a.dav", {'k'});
    files->Put("/out/a.avi", {'k'});
    files->Put("/out/a[1].avi", {'k'});
    EXPECT_EQ(Run({Job(kExportRaw, "/in/a.dav", "/out/a.dav", 0, 1000),
                   Job(kExportAvi, "/in/a.dav", "/out/a.avi", 0, 1000)}),
              std::vector<std::string>{"end"});
    EXPECT_EQ(*files->Get("/out/a.dav"), std::vector<uint8_t>{'k'});
    EXPECT_EQ(files->Get("/out/a[1].dav")->size(), 1000u);
    EXPECT_EQ(*files->Get("/out/a.avi"), std::vector<uint8_t>{'k'});
    EXPECT_EQ(converter->aviTargets, std::vector<std::string>{"/out/a[2].avi"});
}

TEST_F(ExportEngine, AviSplitNamesFollowOneAviFile)
{
    files->Put("/in/a.dav", Pattern(3 * MiB));
    for (int one : {1, 0}) {
        SCOPED_TRACE(one);
        listener->events.clear();
        converter->aviTargets.clear();
        converter->splitAnswers.clear();
        // The fake asks about a split after 1 and 2 MiB. Answer 0 keeps writing to one file and
        // answer 1 moves on to a new name, so oneAviFile set gives {0, 0} and cleared gives {1,
        // 1}.
        converter->splitAt = {MiB, 2 * MiB};
        files->Put("/out/cut(2).avi", {'k'});  // a clash takes "[1]"
        auto job = Job(kExportAvi, "/in/a.dav", one ? "/out/one.avi" : "/out/cut.avi", 0, 3 * MiB);
        job->oneAviFile = one;
        EXPECT_EQ(Run({job}), std::vector<std::string>{"end"});
        if (one) {
            EXPECT_EQ(converter->splitAnswers, (std::vector<int>{0, 0}));
            EXPECT_EQ(converter->aviTargets, std::vector<std::string>{"/out/one.avi"});
        } else {
            EXPECT_EQ(converter->splitAnswers, (std::vector<int>{1, 1}));
            // Split numbers go in round brackets and clash numbers in square ones: "cut(2).avi"
            // exists, so the third part keeps its split number and adds "[1]".
            EXPECT_EQ(converter->aviTargets,
                      (std::vector<std::string>{"/out/cut.avi", "/out/cut(1).avi", "/out/cut(2)[1].avi"}));
        }
    }
}

// Pictures: the first at or after the start second, then one each interval.
TEST_F(ExportEngine, PicturesAtAnInterval)
{
    // Long enough for the last picture, due after 1 + 1000 * 51 = 51001 of the 65536 bytes, and
    // short enough to be fed in one chunk.
    files->Put("/in/a.dav", Pattern(64 * 1024));
    const uint32_t noon = static_cast<uint32_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 3, 1, 12, 0, 0));
    // Due times stay on the grid of the start second plus tens. With the first picture at 12:00:03
    // the next is 12:00:10 and not 12:00:13.
    const struct {
        const char* name;
        int firstSecond;
        int mode;
        std::vector<std::string> expected;
    } cases[] = {
        {"from 12:00:00", 0, kExportJpeg, {"/p/20240301120000.jpg", "/p/20240301120010.jpg", "/p/20240301120020.jpg"}},
        {"no picture at the start second", 3, kExportBmp,
         {"/p/20240301120003.bmp", "/p/20240301120010.bmp", "/p/20240301120020.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener->events.clear();
        converter->pictures.clear();
        // Two pictures a second from the first second to 12:00:25 (one before the start).
        converter->pictures.push_back({1, At(11, 59, 59)});
        for (int s = c.firstSecond; s <= 25; ++s)
            for (int k = 0; k < 2; ++k) converter->pictures.push_back({1 + 1000 * (s * 2 + k), At(12, 0, s)});
        auto job = Job(c.mode, "/in/a.dav", "/p", 0, 64 * 1024);
        job->startTime = noon;
        job->pictureInterval = 10;
        EXPECT_EQ(Run({job}), std::vector<std::string>{"end"});
        std::vector<std::string> pics;
        for (const auto& n : files->Names())
            if (n.rfind("/p/", 0) == 0) pics.push_back(n);
        EXPECT_EQ(pics, c.expected);
        // The listing takes in the whole folder, so the .jpg files must go before the .bmp case.
        for (const auto& n : pics) files->Remove(n);
    }
}

TEST_F(ExportEngine, PicturesMinutesApartSkipToTheKeyFrames)
{
    // 4 MiB of source; key frames at 1.5 and 3 MiB. After each picture the
    // feeder skips ahead to the next key frame.
    files->Put("/in/a.dav", Pattern(4 * MiB));
    const uint32_t noon = static_cast<uint32_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 3, 1, 12, 0, 0));
    // A picture is handed out once the converter has taken that many bytes.
    converter->pictures = {{1, At(12, 0, 0)}, {MiB + 1, At(12, 1, 0)}, {2 * MiB + 1, At(12, 2, 0)}};
    auto job = Job(kExportJpeg, "/in/a.dav", "/p", 0, 4 * MiB);
    job->startTime = noon;
    job->pictureInterval = 60;
    // The first MiB gives the 12:00:00 picture. The next is a minute off, so reading jumps from 1
    // to 1.5 MiB; after that chunk the converter has taken 2 MiB, past MiB + 1, and gives
    // 12:01:00. Reading stands at 2.5 MiB and jumps to 3 MiB for 12:02:00.
    job->keyFrameOffsets = {PictureSkip{static_cast<int64_t>(MiB + MiB / 2), 0},
                            PictureSkip{static_cast<int64_t>(3 * MiB), 0}};
    EXPECT_EQ(Run({job}), std::vector<std::string>{"end"});
    // The bytes fed: the first MiB, 1.5..2.5 MiB, then 3..4 MiB.
    ASSERT_EQ(converter->taken.size(), 3u);
    const std::vector<uint8_t> src = *files->Get("/in/a.dav");
    EXPECT_EQ(converter->taken[1], std::vector<uint8_t>(src.begin() + MiB + MiB / 2, src.begin() + 2 * MiB + MiB / 2));
    EXPECT_EQ(converter->taken[2], std::vector<uint8_t>(src.begin() + 3 * MiB, src.end()));
    EXPECT_NE(files->Get("/p/20240301120000.jpg"), std::nullopt);
    EXPECT_NE(files->Get("/p/20240301120100.jpg"), std::nullopt);
    EXPECT_NE(files->Get("/p/20240301120200.jpg"), std::nullopt);
    // Two gaps of half a MiB were not fed, and the percent still reaches 100.
    EXPECT_EQ(engine->GetPercent(), 100);
}

// The converter takes a picture job's bytes long before it has decoded
// them: the percent follows the pictures, never the bytes handed over.
TEST_F(ExportEngine, APictureJobsPercentFollowsItsPictures)
{
    // Under 1 MiB, so the source is handed over in one chunk; a percent based on bytes would jump
    // to 100 long before the last picture.
    files->Put("/in/a.dav", Pattern(1000000));
    const uint32_t noon = static_cast<uint32_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 3, 1, 12, 0, 0));
    for (int s = 0; s <= 10; ++s) converter->pictures.push_back({1, At(12, 0, s)});
    converter->decodeBehind = true;
    std::vector<int> percents;  // as each picture is written
    converter->onPicture = [&] { percents.push_back(engine->GetPercent()); };
    auto job = Job(kExportJpeg, "/in/a.dav", "/p", 0, 1000000);
    job->startTime = noon;
    job->endTime = noon + 10;
    job->pictureInterval = 1;
    EXPECT_EQ(Run({job}), std::vector<std::string>{"end"});
    // Picture k of 0..10 is written once the ones before it reached second k - 1.
    ASSERT_EQ(percents.size(), 11u);
    // The percent is sampled before the picture being written counts: pictures 0 and 1 see 0,
    // picture 5 sees 40 and picture 10 sees 90. The step to 100 shows after the run.
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(percents[static_cast<size_t>(k)], k == 0 ? 0 : (k - 1) * 10) << k;
    EXPECT_EQ(engine->GetPercent(), 100);
}

}  // namespace
