// Recordings protected through the key server (types 2 and 3) in the whole
// program, against Debian's PyKMIP server started by the test on loopback:
// a double click on the recording in the file list; the playback layer
// reports that the recording needs the key server, the main play listener
// opens it again with the key (or password) fetched from the server, and the
// window shows frames. No index cache is written for such a recording: it
// would hold its index in the clear.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <atomic>
#include <mutex>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/passwordanswer.h"
#include "../support/programtestmain.h"
#include <gtest/gtest.h>

#include "pykmipserver.h"
#include "serverkey.h"
#include "stderrcapture.h"
#include "testpki.h"
#include <tolvane/logfilter.h>

#include "FileList/filelist.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "filelistpane.h"
#include "logmessagehandler.h"
#include "playareascreen.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/indexcache.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"

using namespace progtest;
using namespace TessaroBase;

namespace {

constexpr int kWaitMs = 120000;
const wchar_t* const kServerPassword = L"PyKmip-Pa55-never-logged";

class KeyServerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = kmstest::startPyKmipServer();
        if (!s_server || !s_server->ok)
            return;
        const kmstest::ServerKey key = kmstest::makeServerKey(s_server->port, "PyKmip-Pa55-never-logged");
        s_keyId = QString::fromStdString(key.id);
        s_keyHex = QString::fromStdString(key.hex);
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_server && s_server->ok) << "the key server did not start; its output:\n"
                                              << (s_server ? kmstest::readFile(s_server->output) : std::string());
        ASSERT_FALSE(s_keyId.isEmpty());
        rec = program.TempPath() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
        ASSERT_TRUE(MakeMp4(mp4, 8));
    }

    void TearDown() override
    {
        panel.reset();
        ui.reset();
        EXPECT_TRUE(program.Stop());
        SetMsgBoxHook(nullptr);
        g_config.SetKmsPassword(L"");
    }

    // The key-server settings as the settings screen keeps them; the
    // password is held in memory only.
    void UseServer()
    {
        const kmstest::TestPki& pki = kmstest::testPki();
        KMS_SETTINGS s;
        s.strClientCertPath = QString::fromStdString(pki.clientCert).toStdWString();
        s.strClientKeyPath = QString::fromStdString(pki.clientKey).toStdWString();
        s.strCACertPath = QString::fromStdString(pki.caCert).toStdWString();
        s.strIP = L"127.0.0.1";
        s.strPort = std::to_wstring(s_server->port);
        s.strUserName = L"operator";
        s.nRequestFraming = 1;
        g_config.SetKmsSettings(s);
        g_config.SetKmsPassword(kServerPassword);
    }

    void Start()
    {
        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        UseServer();
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            messages.emplace_back(text ? text : L"");
            return 1;
        });
        program.Window()->show();
        ui = program.Area()->GetScreen()->GetPlayManagerUILogic();
        panel = program.Pane()->GetPanel();
        ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                              kWaitMs))
            << "the folder was not listed";
    }

    void FlushPlayLoop()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([done] { done->store(true); }), "test", "FlushPlayLoop"));
        ASSERT_TRUE(PumpUntil([&] { return done->load(); }, kWaitMs));
    }

    static std::unique_ptr<kmstest::PyKmipServer> s_server;
    static QString s_keyId;
    static QString s_keyHex;

    InProcessProgram program;
    QString rec;
    QString mp4;
    std::shared_ptr<CPlayManagerUILogic> ui;
    std::shared_ptr<CFileListEventImp> panel;
    std::vector<std::wstring> messages;
};

std::unique_ptr<kmstest::PyKmipServer> KeyServerProgram::s_server;
QString KeyServerProgram::s_keyId;
QString KeyServerProgram::s_keyHex;

}  // namespace

