// The program entry: starts the services, message loops and folders in
// order, shows the main window with the file given on the command line, runs
// the Qt event loop, then stops everything in order.
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PlayManager/playmanager.h"
#include "marlok/filesystemmodule.h"
#include "marlok/layerlog.h"
#include "marlok/playsdkwrapper.h"
#include "base/sfmessagecontrol_qt.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "base/taskbase.h"
#include "displayprobe.h"
#include "filelistpane.h"
#include "logmessagehandler.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "programcommandline.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"
#include "services/crashhandler.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/workerthread.h"
#include "shutdownsignals.h"
#include "telemetra/telemetractrl.h"
#include "ui/sfapp.h"
#include "ui/sffileassociation.h"
#include "ui/sffiledialog.h"
#include "ui/sfinstancechannel.h"
#include "usagereport.h"
#include "workfolders.h"

using namespace TessaroBase;

namespace {

constexpr int kWorkerJoinMs = 5000;
const char kChannelName[] = "OrvanePlayer";

// Why the file named on the command line is not opened: the name as it is
// shown, what the log says after it and the notice the user reads.
struct CommandLineRefusal {
    QString name;
    QString logReason;
    const wchar_t* notice = nullptr;
};

// The file named on the command line, made absolute against the folder the
// program was started in (the entry changes folder later). A name whose
// bytes the local encoding (UTF-8) does not give back from its text, such as
// one that is not valid UTF-8, reaches no file; nor does a path that is not
// there or whose links lead round in a loop. Nothing is opened by such a
// name, and *refusal tells why (each broken sequence shown as U+FFFD).
std::wstring CommandLineFile(const QByteArray& bytes, const QString& startDir, CommandLineRefusal* refusal)
{
    if (bytes.isEmpty())
        return std::wstring();
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes) {
        *refusal = {name, QStringLiteral("its name is not valid UTF-8"),
                    L"This file cannot be opened: its name is not valid UTF-8."};
        return std::wstring();
    }
    const QString path = QDir::cleanPath(QDir(startDir).absoluteFilePath(name));
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ELOOP)
            *refusal = {path, QStringLiteral("its links lead round in a loop"),
                        L"This file cannot be opened: its links lead round in a loop."};
        else if (errno == ENOENT || errno == ENOTDIR)
            *refusal = {path, QStringLiteral("it does not exist"), L"This file cannot be opened: it does not exist."};
        else
            *refusal = {path, QString::fromLocal8Bit(std::strerror(errno)),
                        L"This file cannot be opened: it cannot be read."};
        return std::wstring();
    }
    return path.toStdWString();
}

void RegisterAssociations(const QString& resourceDir)
{
    static const struct {
        int bit;
        const wchar_t* ext;
    } kTypes[] = {{0x1, L".dav"},  {0x2, L".dav_"}, {0x4, L".avi"}, {0x8, L".mov"},  {0x10, L".mp4"},
                  {0x20, L".asf"}, {0x40, L".flv"}, {0x80, L".ps"}, {0x100, L".ts"}};
    const std::wstring icon = (resourceDir + QStringLiteral("/Tessaro.png")).toStdWString();
    for (const auto& t : kTypes) {
        if ((g_config.FileLink & t.bit) && !IsFileAssociationRegistered(t.ext))
            RegisterFileAssociation(t.ext, icon.c_str(), 1);
    }
}

struct Workers {
    std::shared_ptr<CSFThreadEx_Qt> helper, play, exporter;
};

std::shared_ptr<CSFThreadEx_Qt> StartWorker(int32_t type)
{
    auto thread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    if (StartWorkerThread(*thread, type) != 0)
        qInfo() << "Worker thread for loop" << type << "did not start";
    CSFMessageLoopManager::GetInstance()->SetLoop(thread->GetLoop(), type);
    return thread;
}

