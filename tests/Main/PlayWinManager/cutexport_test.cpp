// The cut dialog end to end: real generated ".dav" recordings play in the
// real play UI logic (play logic, play manager, playback layer); the dialog
// takes its snapshot from it and drives the real export UI and play logic,
// and the export engine writes the cuts of one window. The outputs cover the
// marked range from the key frame at or before its start to the key frame
// after its end, and the dialog ends at "Complete". Cuts that the file list's
// cut job writes are tested in the whole program.
// Built twice: the offscreen cases, and (CUT_EXPORT_PICTURE, under xvfb) a
// picture of the dialog at "Complete".
#include "uilogictestenv.h"

#include "timelinetestenv.h"

#include "cutcoverage.h"

#include "PlayManager/playmanager.h"
#include "PlayWinManager/cutvideodlg.h"
#include "ToolBox/Export/exportviewuilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthreadex_qt.h"
#include "marlok/davformat.h"
#include "mediagen.h"
#include "services/servicehooks.h"
#include "ui/sfapp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using namespace uitest;

namespace {

using tltest::SetCtrl;

int At(int h, int m, int s) { return static_cast<int>(mediagen::LocalEpoch(2024, 5, 1, h, m, s)); }

using cutcover::DavTimes;
using cutcover::Probe;
using cutcover::ReadDavTimes;

class CutExportTest : public UiLogicFixture {
protected:
    // Two cameras of one vehicle, 10:00:00 to 10:02:30, a key frame every 5 s.
    static void SetUpTestSuite()
    {
        const std::string dir = mediagen::TempDir() + "/cutexport-src";
        QDir().mkpath(QString::fromStdString(dir));
        for (int ch = 0; ch < 2; ++ch) {
            const std::string mp4 = dir + "/cam" + std::to_string(ch) + ".mp4";
            s_dav[ch] = dir + "/cam" + std::to_string(ch) + ".dav";
            if (QFileInfo::exists(QString::fromStdString(s_dav[ch])))
                continue;
            ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 5, 150), mp4)));
            ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(mp4, s_dav[ch], "--channel " + std::to_string(ch),
                                                         "2024-05-01 10:00:00")));
        }
        s_keys = ReadDavTimes(s_dav[0]).keys;
    }

    std::unique_ptr<QGuiApplication> MakeApp() override
    {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        return UiLogicFixture::MakeApp();
    }

    void SetUp() override
    {
        UiLogicFixture::SetUp();
        exportThread = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(exportThread->Start(), 0);
        TessaroBase::CSFMessageLoopManager::GetInstance()->SetLoop(exportThread->GetLoop(), TessaroBase::ML_EXPORT);
        helperThread = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(helperThread->Start(), 0);
        TessaroBase::CSFMessageLoopManager::GetInstance()->SetLoop(helperThread->GetLoop(), TessaroBase::ML_HELPER);
        SetNotifyHook([this](const wchar_t* text, bool) { messages.emplace_back(text); });
        out = QString::fromStdString(mediagen::TempDir()) + QStringLiteral("/cutexport-") +
              QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        main = std::make_unique<QWidget>();
        main->resize(800, 600);
        host->parent = main.get();
#ifdef CUT_EXPORT_PICTURE
        SFSetSkinDir(Wide(std::string(ORVANE_SOURCE_DIR) + "/resources/Skin/").c_str());
#endif
        dlg = CCutVideoDlgEventImp::Create(host, main.get());
        dlg->SetPlayUILogic(ui);
        dlg->SetFolderChooser([this](std::wstring& folder) {
            folder = out.toStdWString();
            return 1;
        });
    }

    void TearDown() override
    {
        dlg.reset();
        main.reset();
        Settle();
        SetNotifyHook({});
        exportThread->Stop();
        EXPECT_TRUE(exportThread->Join(180000));
        TessaroBase::CSFMessageLoopManager::GetInstance()->RemoveLoop(TessaroBase::ML_EXPORT);
        exportThread.reset();
        helperThread->Stop();
        EXPECT_TRUE(helperThread->Join(180000));
        TessaroBase::CSFMessageLoopManager::GetInstance()->RemoveLoop(TessaroBase::ML_HELPER);
        helperThread.reset();
        UiLogicFixture::TearDown();
    }

    // Plays the recordings in windows 0, 1, ... as the file list opens them,
    // and waits until the playback layer has indexed each: before that the
    // engine's cut is refused ("File analysis is not complete"), which a
    // loaded machine reaches.
    void PlayAll(int count)
    {
        for (int w = 0; w < count; ++w) {
            ASSERT_NE(PlayAndWait(s_dav[w], w), nullptr) << w;
            host->records[w] = ui->GetWindowPlayRecords()[w];
            ASSERT_TRUE(PumpUntil([&] { return Indexed(w); })) << w;
        }
    }

    // Whether the key frame before the cut's start is known for window w.
    bool Indexed(int w)
    {
        const std::shared_ptr<CPlayManager> manager = ui->GetPlayLogic()->GetPlayManager();
        void* handle = ui->FindHandleByWindow(w);
        bool indexed = false;
        RunOnPlay([&] {
            const QDateTime t = QDateTime::fromSecsSinceEpoch(kFrom);
            MARLOK::MARLOK_SYSTEMTIME at{};
            at.year = static_cast<uint16_t>(t.date().year());
            at.month = static_cast<uint16_t>(t.date().month());
            at.day = static_cast<uint16_t>(t.date().day());
            at.hour = static_cast<uint16_t>(t.time().hour());
            at.minute = static_cast<uint16_t>(t.time().minute());
            at.second = static_cast<uint16_t>(t.time().second());
            MARLOK::FRAME_POS pos{};
            indexed = manager->GetKeyFramePosByAbsTime(handle, at, pos) != 0;
        });
        return indexed;
    }

    // What the tool-box bar does when the user checks Video Cut on window 0.
    void Open(bool synchronised)
    {
        dlg->SetCutWindow(0);
        dlg->EnableChannelSelect(synchronised);
        dlg->GetDlg()->ShowWindow(1);
        dlg->SetCutRange(0, 0, At(10, 0, 0), At(10, 2, 29), 0.0f, 1.0f);
        dlg->SetCutState(1);
        dlg->PausePlayback(true);
    }

    // OK on the range; waits for the end of the cut.
    void Cut(int type, bool all)
    {
        SetCtrl(dlg->GetStartTimeCtrl(), kFrom);
        SetCtrl(dlg->GetEndTimeCtrl(), kTo);
        dlg->GetExportTypeCombo()->SetCurSel(type);
        dlg->GetChannelCombo()->SetCurSel(all ? 1 : 0);
        dlg->OnBtnCutVideo();
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }))
            << "state " << dlg->GetCutState() << " "
            << (messages.empty() ? std::string() : QString::fromStdWString(messages.back()).toStdString());
        Settle();
    }

    // The key frame at or before t and the first one after t (ms).
    static int64_t KeyAtOrBefore(int t) { return cutcover::KeyAtOrBefore(s_keys, t); }
    static int64_t KeyAfter(int t) { return cutcover::KeyAfter(s_keys, t); }

    // A raw cut: every video record lies in [key at or before start, key after end].
    void ExpectDavCovers(const std::string& path)
    {
        SCOPED_TRACE(path);
        const DavTimes t = ReadDavTimes(path);
        ASSERT_FALSE(t.video.empty());
        EXPECT_EQ(t.video.front(), KeyAtOrBefore(kFrom));
        EXPECT_EQ(t.keys.front(), t.video.front());  // it starts on a key frame
        EXPECT_GE(t.video.back(), int64_t{kTo} * 1000);
        EXPECT_LE(t.video.back(), KeyAfter(kTo));
    }

    // An AVI of the cut: read whole, as long as the same span.
    void ExpectAviCovers(const std::string& path)
    {
        SCOPED_TRACE(path);
        const std::string probe =
            Probe("-count_frames -select_streams v:0 -show_entries stream=nb_frames,nb_read_frames -of csv=p=0", path);
        int frames = -1, read = -2;
        ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d", &frames, &read), 2) << probe;
        EXPECT_EQ(frames, read);
        const double duration = std::atof(Probe("-show_entries format=duration -of csv=p=0", path).c_str());
        const double least = (int64_t{kTo} * 1000 - KeyAtOrBefore(kFrom)) / 1000.0;
        const double most = (KeyAfter(kTo) - KeyAtOrBefore(kFrom)) / 1000.0 + 0.2;  // one frame (5 fps)
        EXPECT_GE(duration, least - 0.01);
        EXPECT_LE(duration, most);
        // The first frame decodes at the start of the file: a key frame.
        const std::string first = Probe("-select_streams v:0 -show_frames -read_intervals %+#1 "
                                        "-show_entries frame=key_frame -of csv=p=0",
                                        path);
        EXPECT_EQ(first.substr(0, 1), "1") << first;
    }

    QStringList Outputs() const { return QDir(out).entryList(QDir::Files, QDir::Name); }
    std::string OutputPath(const QString& file) const { return (out + QLatin1Char('/') + file).toStdString(); }

    static inline const int kFrom = At(10, 1, 2);
    static inline const int kTo = At(10, 2, 2);
    static std::string s_dav[2];
    static std::vector<int64_t> s_keys;

    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> exportThread;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> helperThread;  // the walk over a recording's records
    std::shared_ptr<tltest::FakeHost> host = std::make_shared<tltest::FakeHost>();
    std::unique_ptr<QWidget> main;
    std::shared_ptr<CCutVideoDlgEventImp> dlg;
    QString out;
};
std::string CutExportTest::s_dav[2];
std::vector<int64_t> CutExportTest::s_keys;

