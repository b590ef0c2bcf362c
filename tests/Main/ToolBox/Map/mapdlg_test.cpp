/*
 * Tests of the map dialog without a web engine, followed by a check of the frame style it shares.
 * The dialog gets a view that runs the real page protocol but collects the script statements in a
 * list. Tests feed raw GPS records or control events to the dialog, then compare the stored points
 * with the statements. The two can differ: a point may be stored without being drawn, depending on
 * the track state and on whether the window is active.
 */
#include "Map/mapdlgeventimp.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Map/mappageprotocol.h"
#include "Watermark/watermarkskin.h"
#include "services/configmanager.h"
#include "ui/sfstyles.h"
#include "ui/sfwintypes.h"

namespace {

// The web view's stand-in: the real page protocol, its statements recorded.
class RecordingMapView : public QWidget, public IMapPageView {
public:
    // Page loads go to the second callback and are ignored, so only script statements are
    // recorded. The list belongs to the caller and is written through the pointer on each
    // statement.
    RecordingMapView(QWidget* parent, std::vector<QString>* statements)
        : QWidget(parent),
          m_protocol([statements](const QString& s) { statements->push_back(s); }, [](const QUrl&) {}) {}

    QWidget* GetWidget() override { return this; }
    void LoadMapPage(int mapType) override { m_protocol.LoadMapPage(mapType); }
    void AddPoint(double longitude, double latitude) override { m_protocol.AddPoint(longitude, latitude); }
    void SetMode(int mode) override { m_protocol.SetMode(mode); }
    void Clear() override { m_protocol.Clear(); }
    void SetMapPath(const QByteArray& folderUtf8) override { m_protocol.SetMapPath(folderUtf8); }
    int GetMode() const override { return m_protocol.GetMode(); }
    void SetModeField(int mode) override { m_protocol.SetModeField(mode); }

private:
    CMapPageProtocol m_protocol;
};

// Longitude lies at bytes 4 to 7 and latitude at 8 to 11. The filler is not zero, so reading from
// a wrong offset gives a visibly wrong position.
VideoGPS Record(int32_t lonUnits, int32_t latUnits) {
    VideoGPS r;
    std::memset(r.bytes, 0x5a, sizeof r.bytes);  // the other words carry anything
    std::memcpy(r.bytes + 4, &lonUnits, 4);
    std::memcpy(r.bytes + 8, &latUnits, 4);
    return r;
}

// 12.345678 E, 48.123456 N and small steps from there.
constexpr int32_t kLon = 44444441;  // 12.3456725 degrees
// 173244442 / 3600000 is 48.1234561, which the page statement shows as 48.123456.
constexpr int32_t kLat = 173244442;
// The two steps lie on either side of the smallest move that counts as a new point.
constexpr int32_t kStep5 = 180;  // 0.00005 degrees
constexpr int32_t kStep3 = 108;  // 0.00003 degrees

class MapDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Create calls this factory itself, so m_view is set by the time it returns.
        m_dlg = CMapDlgEventImp::Create({}, nullptr, [this](QWidget* parent, int mapType) {
            m_createdType = mapType;
            m_view = new RecordingMapView(parent, &m_statements);
            return m_view;
        });
        ASSERT_NE(m_dlg, nullptr);
        ASSERT_NE(m_view, nullptr);
        // Drops whatever was sent during creation, so each test sees only its own statements.
        m_statements.clear();
    }

    std::vector<QString> AddPointStatements() const {
        std::vector<QString> out;
        for (const QString& s : m_statements) {
            if (s.startsWith(QStringLiteral("AddPoint("))) out.push_back(s);
        }
        return out;
    }

    std::shared_ptr<CMapDlgEventImp> m_dlg;
    // Not owned here: the view is a child widget of the dialog's window.
    RecordingMapView* m_view = nullptr;
    std::vector<QString> m_statements;
    int m_createdType = -1;
};

TEST_F(MapDlgTest, BuildsHiddenWithItsControlsAndTexts) {
    EXPECT_EQ(m_createdType, g_config.MapType);
    QWidget* window = static_cast<QWidget*>(m_dlg->GetUIWnd());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(800, 640));
    EXPECT_EQ(window->minimumSize(), QSize(300, 300));
    EXPECT_EQ(m_view->parentWidget(), window);
    // The view leaves 1 pixel at each side, 40 above and 35 below: 800 - 2 = 798 and 640 - 75 =
    // 565.
    EXPECT_EQ(m_view->geometry(), QRect(1, 40, 798, 565));
    wchar_t text[32] = {};
    m_dlg->GetCarActive()->GetWindowTextW(text, 32);
    EXPECT_STREQ(text, L"CarActive");
    m_dlg->GetMapActive()->GetWindowTextW(text, 32);
    EXPECT_STREQ(text, L"MapActive");
    m_dlg->GetClearButton()->GetWindowTextW(text, 32);
    EXPECT_STREQ(text, L"Clear");
    EXPECT_EQ(m_dlg->GetCarActive()->GetCheck(), 1);
    EXPECT_EQ(m_dlg->GetMapActive()->GetCheck(), 0);
    EXPECT_EQ(m_dlg->IsActive(), 0);
    EXPECT_EQ(m_dlg->GetTrackState(), 0);
}

