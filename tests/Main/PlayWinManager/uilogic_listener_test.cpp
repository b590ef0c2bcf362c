// The main play listener's decisions and the play UI logic's thumbnails:
// the end-of-file table, thumbnails for a folder of generated recordings,
// and the names of thumbnails and continuous-shooting pictures.
#include "uilogictestenv.h"

#include "pmtestenv.h"

#include "mediagen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace uitest;

namespace {

// Tests that need a running UI logic, a screen with a fake file list and an event loop use this
// fixture. The ListenerNames tests call only static functions of the classes and do without it.
class ListenerTest : public UiLogicFixture {};

// Timers pending on this thread's event loop. Timer ids are handed out
// lowest free first, so they stay far below the bound here.
int PendingTimers()
{
    // There must already be an event dispatcher on the calling thread, since instance() returns
    // null without one. remainingTime() gives -1 for an id that is not registered and 0 for an
    // overdue timer, so timers that are due but not yet delivered are counted too.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int pending = 0;
    for (int id = 1; id < (1 << 14); ++id) {
        if (dispatcher->remainingTime(id) >= 0)
            ++pending;
    }
    return pending;
}

// One row of the end-of-file table: the settings in force, the state of the request, the fake file
// list's reply, and the trace that OnFileEnd must leave.
struct EndCase {
    const char* name;
    bool repeat, disk, single;
    int forward, paused, stepForward;
    // Reply of the fake file list when it is asked for a following file; false leads to "closed"
    // in the rows that ask while playing forward.
    bool answer;
    const char* expected;  // file-list calls, then "snap", "closed", "ended=<n>"
};

TEST_F(ListenerTest, EndOfFileDecisionTable)
{
    // The first digit after "record" is the direction asked for. It follows forward while playing,
    // but the last step while paused: forward 1, paused 1, stepForward 0 asks for record00. The
    // ended flag still follows forward, so that row ends with 1 where plain backward play ends
    // with 0.
    const EndCase cases[] = {
        {"repeat forward seeks to the start", true, false, false, 1, 0, 1, true, "ended=0"},
        {"repeat backward keeps the last frame", true, false, false, 0, 0, 1, true, "snap ended=0"},
        {"disk: next record", false, true, false, 1, 0, 1, true, "record10@0 ended=1"},
        {"disk: no further record", false, true, false, 1, 0, 1, false, "record10@0 closed"},
        {"disk: backward", false, true, false, 0, 0, 1, true, "record00@0 ended=0"},
        {"disk: paused after a backward step", false, true, false, 1, 1, 0, true, "record00@0 ended=1"},
        {"tree: next segment", false, false, false, 1, 0, 1, true, "tree1@0 ended=1"},
        {"tree: last segment closes", false, false, false, 1, 0, 1, false, "tree1@0 closed"},
        {"list: next file", false, false, true, 1, 0, 1, true, "list1@0 ended=1"},
        {"list: no next file", false, false, true, 1, 0, 1, false, "list1@0 closed"},
        {"backward keeps the last frame", false, false, false, 0, 0, 1, true, "snap ended=0"},
    };
    std::shared_ptr<CMainPlayListener> listener = ui->GetListener();
    intptr_t next = 0x9000;
    for (const EndCase& c : cases) {
        // Drops the record the previous row may have left in window 0. The logs are cleared only
        // after Settle(), so calls caused by this closing do not show up in the next row's trace.
        ui->CloseFiles(nullptr, -1);
        Settle();
        FakeFileList& files = *screen->files;
        files.calls.clear();
        fakeGrid.snaps.clear();
        files.diskMode = c.disk;
        files.singleList = c.single;
        files.answerNext = c.answer;
        ui->SetRepeatPlay(c.repeat ? 1 : 0);

        // A new made-up handle for each row, 0x9010 for the first, so that nothing kept for an
        // earlier row's handle can match this one.
        void* h = reinterpret_cast<void*>(next += 0x10);
        QueryPtr r = Request("/tmp/end.dav", 0);
        r->forward = c.forward;
        r->paused = c.paused;
        r->stepForward = c.stepForward;
        FakePlaying(h, r);
        // The trace is read right after this call with no events pumped, so the whole decision has
        // to be made before OnFileEnd returns.
        listener->OnFileEnd(h);

        // The trace is grouped by kind, not by time: file-list calls in their own order, then one
        // "snap" however many pictures were taken, then the state of window 0.
        std::string got;
        for (const std::string& call : files.calls)
            got += call + " ";
        if (!fakeGrid.snaps.empty())
            got += "snap ";
        _QUERY_FILE_INFO record;
        if (!ui->FindWindowPlayRecord(0, record))
            got += "closed";
        else
            got += "ended=" + std::to_string(record.ended);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    ui->SetRepeatPlay(0);
    // A handle without a window is ignored.
    listener->OnFileEnd(reinterpret_cast<void*>(0x1));
}

TEST_F(ListenerTest, ThumbnailsForAFolderOfRecordings)
{
    const std::string dir = pmtest::TempDir() + "/thumbs";
    // Files from an earlier run must go first, because QFile::copy does not overwrite and would
    // fail the assertion below.
    QDir(QString::fromStdString(dir)).removeRecursively();
    QDir().mkpath(QString::fromStdString(dir + "/other"));
    const std::string clip = pmtest::Media("clip.mp4");
    // A file's list id is its index plus one. The two front.dav files share a base name in
    // different folders, which is what tests that their pictures stay apart.
    std::vector<std::string> files = {dir + "/front.dav", dir + "/other/front.dav", dir + "/cabin.mp4",
                                      dir + "/rear.avi", dir + "/broken.dav"};
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, files[0])));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, files[1], "--channel 2")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(clip), QString::fromStdString(files[2])));
    ASSERT_TRUE(
        mediagen::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v mpeg4", files[3])));
    mediagen::WriteFile(files[4], "not a recording");
    // An odd-sized recording, red on the left and blue on the right.
    files.push_back(dir + "/odd.avi");
    // Both sides are odd, so the half-size chroma planes round up to 177 by 145. A converter that
    // rounds down or mistakes the row stride would shift the colours from row to row. The blue box
    // starts at x=176 and fills the remaining 177 columns.
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg("-f lavfi -i color=c=red:s=353x289:r=25:d=2 -vf "
                                               "drawbox=x=176:y=0:w=177:h=289:color=blue:t=fill -c:v mpeg4 -q:v 2",
                                               files[5])));
    // The recordings first, with a time-out only a hang reaches: each probe
    // ends when its picture arrives, however loaded the machine.
    for (size_t i = 0; i < files.size(); ++i) {
        // Index 4, the broken file, is held back: the wait below needs a picture in every list
        // entry, and this one would get its picture only when the long time-out ran out.
        if (i != 4)
            screen->files->AddThumb(static_cast<int>(i) + 1, Wide(files[i]));
    }
    ui->SetThumbTimeout(180000);

    ui->OpenFileToGetThumb(0);
    EXPECT_TRUE(ui->IsThumbTimerRunning());
    // A list built while a probe is open does not start a second one.
    ui->OpenFileToGetThumb(0);
    // Entry 2 is still unmarked after two calls, so the second call did not move on to the next
    // recording.
    EXPECT_EQ(screen->files->thumbs[2].item.probeMark, 0);

    // A picture in each entry says nothing about the waiting count or the time-out, so the wait
    // also needs both to be wound down before the states are checked.
    PumpUntil([&] {
        for (const auto& t : screen->files->thumbs) {
            if (!t.second.item.pictureSet)
                return false;
        }
        return ui->GetThumbWaitingCount() == 0 && !ui->IsThumbTimerRunning();
    });
    Settle();
    std::set<std::wstring> names;
    for (int id = 1; id <= 4; ++id) {
        const FakeFileList::Thumb& t = screen->files->thumbs[id];
        SCOPED_TRACE(QString::fromStdWString(t.item.path).toStdString());
        EXPECT_EQ(t.item.state, 1) << "the probe was closed";
        EXPECT_EQ(t.item.probeMark, 1);
        // Id 4 is the generated two-second rear.avi; ids 1 to 3 are all made from the same clip.
        EXPECT_EQ(t.time, id == 4 ? L"00:00:02" : L"00:00:03");
        EXPECT_EQ(t.size.substr(t.size.size() - 2), L"MB");
        const QImage picture(QString::fromStdWString(t.picture));
        ASSERT_FALSE(picture.isNull());
        // The picture size is fixed and the source's proportions are not kept: rear.avi is
        // 320x240, which is 4:3, and still becomes 56x45.
        EXPECT_EQ(picture.size(), QSize(56, 45));
        EXPECT_TRUE(names.insert(t.picture).second) << "one picture per recording";
    }
    {
        // Every row of the odd-sized picture keeps its colours in place.
        const QImage odd(QString::fromStdWString(screen->files->thumbs[6].picture));
        ASSERT_EQ(odd.size(), QSize(56, 45));
        for (int y = 0; y < odd.height(); ++y) {
            // The colour edge lies at 176/353 of the width, which is about column 27.9 of 56. The
            // samples stay at least eight columns away from it, clear of the blur that scaling
            // leaves.
            for (int x : {2, 20, 36, 53}) {
                const QColor c = odd.pixelColor(x, y);
                // The wide margins allow for lossy video coding and colour conversion, while a
                // swap of red and blue still fails.
                const bool red = c.red() > 180 && c.blue() < 80, blue = c.blue() > 180 && c.red() < 80;
                EXPECT_TRUE(x < 28 ? red : blue) << x << "," << y << ": " << c.name().toStdString();
            }
        }
    }
    // The broken file gets the fallback picture after the time-out.
    screen->files->AddThumb(5, Wide(files[4]));
    ui->SetThumbTimeout(1500);
    ui->OpenFileToGetThumb(0);
    PumpUntil([&] { return screen->files->thumbs[5].item.pictureSet && !ui->IsThumbTimerRunning(); });
    Settle();
    EXPECT_NE(screen->files->thumbs[5].picture.find(L"pic_load failed.png"), std::wstring::npos);
    // Covers all the probes above, the timed-out one included: each must have released its play
    // object.
    EXPECT_EQ(ui->GetPlayLogic()->GetPlayManager()->PlayObjectCount(), 0u);

    // Nothing more to probe; a cancel for a path without a probe changes nothing.
    ui->OpenFileToGetThumb(1);
    EXPECT_FALSE(ui->IsThumbTimerRunning());
    ui->CancelThumbnail(Wide(files[0]));
    EXPECT_EQ(ui->GetThumbWaitingCount(), 0);
}

