// The play logic's control, group, fisheye and split, close and thumbnail
// tasks on real play objects.
#include "playlogictestenv.h"

#include "../support/loophold.h"
#include "mediagen.h"
#include "marlok/marlok.h"
#include "services/indexcache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>

using namespace pltest;

namespace {

PlayHandleList List(std::initializer_list<void*> handles) { return std::make_shared<std::vector<void*>>(handles); }

// The file's inode number: a file stored again (written aside and renamed) gets a new one.
ino_t Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class TasksTest : public PlayLogicFixture {
protected:
    // Opens the recording in the window; returns its play handle.
    void* OpenWindow(const std::string& media, int window)
    {
        const std::vector<PlayReply> r = Play(Request(pmtest::Media(media), window), 0, 0, 0);
        if (r.size() != 1 || r[0].result == 0) {
            ADD_FAILURE() << "could not open " << media;
            return nullptr;
        }
        return r[0].handle;
    }
    // Runs a task on ML_PLAY and lets its replies arrive.
    void Run(const std::function<void()>& task)
    {
        RunOnPlay(task);
        Drain();
    }
    int Forward(void* h)
    {
        _QUERY_FILE_INFO open;
        bool found = false;
        RunOnPlay([&] { found = logic->FindOpenRequest(h, open); });
        EXPECT_TRUE(found);
        return open.forward;
    }
    // The window's sound as the layer plays it: audio open (1) or closed
    // (0), and the percentage its samples are scaled by.
    std::pair<int, int> Sound(void* h)
    {
        std::pair<int, int> sound{-1, -1};
        RunOnPlay([&] { sound.first = static_cast<MARLOK::CMarlok*>(h)->GetAudioState(&sound.second); });
        return sound;
    }
    bool TrackOpen(void* h)
    {
        bool open = false;
        RunOnPlay([&] { open = logic->IsTrackOpen(h); });
        return open;
    }
};

}  // namespace

// ---- play control ----

// The play bar's volume runs -100..100 here; the layer scales the samples by
// (volume + 100) / 2 percent.
TEST_F(TasksTest, VolumeAndMuteKeepTheUsersLastChoice)
{
    using Heard = std::pair<int, int>;
    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("clip.mp4", 1);
    void* c = OpenWindow("clip.dav", 2);
    const PlayHandleList both = List({a, b});
    const size_t replies = ui->order.size();
    // Sound follows the focused window a; the volume reaches every window.
    Run([&] { logic->Task_OpenAudio(a); });
    Run([&] { logic->Task_SetPlayVolume(both, 40); });
    EXPECT_EQ(Sound(a), Heard(1, 70));
    EXPECT_EQ(Sound(b), Heard(0, 70));
    Run([&] { logic->Task_MutePlay(both, 0); });  // not muted already: nothing happens
    EXPECT_EQ(Sound(b), Heard(0, 70));

    // Muted: every window falls silent, and stays so when the focus comes
    // back to it; a volume chosen meanwhile is kept for later, not applied.
    Run([&] { logic->Task_MutePlay(both, 1); });
    Run([&] { logic->Task_MutePlay(both, 1); });
    EXPECT_EQ(Sound(a), Heard(0, 70));
    Run([&] { logic->Task_SetPlayVolume(both, 80); });
    int reopened = -1;
    Run([&] { reopened = logic->Task_OpenAudio(a); });
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(Sound(a), Heard(0, 70)) << "the focus brought the sound of a muted player back";
    Run([&] { logic->Task_OpenAudio(c); });
    EXPECT_EQ(Sound(c).first, 0) << "another window given the focus while muted is heard";

    // Un-muted (the focused window): the volume chosen while muted.
    Run([&] { logic->Task_MutePlay(List({a}), 0); });
    EXPECT_EQ(Sound(a), Heard(1, 90));
    EXPECT_EQ(Sound(b).first, 0);
    Run([&] { logic->Task_CloseAudio(a); });
    Run([&] { logic->Task_OpenAudio(c); });
    EXPECT_EQ(Sound(a).first, 0);
    EXPECT_EQ(Sound(c), Heard(1, 90)) << "the next focused window is not heard at the user's volume";

    Run([&] {
        logic->Task_SetRotateAngle(List({a, nullptr}), 90);
        EXPECT_EQ(logic->GetRotate(), 90);
        logic->Task_SetPlaySpeed(both, 2.0f);
        logic->Task_SetPlayColor(List({a}), 70, 64, 64, 64);
        logic->Task_SetDenoiseLevel(List({a, nullptr}), 3, 1);
    });
    EXPECT_EQ(ui->order.size(), replies) << "these tasks post no reply";
    CloseAll();
}

