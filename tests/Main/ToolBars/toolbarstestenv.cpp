/*
 * Gives the tool-bar tests a controlled surrounding: the fake screen answers the bars from plain
 * fields and writes many of their calls as text such as "FormatDisk:1" into one list, which tests
 * compare through Join. SetUp installs hooks that collect message boxes, notifications and usage
 * keys in the fixture's vectors, and TearDown removes them before the screen goes. Skins are
 * copied into a fresh temporary folder for each scale. Modal dialogs, which would block a test,
 * are ended by a timer that has to be armed before the dialog runs.
 */
#include "toolbarstestenv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "services/servicehooks.h"
#include "services/uisizescale.h"
#include "ui/sfapp.h"
#include "ui/sfdialog.h"
#include "ui/sffactory.h"
#include "toolbarusage.h"

namespace tbtest {

FakeCutDlg::FakeCutDlg(void* parentWnd)
{
    // The dialog gets a real size of 350 x 224 but stays hidden, so a test can check both where
    // the bar puts it and that the bar is what shows it.
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    m_dlg->Create(L"", nullptr);
    m_dlg->MoveWindow(0, 0, 350, 224);
    m_dlg->ShowWindow(0);
}

FakeCutDlg::~FakeCutDlg()
{
    // SFDestroyDialog is called only while GetUIWnd still reports a window.
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

void FakeCutDlg::CloseCutMode()
{
    // Hides the dialog and resets state and pause, but keeps the last range and channel choice for
    // a test to read.
    ++closes;
    m_dlg->ShowWindow(0);
    state = 0;
    paused = false;
}

FakeScreen::FakeScreen() : widget(std::make_unique<QWidget>()) { widget->resize(1280, 800); }

FakeScreen::~FakeScreen() = default;

void FakeScreen::GetCurrentTimeRange(int& window, int& start, int& end)
{
    window = rangeWindow;
    start = rangeStart;
    end = rangeEnd;
}

int FakeScreen::GetExternDiskType(int disk)
{
    Log("GetExternDiskType:" + std::to_string(disk));
    return diskType;
}

int FakeScreen::FormatDisk(int disk)
{
    Log("FormatDisk:" + std::to_string(disk));
    return 0;
}

bool FakeScreen::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    auto it = records.find(window);
    // Without a record for the window, out is left as the caller passed it.
    if (it == records.end())
        return false;
    out = it->second;
    return true;
}

void FakeScreen::SnapPicture(const std::wstring& path, int imageType, int window)
{
    snapshots.push_back(path);
    Log("SnapPicture:" + std::to_string(imageType) + ":" + std::to_string(window));
    if (writeSnapshots) {
        QFile file(QString::fromStdWString(path));
        // NewOnly makes the open fail on an existing file, so a picture already there keeps its
        // content. The path is recorded above in either case.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.write("picture");
    }
}

void FakeScreen::ContinuousShooting(int on, int fromFileEnd, int window)
{
    Log("ContinuousShooting:" + std::to_string(on) + ":" + std::to_string(fromFileEnd) + ":" +
        std::to_string(window));
}

void FakeScreen::SetWindowToolState(int zoom, int drag, int window)
{
    Log("SetWindowToolState:" + std::to_string(zoom) + ":" + std::to_string(drag) + ":" + std::to_string(window));
}

void FakeScreen::ShowTrace(int flags) { Log("ShowTrace:" + std::to_string(flags)); }

void FakeScreen::SetPlayColor(int bright, int contrast, int saturation, int hue)
{
    Log("SetPlayColor:" + std::to_string(bright) + ":" + std::to_string(contrast) + ":" +
        std::to_string(saturation) + ":" + std::to_string(hue));
}

void FakeScreen::ChangeSplitMode(int mode) { Log("ChangeSplitMode:" + std::to_string(mode)); }

std::unique_ptr<QGuiApplication> ToolBarsFixture::MakeApp() { return std::make_unique<QApplication>(argc, argv); }

void ToolBarsFixture::SetUp()
{
    // The base comes first, then the hooks. They capture this fixture, which is why TearDown has
    // to clear them.
    pmtest::LoopsFixture::SetUp();
    SetUiSizeScale(1);
    ResetToolBarUsageForTest();
    SetToolBarUsageHook([this](const std::string& key) { usage.push_back(key); });
    SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
        boxes.emplace_back(text);
        if (onMessage)
            onMessage();
        // Message boxes don't block here: the text is stored and the caller gets 1 as the answer.
        return 1;
    });
    SetNotifyHook([this](const wchar_t* text, bool) {
        notes.emplace_back(text);
        if (onMessage)
            onMessage();
    });
    UseTestSkin(1);
    screen = std::make_shared<FakeScreen>();
}

void ToolBarsFixture::TearDown()
{
    SetMsgBoxHook({});
    SetNotifyHook({});
    SetToolBarUsageHook({});
    SetUiSizeScale(1);
    // Drained while the screen still exists and before the base ends the loops.
    Drain();
    screen.reset();
    pmtest::LoopsFixture::TearDown();
}

void ToolBarsFixture::EndNextModal(int code, bool* seen, void* target)
{
    auto* timer = new QTimer();
    // With interval 0 the timer fires whenever the loop turns, so it goes on checking until a
    // modal dialog is up. The QPointer turns null if the named dialog is destroyed in the
    // meantime.
    timer->setInterval(0);
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(target));
    QObject::connect(timer, &QTimer::timeout, [timer, code, seen, dialog]() {
        // A dialog that was shown before its modal run is not listed as the
        // active modal widget: the test names it.
        QDialog* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal && dialog && dialog->isVisible())
            modal = dialog;
        if (!modal)
            return;
        if (seen)
            *seen = true;
        // Stopped before done(), so one call of this helper ends one modal run.
        timer->stop();
        timer->deleteLater();
        modal->done(code);
    });
    timer->start();
}

void ToolBarsFixture::UseTestSkin(int scale)
{
    const QString dir = TempDir(QStringLiteral("skin%1").arg(scale));
    const QString source = QStringLiteral(ORVANE_SOURCE_DIR "/resources/Skin") +
                           (scale == 2 ? QStringLiteral("/4K") : QString());
    // Takes the PNGs directly in the source folder, not those in subfolders. QFile::copy doesn't
    // overwrite, which is no hindrance as TempDir has just emptied the target.
    for (const QString& file : QDir(source).entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::copy(source + QLatin1Char('/') + file, dir + QLatin1Char('/') + file);
    SFSetSkinDir(dir.toStdWString().c_str());
}

QString ToolBarsFixture::TempDir(const QString& folder)
{
    const QString base = qEnvironmentVariableIsSet("ORVANE_TEST_TMP") ? qEnvironmentVariable("ORVANE_TEST_TMP")
                                                                      : QDir::tempPath();
    // The process id keeps test processes that run side by side apart, as in toolbars_4711_skin1.
    // Within one process the same folder name gives the same path, wiped on each call.
    const QString dir = base + QStringLiteral("/toolbars_%1_%2").arg(QCoreApplication::applicationPid()).arg(folder);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += ' ';
        out += item;
    }
    return out;
}

}  // namespace tbtest