TEST_F(ListenerTest, OneThumbnailTimeOutIsPendingHoweverManyProbesStart)
{
    // Recordings that are not there: each probe fails at once and the next
    // one starts, each with the time-out started again.
    const int count = 300;
    for (int id = 1; id <= count; ++id)
        screen->files->AddThumb(id, L"/nonexistent/thumbs/" + std::to_wstring(id) + L".dav");
    // Far longer than the test should take, so a time-out left behind by a probe would still be
    // pending at the final count, and 300 of them would stand out clearly.
    ui->SetThumbTimeout(180000);
    // Taken before the first probe, so timers that belong to other parts of the loop cancel out in
    // the comparisons.
    const int before = PendingTimers();
    for (int i = 0; i < 20; ++i)
        ui->OpenFileToGetThumb(1);
    EXPECT_TRUE(ui->IsThumbTimerRunning());
    EXPECT_EQ(PendingTimers(), before + 1);

    PumpUntil([&] {
        for (const auto& t : screen->files->thumbs) {
            if (!t.second.item.pictureSet)
                return false;
        }
        return !ui->IsThumbTimerRunning();
    });
    Settle();
    // Other parts of the loop may hold a timer of their own by now.
    EXPECT_LE(PendingTimers(), before + 1) << "no time-out is left behind by the probes";
    for (const auto& t : screen->files->thumbs)
        EXPECT_NE(t.second.picture.find(L"pic_load failed.png"), std::wstring::npos) << t.first;
}

