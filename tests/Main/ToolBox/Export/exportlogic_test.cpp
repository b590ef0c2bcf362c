// The export play logic and UI logic together, with a recording cut dialog,
// scripted key frames and the engine over a scripted converter: cut names,
// failure codes, overlap boundaries, the engine route through StartExport,
// stops at every point and callbacks after the dialog has gone.
#include "exporttestenv.h"

#include "ToolBox/Export/exportcutname.h"
#include "ToolBox/Export/exportplaymanagerkeyframes.h"
#include "ToolBox/Export/exportviewexportlogic.h"
#include "ToolBox/Export/exportviewplaylogic.h"
#include "ToolBox/Export/exportviewuilogic.h"
#include "base/sfdatetime.h"
#include "services/configmanager.h"

using namespace exporttest;
using namespace TessaroBase;

namespace {

// Seconds on a day of March 2024, the first by default, which is why expected names read 20240301.
// T(10, 5, 0) - T(10, 0, 0) is 300.
uint32_t T(int h, int m, int s, int day = 1)
{
    return static_cast<uint32_t>(SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 3, day, h, m, s));
}

void* H(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 * n)); }

// Key frames every 10 s from 10:00:00 at 1000 bytes each; lookups on ML_PLAY.
class ScriptedKeyFrames : public IExportKeyFrames {
public:
    int GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME t, MARLOK::FRAME_POS& pos) override
    {
        return Find(handle, t, false, pos);
    }
    int GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME t, MARLOK::FRAME_POS& pos) override
    {
        return Find(handle, t, true, pos);
    }
    // Returns a copy under the lock, because lookups append on ML_PLAY while the test reads the
    // list from its own thread.
    std::vector<void*> Handles()
    {
        std::lock_guard<std::mutex> l(m);
        return handles;
    }
    // Makes each lookup answer 0. The handle is still recorded, because Find stores it before
    // looking at this flag.
    bool none = false;

private:
    // Both lookups share this. With next false it gives the key frame at or before the time, with
    // next true the one strictly after it. 65 s after 10:00:00 gives key 6, or 7 with next;
    // exactly 60 s gives 6 and 7 as well, so next does not return the frame it stands on.
    int Find(void* handle, MARLOK::MARLOK_SYSTEMTIME t, bool next, MARLOK::FRAME_POS& pos)
    {
        std::lock_guard<std::mutex> l(m);
        handles.push_back(handle);
        if (none) return 0;
        // Signed 64-bit, so that a time before 10:00:00 turns negative and is refused below
        // instead of wrapping to a huge offset.
        const int64_t at = SF_SOFT_BASE::CSFDateTime::MakeTime(t.year, t.month, t.day, t.hour, t.minute, t.second) -
                           static_cast<int64_t>(T(10, 0, 0));
        if (at < 0 || at >= 600) return 0;  // ten minutes of recording
        const int64_t key = next ? at / 10 + 1 : at / 10;
        // Reached by next lookups in the last ten seconds: at 595 s the following key would be 60,
        // which lies past the recording, while the plain lookup still finds key 59.
        if (key >= 60) return 0;
        pos.filePos = key * 1000;
        // Callers that need the end of a key frame add this to filePos, so key 11 ends at 11000 +
        // 100 = 11100.
        pos.frameLen = 100;
        return 1;
    }
    std::mutex m;
    std::vector<void*> handles;
};

// A fresh snapshot per call, which a test may alter freely. Window 0 plays one disk record through
// H(1), and the same path ties together the played record, the list entry and the password, so a
// test that changes one of them has to decide what happens to the others.
std::shared_ptr<ExportPlaySnapshot> DiskSnapshot(const std::wstring& typeName = L"Alarm")
{
    auto s = std::make_shared<ExportPlaySnapshot>();
    s->sourceIndex = 1;
    s->handleWindows = {{H(1), 0}};
    _QUERY_FILE_INFO q;
    q.path = L"/mnt/Disk_101/p0/2024-03-01/002/10.00.00-10.05.00/1/100/1.dav";
    q.window = 0;
    q.onRecorderDisk = 1;
    s->windowRecords[0] = q;
    ExportDiskRecord r;
    r.channel = 2;
    r.start = T(10, 0, 0);
    r.end = T(10, 5, 0);
    r.path = q.path;
    r.typeName = typeName;
    s->records.push_back(r);
    s->passwords[q.path] = L"pw1";
    return s;
}

