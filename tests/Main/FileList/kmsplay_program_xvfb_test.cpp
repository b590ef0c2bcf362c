// The whole program in one process with a real key server (PyKMIP on
// loopback): recordings whose key (type 2) or password (type 3) the server
// holds are double-clicked in the file list. The key-server password is held
// for the run only, so the first exchange asks for it, naming the server and
// the user; once typed, both recordings play and nothing asks again.
#include <QApplication>
#include <QDir>
#include <QWidget>

#include <set>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include "../support/passwordanswer.h"
#include <gtest/gtest.h>

#include "pykmipserver.h"
#include "testpki.h"

#include "FileList/filelist.h"
#include "KMSClient/kmsclient.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ui/sftreectrl.h"

using namespace progtest;

namespace {

const char* const kServerPassword = "PyKmip-Pa55-never-logged";

std::string Hex(const unsigned char* data, unsigned length)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < length; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Whether a window of the program plays the recording named file (it has
// a play object, not only the request).
bool Plays(const std::shared_ptr<CPlayAreaScreen>& area, const QString& file)
{
    auto logic = area->GetPlayUILogic();
    std::set<int> playing;
    for (const auto& [handle, window] : logic->GetHandleWindowMap()) playing.insert(window);
    for (const auto& [window, record] : logic->GetWindowPlayRecords()) {
        if (playing.count(window) && QString::fromStdWString(record.path).endsWith(QLatin1Char('/') + file))
            return true;
    }
    return false;
}

}  // namespace

TEST(KmsPlayProgram, KeyServerRecordingsPlayOnceItsPasswordIsTyped)
{
    const std::unique_ptr<kmstest::PyKmipServer> server = kmstest::startPyKmipServer();
    ASSERT_TRUE(server && server->ok) << "the key server did not start; its output:\n"
                                      << (server ? kmstest::readFile(server->output) : std::string());
    // A key made on the server names the recordings' key.
    const kmstest::TestPki& pki = kmstest::testPki();
    std::string keyId, keyHex;
    {
        Velnor::Cryvex::CKMSClient client;
        client.setRequestFraming(1);
        ASSERT_EQ(client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                               static_cast<unsigned>(server->port), "operator", kServerPassword, kHangMs),
                  0);
        unsigned char name[128] = {0};
        unsigned nameLen = sizeof(name);
        unsigned char key[64];
        unsigned keyLen = sizeof(key);
        ASSERT_EQ(client.getKey(name, nameLen, key, keyLen), 0);
        ASSERT_EQ(keyLen, 32u);
        keyId.assign(reinterpret_cast<char*>(name), nameLen);
        keyHex = Hex(key, keyLen);
        client.logout();
    }

    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    // Long enough to go on playing while the test looks.
    ASSERT_TRUE(MakeMp4(mp4, 60));
    const QString id = QString::fromStdString(keyId), hex = QString::fromStdString(keyHex);
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/keyed.dav"),
                        {QStringLiteral("--gdpr"), QStringLiteral("2"), QStringLiteral("--key-id"), id,
                         QStringLiteral("--key"), hex}));
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/sealed.dav"),
                        {QStringLiteral("--gdpr"), QStringLiteral("3"), QStringLiteral("--password"),
                         QStringLiteral("Rec0rding-pa55"), QStringLiteral("--key-id"), id, QStringLiteral("--key"),
                         hex}));

    // The key-server settings as the settings file gives them: no password.
    KMS_SETTINGS settings;
    settings.strClientCertPath = QString::fromStdString(pki.clientCert).toStdWString();
    settings.strClientKeyPath = QString::fromStdString(pki.clientKey).toStdWString();
    settings.strCACertPath = QString::fromStdString(pki.caCert).toStdWString();
    settings.strIP = L"127.0.0.1";
    settings.strPort = std::to_wstring(server->port);
    settings.strUserName = L"operator";
    settings.nRequestFraming = 1;
    g_config.SetKmsSettings(settings);
    g_config.SetKmsPassword(L"");

    g_LanguageId = 0;
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> messages;
    SetMsgBoxHook([&messages](const wchar_t* text, const wchar_t*, int) {
        messages.push_back(text ? text : L"");
        return 1;
    });
    auto area = program.Area();
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                          kHangMs));
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM keyed = TreeChild(tree, nullptr, L"keyed");
    HTREEITEM sealed = TreeChild(tree, nullptr, L"sealed");
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(sealed, nullptr);

    PasswordAnswerer answer({QString::fromLatin1(kServerPassword)});
    answer.ShootAs(QStringLiteral("kmsplay_prompt"));
    POINT at{10, 10};
    panel->OnTreeItemDbClick(keyed, at, 6);
    ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1 || !messages.empty(); }, kHangMs))
        << "the key-server password was not asked";
    ASSERT_TRUE(messages.empty()) << QString::fromStdWString(messages.front()).toStdString();
    ASSERT_EQ(answer.Answered(), 1);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server->port);
    EXPECT_TRUE(answer.Hints()[0].contains(address)) << answer.Hints()[0].toStdString();
    EXPECT_TRUE(answer.Hints()[0].contains(QStringLiteral("operator"))) << answer.Hints()[0].toStdString();
    // Each goes on playing in the window: one that cannot be opened closes it.
    ASSERT_TRUE(PumpUntil([&]() { return Plays(area, QStringLiteral("keyed.dav")) || !messages.empty(); }, kHangMs));
    Pump(1500);
    EXPECT_TRUE(Plays(area, QStringLiteral("keyed.dav"))) << "the type-2 recording does not play";
    EXPECT_TRUE(messages.empty()) << QString::fromStdWString(messages.front()).toStdString();

    panel->OnTreeItemDbClick(sealed, at, 6);
    ASSERT_TRUE(PumpUntil([&]() { return Plays(area, QStringLiteral("sealed.dav")) || !messages.empty(); }, kHangMs));
    Pump(1500);
    EXPECT_TRUE(Plays(area, QStringLiteral("sealed.dav"))) << "the type-3 recording does not play";
    EXPECT_EQ(answer.Answered(), 1) << "asked again for a password held for the run";
    EXPECT_TRUE(messages.empty()) << QString::fromStdWString(messages.front()).toStdString();
    Pump(500);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("kmsplay_program.png")));

    SetMsgBoxHook(nullptr);
    area.reset();
    panel.reset();
    EXPECT_TRUE(program.Stop());
    g_config.SetKmsPassword(L"");
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