#ifndef CUT_EXPORT_PICTURE

TEST_F(CutExportTest, CurrentWindowIntoDavAndAvi)
{
    ASSERT_GE(s_keys.size(), 20u);
    ASSERT_NE(KeyAtOrBefore(kFrom), int64_t{kFrom} * 1000);  // the start lies between key frames
    PlayAll(2);
    struct Case {
        int type;
        const char* ext;
    } cases[] = {{0, "dav"}, {1, "avi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        Open(false);
        Cut(c.type, false);
        ASSERT_EQ(dlg->GetCutState(), 4) << (messages.empty() ? std::string() : QString::fromStdWString(messages.back()).toStdString());
        EXPECT_EQ(dlg->GetProgressText(), L"Complete");
        EXPECT_TRUE(dynamic_cast<QWidget*>(dlg->GetDlg())->isVisible());
        // One file of window 0 only, named after the range, through the
        // export engine.
        const QStringList names = Outputs();
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        EXPECT_TRUE(names[0].startsWith(QStringLiteral("@20240501100102_20240501100202_")) &&
                    names[0].endsWith(QLatin1Char('.') + QLatin1String(c.ext)))
            << names[0].toStdString();
        EXPECT_EQ(QFileInfo(QString::fromStdWString(dlg->GetExportFilePath())).fileName(), names[0]);
        if (c.type == 0)
            ExpectDavCovers(OutputPath(names[0]));
        else
            ExpectAviCovers(OutputPath(names[0]));
        dlg->CloseCutMode();
        EXPECT_EQ(dlg->GetCutState(), 0);
    }
    // Cut mode paused the window and gave it back once.
    EXPECT_EQ(host->playPauseClicks, (std::vector<bool>{false, true, false, true}));
}

// Every channel goes through the file list's cut job: a dialog without one
// ends the cut as "Failed" and writes nothing.
TEST_F(CutExportTest, ACutWithNoCutJobFails)
{
    PlayAll(2);
    Open(true);
    Cut(0, true);
    EXPECT_EQ(dlg->GetCutState(), 5);
    EXPECT_TRUE(dynamic_cast<QWidget*>(dlg->GetDlg())->isVisible());
    EXPECT_TRUE(Outputs().isEmpty());
    dlg->CloseCutMode();
}

TEST_F(CutExportTest, TheEngineRouteExportsTheRangeFromThePlayManagersKeyFrames)
{
    PlayAll(1);
    Open(false);
    SetCtrl(dlg->GetStartTimeCtrl(), kFrom);
    SetCtrl(dlg->GetEndTimeCtrl(), kTo);
    dlg->GetExportTypeCombo()->SetCurSel(0);
    dlg->StartCutExport();
    EXPECT_EQ(dlg->GetCutState(), 2);
    // A failure ends cut mode (state 0) after its message.
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() != 2 && dlg->GetCutState() != 3; }));
    Settle();
    ASSERT_EQ(dlg->GetCutState(), 4) << (messages.empty() ? std::string()
                                                          : QString::fromStdWString(messages.back()).toStdString());
    const QStringList names = Outputs();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("@20240501100102_20240501100202_"))) << names[0].toStdString();
    EXPECT_EQ(QFileInfo(QString::fromStdWString(dlg->GetExportFilePath())).fileName(), names[0]);
    ExpectDavCovers(OutputPath(names[0]));
}

TEST_F(CutExportTest, AnswersAfterTheDialogIsGoneChangeNothing)
{
    PlayAll(1);
    // The analysis answers after the dialog went: nothing is written.
    Open(false);
    SetCtrl(dlg->GetStartTimeCtrl(), kFrom);
    SetCtrl(dlg->GetEndTimeCtrl(), kTo);
    dlg->OnBtnCutVideo();
    std::weak_ptr<CCutVideoDlgEventImp> gone = dlg;
    dlg.reset();
    Settle();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(Outputs().isEmpty());

}

#else

TEST_F(CutExportTest, PictureOfTheDialogAtComplete)
{
    PlayAll(1);
    main->show();
    Open(false);
    dlg->GetDlg()->MoveWindow(225, 188, 350, 224);
    Cut(0, false);
    ASSERT_EQ(dlg->GetCutState(), 4);
    QApplication::processEvents();
    auto* dialog = dynamic_cast<QWidget*>(dlg->GetDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->grab().toImage().save(ArtifactsDir() + QStringLiteral("/cut_dialog_complete.png")));
}

#endif

}  // namespace