TEST_F(TasksTest, PauseRepliesAlsoWhenNothingIsOpen)
{
    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("clip.dav", 1);
    Run([&] { logic->Task_Pause(List({a, b}), 1); });
    Run([&] { logic->Task_Pause(List({reinterpret_cast<void*>(0x10)}), 0); });
    Run([&] { logic->Task_Pause(List({a, b}), 0); });
    ASSERT_EQ(ui->pauses.size(), 3u);
    EXPECT_EQ(ui->pauses[0], std::make_pair(1, 1));
    EXPECT_EQ(ui->pauses[1], std::make_pair(1, 0));
    EXPECT_EQ(ui->pauses[2], std::make_pair(1, 0));
    CloseAll();
}

TEST_F(TasksTest, BackwardRefusedByOneWindowTurnsItForwardAndNamesIt)
{
    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("clip.dav", 1);
    // The layer let go of b's recording: b can no longer change direction.
    Run([&] { logic->GetPlayManager()->Close(b); });
    Run([&] { logic->Task_SetPlayDirection(List({a, b}), 0); });
    EXPECT_EQ(Forward(a), 0);
    EXPECT_EQ(Forward(b), 1);
    ASSERT_EQ(ui->directionFailures.size(), 1u);
    EXPECT_EQ(ui->directionFailures[0].first, std::vector<void*>{b});
    EXPECT_EQ(ui->directionFailures[0].second, 0);
    // The same failure going forward posts nothing.
    Run([&] { logic->Task_SetPlayDirection(List({a, b}), 1); });
    EXPECT_EQ(ui->directionFailures.size(), 1u);
    EXPECT_EQ(Forward(a), 1);
    CloseAll();
}

TEST_F(TasksTest, OverlayTracksAreKeptPerWindow)
{
    void* a = OpenWindow("ivs.dav", 0);
    void* b = OpenWindow("clip.dav", 1);
    EXPECT_FALSE(TrackOpen(a)) << "ShowTrace is 0: no track until flags are set";
    Run([&] { logic->Task_ShowTrace(List({a, b}), 1); });
    EXPECT_TRUE(TrackOpen(a));
    EXPECT_TRUE(TrackOpen(b));
    // A window opened afterwards gets its own track; the others keep theirs.
    void* c = OpenWindow("clip.dav", 2);
    EXPECT_TRUE(TrackOpen(c));
    // Backward closes the window's track only; pausing off again re-opens it
    // only when the window plays forward.
    Run([&] { logic->Task_SetPlayDirection(List({a}), 0); });
    EXPECT_FALSE(TrackOpen(a));
    EXPECT_TRUE(TrackOpen(b));
    Run([&] { logic->Task_Pause(List({a, b}), 0); });
    EXPECT_FALSE(TrackOpen(a));
    Run([&] { logic->Task_Seek(a, 0); });
    EXPECT_FALSE(TrackOpen(a)) << "a backward window keeps its track closed after a seek";
    Run([&] { logic->Task_SetPlayDirection(List({a}), 1); });
    EXPECT_TRUE(TrackOpen(a));
    Run([&] { logic->Task_ShowTrace(List({a, b, c}), 0); });
    EXPECT_FALSE(TrackOpen(a));
    EXPECT_FALSE(TrackOpen(b));
    EXPECT_FALSE(TrackOpen(c));
    // With the screen refusing tracks, none opens.
    ui->canShowTrace = false;
    Run([&] { logic->Task_ShowTrace(List({}), 1); });
    void* d = OpenWindow("clip.dav", 3);
    EXPECT_FALSE(TrackOpen(d));
    CloseAll();
}