class ExportLogic : public LoopsTest {
protected:
    void SetUp() override
    {
        LoopsTest::SetUp();
        CaptureMessages();
        files = std::make_shared<MemoryFiles>();
        auto conv = std::make_unique<FakeConverter>();
        // The raw pointer is taken before conv is moved into the ExportObject below, which then
        // owns the converter. It is good only as long as that object lives.
        converter = conv.get();
        converter->files = files;
        keyFrames = std::make_shared<ScriptedKeyFrames>();
        dlg = std::make_shared<FakeCutDlg>();
        downloader = std::make_shared<FakeDownloader>();
        ui = std::make_shared<CExportViewUILogic>();
        play = std::make_shared<CExportViewPlayLogic>();
        exportLogic = CExportViewExportLogic::Create(ExportObject::Create(std::move(conv), files));
        ui->SetCutDlg(dlg);
        ui->SetPlayLogic(play);
        ui->SetExportLogic(exportLogic);
        ui->SetCutDownloader(downloader);
        // A fixed tick makes file names predictable: the engine route puts its last four digits,
        // 6789, at the end of the name.
        ui->SetTickSource([] { return uint64_t{123456789}; });
        play->Init(ui, keyFrames);
        // The lambda reads the set at each call, so a test can mark a path as existing between two
        // cuts.
        play->SetPathTakenCheck([this](const std::wstring& p) { return taken.count(p) > 0; });
        exportLogic->SetListener(ui);
        g_config.OneAviFile = true;
    }
    void TearDown() override
    {
        // Work still queued on the loops refers to the objects released below, so it has to finish
        // first.
        Settle();
        // The fixture gives up its reference on the export loop, not on the test thread, and
        // before the base fixture's teardown.
        RunOn(ML_EXPORT, [this] { exportLogic.reset(); });
        ui.reset();
        play.reset();
        LoopsTest::TearDown();
    }
    // Waits until the dialog saw a call with that name.
    void WaitFor(const std::string& call)
    {
        // The call list accumulates, so a name left from an earlier step ends the wait at once.
        // Clear dlg->calls before waiting for the same name again.
        PumpUntil([&] {
            for (const auto& c : dlg->calls)
                if (c == call) return true;
            return false;
        });
        // Lets calls that follow the awaited one arrive too, since tests compare the whole list
        // afterwards.
        Settle();
    }

    std::shared_ptr<MemoryFiles> files;
    FakeConverter* converter = nullptr;
    std::shared_ptr<ScriptedKeyFrames> keyFrames;
    std::shared_ptr<FakeCutDlg> dlg;
    std::shared_ptr<FakeDownloader> downloader;
    std::shared_ptr<CExportViewUILogic> ui;
    std::shared_ptr<CExportViewPlayLogic> play;
    std::shared_ptr<CExportViewExportLogic> exportLogic;
    std::set<std::wstring> taken;
};

// Names end in a dot because the extension is added later by MakeCutPath, which also puts a
// counter before that dot. Dots and slashes in a type become underscores, so a type cannot add a
// folder or a false extension: "../x/y\z" turns into "___x_y_z", and the separator before it makes
// four underscores in a row. An empty type becomes a single underscore, hence three in a row.
TEST(ExportCutName, NamesTable)
{
    const struct {
        const char* name;
        int window, channel, language;
        bool disk;
        std::wstring type, expected;
    } cases[] = {
        {"disk", 0, 2, 0, true, L"Alarm", L"Cut0_Channel2_Alarm_20240301100000_20240301100500."},
        {"disk, Language 1", 0, 2, 1, true, L"Alarm", L"Cut0_Canal2_Alarm_20240301100000_20240301100500."},
        {"local", 0, 2, 0, false, L"Alarm", L"Cut0_20240301100000_20240301100500."},
        {"a dot in the type", 3, 1, 0, true, L"com.ADAS", L"Cut3_Channel1_com_ADAS_20240301100000_20240301100500."},
        {"a path in the type", 1, 4, 0, true, L"../x/y\\z", L"Cut1_Channel4____x_y_z_20240301100000_20240301100500."},
        {"an empty type", 0, 1, 0, true, L"", L"Cut0_Channel1___20240301100000_20240301100500."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeCutName(c.window, c.channel, c.type, c.disk, c.language, T(10, 0, 0), T(10, 5, 0)), c.expected);
    }
    // Both the plain name and "[1]" exist, so the counter has to go on to 2 instead of stopping
    // after one try.
    std::set<std::wstring> taken = {L"D:/out/a.avi", L"D:/out/a[1].avi"};
    auto isTaken = [&](const std::wstring& p) { return taken.count(p) > 0; };
    EXPECT_EQ(MakeCutPath(L"D:/out", L"a.", 1, isTaken), L"D:/out/a[2].avi");
    EXPECT_EQ(MakeCutPath(L"D:/out", L"b.", 0, isTaken), L"D:/out/b.dav");
    EXPECT_EQ(MakeCutPath(L"D:/out", L"b.", 2, isTaken), L"D:/out/b.mp4");
    // The file type picked by the user and the converter format differ for MP4: type 2 is format
    // 5. Passing one where the other is expected goes unnoticed with types 0 and 1.
    EXPECT_EQ(CutFormatOfType(0), 0);
    EXPECT_EQ(CutFormatOfType(1), 1);
    EXPECT_EQ(CutFormatOfType(2), 5);
}