TEST_F(MapDlgTest, TrackStateZeroStoresButDrawsNothing) {
    // The window is active here, so only the track state can be holding the drawing back.
    m_dlg->SetActive(1);
    m_dlg->AddGPSPoint(Record(kLon, kLat));
    m_dlg->AddGPSPoint(Record(kLon + kStep5, kLat));
    EXPECT_EQ(m_dlg->GetPoints().size(), 2u);
    EXPECT_TRUE(AddPointStatements().empty());

    m_dlg->ResetTrack();  // the file list starts a recording
    EXPECT_EQ(m_dlg->GetTrackState(), 1);
    EXPECT_TRUE(m_dlg->GetPoints().empty());
    // The same position as the first record, accepted again because the reset emptied the list it
    // would be compared with.
    m_dlg->AddGPSPoint(Record(kLon, kLat));
    const std::vector<QString> expected{QStringLiteral("AddPoint(12.345678, 48.123456)")};
    EXPECT_EQ(AddPointStatements(), expected);
}

TEST_F(MapDlgTest, OpeningTheWindowEmptiesTheRoute) {
    // Sets the track state to 1, so that from here on only the active flag decides whether points
    // are drawn.
    m_dlg->ResetTrack();
    m_statements.clear();
    // Closed: points are kept, not drawn.
    m_dlg->AddGPSPoint(Record(kLon, kLat));
    m_dlg->AddGPSPoint(Record(kLon, kLat + kStep5));
    EXPECT_EQ(m_dlg->GetPoints().size(), 2u);
    EXPECT_TRUE(m_statements.empty());

    // Points gathered while closed were never drawn, so activating drops them and clears the page.
    // List and page then start out equal.
    m_dlg->SetActive(1);
    EXPECT_EQ(m_statements, std::vector<QString>{QStringLiteral("Clear()")});
    EXPECT_TRUE(m_dlg->GetPoints().empty());

    m_dlg->AddGPSPoint(Record(kLon, kLat + 2 * kStep5));
    EXPECT_EQ(AddPointStatements().size(), 1u);

    // Closing only clears the flag.
    m_dlg->Dlg_OnCancel();
    EXPECT_EQ(m_dlg->IsActive(), 0);
    m_dlg->AddGPSPoint(Record(kLon, kLat + 3 * kStep5));
    // The two are the point drawn before closing and this one, which is stored only.
    EXPECT_EQ(m_dlg->GetPoints().size(), 2u);
    EXPECT_EQ(AddPointStatements().size(), 1u);
}

TEST_F(MapDlgTest, RepeatsAndDroppedRecordsNeverReachThePage) {
    m_dlg->ResetTrack();
    m_dlg->SetActive(1);
    // Removes the Clear() sent on activation.
    m_statements.clear();
    struct Step {
        int32_t lon;
        int32_t lat;
        size_t points;  // after the record
    };
    // Each record is compared with the last kept point, not with the last record. The fourth lies
    // only 72 units, or 0.00002 degrees, from the dropped third, but 0.00005 from the first, so it
    // is kept.
    const Step steps[] = {
        {kLon, kLat, 1},
        {kLon, kLat, 1},                   // the same position
        {kLon + kStep3, kLat, 1},          // 0.00003 away
        {kLon + kStep5, kLat, 2},          // 0.00005 away
        {kLon, 324000000, 2},              // 90 degrees north: dropped
        {kLon, -3600000, 3},               // negative integers are southern
        {-3600000, -3600000, 4},           // -1.0, -1.0: the sentinel
        {-3600000 + 36, -3600000, 5},      // 0.00001 after the sentinel: kept
    };
    for (const Step& s : steps) {
        m_dlg->AddGPSPoint(Record(s.lon, s.lat));
        EXPECT_EQ(m_dlg->GetPoints().size(), s.points) << s.lon << "," << s.lat;
    }
    EXPECT_EQ(AddPointStatements().size(), 5u);
    // The third kept point is the southern one: -3600000 units are exactly -1 degree, printed with
    // six decimals.
    EXPECT_EQ(AddPointStatements()[2], QStringLiteral("AddPoint(12.345678, -1.000000)"));
}

TEST_F(MapDlgTest, ClearButtonClearsPageAndPoints) {
    // Stored while the window is inactive and the track state is 0; the button must work in that
    // state too.
    m_dlg->AddGPSPoint(Record(kLon, kLat));
    m_dlg->Dlg_OnCommand(CMapDlgEventImp::kIdClear);
    EXPECT_EQ(m_statements, std::vector<QString>{QStringLiteral("Clear()")});
    EXPECT_TRUE(m_dlg->GetPoints().empty());
}