TEST_F(TasksTest, VideoInformationOfAnOpenWindow)
{
    void* a = OpenWindow("clip.dav", 0);
    Run([&] { logic->Task_GetVideoInfo(a); });
    Run([&] { logic->Task_GetVideoInfo(reinterpret_cast<void*>(0x10)); });
    ASSERT_EQ(ui->videoInfos.size(), 1u) << "no reply when the information cannot be read";
    EXPECT_EQ(ui->videoInfos[0][0], L"160*120");
    EXPECT_EQ(ui->videoInfos[0][1], L"25 fps");
    EXPECT_EQ(ui->videoInfos[0][2], L"00:00:03");
    CloseAll();
}

TEST_F(TasksTest, IndexCacheIsSavedOnceForPlainRecordingsOnly)
{
    const std::string path = pmtest::Media("clip.dav");
    const std::wstring wpath = Wide(path);
    QFile::remove(QString::fromStdWString(GetIndexFilePath(wpath)));
    void* a = OpenWindow("clip.dav", 0);
    PumpUntil([&] { return listener->Count("ref") > 0; });
    Run([&] { logic->Task_SaveRef(a, wpath); });
    EXPECT_TRUE(IsIndexFileValid(wpath));
    std::vector<char> first;
    ASSERT_TRUE(ReadIndexFile(wpath, first));
    std::vector<char> built;
    RunOnPlay([&] { built = pmtest::IndexOf(*logic->GetPlayManager(), a); });
    EXPECT_EQ(first, built) << "the cache holds the layer's index";
    // A cache the layer takes but never builds itself tells whether the next
    // open was handed it. A valid cache is not written again.
    const std::vector<char> marked = pmtest::MarkedIndexBlob(first);
    ASSERT_FALSE(marked.empty());
    ASSERT_TRUE(SaveIndexFile(marked.data(), static_cast<int>(marked.size()), wpath));
    Run([&] { logic->Task_SaveRef(a, wpath); });
    std::vector<char> kept;
    ASSERT_TRUE(ReadIndexFile(wpath, kept));
    EXPECT_EQ(kept, marked) << "a valid cache was written again";
    CloseAll();
    const size_t refs = listener->Count("ref");
    void* again = OpenWindow("clip.dav", 1);
    ASSERT_NE(again, nullptr);
    PumpUntil([&] { return listener->Count("ref") > refs; });
    std::vector<char> handed;
    RunOnPlay([&] { handed = pmtest::IndexOf(*logic->GetPlayManager(), again); });
    EXPECT_EQ(handed, marked) << "the next open built its index instead of taking the cache";
    CloseAll();
    QFile::remove(QString::fromStdWString(GetIndexFilePath(wpath)));

    // A handle that is not open saves nothing.
    Run([&] { logic->Task_SaveRef(reinterpret_cast<void*>(0x10), wpath); });
    EXPECT_FALSE(IsIndexFileValid(wpath));

    // A password-protected recording, opened with its password, gets none.
    const std::string locked = pmtest::TempDir() + "/locked.dav";
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(pmtest::Media("clip.mp4"), locked, "--password Lock-pa55")));
    const std::wstring wlocked = Wide(locked);
    QFile::remove(QString::fromStdWString(GetIndexFilePath(wlocked)));
    store->SetFilePassword(wlocked, L"Lock-pa55");
    auto r = Request(locked, 2);
    r->passwordNeeded = 1;
    const std::vector<PlayReply> opened = Play(r, 1, 1, 0);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_NE(opened[0].result, 0);
    PumpUntil([&] { return listener->Count("ref") > 1; });
    Run([&] { logic->Task_SaveRef(opened[0].handle, wlocked); });
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(GetIndexFilePath(wlocked))));
    CloseAll();
}

