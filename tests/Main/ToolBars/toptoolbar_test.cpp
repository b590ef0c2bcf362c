// The top tool bar: snapshot names and folders, the play state, the three
// toggles, offscreen against a recording play-window screen.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/sfdatetime.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "toolbarstestenv.h"
#include "toptoolbareventimp.h"
#include "ui/sfstatic.h"

using namespace tbtest;

namespace {

// Packs stream and channel into one int, the stream from bit 24 up and the channel below it:
// 0x02000003 is channel 3, stream 2, which the snapshot name shows as [3_2].
constexpr int kChannel3Stream2 = (2 << 24) | 3;

// Gives each test its own bar over the fixture's screen. The three g_config values changed here or
// by tests are saved first and put back afterwards, so that no test sees another's settings.
class TopToolBarTest : public ToolBarsFixture {
protected:
    void SetUp() override
    {
        ToolBarsFixture::SetUp();
        savedPath = g_config.SnapPath;
        savedFormat = g_config.SnapFormat;
        savedTrace = g_config.ShowTrace;
        // Format 1 yields the .jpg names that most tests expect; 0 yields .bmp.
        g_config.SnapFormat = 1;
        bar = CreateTopToolBar(screen);
        ASSERT_TRUE(bar);
        // Replaces the real disk query, so that the result does not depend on the machine. The
        // lambda reads freeBytes at each call through this, so a test may change the figure after
        // SetUp.
        bar->SetFreeSpaceFunction([this](const char*, uint64_t* out) {
            *out = freeBytes;
            return 1;
        });
        // Time and frame are fixed because both end up in the file name: 2024-05-06 07:08:09
        // becomes 20240506070809, and frame 1234 contributes its last two digits, _34.
        screen->channelTime = SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 5, 6, 7, 8, 9);
        screen->frameId = 1234;
        _QUERY_FILE_INFO record;
        record.path = L"/rec/a.dav";
        record.channel = 3;
        // Only window 0 gets a record here; any other index counts as a window that plays nothing.
        screen->records[0] = record;
    }
    void TearDown() override
    {
        // The bar goes first, while this object, which its free-space function points to, and the
        // base fixture are still intact.
        bar.reset();
        g_config.SnapPath = savedPath;
        g_config.SnapFormat = savedFormat;
        g_config.ShowTrace = savedTrace;
        ToolBarsFixture::TearDown();
    }
    // Every file of the folder with its bytes.
    static std::map<QString, QByteArray> Contents(const QString& dir)
    {
        // Hidden files are listed too, so a leftover dot file would show up in a comparison. The
        // map orders by name, which makes two results comparable whatever order the folder is read
        // in. A file that cannot be opened is left out.
        std::map<QString, QByteArray> out;
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile f(info.filePath());
            if (f.open(QIODevice::ReadOnly))
                out[info.fileName()] = f.readAll();
        }
        return out;
    }

    std::shared_ptr<CTopToolBarEventImp> bar;
    // 1 TiB, far above the warning limit of 0xA00000 bytes, so no warning box appears unless a
    // test lowers it.
    uint64_t freeBytes = 1ull << 40;
    std::wstring savedPath;
    int savedFormat = 0;
    int savedTrace = 0;
};

