/*
 * Runs the whole program inside the test process: the main loop belongs to the calling thread,
 * three worker threads get loops of their own, and the main frame is built on top of them. Nothing
 * moves on the GUI side unless the test pumps events, so the waits here process Qt events while
 * they ask their condition. Stopping closes the frame first, then ends the workers and the loops,
 * and last clears the globals.
 */
#include "inprocessprogram.h"

#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QWidget>

#include "PlayManager/playmanager.h"
#include "base/sfmessagecontrol.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "base/sftask.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/workerthread.h"
#include "ui/sfapp.h"
#include "ui/sfskin.h"
#include "ui/sftreectrl.h"

#include "boundedtool.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace TessaroBase;

namespace progtest {

bool RunTool(const QString& program, const QStringList& args)
{
    // The tool's output is forwarded. Only a hung tool fails the test here; for any other failure
    // the message is printed and the caller decides by the result.
    const ToolRun run = RunBounded(program, args, true);
    if (run.hung)
        ADD_FAILURE() << run.failure;
    else if (!run.ok)
        std::fprintf(stderr, "%s\n", run.failure.c_str());
    return run.ok;
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer bound(ms);
    // The condition is asked before each round of events and once more after the bound, so with ms
    // 0 it is asked once and no event is processed.
    while (!bound.hasExpired()) {
        if (done()) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

void Pump(int ms)
{
    // The condition never holds, so events are processed for the full time.
    PumpUntil([]() { return false; }, ms);
}

QStringList WaitForFiles(const QString& folder, const QString& pattern, int count, int ms)
{
    QStringList files;
    PumpUntil(
        [&] {
            // Listed afresh at each ask; after a time-out the caller gets the last list, which may
            // be shorter than count.
            files = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
            return files.size() >= count;
        },
        ms);
    return files;
}

HTREEITEM TreeChild(CSFTreeCtrl* tree, HTREEITEM parent, const std::wstring& text)
{
    // Without a parent the search runs over the root item and its siblings; only one level is
    // searched, never the children.
    HTREEITEM from = parent ? tree->GetChildItem(parent) : tree->GetRootItem();
    for (HTREEITEM i = from; i; i = tree->GetNextSiblingItem(i)) {
        wchar_t buf[256] = {};
        tree->GetTreeItemText(i, buf, 256);
        if (text == buf) return i;
    }
    return nullptr;
}

bool Shot(QWidget* widget, const QString& name)
{
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    return widget->grab().save(artifacts + QLatin1Char('/') + name);
}

bool MakeMp4(const QString& path, int seconds, const QString& size, const QStringList& extra)
{
    // Size "320x240" and 4 seconds give "testsrc2=size=320x240:rate=25:duration=4", 100 pictures
    // with a key frame at least every 25. The extra arguments stand before the path because ffmpeg
    // applies output options to the file that follows them.
    return RunTool(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
                               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                               QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
                       << extra << path);
}

bool MakeDav(const QString& mp4, const QString& dav, const QStringList& extra)
{
    return RunTool(QStringLiteral(ORVANE_BIN_DIR "/davwrite"), QStringList(extra) << mp4 << dav);
}

InProcessProgram::InProcessProgram() = default;

InProcessProgram::~InProcessProgram()
{
    // Does nothing after an explicit Stop; otherwise its result is lost, so a test that cares
    // about a good shutdown calls Stop itself.
    Stop();
}

bool InProcessProgram::Start(const Options& options)
{
    if (m_running || !m_dir.isValid()) return false;
    SetDataDirOverride(m_dir.path() + QStringLiteral("/data"));
    g_config.OldPathList.clear();
    g_config.ClearIndexData = true;
    g_config.RecordFormatList = options.formats;
    SFSetApplication(qobject_cast<QApplication*>(QCoreApplication::instance()));  // style sheets apply
    g_LanguageId = g_config.Language;  // as the program's entry sets it
    const ScreenScales scales = ComputeScreenScales(options.screenWidth, options.screenHeight);
    ApplyScreenScales(scales);
    // The style and the skin of the screen's density, as the program picks them.
    SFLoadStyleSheet(QStringLiteral(ORVANE_BIN_DIR "/%1").arg(scales.dense ? "Tessaro_Style_4K.css" : "Tessaro_Style.css")
                         .toStdWString());
    SFSetSkinDir(QStringLiteral(ORVANE_BIN_DIR "/%1").arg(scales.dense ? "Skin/4K/" : "Skin/").toStdWString().c_str());

    m_mainLoop = CSFMessageLoop::Create(0);
    m_mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    auto manager = CSFMessageLoopManager::GetInstance();
    manager->SetLoop(m_mainLoop, ML_MAIN);
    // Set before the steps that can fail, so that Stop still takes down the loop and the workers
    // made so far when Start returns false.
    m_running = true;
    for (int32_t type : {ML_HELPER, ML_PLAY, ML_EXPORT}) {
        auto thread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        if (StartWorkerThread(*thread, type) != 0) return false;
        manager->SetLoop(thread->GetLoop(), type);
        // Kept only once it has started, so Stop joins no thread that failed to start.
        m_workers.push_back(thread);
    }
    CPlayManager::GlobalInit();

    CMainFrameEventImp::ChildMakers makers;
    // Copied, because the maker captures it by value and must not depend on the caller's options.
    auto tools = options.tools;
    makers.playArea = [this, tools](const std::shared_ptr<CMainFrameEventImp>& main) {
        auto screen = CPlayAreaScreen::Create(main, tools);
        m_area = screen;
        return std::static_pointer_cast<IMainFramePlayArea>(screen);
    };
    makers.fileList = [this](const std::shared_ptr<CMainFrameEventImp>& main) {
        auto list = CFileListPane::Create(main);
        m_pane = list;
        return std::static_pointer_cast<IMainFrameFileList>(list);
    };
    m_frame = CMainFrameEventImp::Create(options.folder.toStdWString(), makers, false);
    if (!m_frame) return false;
    // Stop waits for this flag, and it also tells Stop that the test has closed the window itself.
    m_frame->SetOnClosed([this]() { m_closed = true; });
    m_window = static_cast<QWidget*>(m_frame->GetDialog()->GetUIWnd());
    int width = m_window->width();
    int height = m_window->height();
    m_frame->OnDlgSize(0, width, height);
    return true;
}

bool InProcessProgram::Stop()
{
    if (!m_running) return true;
    m_running = false;
    bool ok = true;
    // A window the test has closed already needs no second close.
    if (m_frame && !m_closed) {
        // A close that does not return 1 is not waited for; the teardown below goes on either way
        // and only the result turns false.
        ok = m_frame->Dlg_Close() == 1 && PumpUntil([this]() { return m_closed; }, kHangMs);
    }
    // All workers are told to stop before the first join, so they wind down side by side. Join
    // stands before ok in the condition, so one failed join does not skip the others.
    for (const auto& w : m_workers) w->Stop();
    for (const auto& w : m_workers) ok = w->Join(kHangMs) && ok;
    if (auto control = m_mainLoop->GetControl()) control->Quit();
    CSFMessageLoopManager::GetInstance()->Shutdown();
    m_frame.reset();
    m_window = nullptr;
    m_workers.clear();
    m_mainLoop.reset();
    // These globals outlive the program object; clearing them keeps this run's dialogs, hook and
    // data folder out of the next one in the same process.
    g_MsgDlg.reset();
    g_MessageNotifier.reset();
    SetMsgBoxHook(nullptr);
    SetDataDirOverride(QString());
    return ok;
}

}  // namespace progtest