// An index stored by an earlier version, behind a header that matches the
// recording, is refused by the layer: the index the open builds is stored in
// its place, and the next open takes that one (its save then writes nothing).
TEST_F(TasksTest, AnIndexTheOpenRefusedIsStoredAgain)
{
    const std::wstring wpath = Wide(pmtest::Media("clip.dav"));
    const QString cache = QString::fromStdWString(GetIndexFilePath(wpath));
    QFile::remove(cache);
    void* a = OpenWindow("clip.dav", 0);
    PumpUntil([&] { return listener->Count("ref") > 0; });
    std::vector<char> built;
    RunOnPlay([&] { built = pmtest::IndexOf(*logic->GetPlayManager(), a); });
    ASSERT_GT(built.size(), 28u);
    CloseAll();
    ASSERT_FALSE(QFile::exists(cache));
    // The same index as an earlier version wrote it: version 3, its check made again.
    std::vector<char> older = built;
    older[4] = 3;
    older[5] = 0;
    const uLong check = crc32(0L, reinterpret_cast<const Bytef*>(older.data()), static_cast<uInt>(older.size() - 4));
    for (int i = 0; i < 4; ++i)
        older[older.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(check >> (8 * i));
    ASSERT_TRUE(SaveIndexFile(older.data(), static_cast<int>(older.size()), wpath));

    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        const size_t refs = listener->Count("ref");
        void* h = OpenWindow("clip.dav", 1);
        ASSERT_NE(h, nullptr);
        PumpUntil([&] { return listener->Count("ref") > refs; });
        const ino_t before = Inode(cache);
        Run([&] { logic->Task_SaveRef(h, wpath); });
        std::vector<char> stored;
        ASSERT_TRUE(ReadIndexFile(wpath, stored));
        EXPECT_TRUE(stored == built) << "the refused index was not stored again";
        if (open == 0) {
            EXPECT_NE(Inode(cache), before) << "the refused index was kept";
        } else {
            EXPECT_EQ(Inode(cache), before) << "the index stored again was refused as well";
        }
        CloseAll();
    }
    QFile::remove(cache);
}

// A position seek reaches only the recording open in the window it names.
// A thumbnail probe's object (where a closed window's object was, so a late
// seek of that window names it), an address nothing holds and no address
// leave every object as it was, and nothing is posted back.
TEST_F(TasksTest, SeekRelativeOnAWindowThatIsNotOpenDoesNothing)
{
    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("clip.dav", 1);
    std::shared_ptr<IPlayObjectListener> l = listener;
    const std::wstring probed = Wide(pmtest::Media("clip.mp4"));
    ui->thumbs.clear();
    Run([&] { logic->Task_OpenFileToGetThumb(probed, l); });
    ASSERT_EQ(ui->thumbs.size(), 1u);
    void* probe = ui->thumbs[0].second;
    ASSERT_NE(probe, nullptr);
    // Seeks the object asked for or took: only a seek moves this on.
    auto seeks = [&](void* h) {
        unsigned long long n = 0;
        RunOnPlay([&] {
            auto* m = static_cast<MARLOK::CMarlok*>(h);
            n = m->GetSeeksTaken() + static_cast<unsigned long long>(m->IsSeekPending());
        });
        return n;
    };
    const unsigned long long seeksA = seeks(a), seeksB = seeks(b), seeksProbe = seeks(probe);
    const size_t replies = ui->order.size();
    const size_t objects = Objects();

    for (void* h : {reinterpret_cast<void*>(0x10), static_cast<void*>(nullptr), probe})
        Run([&] { logic->Task_SeekRelativePos(h, 50.0f); });
    EXPECT_EQ(seeks(probe), seeksProbe) << "the thumbnail probe was sought";
    EXPECT_EQ(seeks(a), seeksA);
    EXPECT_EQ(seeks(b), seeksB);
    EXPECT_EQ(ui->order.size(), replies);
    EXPECT_EQ(Objects(), objects);

    // The same seek of an open window moves that window only.
    Run([&] { logic->Task_SeekRelativePos(a, 50.0f); });
    EXPECT_GT(seeks(a), seeksA);
    EXPECT_EQ(seeks(b), seeksB);

    Run([&] { logic->Task_CloseFileToGetThumb(probe); });
    Run([&] { logic->Task_OneStepPlay(List({a}), 1); });
    Run([&] { logic->Task_OneStepPlay(List({a}), 0); });
    EXPECT_EQ(Forward(a), 1);
    CloseAll();
}

