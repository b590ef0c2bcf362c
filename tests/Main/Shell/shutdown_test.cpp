// The close with work in flight, on real loops: a recording plays through
// the real play-window screen on a real ML_PLAY worker while a folder scan waits
// on ML_HELPER; the two-phase close answers every page without the time-out,
// the workers are stopped and joined, and the last reference to every screen
// is dropped here, on the GUI thread.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "PlayManager/playmanager.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "base/sfmessagecontrol.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "filelistpane.h"
#include "imainframeplayarea.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "toptoolbareventimp.h"

using namespace TessaroBase;

using progtest::MakeDav;
using progtest::MakeMp4;
using progtest::Pump;
using progtest::PumpUntil;

TEST(Shutdown, WorkInFlightEndsOnItsThreads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetDataDirOverride(dir.path() + QStringLiteral("/data"));
    g_config.OldPathList.clear();
    g_config.ClearIndexData = true;
    ApplyScreenScales(ComputeScreenScales(1280, 800));
    const QString mp4 = dir.path() + QStringLiteral("/source.mp4");
    const QString dav = dir.path() + QStringLiteral("/rec/sample.dav");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/rec")));
    ASSERT_TRUE(MakeMp4(mp4, 20));
    ASSERT_TRUE(MakeDav(mp4, dav));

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
    CMainFrameEventImp::ChildMakers makers;
    makers.playArea = [&area](const std::shared_ptr<CMainFrameEventImp>& main) {
        auto made = CPlayAreaScreen::Create(main, NullMapToolFactories());
        area = made;
        return std::static_pointer_cast<IMainFramePlayArea>(made);
    };
    makers.fileList = [](const std::shared_ptr<CMainFrameEventImp>& main) {
        return std::static_pointer_cast<IMainFrameFileList>(CFileListPane::Create(main));
    };
    auto frame = CMainFrameEventImp::Create(dav.toStdWString(), makers, true);
    bool closed = false;
    frame->SetOnClosed([&closed]() { closed = true; });
    ASSERT_TRUE(PumpUntil([&]() { return area.lock() && area.lock()->GetPlayingCount() == 1; }, 180000))
        << "nothing plays";
    Pump(300);  // frames on their way

    // The shortcuts act through the screen's play bar on the playing window.
    {
        auto screen = area.lock()->GetScreen();
        auto playArea = frame->GetPlayWinManager();
        const int window = playArea->GetCurrentSubWinID();
        _QUERY_FILE_INFO record;
        ASSERT_TRUE(playArea->FindWindowPlayRecord(window, record)) << "the focused window plays nothing";
        EXPECT_TRUE(screen->IsVideoAreaShown());
        EXPECT_TRUE(playArea->IsToolButtonsEnabled());
        EXPECT_EQ(playArea->IsPlayChecked(), 1);
        frame->RunShortcutAction(1);  // Play/Pause
        EXPECT_EQ(playArea->IsPlayChecked(), 0);
        ASSERT_TRUE(playArea->FindWindowPlayRecord(window, record));
        EXPECT_EQ(record.paused, 1);
        frame->RunShortcutAction(1);
        EXPECT_EQ(playArea->IsPlayChecked(), 1);
        ASSERT_TRUE(playArea->FindWindowPlayRecord(window, record));
        EXPECT_EQ(record.paused, 0);
        // Folding the file list gives its place to the play area, and back.
        auto* mainWidget = static_cast<QWidget*>(frame->GetDialog()->GetUIWnd());
        int width = mainWidget->width();
        int height = mainWidget->height();
        frame->OnDlgSize(0, width, height);
        auto* view = dynamic_cast<QWidget*>(screen->GetView());
        ASSERT_NE(view, nullptr);
        const int unfoldedLeft = view->x();
        EXPECT_GT(unfoldedLeft, 100);
        screen->RADIO_OnClicked(0, CPlayWinManagerEventImp::kFold, POINT{1, 1});
        EXPECT_FALSE(playArea->IsFileListExpanded());
        EXPECT_LE(view->x(), 1);
        screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFold, POINT{1, 1});
        EXPECT_TRUE(playArea->IsFileListExpanded());
        EXPECT_EQ(view->x(), unfoldedLeft);
        // Full screen by the shortcuts: the window and the screen's toggle agree.
        frame->RunShortcutAction(11);
        EXPECT_EQ(frame->IsFullScreen(), 1);
        EXPECT_EQ(screen->GetRadio(CPlayWinManagerEventImp::kFullScreen)->GetCheck(), 1);
        frame->RunShortcutAction(12);
        EXPECT_EQ(frame->IsFullScreen(), 0);
        EXPECT_EQ(screen->GetRadio(CPlayWinManagerEventImp::kFullScreen)->GetCheck(), 0);
        frame->RunShortcutAction(8);  // Stop
        ASSERT_TRUE(PumpUntil([&]() { return area.lock()->GetPlayingCount() == 0; }, 180000)) << "Stop left it playing";
    }
    // Played again for the close below.
    frame->OnDlgFileDrop(dav.toStdWString().c_str());
    ASSERT_TRUE(PumpUntil([&]() { return area.lock()->GetPlayingCount() == 1; }, 180000)) << "nothing plays again";
    Pump(300);

    // The tool bars around the playing window: the top bar shows the play
    // state and the file (as plain text), the snapshot shortcut writes the
    // window's picture, and the tool-box popup opens over its button.
    {
        auto screen = area.lock()->GetScreen();
        auto top = screen->GetTopToolBarScreen();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->GetStateKey(), L"Play");
        wchar_t text[512] = {};
        top->GetFileName()->GetWindowTextW(text, 512);
        EXPECT_EQ(std::wstring(text), dav.toStdWString());
        QTextDocument shown;
        shown.setHtml(dynamic_cast<QWidget*>(top->GetFileName())->toolTip());
        EXPECT_EQ(shown.toPlainText(), dav);

        const QString snaps = dir.path() + QStringLiteral("/snaps");
        g_config.SnapPath = snaps.toStdWString();  // without its final "/"
        g_config.SnapFormat = 1;                   // JPEG
        // A snapshot takes the frame on the screen: on a loaded machine the
        // first frame may not be there yet, and the key is pressed again, as a
        // user would, until a picture is written.
        frame->RunShortcutAction(2);
        QElapsedTimer sincePressed;
        sincePressed.start();
        QImage picture;
        QString written;
        ASSERT_TRUE(PumpUntil(
            [&]() {
                const QStringList jpegs = QDir(snaps).entryList({QStringLiteral("*.jpg")}, QDir::Files);
                if (jpegs.isEmpty()) {
                    if (sincePressed.elapsed() > 2000) {
                        frame->RunShortcutAction(2);
                        sincePressed.restart();
                    }
                    return false;
                }
                written = jpegs.front();
                return picture.load(snaps + QLatin1Char('/') + written, "JPEG");
            },
            180000))
            << "no snapshot was written";
        EXPECT_EQ(picture.size(), QSize(320, 240)) << written.toStdString();

        auto toolBoxBar = screen->GetToolBoxBar();
        ASSERT_NE(toolBoxBar, nullptr);
        auto popup = toolBoxBar->GetToolBoxDlg();
        ASSERT_NE(popup, nullptr);
        toolBoxBar->OnToolBoxClicked();
        Pump(50);
        ASSERT_TRUE(popup->GetDialog()->IsDlgVisible());
        auto* button = dynamic_cast<QWidget*>(toolBoxBar->GetToolBoxButton());
        auto* box = static_cast<QWidget*>(popup->GetDialog()->GetUIWnd());
        const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), box->size());
        EXPECT_LE(boxRect.bottom(), buttonRect.top()) << "the popup covers its button";
        EXPECT_LE(boxRect.left(), buttonRect.center().x());
        EXPECT_GE(boxRect.right(), buttonRect.center().x());
        frame->GetPlayWinManager()->CloseAllPopups();
        EXPECT_FALSE(popup->GetDialog()->IsDlgVisible());
        // The listed recording reached the tool dialogs' file lists.
        EXPECT_TRUE(PumpUntil([&]() { return popup->GetTranscodeDlg()->GetFiles().Count() == 1; }, 180000));
    }

    // A scan waits on ML_HELPER and a second file is asked for while closing.
    frame->OnDlgFileDrop(dir.path().toStdWString().c_str());
    EXPECT_EQ(frame->Dlg_Close(), 1);
    frame->OnDlgFileDrop(dav.toStdWString().c_str());
    ASSERT_TRUE(PumpUntil([&]() { return closed; }, 180000)) << "the close waited for its time-out";
    for (const auto& page : frame->PageStates())
        EXPECT_EQ(page.second, 1) << page.first;
    EXPECT_EQ(area.lock()->GetPlayingCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/data/Index")));

    for (const auto& w : workers)
        w->Stop();
    for (const auto& w : workers)
        EXPECT_TRUE(w->Join(180000));
    if (auto control = mainLoop->GetControl())
        control->Quit();
    manager->Shutdown();
    // Only the main window still holds the play area: its last reference is
    // dropped here.
    EXPECT_EQ(area.use_count(), 1);
    frame.reset();
    EXPECT_TRUE(area.expired());
    workers.clear();
    mainLoop.reset();
    g_MsgDlg.reset();
    g_MessageNotifier.reset();
    SetDataDirOverride(QString());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