// Hands the playback layer what the settings name for it: the folders that
// hold recorder disks and the public keys of watermark seals. Relative paths
// are found below the data folder, else below the program folder
// (FindSettingPath).
void ConfigurePlaybackLayer()
{
    std::vector<std::string> folders;
    for (const QString& folder : QString::fromStdWString(g_config.RecorderDiskPaths).split(QLatin1Char(';'))) {
        const QString trimmed = folder.trimmed();
        if (!trimmed.isEmpty())
            folders.push_back(QFile::encodeName(FindSettingPath(trimmed).path).toStdString());
    }
    MARLOK::CFileSystemModule::SetDiskFolders(folders);

    const QString keyPath = QString::fromStdWString(g_config.WatermarkKeyPath);
    const SettingPath key = FindSettingPath(keyPath);
    if (keyPath.isEmpty())
        qInfo() << "No watermark public key loaded (WatermarkKeyPath not set); recordings cannot be confirmed original";
    else if (MARLOK::CPlaySdkWrapper::SetWatermarkKeyPath(QFile::encodeName(key.path).constData()) == 0)
        qInfo("No watermark public key loaded (WatermarkKeyPath: %s; %s %s); recordings cannot be confirmed original",
              qUtf8Printable(keyPath), key.found ? "not a usable key:" : "looked in",
              qUtf8Printable(key.found ? key.path : LookedInText(key)));
}

// What a shutdown signal closes: the main window once it is made.
struct CloseTarget {
    std::weak_ptr<CMainFrameEventImp> frame;
    bool made = false;
    bool signalled = false;

    void Close()
    {
        signalled = true;
        if (!made)
            return;
        auto f = frame.lock();
        if (!f || f->IsClosed()) {
            QCoreApplication::quit();
            return;
        }
        f->CloseOnSignal();
    }
};

void StopAndJoin(const std::shared_ptr<CSFThreadEx_Qt>& thread, const char* name)
{
    if (thread && !thread->Join(kWorkerJoinMs))
        qInfo() << "Worker" << name << "did not end within" << kWorkerJoinMs << "ms";
}