// The main loop asks about a pano region of a logic whose play manager the
// play loop has not made yet (it is busy): the answer is "no", read under
// the lock the play loop makes the manager under.
TEST_F(TasksTest, PanoRegionAskedBeforeThePlayManagerIsMadeAnswersNo)
{
    // The play loop makes the manager behind the hold.
    LoopHold hold(TessaroBase::ML_PLAY);
    std::shared_ptr<CPlayManagerPlayLogic> fresh = CPlayManagerPlayLogic::Create(ui, store);
    EXPECT_EQ(fresh->GetPlayManager(), nullptr);
    int inside = -1;
    fresh->IsPtInPanoRegion(reinterpret_cast<void*>(0x10), 0, 1, 1, inside);
    EXPECT_EQ(inside, 0);
    hold.Release();
    PumpUntil([&] { return fresh->GetPlayManager() != nullptr; });
    inside = -1;
    fresh->IsPtInPanoRegion(reinterpret_cast<void*>(0x10), 0, 1, 1, inside);
    EXPECT_EQ(inside, 0);
    RunOnPlay([&fresh] { fresh.reset(); });
}

// ---- group play ----

TEST_F(TasksTest, GroupPlayTable)
{
    // Without a group.
    Run([&] { logic->Task_GroupPause(1); });
    ASSERT_EQ(ui->pauses.size(), 1u);
    EXPECT_EQ(ui->pauses[0], std::make_pair(1, 1));
    Run([&] { logic->Task_GroupPlaySpeed(4.0f); });
    Run([&] { EXPECT_FLOAT_EQ(logic->GetGroupSpeed(), 1.0f); });

    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("second.dav", 1);
    std::shared_ptr<IPlayObjectListener> l = listener;
    // An empty list makes the group object and nothing more.
    Run([&] { logic->Task_GroupSyn(List({}), 1, l, 2.0f); });
    void* group = nullptr;
    RunOnPlay([&] { group = logic->GetGroupHandle(); });
    EXPECT_NE(group, nullptr);
    EXPECT_EQ(logic->IsSynPlay(), 0);

    Run([&] { logic->Task_GroupSyn(List({a, b}), 1, l, 2.0f); });
    EXPECT_EQ(logic->IsSynPlay(), 1);
    Run([&] { logic->Task_GroupSyn(List({a, b}), 1, l, 2.0f); });  // opens the group again
    EXPECT_EQ(logic->IsSynPlay(), 1);
    RunOnPlay([&] { EXPECT_EQ(logic->GetGroupHandle(), group) << "one group object for the life of the logic"; });

    // A window that finished opening later joins at the group's speed.
    void* c = OpenWindow("clip.dav", 2);
    Run([&] { logic->Task_GroupPlaySpeed(8.0f); });
    Run([&] { logic->Task_AddToPlayGroup(c); });
    EXPECT_EQ(ui->ForwardCalls(), 1);
    Run([&] { EXPECT_FLOAT_EQ(logic->GetGroupSpeed(), 8.0f); });
    Run([&] { logic->Task_AddToPlayGroup(reinterpret_cast<void*>(0x10)); });
    EXPECT_EQ(ui->ForwardCalls(), 1);

    Run([&] { logic->Task_GroupPlayDirection(0); });
    EXPECT_EQ(Forward(a), 0);
    EXPECT_EQ(Forward(c), 0);
    Run([&] { logic->Task_GroupSeek(0); });
    Run([&] { logic->Task_GroupPause(1); });
    ASSERT_EQ(ui->pauses.size(), 2u);
    EXPECT_EQ(ui->pauses[1].second, 1);

    // Closing one of the windows only takes it out of the group.
    Close({c});
    EXPECT_EQ(logic->IsSynPlay(), 1);
    Run([&] { logic->Task_GroupSyn(List({a, b}), 0, l, 1.0f); });
    EXPECT_EQ(logic->IsSynPlay(), 0);
    Run([&] { logic->Task_GroupSyn(List({a, b}), 0, l, 1.0f); });  // off while off: nothing
    EXPECT_EQ(logic->IsSynPlay(), 0);
    // Without a group, direction still reaches every open request.
    Run([&] { logic->Task_GroupPlayDirection(1); });
    EXPECT_EQ(Forward(a), 1);
    CloseAll();
}

