// The preview dialog on a display: a 400 s recording with a running seconds
// counter previewed at 1, 4, 6, 13 and 16 windows, saved as PNGs; each
// window's first frame lies at start + span*i/N, and play, pause, step, speed
// and seek act on every window.
#include "previewdialogenv.h"

#include "../../support/userinput.h"
#include "mediagen.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfapp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

#include <chrono>
#include <mutex>
#include <thread>

using namespace pvtest;

namespace {

// Records the play logic's calls as name and value pairs, so a test can check what a user action
// set off. The observer appends under the lock, and the test drains the list with Take between
// steps and counts names in what it got.
struct Calls {
    std::mutex lock;
    std::vector<std::pair<std::string, double>> list;  // guarded by lock
    // Swapping with an empty vector hands over the calls and clears the list under one lock, so no
    // call is lost or returned twice.
    std::vector<std::pair<std::string, double>> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::pair<std::string, double>> out;
        out.swap(list);
        return out;
    }
};

size_t Count(const std::vector<std::pair<std::string, double>>& calls, const std::string& name)
{
    size_t n = 0;
    for (const auto& c : calls)
        n += c.first == name ? 1 : 0;
    return n;
}

// Falls back to a folder under the media temp directory when the variable is unset or empty, and
// creates the folder, since saving a PNG does not.
QString ArtifactsDir()
{
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty())
        dir = QString::fromStdString(mediagen::TempDir()) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

}  // namespace

// The program's skin images, style sheet and English texts at a size scale,
// as a user sees them (scale 2: a dense screen, the 4K images).
class PreviewDisplayTest : public DialogFixture {
protected:
    // SetUp reads this through the virtual call, so a subclass changes the scale, skin folder and
    // style sheet by overriding it alone.
    virtual int Scale() const { return 1; }
    void SetUp() override
    {
        const bool dense = Scale() == 2;
        SetUiSizeScale(Scale());
        // Scale 1 gives /Skin/ and scale 2 gives /Skin/4K/.
        SFSetSkinDir(QStringLiteral(ORVANE_BIN_DIR "/Skin/%1").arg(dense ? QStringLiteral("4K/") : QString())
                         .toStdWString()
                         .c_str());
        g_LanguageId = 0;
        DialogFixture::SetUp();
        SFSetApplication(static_cast<QApplication*>(app.get()));
        SFLoadStyleSheet(QStringLiteral(ORVANE_BIN_DIR "/Tessaro_Style%1.css")
                             .arg(dense ? QStringLiteral("_4K") : QString())
                             .toStdWString());
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        SFSetApplication(nullptr);
        // The scale is process-wide, so it goes back to 1 for the next test.
        SetUiSizeScale(1);
    }
};