int RunProgram(const ProgramCommandLine& line, const QString& startDir)
{
    // The application object reads Qt's own options only: never the file.
    std::vector<QByteArray> qtWords = line.qtArguments;
    std::vector<char*> qtArgv;
    for (QByteArray& word : qtWords)
        qtArgv.push_back(word.data());
    qtArgv.push_back(nullptr);
    int argc = static_cast<int>(qtWords.size());
    char** argv = qtArgv.data();
    // The map's web view shares OpenGL contexts; this must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The name, whatever the program file is called: the class of its windows
    // (the menu entry's StartupWMClass) and the name of its data folder.
    QCoreApplication::setApplicationName(QStringLiteral("OrvanePlayer"));
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane-player"));
    CommandLineRefusal refusal;
    const std::wstring file = CommandLineFile(line.file, startDir, &refusal);
    if (refusal.notice)
        qInfo().noquote() << "Refused to open" << refusal.name << "from the command line -" << refusal.logReason;
    // A program already runs: it takes the file (or, without one, shows
    // itself), and this start ends before it touches the shared data folder.
    // A file the running program does not take still ends this start: it
    // then only brings the running program to the front.
    const QString channel = QString::fromLatin1(kChannelName);
    if (SFSendPathToRunningInstance(channel, file) ||
        (!file.empty() && SFSendPathToRunningInstance(channel, std::wstring()))) {
        qInfo() << "Handed over to the running program";
        return 0;
    }
    // The working folder and the file dialogs' first folder are where the
    // program writes: for an installed program the user's data folder, not
    // its prefix.
    // SIGTERM and SIGINT close the program in order from here on: one that
    // comes while the window is still being made closes it once it stands.
    CloseTarget closeTarget;
    CShutdownSignals shutdownSignals;
    shutdownSignals.Install([&closeTarget]() { closeTarget.Close(); });
    const QString dataDir = GetDataDir();
    QDir::setCurrent(dataDir);
    SFSetFileDialogFolder(dataDir);
    SFSetApplication(&app);
    InstallCrashHandler(true);
    SetTaskTraceLevel(0);
    SFAddAppDirToLibraryPaths();

    QRect area(0, 0, 1280, 800);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    const ScreenScales scales = ComputeScreenScales(area.width(), area.height());
    ApplyScreenScales(scales);

    const QString resourceDir = GetResourceDir();
    if (scales.dense) {
        SFLoadStyleSheet((resourceDir + QStringLiteral("/Tessaro_Style_4K.css")).toStdWString());
        SFSetSkinDir((resourceDir + QStringLiteral("/Skin/4K/")).toStdWString().c_str());
    } else {
        SFLoadStyleSheet((resourceDir + QStringLiteral("/Tessaro_Style.css")).toStdWString());
        SFSetSkinDir((resourceDir + QStringLiteral("/Skin/")).toStdWString().c_str());
    }

    g_config.SetPersistent(new CConfigXMLPersistImp(CConfigManager::DefaultFilePath().c_str()));
    g_config.Load();
    g_LanguageId = g_config.Language;
    ApplyQtTranslation(g_LanguageId);
    ConfigurePlaybackLayer();

    // A folder that cannot be made is named with the reason, on standard
    // error too: without it the program has no log to say it in.
    const QStringList folderFailures = MakeWorkFolders(dataDir);
    const QString folderMessage = folderFailures.isEmpty()
                                      ? QString()
                                      : TranslateQ(L"Failed to create path!") + QLatin1Char('\n') +
                                            folderFailures.join(QLatin1Char('\n'));
    if (!folderMessage.isEmpty())
        qCritical().noquote() << folderMessage;

    MarkUsageNamesUnsent();
    TelemetraCtrl* usage = TelemetraCtrl::GetInstance();
    usage->SetReportFolder(dataDir + QStringLiteral("/log"));
    usage->SetSoftwareVersion(TranslateQ(L"ProductVer"));
    usage->SetUserOperateURL(QStringLiteral("/QWRS/rest/buriedpoint/tool/platformuse/add"));
    usage->SetToolID(3);
    usage->WriteOperateLog(0, 0, QString());

    auto mainLoop = CSFMessageLoop::Create(0);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    Workers workers;
    workers.helper = StartWorker(ML_HELPER);
    workers.play = StartWorker(ML_PLAY);
    workers.exporter = StartWorker(ML_EXPORT);

    CPlayManager::GlobalInit();
    RegisterAssociations(resourceDir);
    ReportUsageOnce("LocalDisk", 1, 0);

    CMainFrameEventImp::ChildMakers makers;
    makers.playArea = [](const std::shared_ptr<CMainFrameEventImp>& main) {
        return std::static_pointer_cast<IMainFramePlayArea>(CPlayAreaScreen::Create(main));
    };
    makers.fileList = [](const std::shared_ptr<CMainFrameEventImp>& main) {
        return std::static_pointer_cast<IMainFrameFileList>(CFileListPane::Create(main));
    };
    std::shared_ptr<CMainFrameEventImp> frame = CreateMainFrame(file, makers);
    if (refusal.notice) {
        const QString text = QStringLiteral("%1\n%2").arg(TranslateQ(refusal.notice), refusal.name);
        NotifyMsg(text.toStdWString().c_str(), true);
    }
    frame->SetOnClosed([]() { QCoreApplication::quit(); });
    // The other program learns whether its path will be opened: it is
    // checked here as the window checks a drop, and a refused recording is
    // told in a notice.
    const auto takes = [](const QString& path) {
        // Nothing: a start without a file, which brings this window up.
        if (path.isEmpty() || CMainFrameEventImp::TakesHandedPath(path))
            return true;
        qInfo() << "A path handed over by another program was refused (not an absolute path to an existing folder "
                   "or recording)";
        return false;
    };
    if (!SFListenForOtherInstances(frame->GetDialog(), QString::fromLatin1(kChannelName), takes))
        qInfo() << "Another program holds the hand-over channel; paths from other programs are not taken";

    closeTarget.frame = frame;
    closeTarget.made = true;
    if (closeTarget.signalled)
        QTimer::singleShot(0, [&closeTarget]() { closeTarget.Close(); });
    if (!folderMessage.isEmpty()) {
        QTimer::singleShot(0, [folderMessage]() {
            ShowMsgBox(folderMessage.toStdWString().c_str(), Translate(L"Prompt"), 0);
        });
    }

    app.exec();

    // Shutdown: workers first (their tasks end and their queues are released
    // on their threads), then the GUI loop, then the windows on this thread.
    workers.helper->Stop();
    workers.play->Stop();
    workers.exporter->Stop();
    StopAndJoin(workers.helper, "ML_HELPER");
    StopAndJoin(workers.play, "ML_PLAY");
    StopAndJoin(workers.exporter, "ML_EXPORT");
    if (auto control = mainLoop->GetControl())
        control->Quit();
    CSFMessageLoopManager::GetInstance()->Shutdown();
    usage->WriteOperateLog(0, 1, QString());
    if (g_config.UploadSoftwareData) {
        usage->JoinExperiencePlan(true);
        usage->ReportOnceManual();
    }
    DeleteWorkFolder(dataDir, QStringLiteral("Thumbnails"));

    frame.reset();
    // The process-wide dialogs go while the application still exists.
    g_MsgDlg.reset();
    g_MessageNotifier.reset();
    workers.exporter.reset();
    workers.play.reset();
    workers.helper.reset();
    mainLoop.reset();
    return 0;
}