TEST_F(ExportLogic, DiskCutIsNamedAndHandedToTheDownload)
{
    auto s = DiskSnapshot();
    dlg->snapshot = s;
    ui->AnalysisIndex(T(10, 0, 0), T(10, 5, 0), 1, L"D:/out");
    WaitFor("map");
    ASSERT_EQ(downloader->jobs.size(), 1u);
    const ExportPathMap& job = downloader->jobs[0];
    ASSERT_EQ(job.size(), 1u);
    const CutExportInfo& info = job.begin()->second;
    EXPECT_EQ(info.outputPath, L"D:/out/Cut0_Channel2_Alarm_20240301100000_20240301100500.avi");
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.files, std::vector<std::wstring>{s->records[0].path});
    EXPECT_EQ(info.passwords, std::vector<std::wstring>{L"pw1"});
    EXPECT_EQ(info.noPassword, std::vector<bool>{false});
    EXPECT_EQ(info.cutStart, T(10, 0, 0));
    EXPECT_EQ(info.cutEnd, T(10, 5, 0));
    // The same range again while the first file exists gets "[1]".
    taken.insert(info.outputPath);
    ui->AnalysisIndex(T(10, 0, 0), T(10, 5, 0), 1, L"D:/out");
    // Waits for the job count, because "map" is already in the call list from the first cut and
    // would not hold the test back.
    PumpUntil([&] { return downloader->jobs.size() == 2; });
    EXPECT_EQ(downloader->jobs[1].begin()->first, L"D:/out/Cut0_Channel2_Alarm_20240301100000_20240301100500[1].avi");
}

TEST_F(ExportLogic, RecordsMatchChannelStreamAndTimeWithInclusiveBounds)
{
    auto s = DiskSnapshot();
    const std::wstring main = L"/var/local/x/y/1/dav/Main/";
    // The window has to play b.dav, since the played record sets the channel, the stream and the
    // time span that the other records are judged against.
    s->windowRecords[0].path = main + L"100/b.dav";
    s->records.clear();
    const struct {
        std::wstring path;
        int channel;
        uint32_t start, end;
        bool in;
    } records[] = {
        {main + L"100/a.dav", 2, T(9, 50, 0), T(10, 0, 0), true},    // ends exactly at the start
        {main + L"100/b.dav", 2, T(10, 0, 0), T(10, 5, 0), true},    // the played record
        {main + L"100/c.dav", 2, T(10, 5, 0), T(10, 9, 0), true},    // starts exactly at the end
        {main + L"100/d.dav", 2, T(9, 40, 0), T(9, 59, 59), false},  // ends a second before
        {main + L"100/e.dav", 2, T(10, 5, 1), T(10, 9, 0), false},   // starts a second after
        {main + L"100/f.dav", 3, T(10, 0, 0), T(10, 5, 0), false},   // another channel
        {L"/var/local/x/y/1/dav/Extra1/100/g.dav", 2, T(10, 0, 0), T(10, 5, 0), false},  // another stream
        // Recorder times the played record holds too: another recording the
        // window does not show (a second one of the channel, or one written
        // after the clock was set back at the played record's end).
        {main + L"100/h.dav", 2, T(10, 4, 0), T(10, 9, 0), false},
        {main + L"100/i.dav", 2, T(9, 55, 0), T(10, 0, 1), false},
    };
    for (const auto& r : records) {
        ExportDiskRecord d;
        d.path = r.path;
        d.channel = r.channel;
        d.start = r.start;
        d.end = r.end;
        d.typeName = L"Normal";
        s->records.push_back(d);
    }
    ExportPathMap paths;
    // Called directly on the test thread, without the dialog or the loops; 0 means success.
    ASSERT_EQ(play->BuildCut(*s, 0, T(10, 0, 0), T(10, 5, 0), 0, L"/o", &paths), 0);
    ASSERT_EQ(paths.size(), 1u);
    std::vector<std::wstring> expected;
    for (const auto& r : records)
        if (r.in) expected.push_back(r.path);
    // Vectors compare in order, so this also checks that the files come out as a, b, c and not
    // merely that all three are there.
    EXPECT_EQ(paths.begin()->second.files, expected);
    // The snapshot's single password belongs to the path used before it was changed above, so none
    // of these three has one.
    EXPECT_EQ(paths.begin()->second.noPassword, (std::vector<bool>{true, true, true}));
}