TEST_F(ListenerTest, ThumbnailStopsWhenTheProgramCloses)
{
    // A real recording, so the missing probe can only be due to the closing state and not to a bad
    // file.
    screen->files->AddThumb(1, Wide(pmtest::Media("clip.dav")));
    ui->SetClosing();
    ui->OpenFileToGetThumb(1);
    EXPECT_FALSE(ui->IsThumbTimerRunning());
    EXPECT_EQ(screen->files->thumbs[1].item.probeMark, 0);
}

TEST(ListenerNames, ThumbnailNamesAreUniquePerRecordingAndFramesOfAnySize)
{
    // The folder has to influence the name, as the base names are equal. The same path must give
    // the same name again, and only the last extension is dropped.
    const QString a = CMainPlayListener::ThumbnailFileName(L"/videos/a/front.dav");
    const QString b = CMainPlayListener::ThumbnailFileName(L"/videos/b/front.dav");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, CMainPlayListener::ThumbnailFileName(L"/videos/a/front.dav"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("front_")));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(
        CMainPlayListener::ThumbnailFileName(L"/v/name.with.dots.dav").startsWith(QStringLiteral("name.with.dots_")));

    // Frames of different sizes from one recording, each converted whole.
    for (const QSize size : {QSize(160, 120), QSize(704, 576), QSize(1920, 1080), QSize(2, 2)}) {
        // A 4:2:0 frame takes width * height * 3 / 2 bytes: 28800 for 160x120 and 6 for 2x2. The
        // smallest one also shows that pictures are scaled up to 56x45.
        std::vector<unsigned char> frame(size_t(size.width()) * size.height() * 3 / 2, 128);
        const std::wstring saved = CMainPlayListener::SaveThumbnail(L"/v/sizes.dav", frame.data(), size.width(),
                                                                    size.height(), static_cast<int64_t>(frame.size()));
        ASSERT_FALSE(saved.empty()) << size.width();
        EXPECT_EQ(QImage(QString::fromStdWString(saved)).size(), QSize(56, 45));
    }
    // A frame shorter than its size says is refused.
    std::vector<unsigned char> shortFrame(100, 0);
    // A 704x576 frame needs 608256 bytes and only 100 are given, so the length must be checked
    // before any pixel is read. Refusal is reported as an empty path.
    EXPECT_TRUE(CMainPlayListener::SaveThumbnail(L"/v/short.dav", shortFrame.data(), 704, 576, 100).empty());
    EXPECT_TRUE(CMainPlayListener::SaveThumbnail(L"/v/short.dav", nullptr, 704, 576, -1).empty());
}