TEST_F(PreviewDisplayTest, SegmentsOfAClockRecording)
{
    const std::string dir = mediagen::TempDir();
    const std::string clip = dir + "/clock400.mp4";
    const std::string path = dir + "/clock400.dav";
    // At 4 frames a second, -g 8 puts key frames at most 2 s apart.
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i testsrc=size=160x120:rate=4:duration=400 -c:v libx264 -preset veryfast -g 8 -pix_fmt yuv420p",
        clip)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, path)));

    auto calls = std::make_shared<Calls>();
    // The lambda holds its own shared_ptr, so the list outlives an early return of the test by a
    // failed ASSERT.
    player->GetPlayLogic()->SetCallObserver([calls](const char* callName, void*, double value) {
        std::lock_guard<std::mutex> guard(calls->lock);
        calls->list.emplace_back(callName, value);
    });
    QWidget* window = static_cast<QWidget*>(dlg->GetDialog()->GetUIWnd());
    ASSERT_TRUE(window);
    dlg->GetDialog()->ShowWindow(1);
    dlg->InsertFileList(CPathList::Of(
        std::vector<std::wstring>{QString::fromStdString(path).toStdWString()}));

    bool first = true;
    for (int split : {1, 4, 6, 13, 16}) {
        SCOPED_TRACE(split);
        // Drops what earlier steps recorded, so the seeks counted below belong to this split.
        calls->Take();
        if (first) {
            dlg->PickSplit(split);
            userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(dlg->GetTree()), 0);
            first = false;
        } else {
            // The recording is already open: picking another split must by itself seek each of the
            // new windows once.
            dlg->PickSplit(split);
        }
        ASSERT_TRUE(Ready());
        std::shared_ptr<CPreviewSimplePlayerUILogic> ui = player->GetUILogic();
        ASSERT_EQ(ui->GetWindowHandles().size(), static_cast<size_t>(split));
        std::vector<double> seeks;
        for (const auto& c : calls->Take()) {
            if (c.first == "seekNotify")
                seeks.push_back(c.second);
        }
        ASSERT_EQ(seeks.size(), static_cast<size_t>(split));
        // The start is taken from the first window's seek, so the other windows are checked
        // relative to it.
        const auto start = static_cast<unsigned>(seeks[0]);
        for (int i = 0; i < split; ++i) {
            // With 4 windows, window 1 is at 25 percent: 399 * 25 / 100 = 99.75, cut to 99 s after
            // the start; window 3 is at 299.25, cut to 299. The tolerance of 1 s takes up the cut
            // fractions.
            const unsigned expected =
                start + static_cast<unsigned>(399.0 * (static_cast<float>(i) * 100.0f / split) / 100.0);
            EXPECT_NEAR(seeks[static_cast<size_t>(i)], expected, 1.0) << "window " << i;
        }
        // Let the paused first frames paint, then keep the picture.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
        const QString file = ArtifactsDir() + QStringLiteral("/preview-%1.png").arg(split);
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }

    // Play, pause, step, speed and seek act on all 16 windows.
    player->RADIO_OnClicked(1, 337, POINT{0, 0});
    player->RADIO_OnClicked(0, 337, POINT{0, 0});
    player->OnNextFrame();
    player->OnSpeedUp();
    std::shared_ptr<CPreviewPagePlayLogic> logic = player->GetPlayLogic();
    // An empty job run on the play side lets the calls queued before it reach the list before Take
    // reads it.
    RunOnPlay([] {});
    auto taken = calls->Take();
    // The loop ended on a split of 16, so each action must show up once per window.
    EXPECT_EQ(Count(taken, "resume"), 16u);
    EXPECT_EQ(Count(taken, "pause"), 16u);
    EXPECT_EQ(Count(taken, "step"), 16u);
    EXPECT_EQ(Count(taken, "speed"), 16u);
    player->OnPositionChanged(336, 0, 0.5f);
    RunOnPlay([] {});
    // Count compares whole names, so a seekNotify is not counted as a seek.
    EXPECT_EQ(Count(calls->Take(), "seek"), 1u) << "the slider seeks the focused window";
}

class PreviewDoubleSizeTest : public PreviewDisplayTest {
protected:
    int Scale() const override { return 2; }
};

TEST_F(PreviewDoubleSizeTest, FourWindowsAtDoubleSize)
{
    const std::string dir = mediagen::TempDir();
    const std::string clip = dir + "/short.mp4";
    const std::string path = dir + "/short.dav";
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i testsrc=size=160x120:rate=4:duration=40 -c:v libx264 -preset veryfast -g 4 -pix_fmt yuv420p",
        clip)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, path)));
    QWidget* window = static_cast<QWidget*>(dlg->GetDialog()->GetUIWnd());
    ASSERT_TRUE(window);
    dlg->GetDialog()->ShowWindow(1);
    EXPECT_EQ(window->size(), QSize(1620, 1240));
    dlg->InsertFileList(CPathList::Of(
        std::vector<std::wstring>{QString::fromStdString(path).toStdWString()}));
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(dlg->GetTree()), 0);
    ASSERT_TRUE(Ready());
    // No split was picked in this test, so the four windows are the dialog's own default.
    EXPECT_EQ(player->GetUILogic()->GetWindowHandles().size(), 4u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    const QString file = ArtifactsDir() + QStringLiteral("/preview-4-double.png");
    EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
}