TEST_F(MapDlgTest, ModeBoxesActAsOneChoice) {
    CSFRadioBox* car = m_dlg->GetCarActive();
    CSFRadioBox* map = m_dlg->GetMapActive();
    map->SetCheck(1);  // as the box toggles itself before it reports
    m_dlg->RADIO_OnClicked(1, CMapDlgEventImp::kIdMapActive, POINT{0, 0});
    EXPECT_EQ(car->GetCheck(), 0);
    EXPECT_EQ(map->GetCheck(), 1);
    EXPECT_EQ(m_view->GetMode(), 1);

    // The handler has to check the box again, since one of the two must stay chosen. The mode does
    // not change, and the list at the end shows that no second SetMode(1) is sent.
    map->SetCheck(0);  // a click on the checked box would uncheck it
    m_dlg->RADIO_OnClicked(0, CMapDlgEventImp::kIdMapActive, POINT{0, 0});
    EXPECT_EQ(map->GetCheck(), 1);
    EXPECT_EQ(car->GetCheck(), 0);
    EXPECT_EQ(m_view->GetMode(), 1);

    car->SetCheck(1);
    m_dlg->RADIO_OnClicked(1, CMapDlgEventImp::kIdCarActive, POINT{0, 0});
    EXPECT_EQ(map->GetCheck(), 0);
    EXPECT_EQ(m_view->GetMode(), 0);

    m_dlg->RADIO_OnClicked(1, 999, POINT{0, 0});  // other ids are ignored
    const std::vector<QString> expected{QStringLiteral("SetMode(1)"), QStringLiteral("SetMode(0)")};
    EXPECT_EQ(m_statements, expected);
}

TEST_F(MapDlgTest, LayoutFollowsTheWindowAndRaisesLowHeights) {
    int w = 500;
    int h = 50;
    // Height is passed by reference and raised to 80 in place. The view then keeps 80 - 75 = 5
    // pixels.
    m_dlg->OnDlgSize(0, w, h);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(m_view->geometry(), QRect(1, 40, 498, 5));
    w = 1000;
    h = 700;
    m_dlg->OnDlgSize(0, w, h);
    EXPECT_EQ(m_view->geometry(), QRect(1, 40, 998, 625));
    RECT r{};
    m_dlg->GetClearButton()->GetBTNWindowRect(&r);
    // The button keeps its distance from the right and bottom edges: 1000 - 920 = 80 and 700 - 668
    // = 32.
    EXPECT_EQ(r.left, 920);
    EXPECT_EQ(r.top, 668);
}

}  // namespace

namespace {

// The watermark windows' record, which the map takes with its own fill: every
// slice of the frame is a piece of the skin's background picture of its size
// scale, and both pictures are there.
TEST(WaterMarkDialogStyleTest, SlicesLieInTheSkinPicturesOfBothScales) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // The pictures are read straight from the source tree, so the test needs no installed
        // skin. Scale 2 has its own folder.
        const QString dir = QStringLiteral(ORVANE_SOURCE_DIR "/resources/Skin/") +
                            (scale == 2 ? QStringLiteral("4K/") : QString());
        DialogStyle s;
        InitWaterMarkDialogStyle(s, scale);
        const QImage background(dir + QString::fromStdWString(s.strBgImage));
        ASSERT_FALSE(background.isNull()) << "no background picture";
        EXPECT_FALSE(QImage(dir + QString::fromStdWString(s.strFillImage)).isNull()) << "no fill picture";
        // Each slice is text of the form x,y,width,height, measured in pixels of the background
        // picture.
        const std::wstring* slices[] = {&s.strTopLeft, &s.strTop,         &s.strTopRight,   &s.strLeft,
                                        &s.strRight,   &s.strBottomLeft, &s.strBottom,     &s.strBottomRight};
        for (const std::wstring* slice : slices) {
            const QStringList v = QString::fromStdWString(*slice).split(QLatin1Char(','));
            // Must stop the test here, as the next line indexes all four parts. A size that is not
            // a number becomes 0, and the empty check below reports it.
            ASSERT_EQ(v.size(), 4) << QString::fromStdWString(*slice).toStdString();
            const QRect r(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
            EXPECT_FALSE(r.isEmpty()) << QString::fromStdWString(*slice).toStdString();
            EXPECT_TRUE(background.rect().contains(r)) << QString::fromStdWString(*slice).toStdString();
        }
        // The title lies in the top band the corners draw.
        const QStringList corner = QString::fromStdWString(s.strTopLeft).split(QLatin1Char(','));
        const QStringList title = QString::fromStdWString(s.strTitleRect).split(QLatin1Char(','));
        // Only the title needs its count checked; the corner was one of the slices in the loop
        // above.
        ASSERT_EQ(title.size(), 4);
        // Top plus height gives the title's lower edge, which may reach the corner's height but
        // not pass it.
        EXPECT_LE(title[1].toInt() + title[3].toInt(), corner[3].toInt());
    }
}

}  // namespace