TEST_F(TasksTest, ClosingTheLastWindowEndsGroupPlay)
{
    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("second.dav", 1);
    std::shared_ptr<IPlayObjectListener> l = listener;
    Run([&] { logic->Task_GroupSyn(List({a, b}), 1, l, 1.0f); });
    ASSERT_EQ(logic->IsSynPlay(), 1);
    Close({a});
    EXPECT_EQ(logic->IsSynPlay(), 1);
    Close({b});
    EXPECT_EQ(logic->IsSynPlay(), 0);
    EXPECT_EQ(Objects(), 0u);
}

// ---- fisheye and split ----

TEST_F(TasksTest, FisheyeParametersReachEveryOpenWindow)
{
    auto targets = [](std::vector<void*> handles) {
        auto list = std::make_shared<std::vector<FisheyeTarget>>();
        for (void* h : handles)
            list->push_back(FisheyeTarget{h, 320, 240});
        return list;
    };
    Run([&] { logic->Task_SetFisheyeWindows(2, 3, targets({reinterpret_cast<void*>(0x10)})); });
    ASSERT_EQ(ui->fisheyes.size(), 1u);
    EXPECT_EQ(ui->fisheyes[0], (std::vector<int>{1, 0, 2, 3})) << "nothing open: ok 1, style 0";

    void* a = OpenWindow("fisheye.dav", 0);
    PumpUntil([&] { return listener->Count("festart") > 0; });
    int style = -1;
    RunOnPlay([&] { style = logic->GetPlayManager()->GetInstallStyle(a); });
    Run([&] { logic->Task_SetFisheyeWindows(1, 2, targets({a})); });
    ASSERT_EQ(ui->fisheyes.size(), 2u);
    EXPECT_EQ(ui->fisheyes[1][1], style);
    EXPECT_EQ(ui->fisheyes[1][2], 1);
    EXPECT_EQ(ui->fisheyes[1][3], 2);

    auto param = std::make_shared<MARLOK::FISHEYE_EPTZPARAM>();
    param->command = 1;
    Run([&] { logic->Task_SetFisheyeEptzParam(a, param, 0); });
    Run([&] { logic->Task_SetFisheyeEptzParam(a, nullptr, 0); });
    int inside = -1;
    logic->IsPtInPanoRegion(reinterpret_cast<void*>(0x10), 0, 1, 1, inside);
    EXPECT_EQ(inside, 0) << "an unknown handle answers 0";
    CloseAll();
}