// A write to a pipe or socket whose reader has gone fails with EPIPE and
// ends nothing: whoever started the program may close its standard error.
// A handler that does nothing rather than SIG_IGN, so that the programs
// started from here get the default again.
void OnBrokenPipe(int) {}

void IgnoreBrokenPipes()
{
    struct sigaction sa {};
    sa.sa_handler = &OnBrokenPipe;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &sa, nullptr);
}

// Help and version go to standard output (status 0, or 1 when it cannot be
// written); a refused option is told on standard error with the usage
// (status 2). Nothing of the program starts for them, and no display is
// needed.
int AnswerCommandLine(const ProgramCommandLine& line)
{
    if (line.action == ProgramCommandLine::Action::BadOption) {
        std::fprintf(stderr, "OrvanePlayer: unknown option %s (a file of that name: OrvanePlayer -- %s)\n%s",
                     line.badOption.constData(), line.badOption.constData(), ProgramUsage().constData());
        return 2;
    }
    const QByteArray text = line.action == ProgramCommandLine::Action::Help ? ProgramUsage() : ProgramVersionLine();
    if (!WriteStandardOutput(text)) {
        std::fprintf(stderr, "OrvanePlayer: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    IgnoreBrokenPipes();
    const QString startDir = QDir::currentPath();
    const ProgramCommandLine line = ParseProgramCommandLine(argc, argv, startDir);
    if (line.action != ProgramCommandLine::Action::Run)
        return AnswerCommandLine(line);
    InstallProgramLog();
    MARLOK::SetLayerLogSink(&WriteLayerLogLine);
    // Without a display the platform layer would abort the process.
    const QString noDisplay = WhyNoDisplay(line.platform, line.display);
    if (!noDisplay.isEmpty()) {
        qCritical().noquote() << QStringLiteral("OrvanePlayer: %1. Start it on a desktop, or name one in DISPLAY "
                                                "(X11) or WAYLAND_DISPLAY (Wayland).")
                                     .arg(noDisplay);
        return 1;
    }
    try {
        return RunProgram(line, startDir);
    } catch (const std::out_of_range&) {
    } catch (const std::length_error&) {
    } catch (const std::bad_weak_ptr&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