TEST(ListenerNames, ContinuousShootingNamesNeverTruncateOrOverwrite)
{
    const std::string dir = pmtest::TempDir() + "/shots/";
    QDir().mkpath(QString::fromStdString(dir));
    // Built from local time, because the names show local time; the expected digits then hold in
    // any time zone.
    const unsigned t = static_cast<unsigned>(pmtest::LocalEpoch(2024, 5, 1, 9, 5, 7));
    struct Case {
        int channel;
        int64_t stamp;
        int jpeg;
        const char* name;
    };
    // The stamp contributes its last two digits, zero-padded: 7 gives 07 and 1234 gives 34.
    // Channel -1 leaves out the brackets. Otherwise the low 24 bits are the channel and the bits
    // above follow an underscore if not zero, so (2 << 24) | 5 gives [5_2].
    const Case cases[] = {
        {-1, 7, 1, "20240501090507_07.jpg"},
        {3, 1234, 0, "20240501090507[3]_34.bmp"},
        {(2 << 24) | 5, 99, 1, "20240501090507[5_2]_99.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainPlayListener::ShootingFileName(dir, t, c.channel, c.stamp, c.jpeg), dir + c.name);

    // Two pictures of one second whose stamps agree modulo 100.
    const std::string first = CMainPlayListener::ShootingFileName(dir, t, 1, 5, 1);
    // The name is told apart by what is on disk, so the first picture must exist before the second
    // name is asked for. 105 modulo 100 is 5 again, hence the added "-1".
    mediagen::WriteFile(first, "x");
    const std::string second = CMainPlayListener::ShootingFileName(dir, t, 1, 105, 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, dir + "20240501090507[1]_05-1.jpg");

    // A long folder name is kept whole.
    const std::string deep = dir + std::string(300, 'd') + "/";
    const std::string name = CMainPlayListener::ShootingFileName(deep, t, -1, 1, 0);
    EXPECT_EQ(name.substr(0, deep.size()), deep);
    EXPECT_EQ(name.substr(name.size() - 4), ".bmp");
}

TEST(ListenerNames, RowNamesAndFileTypes)
{
    // With a first argument of 0 the name comes from the path, less its last extension. The other
    // two rows ignore the path and use the channel: 3 has no high bits and gives "main", while (1
    // << 24) | 12 gives channel 12 and "extra1".
    EXPECT_EQ(CMainPlayListener::RowName(0, -1, L"/v/2024/front.cam.dav"), L"front.cam");
    EXPECT_EQ(CMainPlayListener::RowName(0, -1, L"noslash"), L"noslash");
    EXPECT_EQ(CMainPlayListener::RowName(1, 3, L"/v/x.dav"), L"Channel3_main");
    EXPECT_EQ(CMainPlayListener::RowName(2, (1 << 24) | 12, L"/v/x.dav"), L"Channel12_extra1");
    // Several module types share one result, and types without an entry, such as 0 and 99, give 0.
    const std::pair<int, int> types[] = {{3, 1}, {4, 1}, {5, 1}, {8, 1}, {11, 1}, {9, 6},
                                         {14, 2}, {15, 3}, {18, 7}, {27, 8}, {0, 0}, {99, 0}};
    for (const auto& t : types)
        EXPECT_EQ(CPlayManagerUILogic::VideoFileTypeOfModuleType(t.first), t.second) << t.first;
}

TEST_F(ListenerTest, RecordAccessorsAndWindowStates)
{
    void* a = reinterpret_cast<void*>(0x100);
    void* b = reinterpret_cast<void*>(0x200);
    QueryPtr ra = Request("/tmp/a.dav", 2);
    ra->segmentKey = 7;
    ra->queryType = 1;
    QueryPtr rb = Request("/tmp/b.dav", 5);
    rb->segmentKey = 9;
    rb->queryType = 2;
    FakePlaying(a, ra);
    FakePlaying(b, rb);
    // With true the argument is a window and the result its segmentKey, or -1 for a window without
    // a record. With false the argument is itself a segment key: 9 is held by window 5's record, 8
    // by none.
    EXPECT_EQ(ui->GetWindowPlayIndex(2, true), 7);
    EXPECT_EQ(ui->GetWindowPlayIndex(4, true), -1);
    EXPECT_EQ(ui->GetWindowPlayIndex(9, false), 0);
    EXPECT_EQ(ui->GetWindowPlayIndex(8, false), -1);
    // Group records (type 2) from the lowest window on become type 1; the
    // first of another type ends the change.
    void* c = reinterpret_cast<void*>(0x300);
    // Window 1 is opened last but is the lowest, so the change has to go by window number. It
    // turns window 1 into type 1, stops at window 2, which is already type 1, and so leaves window
    // 5 at type 2.
    QueryPtr rc = Request("/tmp/c.dav", 1);
    rc->queryType = 2;
    FakePlaying(c, rc);
    ui->ResetWindowStates();
    _QUERY_FILE_INFO r;
    const std::pair<int, int> types[] = {{1, 1}, {2, 1}, {5, 2}};
    for (const auto& wt : types) {
        ASSERT_TRUE(ui->FindWindowPlayRecord(wt.first, r)) << wt.first;
        EXPECT_EQ(r.queryType, wt.second) << wt.first;
    }
    // The synchronised open count goes from -1 to 0 when Synchro is on.
    screen->synchro = true;
    ui->AddOneOpening();
    EXPECT_EQ(ui->GetSynOpenCount(), 0);
    // The colour goes to every playing window, and to each new one.
    std::vector<CPlayManagerUILogic::PostedTask> colours;
    ui->SetPostObserver([&colours](const CPlayManagerUILogic::PostedTask& t) {
        if (t.name == "&CPlayManagerPlayLogic::Task_SetPlayColor")
            colours.push_back(t);
    });
    ui->SetPlayColor(10, 20, 30, 40);
    ASSERT_EQ(colours.size(), 1u);
    // Compared as a set, since the order of the handles in the task does not matter.
    EXPECT_EQ(std::set<void*>(colours[0].handles.begin(), colours[0].handles.end()), (std::set<void*>{a, b, c}));
    EXPECT_EQ(colours[0].values, (std::vector<double>{10, 20, 30, 40}));
    void* d = reinterpret_cast<void*>(0x400);
    // Starting to play posts a second colour task without another SetPlayColor call, so the values
    // must have been remembered.
    FakePlaying(d, Request("/tmp/d.dav", 6));
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(std::count(colours[1].handles.begin(), colours[1].handles.end(), d), 1);
    EXPECT_EQ(colours[1].values, (std::vector<double>{10, 20, 30, 40}));
    // The observer refers to the local vector, so it is removed before the vector goes out of
    // scope.
    ui->SetPostObserver({});
    // Module file type reports go into the record.
    ui->GetListener()->OnSetFileType(a, 15);
    ASSERT_TRUE(ui->FindWindowPlayRecord(2, r));
    EXPECT_EQ(r.timeMode, 3);
    EXPECT_EQ(r.timeModeKnown, 1);
    // Key identifiers reported by a window's recording are kept by its path;
    // one reported for no window is dropped.
    unsigned char id[4] = {'k', 'e', 'y', 0};
    ui->GetListener()->OnVKEKIDBuffer(reinterpret_cast<void*>(0x999), id, 3);
    EXPECT_FALSE(ui->GetCredentials()->HasVkekId(L"/tmp/a.dav"));
    // The unmatched report must not be filed under an empty path either.
    EXPECT_FALSE(ui->GetCredentials()->HasVkekId(L""));
    ui->GetListener()->OnVKEKIDBuffer(a, id, 3);
    EXPECT_TRUE(ui->GetCredentials()->HasVkekId(L"/tmp/a.dav"));
    EXPECT_FALSE(ui->GetCredentials()->HasVkekId(L"/tmp/b.dav"));
}

}  // namespace

namespace {

TEST_F(ListenerTest, ContinuousShootingWritesEachPictureUnderItsOwnName)
{
    const std::string folder = pmtest::TempDir() + "/burst/";
    // The picture count below is exact, so pictures from an earlier run must not remain.
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    // g_config is shared by the whole program, so the values changed here are kept and put back at
    // the end for the tests that follow.
    const std::wstring savedPath = g_config.SnapPath;
    const int savedNumber = g_config.ShootingNumber, savedMode = g_config.ShootingMode,
              savedInterval = g_config.ShootingInterval, savedFormat = g_config.SnapFormat;
    g_config.SnapPath = Wide(folder);
    g_config.ShootingNumber = 3;
    g_config.ShootingMode = 1;  // by frames
    g_config.ShootingInterval = 1;
    g_config.SnapFormat = 1;
    std::vector<std::wstring> notes;
    SetNotifyHook([&notes](const wchar_t* text, bool) { notes.emplace_back(text); });

    ASSERT_NE(PlayAndWait(pmtest::Media("clip.dav"), 0), nullptr);
    ui->ContinuousShooting(1, 0, 0);
    _QUERY_FILE_INFO record;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, record));
    // The state is 1 as soon as the call returns, before any event is pumped, and back to 0 once
    // the completion note has arrived.
    EXPECT_EQ(record.shootingState, 1);
    PumpUntil([&] { return !notes.empty(); });
    EXPECT_EQ(notes.back(), L"Continuous snapshot completed!");
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, record));
    EXPECT_EQ(record.shootingState, 0);
    // Three pictures of frames a few milliseconds apart (mostly the same
    // second), none overwriting another.
    const QStringList shots = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    EXPECT_EQ(shots.size(), 3) << shots.join(QLatin1Char(' ')).toStdString();
    for (const QString& shot : shots)
        EXPECT_TRUE(shot.startsWith(QStringLiteral("20240501120"))) << shot.toStdString();

    // The hook writes into the local notes vector and must not outlive it.
    SetNotifyHook({});
    g_config.SnapPath = savedPath;
    g_config.ShootingNumber = savedNumber;
    g_config.ShootingMode = savedMode;
    g_config.ShootingInterval = savedInterval;
    g_config.SnapFormat = savedFormat;
}

}  // namespace
