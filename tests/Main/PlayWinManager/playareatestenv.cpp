/*
 * Puts a whole play-window screen into a plain holder widget for the tests, with either fake
 * commands that log their calls as text or the real play logic. SetUp prepares an empty data
 * folder and the hooks, and must run before Build, which makes the holder, the fake main window
 * and the screen. Tests then act on the screen and call Settle before reading results that arrive
 * through the play side. TearDown closes the files and undoes the global settings.
 */
#include "playareatestenv.h"

#include "PlayWinManager/playareausage.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "services/appdirs.h"
#include "services/servicehooks.h"
#include "services/uisizescale.h"
#include "ui/sfapp.h"

#include "mediagen.h"

#include <QApplication>
#include <QDir>

#include <sstream>

namespace playarea {

bool FakeCommands::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    auto it = records.find(window);
    if (it == records.end())
        return false;
    out = it->second;
    return true;
}

// Logs the call as text, for example "SetPlaySpeed(7,2,0)" for factor 2.0 in window 0. The speed
// is also stored if the window has a record; a missing record isn't created.
void FakeCommands::SetPlaySpeed(int index, float factor, int window)
{
    std::ostringstream s;
    s << "SetPlaySpeed(" << index << "," << factor << "," << window << ")";
    calls.push_back(s.str());
    auto it = records.find(window);
    if (it != records.end())
        it->second.speedIndex = index;
}

void FakeCommands::SetFisheyeParameter(int installType, int mode, int width, int height)
{
    std::ostringstream s;
    s << "SetFisheyeParameter(" << installType << "," << mode << "," << width << "," << height << ")";
    calls.push_back(s.str());
}

void FakeCommands::Add(const char* name, int a) { calls.push_back(std::string(name) + "(" + std::to_string(a) + ")"); }

void FakeCommands::Add(const char* name, int a, int b)
{
    calls.push_back(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
}

void FakeMainFrame::GetDlgWindowRect(RECT* rect)
{
    // QRect::right() and bottom() name the last pixel inside, while a RECT ends one past it: a
    // frame 1280 wide at 0 has right() 1279 and gives 1280.
    const QRect g = holder->frameGeometry();
    *rect = RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

QString SkinFolder(int scale)
{
    const QString base = QStringLiteral(ORVANE_SOURCE_DIR "/resources/Skin");
    return scale == 2 ? base + QStringLiteral("/4K") : base;
}

QRect Geometry(void* widget)
{
    auto* w = static_cast<QWidget*>(widget);
    return w ? w->geometry() : QRect();
}

// The screens are built from widgets, which need a QApplication; a plain QGuiApplication can't
// carry them.
std::unique_ptr<QGuiApplication> PlayAreaFixture::MakeApp() { return std::make_unique<QApplication>(argc, argv); }

void PlayAreaFixture::SetUp()
{
    dataDir = QString::fromStdString(mediagen::TempDir()) + QStringLiteral("/playarea-data");
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir + QStringLiteral("/Index"));
    // Set before the base SetUp, so that whatever starts there already finds the emptied folder.
    SetDataDirOverride(dataDir);
    LoopsFixture::SetUp();
    SetNotifyHook([this](const wchar_t* text, bool) { notes.emplace_back(text); });
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    ResetPlayAreaUsageForTest();
}

void PlayAreaFixture::Build(int scale, int width, int height, bool fakeCommands)
{
    // Scale and skin folder are global and must be set before Create, so the screen is built with
    // them.
    SetUiSizeScale(scale);
    SFSetSkinDir((SkinFolder(scale) + QLatin1Char('/')).toStdWString().c_str());
    holder = std::make_unique<QWidget>();
    holder->resize(width, height);
    // Views lay themselves out on resize events, which a hidden window
    // only gets when shown.
    holder->show();
    frame = std::make_shared<FakeMainFrame>(holder.get());
    commands = fakeCommands ? std::make_shared<FakeCommands>() : nullptr;
    screen = CPlayWinManagerEventImp::Create(frame, commands, NullMapToolFactories());
    if (!fakeCommands) {
        auto ui = screen->GetPlayManagerUILogic();
        PumpUntil([&] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; });
    }
    Resize(width, height);
}

void PlayAreaFixture::Resize(int width, int height)
{
    holder->resize(width, height);
    screen->GetView()->MoveWindow(0, 0, width, height);
    QCoreApplication::processEvents();
}

void PlayAreaFixture::Settle()
{
    RunOnPlay([] {});
    Drain();
}

void PlayAreaFixture::TearDown()
{
    if (screen) {
        if (auto ui = screen->GetPlayManagerUILogic()) {
            // Closes the files and lets that work finish while the screen still exists; a test
            // that never called Build has no screen and skips this.
            ui->CloseFiles(nullptr, -1);
            Settle();
        }
    }
    // Widgets go with the holder first; the screens then find their windows
    // gone and only release their own objects.
    holder.reset();
    screen.reset();
    Settle();
    // The notify hook holds this fixture's pointer, so it must be gone before the fixture is
    // destroyed.
    SetNotifyHook({});
    SetMsgBoxHook({});
    SetUiSizeScale(1);
    SFSetSkinDir(L"");
    LoopsFixture::TearDown();
    SetDataDirOverride(QString());
}

}  // namespace playarea
