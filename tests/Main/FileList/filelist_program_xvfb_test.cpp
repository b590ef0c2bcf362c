// The whole program in one process, on real loops and real recordings: a
// folder of two devices x four channels over two days, plus an MP4, is
// listed into the file list (thumbnails and tree, PNGs); a double click on a
// day plays its four channels in four windows (PNG); deleting a playing
// segment with OK closes its window and forgets the file, which stays on disk
// (PNG).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include "../ToolBars/nullmapview.h"
#include <gtest/gtest.h>

#include "PlayManager/playmanager.h"
#include "base/sfmessagecontrol.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "ui/sfapp.h"
#include "ui/sfskin.h"

using namespace TessaroBase;

namespace {

bool RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

template <class Done>
bool PumpUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void Shot(QWidget* w, const QString& name)
{
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    EXPECT_TRUE(w->grab().save(artifacts + QLatin1Char('/') + name));
}

std::wstring Text(CSFTreeCtrl* t, HTREEITEM item)
{
    wchar_t buf[256] = {};
    t->GetTreeItemText(item, buf, 256);
    return buf;
}

HTREEITEM Child(CSFTreeCtrl* t, HTREEITEM parent, const std::wstring& text)
{
    for (HTREEITEM i = parent ? t->GetChildItem(parent) : t->GetRootItem(); i; i = t->GetNextSiblingItem(i)) {
        if (Text(t, i) == text) return i;
    }
    return nullptr;
}

}  // namespace