TEST_F(TasksTest, SplitModeUsesTheFirstFiveRectanglesAndHandsThemBack)
{
    void* a = OpenWindow("fisheye.dav", 0);
    PumpUntil([&] { return listener->Count("festart") > 0; });
    SplitRects rects = std::make_shared<std::vector<CSFRect>>();
    for (int i = 0; i < 7; ++i)
        rects->push_back(CSFRect(0, 0, 10 + i, 10 + i));
    Run([&] { logic->Task_SetSplitMode(a, INNER_SPLIT_1P5, rects); });
    ASSERT_EQ(ui->splits.size(), 1u);
    EXPECT_EQ(ui->splits[0].first, rects) << "the same rectangles come back for a retry";
    SplitRects few = std::make_shared<std::vector<CSFRect>>(2, CSFRect(0, 0, 5, 5));
    Run([&] { logic->Task_UpdateSplitRect(a, few); });
    Run([&] { logic->Task_SetSplitMode(reinterpret_cast<void*>(0x10), INNER_SPLIT_NONE, few); });
    ASSERT_EQ(ui->splits.size(), 2u);
    EXPECT_EQ(ui->splits[1].second, 0);
    CloseAll();
}

// ---- closing and thumbnails ----

TEST_F(TasksTest, CloseStopsEveryObjectBeforeClosingAnyAndRepliesInListOrder)
{
    void* a = OpenWindow("clip.dav", 0);
    void* b = OpenWindow("clip.mp4", 1);
    void* c = OpenWindow("clip.dav", 2);
    std::vector<std::pair<std::string, void*>> steps;
    RunOnPlay([&] {
        logic->SetCloseObserver([&steps](const char* step, void* h) { steps.emplace_back(step, h); });
    });
    void* notOpen = reinterpret_cast<void*>(0x10);
    Close({c, notOpen, a, b});
    const std::vector<std::pair<std::string, void*>> expected = {
        {"stop", c}, {"stop", a}, {"stop", b}, {"close", c}, {"close", a}, {"close", b}};
    EXPECT_EQ(steps, expected);
    const std::vector<std::pair<void*, int>> replies = {{c, 1}, {notOpen, 1}, {a, 1}, {b, 1}};
    EXPECT_EQ(ui->closes, replies);
    EXPECT_EQ(Objects(), 0u);
    EXPECT_EQ(OpenObjects(), 0u);
    Close({});
    EXPECT_EQ(ui->closes.size(), 4u) << "an empty list posts nothing";
    RunOnPlay([&] { logic->SetCloseObserver(nullptr); });
}

TEST_F(TasksTest, ThumbnailProbes)
{
    struct Case {
        std::string path;
        int timePicture;
        bool handle;
    };
    const Case cases[] = {
        {pmtest::Media("clip.dav"), 1, true},
        {pmtest::Media("keyserver.dav"), -2, true},
        {pmtest::TempDir() + "/missing.dav", 0, false},
    };
    std::shared_ptr<IPlayObjectListener> l = listener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ui->thumbs.clear();
        ui->released.clear();
        const std::wstring path = Wide(c.path);
        Run([&] { logic->Task_OpenFileToGetThumb(path, l); });
        ASSERT_EQ(ui->thumbs.size(), 1u);
        EXPECT_EQ(ui->thumbs[0].first, c.timePicture);
        EXPECT_EQ(ui->thumbs[0].second != nullptr, c.handle);
        std::vector<std::wstring> events = ui->ThumbEvents();
        if (c.handle) {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), L"add " + path);
            EXPECT_EQ(Objects(), 1u);
            void* h = ui->thumbs[0].second;
            Run([&] { logic->Task_CloseFileToGetThumb(h); });
            events = ui->ThumbEvents();
        } else {
            // A probe that cannot open leaves no waiting entry behind.
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], L"add " + path);
        }
        EXPECT_EQ(events.back(), L"remove");
        EXPECT_EQ(ui->released.size(), 1u) << "the UI logic hears of the released probe";
        EXPECT_EQ(Objects(), 0u);
    }

    // A thumbnail close for an address that is not a probe (a play window's
    // object made where a released probe was) closes nothing.
    void* a = OpenWindow("clip.dav", 0);
    ASSERT_NE(a, nullptr);
    Run([&] { logic->Task_CloseFileToGetThumb(a); });
    EXPECT_EQ(Objects(), 1u);
    EXPECT_EQ(OpenObjects(), 1u);
    CloseAll();
}