TEST_F(ExportLogic, LocalRecordingIsCutFromItsOwnPlayRecord)
{
    auto s = DiskSnapshot();
    // The file list shows a disk, but the window plays a local ".dav".
    s->windowRecords[0].path = L"/home/u/clips/front.dav";
    // This flag, not the presence of disk records in the list, selects the local naming without
    // channel and type and the cut from the played file alone.
    s->windowRecords[0].onRecorderDisk = 0;
    s->passwords[L"/home/u/clips/front.dav"] = L"local-pw";
    ExportPathMap paths;
    ASSERT_EQ(play->BuildCut(*s, 0, T(10, 0, 0), T(10, 5, 0), 2, L"/o", &paths), 0);
    const CutExportInfo& info = paths.begin()->second;
    EXPECT_EQ(info.outputPath, L"/o/Cut0_20240301100000_20240301100500.mp4");
    EXPECT_EQ(info.format, 5);
    EXPECT_EQ(info.files, std::vector<std::wstring>{L"/home/u/clips/front.dav"});
    EXPECT_EQ(info.passwords, std::vector<std::wstring>{L"local-pw"});
}

TEST_F(ExportLogic, AllWindowsTakeTheFirstHandleOfAWindow)
{
    auto s = DiskSnapshot();
    // Two handles share window 0, and window 5 has no entry in windowRecords. Three handles
    // therefore yield one output file.
    s->handleWindows = {{H(1), 0}, {H(2), 0}, {H(3), 5}};  // window 5 plays nothing
    dlg->snapshot = s;
    ui->AnalysisAllIndex(T(10, 0, 0), T(10, 5, 0), 0, L"/o");
    WaitFor("map");
    ASSERT_EQ(downloader->jobs.size(), 1u);
    EXPECT_EQ(downloader->jobs[0].size(), 1u);
    // Nothing playing at all: failure 4, no empty job.
    auto empty = std::make_shared<ExportPlaySnapshot>();
    dlg->snapshot = empty;
    dlg->calls.clear();
    ui->AnalysisAllIndex(T(10, 0, 0), T(10, 5, 0), 0, L"/o");
    WaitFor("state5");
    EXPECT_EQ(downloader->jobs.size(), 1u);
    EXPECT_EQ(messages.back(), L"File does not exist.");
}