TEST_F(KeyServerProgram, TypesTwoAndThreePlayWithTheServersKeyAndLeaveNoIndexCache)
{
    const QString two = rec + QStringLiteral("/Car01_ch1_main_20240305100000_20240305100800.dav");
    const QString three = rec + QStringLiteral("/Car01_ch2_main_20240305100000_20240305100800.dav");
    ASSERT_TRUE(MakeDav(mp4, two,
                        {QStringLiteral("--gdpr"), QStringLiteral("2"), QStringLiteral("--key-id"), s_keyId,
                         QStringLiteral("--key"), s_keyHex}));
    ASSERT_TRUE(MakeDav(mp4, three,
                        {QStringLiteral("--gdpr"), QStringLiteral("3"), QStringLiteral("--password"),
                         QStringLiteral("Right-pa55"), QStringLiteral("--key-id"), s_keyId, QStringLiteral("--key"),
                         s_keyHex}));
    Start();

    int window = 0;
    for (const QString& path : {two, three}) {
        SCOPED_TRACE(path.toStdString());
        const std::wstring wide = path.toStdWString();
        QFile::remove(QString::fromStdWString(GetIndexFilePath(wide)));
        int id = -1;
        for (const auto& item : *panel->GetGraphicListItems()) {
            if (item.strFilePath == wide)
                id = item.nID;
        }
        ASSERT_GE(id, 0);
        POINT at{window, -1};
        panel->OnListItemDbClick(id, at, 6);
        // Frames once the key came from the server, and the index built.
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return ui->FindWindowPlayRecord(window, r) && r.path == wide && ui->GetFrameIDByWindow(window) > 0 &&
                       r.indexBuilt == 1;
            },
            kWaitMs))
            << "the recording does not play";
        FlushPlayLoop();  // the index save asked for when the index was built
        EXPECT_FALSE(QFile::exists(QString::fromStdWString(GetIndexFilePath(wide))))
            << "an index cache was written for a key-server recording";
        ++window;
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string()
                                                      : QString::fromStdWString(messages.front()).toStdString());
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("playwin_keyserver_program.png")));
}

namespace {

// The warnings the program logs, kept from any thread.
class WarningLog {
public:
    WarningLog()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&WarningLog::Handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QString Text()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_text;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtWarningMsg || !s_self)
            return;
        std::lock_guard<std::mutex> lock(s_self->m_lock);
        s_self->m_text += text + QLatin1Char('\n');
    }
    static WarningLog* s_self;
    std::mutex m_lock;
    QString m_text;
    QtMessageHandler m_previous = nullptr;
};
WarningLog* WarningLog::s_self = nullptr;

}  // namespace

// The key-server settings name their certificates by relative paths (the
// defaults, as an earlier version kept them): with the files only beside the
// program, and none in the data folder, a type-2 recording logs in and
// plays. With the files in neither place, the message the user reads names
// each missing file with its whole path, a line each, and where they
// belong; the log names every path looked in.
TEST_F(KeyServerProgram, RelativeCertificatePathsAreReadBesideTheProgramWhenTheDataFolderHasNone)
{
    const QString first = rec + QStringLiteral("/Car01_ch1_main_20240305100000_20240305100800.dav");
    const QString second = rec + QStringLiteral("/Car01_ch2_main_20240305100000_20240305100800.dav");
    for (const QString& path : {first, second})
        ASSERT_TRUE(MakeDav(mp4, path,
                            {QStringLiteral("--gdpr"), QStringLiteral("2"), QStringLiteral("--key-id"), s_keyId,
                             QStringLiteral("--key"), s_keyHex}));
    Start();
    const QString programDir = program.TempPath() + QStringLiteral("/program");
    const QString dataDir = program.TempPath() + QStringLiteral("/data");
    const kmstest::TestPki& pki = kmstest::testPki();
    ASSERT_TRUE(QDir().mkpath(programDir + QStringLiteral("/cert")));
    const struct {
        std::string from;
        const char* name;
    } files[] = {{pki.clientCert, "Kmip.crt"}, {pki.clientKey, "Kmip.pem"}, {pki.caCert, "Certificate.pem"}};
    for (const auto& f : files)
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(f.from), programDir + QStringLiteral("/cert/") + QLatin1String(f.name)));
    ASSERT_FALSE(QFileInfo::exists(dataDir + QStringLiteral("/cert")));
    KMS_SETTINGS s = g_config.GetKmsSettings();
    s.strClientCertPath = L"cert/Kmip.crt";
    s.strClientKeyPath = L"cert/Kmip.pem";
    s.strCACertPath = L"cert/Certificate.pem";
    g_config.SetKmsSettings(s);
    SetProgramDirOverride(programDir);
    struct Restore {
        ~Restore() { SetProgramDirOverride(QString()); }
    } restore;
    WarningLog warnings;

    const auto play = [&](const QString& path, int window) {
        int id = -1;
        for (const auto& item : *panel->GetGraphicListItems()) {
            if (item.strFilePath == path.toStdWString())
                id = item.nID;
        }
        ASSERT_GE(id, 0);
        POINT at{window, -1};
        panel->OnListItemDbClick(id, at, 6);
    };
    play(first, 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return ui->FindWindowPlayRecord(0, r) && r.path == first.toStdWString() && ui->GetFrameIDByWindow(0) > 0;
        },
        kWaitMs))
        << "the recording does not play with the certificates beside the program; messages: " << messages.size()
        << (messages.empty() ? std::string() : " " + QString::fromStdWString(messages.front()).toStdString())
        << "; log: " << warnings.Text().toStdString();
    EXPECT_TRUE(messages.empty());

    // Now in neither folder. The message box the user reads: the program's
    // message, one line per missing file with its whole path, each line
    // whole, and the folder where they belong; the log names every path
    // looked in.
    SetProgramDirOverride(program.TempPath() + QStringLiteral("/elsewhere"));
    const QString elsewhere = program.TempPath() + QStringLiteral("/elsewhere");
    InstallMessageHooks();
    PromptAnswerer answer({true});
    answer.ShootAs(QStringLiteral("playwin_kms_files_missing"));
    play(second, 1);
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() > 0; }, kWaitMs)) << "no message";
    const QStringList lines = answer.Hints().front().split(QLatin1Char('\n'));
    const QStringList expected{QStringLiteral("Connection KMS Server fail!"),
                               QStringLiteral("Client certificate not found: %1/cert/Kmip.crt").arg(dataDir),
                               QStringLiteral("Client key not found: %1/cert/Kmip.pem").arg(dataDir),
                               QStringLiteral("CA certificate not found: %1/cert/Certificate.pem").arg(dataDir),
                               QStringLiteral("Put them in %1/cert/ (also looked in %2/cert/)").arg(dataDir, elsewhere)};
    EXPECT_EQ(lines, expected) << answer.Hints().front().toStdString();
    EXPECT_TRUE(answer.Broken().isEmpty()) << "lines broken: " << answer.Broken().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(answer.Cut().isEmpty()) << answer.Cut().join(QStringLiteral(" | ")).toStdString();
    for (const auto& f : files) {
        const QString name = QStringLiteral("/cert/") + QLatin1String(f.name);
        for (const QString& where : {dataDir + name, elsewhere + name}) {
            EXPECT_TRUE(warnings.Text().contains(where))
                << where.toStdString() << " not named in the log: " << warnings.Text().toStdString();
        }
    }
    EXPECT_TRUE(warnings.Text().contains(QStringLiteral("login failed"))) << warnings.Text().toStdString();
}