TEST(FileListProgram, ListPlayADayAndDeleteAPlayingSegment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetDataDirOverride(dir.path() + QStringLiteral("/data"));
    g_config.OldPathList.clear();
    g_config.ClearIndexData = true;
    g_config.RecordFormatList = {L".dav", L".mp4"};
    ApplyScreenScales(ComputeScreenScales(1280, 800));
    SFLoadStyleSheet(QStringLiteral(ORVANE_BIN_DIR "/Tessaro_Style.css").toStdWString());
    SFSetSkinDir(QStringLiteral(ORVANE_BIN_DIR "/Skin/").toStdWString().c_str());

    const QString rec = dir.path() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = rec + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=320x240:rate=25:duration=8"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), mp4}));
    QStringList made;
    for (const char* device : {"Car01", "Car02"}) {
        for (int day : {5, 6}) {
            for (int ch = 1; ch <= 4; ++ch) {
                const QString date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'));
                const QString name = QLatin1String(device) + QStringLiteral("_ch") + QString::number(ch) +
                                     QStringLiteral("_main_") + date + QStringLiteral("100000_") + date +
                                     QStringLiteral("100500.dav");
                made << rec + QLatin1Char('/') + name;
                ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/davwrite"), {mp4, made.back()}));
            }
        }
    }
    made << mp4;

    auto mainLoop = CSFMessageLoop::Create(0);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    auto manager = CSFMessageLoopManager::GetInstance();
    manager->SetLoop(mainLoop, ML_MAIN);
    std::vector<std::shared_ptr<CSFThreadEx_Qt>> workers;
    for (int32_t type : {ML_HELPER, ML_PLAY, ML_EXPORT}) {
        auto thread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(thread->Start(), 0);
        manager->SetLoop(thread->GetLoop(), type);
        workers.push_back(thread);
    }
    CPlayManager::GlobalInit();

    std::weak_ptr<CPlayAreaScreen> area;
    std::weak_ptr<CFileListPane> pane;
    CMainFrameEventImp::ChildMakers makers;
    makers.playArea = [&area](const std::shared_ptr<CMainFrameEventImp>& main) {
        auto screen = CPlayAreaScreen::Create(main, NullMapToolFactories());
        area = screen;
        return std::static_pointer_cast<IMainFramePlayArea>(screen);
    };
    makers.fileList = [&pane](const std::shared_ptr<CMainFrameEventImp>& main) {
        auto list = CFileListPane::Create(main);
        pane = list;
        return std::static_pointer_cast<IMainFrameFileList>(list);
    };
    auto frame = CMainFrameEventImp::Create(rec.toStdWString(), makers, false);
    bool closed = false;
    frame->SetOnClosed([&closed]() { closed = true; });
    auto* window = static_cast<QWidget*>(frame->GetDialog()->GetUIWnd());
    int width = window->width();
    int height = window->height();
    frame->OnDlgSize(0, width, height);

    auto panel = pane.lock()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 17u && !panel->IsFillPending(); },
                          20000))
        << "the folder was not listed";
    // Thumbnails: the probes fill in pictures and durations.
    PumpUntil(
        [&]() {
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (!item.nValue3 || !item.nValue4) return false;
            }
            return true;
        },
        20000);
    Shot(window, QStringLiteral("filelist_thumbnails.png"));

    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM car01 = Child(tree, nullptr, L"Car01");
    ASSERT_NE(car01, nullptr);
    ASSERT_NE(Child(tree, nullptr, L"Car02"), nullptr);
    ASSERT_NE(Child(tree, nullptr, L"clip"), nullptr);
    HTREEITEM day = Child(tree, car01, L"2024-03-05");
    ASSERT_NE(day, nullptr);
    PumpUntil([]() { return false; }, 200);
    Shot(window, QStringLiteral("filelist_tree.png"));

    // A double click on the day: its four channels play.
    POINT at{10, 10};
    panel->OnTreeItemDbClick(day, at, 6);
    ASSERT_TRUE(PumpUntil([&]() { return area.lock()->GetPlayingCount() == 4u; }, 30000))
        << "four windows do not play";
    PumpUntil([]() { return false; }, 1000);
    EXPECT_TRUE(tree->IsItemHilight(day));
    Shot(window, QStringLiteral("filelist_day_playing.png"));

    // Delete a playing segment with OK: its window closes, the file leaves
    // the lists and the model and stays on disk.
    HTREEITEM ch2 = Child(tree, day, L"Channel2_main");
    ASSERT_NE(ch2, nullptr);
    HTREEITEM segment = tree->GetChildItem(ch2);
    ASSERT_TRUE(tree->IsItemHilight(segment));
    tree->SetAllItemCheck(0);
    for (HTREEITEM r = tree->GetRootItem(); r; r = tree->GetNextSiblingItem(r)) tree->SetCheck(r, 0);
    for (HTREEITEM d = tree->GetChildItem(car01); d; d = tree->GetNextSiblingItem(d)) {
        tree->SetCheck(d, 0);
        for (HTREEITEM c = tree->GetChildItem(d); c; c = tree->GetNextSiblingItem(c)) {
            tree->SetCheck(c, 0);
            for (HTREEITEM s = tree->GetChildItem(c); s; s = tree->GetNextSiblingItem(s)) tree->SetCheck(s, 0);
        }
    }
    HTREEITEM car02 = Child(tree, nullptr, L"Car02");
    for (HTREEITEM d = tree->GetChildItem(car02); d; d = tree->GetNextSiblingItem(d)) {
        for (HTREEITEM c = tree->GetChildItem(d); c; c = tree->GetNextSiblingItem(c)) {
            for (HTREEITEM s = tree->GetChildItem(c); s; s = tree->GetNextSiblingItem(s)) tree->SetCheck(s, 0);
        }
    }
    tree->SetCheck(segment, 1);
    int asked = 0;
    SetMsgBoxHook([&asked](const wchar_t*, const wchar_t*, int) {
        ++asked;
        return 1;
    });
    panel->OnBtnDelFile();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(PumpUntil([&]() { return area.lock()->GetPlayingCount() == 3u; }, 10000))
        << "the window of the deleted file still plays";
    EXPECT_EQ(Child(tree, day, L"Channel2_main"), nullptr);
    EXPECT_EQ(panel->GetGraphicListItems()->size(), 16u);
    PumpUntil([]() { return false; }, 500);
    Shot(window, QStringLiteral("filelist_deleted_playing.png"));
    for (const QString& f : made) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();

    EXPECT_EQ(frame->Dlg_Close(), 1);
    EXPECT_TRUE(PumpUntil([&]() { return closed; }, 10000));
    for (const auto& w : workers) w->Stop();
    for (const auto& w : workers) EXPECT_TRUE(w->Join(5000));
    if (auto control = mainLoop->GetControl()) control->Quit();
    manager->Shutdown();
    panel.reset();
    frame.reset();
    workers.clear();
    mainLoop.reset();
    g_MsgDlg.reset();
    g_MessageNotifier.reset();
    SetMsgBoxHook(nullptr);
    SetDataDirOverride(QString());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