TEST_F(ExportLogic, FailureCodesTellTheUserAndEndTheCut)
{
    const struct {
        const char* name;
        std::function<void()> start;
        std::wstring message;
    } cases[] = {
        {"1: empty range",
         [&] {
             // The start lies 30 seconds after the end.
             dlg->snapshot = DiskSnapshot();
             ui->StartExport(2, L"/o", T(10, 1, 0), T(10, 0, 30), 0, 0, 0);
         },
         L"File is too small, export failed!"},
        {"2: no key frame",
         [&] {
             dlg->snapshot = DiskSnapshot();
             // The loop below switches this off again before each case, so it does not leak into
             // the following ones.
             keyFrames->none = true;
             ui->StartExport(2, L"/o", T(10, 1, 0), T(10, 2, 0), 0, 0, 0);
         },
         L"File analysis is not complete, cannot export file, please wait!"},
        {"3: no recording in the window",
         [&] {
             dlg->snapshot = DiskSnapshot();
             // The snapshot has a played record for window 0 only.
             dlg->currentWindow = 4;
             ui->StartExport(2, L"/o", T(10, 1, 0), T(10, 2, 0), 0, 0, 0);
         },
         L"No File, export failed!"},
        {"4: no record for the range",
         [&] {
             dlg->snapshot = DiskSnapshot();
             // The record ends at 10:05:00, so an hour later nothing even touches the range.
             ui->AnalysisIndex(T(11, 0, 0), T(11, 5, 0), 0, L"/o");
         },
         L"File does not exist."},
        {"5: a record that may not be cut",
         [&] {
             auto s = DiskSnapshot();
             s->records[0].canCut = 0;
             dlg->snapshot = s;
             ui->AnalysisIndex(T(10, 0, 0), T(10, 5, 0), 0, L"/o");
         },
         L"This format is not supported by the cut!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->calls.clear();
        dlg->currentWindow = 0;
        keyFrames->none = false;
        messages.clear();
        c.start();
        WaitFor("close");
        // Failures of StartExport and of AnalysisIndex must end in the same sequence. No "state3"
        // appears, which the dialog gets once an analysis has succeeded.
        EXPECT_EQ(dlg->calls, (std::vector<std::string>{"state5", "stop", "close"}));
        EXPECT_EQ(messages, std::vector<std::wstring>{c.message});
        EXPECT_FALSE(ui->ExportRequested());
    }
    EXPECT_TRUE(downloader->jobs.empty());
    // A code outside 1 to 5 shows nothing but still ends the cut.
    dlg->calls.clear();
    messages.clear();
    // Called directly, so its effects are checked at once without waiting for a loop.
    ui->Task_OnAnalyseFileFailed(nullptr, 0, 9);
    EXPECT_EQ(dlg->calls, (std::vector<std::string>{"state5", "stop", "close"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportLogic, StartExportRunsTheEngineRoute)
{
    // Types map to modes.
    const std::pair<int, int> modes[] = {{2, 1}, {3, 0}, {4, 4}, {0, 0}};
    // A UI logic with no dialog or other logic attached: StartExport must still record the mode
    // and not crash.
    auto nobody = std::make_shared<CExportViewUILogic>();
    for (const auto& m : modes) {
        nobody->StartExport(m.first, L"/o", 1, 2, 0, 0, 0);
        EXPECT_EQ(nobody->GetMode(), m.second);
    }
    EXPECT_EQ(CExportViewUILogic::MakeExportFileName(L"D:/exports/cut", T(8, 5, 9), T(8, 10, 0), 123456789, 1),
              L"D:/exports/cut/@20240301080509_20240301081000_6789.dav");
    // A raw export of 10:01:05..10:01:45: from the key frame at 10:01:00 to
    // the end of the one at 10:01:50.
    auto s = DiskSnapshot();
    const std::string source = "/mnt/Disk_101/p0/2024-03-01/002/10.00.00-10.05.00/1/100/1.dav";
    files->Put(source, Pattern(180000));
    dlg->snapshot = s;
    // The start is 65 s in, so key 6 at offset 6000. The end is 105 s in, so the next key is 11,
    // at 11000 plus its 100 bytes. The output is bytes 6000 up to 11100 of the source, 5100 in
    // all.
    ui->StartExport(2, L"/o", T(10, 1, 5), T(10, 1, 45), 0, 0, 0);
    EXPECT_TRUE(ui->ExportRequested());
    WaitFor("end");
    EXPECT_EQ(dlg->calls, (std::vector<std::string>{"state3", "end"}));
    EXPECT_EQ(dlg->exportPath, L"/o/@20240301100105_20240301100145_6789.dav");
    const std::vector<uint8_t> src = *files->Get(source);
    EXPECT_EQ(*files->Get("/o/@20240301100105_20240301100145_6789.dav"),
              std::vector<uint8_t>(src.begin() + 6000, src.begin() + 11100));
    // One lookup for the start and one for the end, both on the handle of window 0.
    EXPECT_EQ(keyFrames->Handles(), (std::vector<void*>{H(1), H(1)}));
    // MP4 (4) has no engine mode: no name, the engine fails the job.
    dlg->calls.clear();
    messages.clear();
    ui->StartExport(4, L"/o", T(10, 1, 5), T(10, 1, 45), 0, 0, 0);
    WaitFor("failed");
    EXPECT_EQ(dlg->calls, (std::vector<std::string>{"state3", "stop", "close", "failed"}));
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Create file failed, export failed!"});
}

TEST_F(ExportLogic, PicturesMinutesApartGetOneKeyFramePerInterval)
{
    // The play manager's lookups answer 0 for a handle it does not know.
    RunOn(ML_PLAY, [] {
        CExportPlayManagerKeyFrames real(CPlayManager::Create());
        MARLOK::FRAME_POS pos{};
        EXPECT_EQ(real.GetKeyFramePosByAbsTime(H(1), MARLOK::MARLOK_SYSTEMTIME{}, pos), 0);
        EXPECT_EQ(real.GetNextKeyFramePosByAbsTime(H(1), MARLOK::MARLOK_SYSTEMTIME{}, pos), 0);
    });
    // Key frames every 10 s of 1000 bytes: one real offset per minute, never
    // only the end.
    std::list<int64_t> offsets;
    // Steps of 60 s from 10:00:00 give 10:01, 10:02 and 10:03, thus keys 6, 12 and 18. Neither the
    // start at 0 nor 10:04 at 24000 is listed. The end 25100 is the key frame after 10:04:00,
    // 25000, plus its 100 bytes.
    RunOn(ML_PLAY, [&] { offsets = play->KeyFrameOffsets(H(1), T(10, 0, 0), T(10, 4, 0), 0, 25100, 60); });
    EXPECT_EQ(offsets, (std::list<int64_t>{6000, 12000, 18000}));
    RunOn(ML_PLAY, [&] { offsets = play->KeyFrameOffsets(H(1), T(10, 0, 0), T(10, 4, 0), 0, 25100, 10); });
    EXPECT_TRUE(offsets.empty());  // closer pictures decode everything
}

TEST_F(ExportLogic, StopsAndLateRepliesChangeNothing)
{
    // Stop before any start: nothing, not even the dialog.
    ui->StopExport();
    EXPECT_TRUE(dlg->calls.empty());
    // Stop while the analysis runs: the success ends as a stop, nothing queued.
    files->Put("/mnt/Disk_101/p0/2024-03-01/002/10.00.00-10.05.00/1/100/1.dav", Pattern(180000));
    dlg->snapshot = DiskSnapshot();
    ui->StartExport(2, L"/o", T(10, 1, 5), T(10, 1, 45), 0, 0, 0);
    // The stop comes while the analysis reply still waits for this thread to pump. That is why
    // "onStop" is recorded before "state3", and the success then turns into "stop" and "close".
    ui->StopExport();  // before the reply can run here
    WaitFor("close");
    EXPECT_EQ(dlg->calls, (std::vector<std::string>{"onStop", "state3", "stop", "close"}));
    Settle();
    // rfind with position 0 tests for a prefix: npos means the name does not start with the output
    // folder, so no output file was created.
    for (const auto& n : files->Names()) EXPECT_EQ(n.rfind("/o/", 0), std::string::npos) << n;
    // The dialog goes; every later reply and callback does nothing.
    dlg->calls.clear();
    // Expiry proves that the fixture held the last strong reference, so the UI logic does not keep
    // the dialog alive. From here on WaitFor cannot be used, as it reads dlg.
    std::weak_ptr<FakeCutDlg> gone = dlg;
    dlg.reset();
    EXPECT_TRUE(gone.expired());
    messages.clear();
    ui->OnExportEnd();
    ui->OnExportStop();
    ui->OnExportFailed(0);
    ui->Task_OnAnalyseFileFailed(nullptr, 0, 4);
    ui->Task_OnAnalyseFileSuccess(H(1), 0, 0, 10, nullptr, std::make_shared<ExportSecret>(L"x"), {});
    ui->Task_OnAnalyseIndexSuccess(ExportPathMap(), 0, 0, 1);
    ui->StartExport(2, L"/o", 1, 2, 0, 0, 0);
    ui->StopExport();
    // Anything the calls above had queued would run now and show up in the messages or jobs
    // checked next.
    Settle();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(downloader->jobs.empty());
}

}  // namespace