// The program's logging as main installs it: the key library's own lines,
// from the login to the key's fetch, go into the daily log naming the
// project's source files, and the terminal stays quiet. No secret is among
// them.
TEST_F(KeyServerProgram, TheKeyLibrarysLinesGoToTheDailyLogAndNotToTheTerminal)
{
    const QString path = rec + QStringLiteral("/Car01_ch1_main_20240305100000_20240305100800.dav");
    for (const QString& channel : {QStringLiteral("ch1"), QStringLiteral("ch2")})
        ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/Car01_%1_main_20240305100000_20240305100800.dav").arg(channel),
                            {QStringLiteral("--gdpr"), QStringLiteral("2"), QStringLiteral("--key-id"), s_keyId,
                             QStringLiteral("--key"), s_keyHex}));
    Start();
    InstallProgramLog();
    struct Restore {
        ~Restore()
        {
            qInstallMessageHandler(nullptr);
            Velnor::Tolva::setLogSink(nullptr);
        }
    } restore;

    std::string terminal;
    {
        kmstest::StderrCapture captured;
        int id = -1;
        for (const auto& item : *panel->GetGraphicListItems()) {
            if (item.strFilePath == path.toStdWString())
                id = item.nID;
        }
        ASSERT_GE(id, 0);
        POINT at{0, -1};
        panel->OnListItemDbClick(id, at, 6);
        EXPECT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return ui->FindWindowPlayRecord(0, r) && r.path == path.toStdWString() &&
                       ui->GetFrameIDByWindow(0) > 0;
            },
            kWaitMs))
            << "the recording does not play";
        terminal = captured.text();
    }
    // (The sound system's own complaints on a machine without a sound card
    // are not the program's.)
    for (const char* keyLibrary : {"KMSClient", "Cryvex", "tid:"})
        EXPECT_EQ(terminal.find(keyLibrary), std::string::npos) << terminal;

    QString log;
    const QDir folder(GetDataDir() + QStringLiteral("/log"));
    for (const QString& name : folder.entryList({QStringLiteral("*_log.txt")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("----[6] src/KMSClient/kmip/ckmip.cpp:"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Velnor::Cryvex::CKmip::verifyIPPort"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("/src/KMSClient/"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromWCharArray(kServerPassword)));
    EXPECT_FALSE(log.contains(s_keyHex, Qt::CaseInsensitive));
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