TEST_F(TopToolBarTest, SnapshotNamesFollowChannelStreamAndFrame)
{
    const QString dir = TempDir(QStringLiteral("names"));
    // The folder ends in "/" here; SnapshotFolders covers the form without it.
    g_config.SnapPath = dir.toStdWString() + L"/";
    struct Case {
        int channel;
        const wchar_t* name;
    } cases[] = {
        {3, L"20240506070809[3]_34.jpg"},
        {kChannel3Stream2, L"20240506070809[3_2]_34.jpg"},
        {-1, L"20240506070809_34.jpg"},
    };
    // A channel of -1 drops the bracket part altogether. The three names differ, so a picture
    // written by an earlier case never forces a numbered name on a later one.
    for (const Case& c : cases) {
        screen->records[0].channel = c.channel;
        screen->snapshots.clear();
        bar->SnapPicture();
        ASSERT_EQ(screen->snapshots.size(), 1u) << c.channel;
        EXPECT_EQ(screen->snapshots[0], dir.toStdWString() + L"/" + c.name);
    }
    g_config.SnapFormat = 0;
    screen->records[0].channel = 3;
    screen->calls.clear();
    bar->SnapPicture();
    // The list was not cleared after the last case, so the new name is its last entry.
    EXPECT_EQ(screen->snapshots.back(), dir.toStdWString() + L"/20240506070809[3]_34.bmp");
    EXPECT_EQ(Join(screen->calls), "SnapPicture:0:0");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TopToolBarTest, SnapshotFolders)
{
    const QString dir = TempDir(QStringLiteral("folders"));
    // Without its final "/", and a level that does not exist yet.
    g_config.SnapPath = (dir + QStringLiteral("/new.level/pics")).toStdWString();
    bar->SnapPicture();
    ASSERT_EQ(screen->snapshots.size(), 1u);
    EXPECT_EQ(screen->snapshots[0], (dir + QStringLiteral("/new.level/pics/20240506070809[3]_34.jpg")).toStdWString());
    // The fake screen writes the file itself, which can only succeed if the bar created both
    // missing folder levels beforehand.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdWString(screen->snapshots[0])));

    // Empty: Pictures/ in the data folder.
    const QString data = TempDir(QStringLiteral("data"));
    SetDataDirOverride(data);
    g_config.SnapPath.clear();
    bar->SnapPicture();
    // The override is dropped before the assertions, because a failing ASSERT returns at once and
    // would leave it set for later tests.
    SetDataDirOverride(QString());
    ASSERT_EQ(screen->snapshots.size(), 2u);
    EXPECT_EQ(screen->snapshots[1], (data + QStringLiteral("/Pictures/20240506070809[3]_34.jpg")).toStdWString());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TopToolBarTest, ReadOnlyFolderRefusesWithoutSnapshot)
{
    QString dir;
    if (geteuid() == 0) {
        // Root writes into any mode-0555 folder; no one creates files here.
        dir = QStringLiteral("/proc/self");
    } else {
        dir = TempDir(QStringLiteral("readonly"));
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    g_config.SnapPath = dir.toStdWString();
    bar->SnapPicture();
    EXPECT_TRUE(screen->snapshots.empty());
    ASSERT_EQ(boxes.size(), 1u);
    // The system's text, then the folder and the reason.
    const QString said = QString::fromStdWString(boxes[0]);
    const QString head = QStringLiteral("Failed to create path!\n") + dir + QStringLiteral(": ");
    // Only the start of the text is fixed, since the reason differs between /proc/self and a
    // read-only folder. The size check makes sure that some reason follows the colon.
    EXPECT_TRUE(said.startsWith(head) && said.size() > head.size()) << said.toStdString();
    // Without the write bit nothing in the folder could be created or removed any more.
    if (geteuid() != 0)
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A folder that cannot be created (a file stands in the way).
    boxes.clear();
    const QString tmp = TempDir(QStringLiteral("blocked"));
    QFile blocker(tmp + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // mkdir below a regular file fails with ENOTDIR. The setting ends in "/", yet the message is
    // expected to name the folder without it.
    g_config.SnapPath = (tmp + QStringLiteral("/file/pics/")).toStdWString();
    bar->SnapPicture();
    EXPECT_TRUE(screen->snapshots.empty());
    const QString expected = QStringLiteral("Failed to create path!\n%1/file/pics: %2")
                                 .arg(tmp, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_EQ(boxes, std::vector<std::wstring>{expected.toStdWString()});
}

TEST_F(TopToolBarTest, ProbeLeavesEveryFileOfTheFolderAsItWas)
{
    const QString dir = TempDir(QStringLiteral("probe"));
    // Every name the old probe could have chosen, and others.
    for (int i = 0; i < 10000; i += 1111) {
        QFile f(dir + QStringLiteral("/%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("user notes ") + QByteArray::number(i));
    }
    QFile other(dir + QStringLiteral("/holiday.jpg"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("a user's picture");
    other.close();
    const std::map<QString, QByteArray> before = Contents(dir);

    // With the fake screen writing no pictures, a changed, missing or additional file could only
    // come from the bar's own write test of the folder.
    screen->writeSnapshots = false;
    g_config.SnapPath = dir.toStdWString();
    for (int i = 0; i < 3; ++i)
        bar->SnapPicture();
    EXPECT_EQ(Contents(dir), before);
    EXPECT_EQ(screen->snapshots.size(), 3u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TopToolBarTest, FreeSpaceWarningAtTenMiBMinusOneByte)
{
    const QString dir = TempDir(QStringLiteral("space"));
    g_config.SnapPath = dir.toStdWString();
    struct Case {
        uint64_t free;
        // The limit itself does not warn: 0xA00000 is 10 * 1024 * 1024 = 10485760 bytes free and
        // passes, while 10485759 warns.
        bool warns;
    } cases[] = {{0xA00000, false}, {0xA00000 - 1, true}, {0, true}};
    for (const Case& c : cases) {
        boxes.clear();
        screen->snapshots.clear();
        freeBytes = c.free;
        bar->SnapPicture();
        EXPECT_EQ(screen->snapshots.size(), 1u) << c.free << ": the picture is still taken";
        EXPECT_EQ(boxes.size(), c.warns ? 1u : 0u) << c.free;
        // The size check above does not stop the test, so the emptiness test keeps boxes[0] from
        // being read when no box came.
        if (c.warns && !boxes.empty()) {
            EXPECT_EQ(boxes[0], L"There is a few disk space, pertinent operation may be failed!");
        }
    }
}

TEST_F(TopToolBarTest, TakenNameGetsTheNextFreeNumber)
{
    const QString dir = TempDir(QStringLiteral("taken"));
    g_config.SnapPath = dir.toStdWString();
    QFile existing(dir + QStringLiteral("/20240506070809[3]_34.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier picture");
    existing.close();

    // The plain name is taken, so this call gets (1), and the fake screen writes that file.
    bar->SnapPicture();  // the file exists
    screen->writeSnapshots = false;
    bar->SnapPicture();  // (1) exists now
    // (2) is not on disk, as writing is off, but it must not be given out twice; the bar has to
    // remember names it handed out, and the result is (3).
    bar->SnapPicture();  // (2) handed out, not written yet
    ASSERT_EQ(screen->snapshots.size(), 3u);
    EXPECT_EQ(screen->snapshots[0], dir.toStdWString() + L"/20240506070809[3]_34(1).jpg");
    EXPECT_EQ(screen->snapshots[1], dir.toStdWString() + L"/20240506070809[3]_34(2).jpg");
    EXPECT_EQ(screen->snapshots[2], dir.toStdWString() + L"/20240506070809[3]_34(3).jpg");
    // The picture that was there first must keep its bytes, not merely its name.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("earlier picture"));
}

TEST_F(TopToolBarTest, NoWindowOrNothingPlayingTakesNothing)
{
    g_config.SnapPath = TempDir(QStringLiteral("none")).toStdWString();
    // -1 stands for no current window; window 1 exists as an index but has no entry in records.
    screen->video.current = -1;
    bar->SnapPicture();
    screen->video.current = 1;  // plays nothing
    bar->SnapPicture();
    EXPECT_TRUE(screen->snapshots.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TopToolBarTest, PlayStateShowsNameAndZoomWinsOverDrag)
{
    EXPECT_EQ(bar->GetStateKey(), L"Ready");
    // Zoom and drag are both requested here. The video window gets zoom only, while the boxes 194
    // and 195 both stay checked.
    bar->SetPlayState(L"/rec/<b>bold</b> & co.dav", 1, 1, 1);
    EXPECT_EQ(bar->GetStateKey(), L"Play");
    wchar_t text[128] = {};
    bar->GetStateText()->GetStaticText(text, 128);
    EXPECT_STREQ(text, L"Play");
    bar->GetFileName()->GetWindowTextW(text, 128);
    EXPECT_STREQ(text, L"/rec/<b>bold</b> & co.dav");
    // The tooltip shows the name as it stands, markup included.
    QTextDocument shown;
    // Qt treats a tooltip that looks like HTML as rich text, so an unescaped <b> would vanish from
    // view. Rendering it and reading the plain text back shows what the user sees.
    shown.setHtml(dynamic_cast<QWidget*>(bar->GetFileName())->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("/rec/<b>bold</b> & co.dav"));
    EXPECT_EQ(screen->video.zoom, 1);
    EXPECT_EQ(screen->video.drag, 0);
    EXPECT_EQ(bar->IsButtonChecked(193), 1);
    EXPECT_EQ(bar->IsButtonChecked(194), 1);
    EXPECT_EQ(bar->IsButtonChecked(195), 1);
    EXPECT_EQ(bar->IsButtonChecked(192), 0);

    // An empty name means nothing plays, hence Ready. With zoom off, the drag request now gets
    // through.
    bar->SetPlayState(L"", 0, 0, 1);
    EXPECT_EQ(bar->GetStateKey(), L"Ready");
    EXPECT_EQ(screen->video.zoom, 0);
    EXPECT_EQ(screen->video.drag, 1);
    // A null name has to be accepted as well as an empty one.
    bar->SetPlayState(nullptr, 0, 0, 0);
    EXPECT_EQ(screen->video.zoom, 0);
    EXPECT_EQ(screen->video.drag, 0);
}

TEST_F(TopToolBarTest, TogglesCallTheirCommands)
{
    g_config.ShowTrace = 7;
    screen->video.current = 2;
    // The steps run in order on one bar, so each starts from the boxes the previous one left: the
    // fourth checks 195 while 194 is still checked. The last number in a call is the current
    // window, 2. ShowTrace passes the configured 7, or 0 when the screen cannot show a trace.
    struct Step {
        int checked;
        int id;
        bool canTrace;
        const char* calls;
        int zoom, drag;  // the video window's modes afterwards (-1: untouched)
    } steps[] = {
        {1, 193, true, "ContinuousShooting:1:0:2", -1, -1},
        {0, 193, true, "ContinuousShooting:0:0:2", -1, -1},
        {1, 194, true, "ShowTrace:7 SetWindowToolState:1:0:2", 1, 0},
        {1, 195, true, "SetWindowToolState:0:1:2", 0, 1},
        {1, 194, false, "ShowTrace:0 SetWindowToolState:1:0:2", 1, 0},
        {0, 194, true, "ShowTrace:7 SetWindowToolState:0:0:2", 0, -1},
        {1, 195, true, "SetWindowToolState:0:1:2", 0, 1},
        {0, 195, true, "SetWindowToolState:0:0:2", -1, 0},
    };
    for (const Step& s : steps) {
        screen->calls.clear();
        screen->canShowTrace = s.canTrace;
        // -1 is a value no command sets, so a mode left over from the previous step cannot pass
        // for a new one.
        screen->video.zoom = screen->video.drag = -1;
        bar->GetToggle(s.id)->SetCheck(s.checked);  // the box toggles itself first
        bar->RADIO_OnClicked(s.checked, s.id, POINT{0, 0});
        EXPECT_EQ(Join(screen->calls), s.calls) << s.id << " " << s.checked;
        if (s.zoom >= 0) {
            EXPECT_EQ(screen->video.zoom, s.zoom) << s.id;
        }
        if (s.drag >= 0) {
            EXPECT_EQ(screen->video.drag, s.drag) << s.id;
        }
        if (s.id != 193) {
            // Amplification and Drag are never both checked by a click.
            EXPECT_FALSE(bar->IsButtonChecked(194) && bar->IsButtonChecked(195));
        }
    }
}

TEST_F(TopToolBarTest, GoneScreenIgnoresClicksAndButtonsStartDisabled)
{
    auto* snap = dynamic_cast<QWidget*>(bar->GetSnapButton());
    ASSERT_TRUE(snap);
    EXPECT_FALSE(snap->isEnabled());
    bar->EnableButtons(true);
    EXPECT_TRUE(snap->isEnabled());
    // The weak pointer shows that the screen really dies below, which means the bar holds no
    // owning reference to it.
    std::weak_ptr<FakeScreen> weak = screen;
    // The parent widget is taken out of the screen so that it outlives both the screen and the
    // bar; it is destroyed last.
    std::unique_ptr<QWidget> parent = std::move(screen->widget);
    screen.reset();
    EXPECT_TRUE(weak.expired());
    // Both calls must return quietly once the screen is gone.
    bar->RADIO_OnClicked(1, 193, POINT{0, 0});
    bar->SnapPicture();
    bar.reset();
    parent.reset();
}

}  // namespace
