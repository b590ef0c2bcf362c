#include "video/defaultlayouts.h"
#include "video/qtvideowindowlayout.h"

#include <gtest/gtest.h>

#include <QRegion>

#include <string>
#include <vector>

namespace {

QString Text(const CQTVideoWindowLayout& layout)
{
    QString s;
    layout.Serialize(s);
    return s;
}

CQTVideoWindowLayout Applied(int type, QSize size = QSize(400, 300))
{
    CQTVideoWindowLayout layout(1, 1, size);
    EXPECT_TRUE(layout.ApplyString(QString::fromUtf8(VideoWindowDefaultLayout(type))));
    return layout;
}

QRect Coords(int l, int t, int r, int b)
{
    QRect q;
    q.setCoords(l, t, r, b);
    return q;
}

}  // namespace

// Every default layout gives its window count, and its cells tile the area
// without overlap, also at a size that is not a multiple of the grid.
TEST(VideoWindowLayout, DefaultLayoutsTileTheArea)
{
    for (QSize size : {QSize(400, 300), QSize(1917, 1079)}) {
        for (int type = 0; type <= 9; ++type) {
            SCOPED_TRACE(type);
            const CQTVideoWindowLayout layout = Applied(type, size);
            ASSERT_EQ(layout.Count(), VideoWindowDefaultLayoutWindows(type));
            ASSERT_EQ(layout.CellRects().size(), layout.Count());
            QRegion covered;
            qint64 area = 0;
            for (int n = 0; n < layout.Count(); ++n) {
                const QRect r = layout.CellRect(n);
                ASSERT_TRUE(QRect(QPoint(0, 0), size).contains(r)) << n;
                EXPECT_FALSE(covered.intersects(r)) << n;
                covered += r;
                area += qint64(r.width()) * r.height();
            }
            EXPECT_EQ(area, qint64(size.width()) * size.height());
        }
    }
}

TEST(VideoWindowLayout, DefaultLayoutCellsAreComputedNotRead)
{
    // The string's own rectangle list does not matter: cell 0 is the top-left.
    EXPECT_EQ(Applied(LAYOUT_4).CellRect(0), QRect(0, 0, 200, 150));
    EXPECT_EQ(Applied(LAYOUT_6).CellRect(0), Coords(0, 0, 265, 199));
    EXPECT_EQ(Applied(LAYOUT_13).CellRect(5), Coords(100, 75, 299, 224));
    const CQTVideoWindowLayout twenty = Applied(LAYOUT_20);
    EXPECT_EQ(twenty.CellRect(0), Coords(0, 0, 197, 149));
    EXPECT_EQ(twenty.CellRect(1), Coords(198, 0, 399, 149));
    EXPECT_EQ(Applied(LAYOUT_36).CellRect(35), Coords(330, 250, 399, 299));
}

TEST(VideoWindowLayout, SmallestDefaultLayoutForAWindowCount)
{
    struct Case {
        int n, type, windows;
    } cases[] = {{0, -1, 0},  {-3, -1, 0}, {1, 0, 1},   {2, 1, 4},   {4, 1, 4},   {5, 2, 6},   {7, 3, 8},
                 {9, 4, 9},   {10, 5, 13}, {14, 6, 16}, {17, 8, 25}, {20, 8, 25}, {26, 9, 36}, {36, 9, 36},
                 {37, 1, 4},  {40, 1, 4}};
    for (const Case& c : cases) {
        int windows = -1;
        EXPECT_EQ(VideoWindowLayoutForAtLeast(c.n, &windows), c.type) << c.n;
        EXPECT_EQ(windows, c.windows) << c.n;
    }
}

TEST(VideoWindowLayout, LayoutTextForATypeNeverNull)
{
    EXPECT_EQ(VideoWindowLayoutText(LAYOUT_CUSTOM, nullptr), nullptr);
    EXPECT_STREQ(VideoWindowLayoutText(LAYOUT_CUSTOM, "1/1/1/4:3//"), "1/1/1/4:3//");
    EXPECT_EQ(VideoWindowLayoutText(11, "x"), nullptr);
    EXPECT_EQ(VideoWindowLayoutText(-1, "x"), nullptr);
    EXPECT_STREQ(VideoWindowLayoutText(LAYOUT_1, nullptr), VideoWindowDefaultLayout(LAYOUT_1));
}

TEST(VideoWindowLayout, SerializeAndRoundTrip)
{
    EXPECT_EQ(Text(CQTVideoWindowLayout(1, 1, QSize(400, 300))), QStringLiteral("1/1/1/400:300//0:0:399:299"));
    for (int type = 0; type <= 9; ++type) {
        const CQTVideoWindowLayout layout = Applied(type, QSize(1920, 1080));
        const QString text = Text(layout);
        CQTVideoWindowLayout again(3, 3, QSize(10, 10));
        ASSERT_TRUE(again.Parse(text)) << type;
        EXPECT_EQ(Text(again), text) << type;
        again.BuildEqualGrid();
        EXPECT_EQ(again.CellRects(), layout.CellRects()) << type;
    }
}

// Strings from the custom-layout file are outside input: anything malformed is
// rejected and leaves the layout as it was.
TEST(VideoWindowLayout, LayoutStringIntoACallersBuffer)
{
    const CQTVideoWindowLayout layout(1, 1, QSize(400, 300));
    const std::string text = "1/1/1/400:300//0:0:399:299";
    std::vector<char> buffer(text.size() + 1, 'x');
    EXPECT_EQ(layout.WriteLayoutString(buffer.data(), int(text.size())), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(text.size() + 1, 'x'));
    EXPECT_EQ(layout.WriteLayoutString(buffer.data(), int(buffer.size())), 1);
    EXPECT_STREQ(buffer.data(), text.c_str());
    EXPECT_EQ(layout.WriteLayoutString(nullptr, 100), 0);
}

TEST(VideoWindowLayout, MalformedStringsAreRejected)
{
    const char* cases[] = {
        "",
        "1/1/1/400:300/",                              // five parts
        "1/1/1/400:300///",                            // seven parts
        "0/1/1/400:300//",                             // zero rows
        "1/0/1/400:300//",                             // zero columns
        "-2/1/1/400:300//",                            // negative rows
        "65/1/1/400:300//",                            // too many rows
        "1/300/1/400:300//",                           // too many columns
        "x/1/1/400:300//",                             // not a number
        "1/1/1/400//",                                 // size without ':'
        "1/1/1/400:300:1//",                           // size with three fields
        "1/1/1/-400:300//",                            // negative size
        "1/1/1/70000:300//",                           // size out of range
        "2/2/4/400:300/0:1:0:145/",                    // short bar entry
        "2/2/4/400:300/0:1:0:145:200:155:9/",          // long bar entry
        "2/2/4/400:300/0:1:0:1a:200:155/",             // bad number in a bar
        "2/2/4/400:300/512:1:0:145:200:155/",          // bar outside the grid
        "2/2/4/400:300/65537:1:0:145:200:155/",        // vertical bar past the last column
        "2/2/4/400:300/131072:1:0:145:200:155/",       // unknown orientation bit
        "2/2/4/400:300/0:1:-5:145:200:155/",           // negative bar coordinate
        "2/2/4/400:300/0:1:0:145:200:155-/",           // empty bar entry
        "1/1/1/400:300//0:0:399",                      // short cell entry
        "1/1/1/400:300//0:0:399:299-0:0:1:1",          // more cells than units
        "1/1/1/400:300//0:0:-1:299",                   // negative cell coordinate
        "1/1/7/400:300//",                             // count beyond the units
    };
    CQTVideoWindowLayout layout = Applied(LAYOUT_6);
    const QString before = Text(layout);
    for (const char* c : cases) {
        EXPECT_FALSE(layout.Parse(QString::fromUtf8(c))) << c;
        EXPECT_EQ(Text(layout), before) << c;
        EXPECT_FALSE(layout.ApplyString(QString::fromUtf8(c))) << c;
        EXPECT_EQ(layout.Count(), 6) << c;
    }
}

TEST(VideoWindowLayout, MissingBarsCountAsHiddenAndAreWrittenBack)
{
    CQTVideoWindowLayout layout(1, 1, QSize(400, 300));
    ASSERT_TRUE(layout.ApplyString(QStringLiteral("2/2/4/400:300//")));
    EXPECT_EQ(layout.Count(), 1);
    EXPECT_EQ(layout.Bars().size(), 4);
    const QString text = Text(layout);
    EXPECT_FALSE(text.contains(QStringLiteral(":-"))) << text.toStdString();
    CQTVideoWindowLayout again;
    EXPECT_TRUE(again.Parse(text));
}

TEST(VideoWindowLayout, RowsAndColumnsGrowAndShrink)
{
    CQTVideoWindowLayout layout(1, 1, QSize(400, 300));
    EXPECT_EQ(layout.SetRows(1), 0);
    EXPECT_EQ(layout.SetRows(0), 0);
    ASSERT_EQ(layout.SetRows(3), 1);
    EXPECT_EQ(layout.Count(), 3);
    ASSERT_EQ(layout.Bars().size(), 2);
    for (const auto& bar : layout.Bars())
        EXPECT_EQ(bar.visible, 1);
    EXPECT_EQ(layout.CellRect(2), Coords(0, 200, 399, 299));
    ASSERT_EQ(layout.SetColumns(2), 1);
    EXPECT_EQ(layout.Count(), 6);
    EXPECT_EQ(layout.Bars().size(), 2 * 2 + 3 * 1);
    ASSERT_EQ(layout.SetColumns(1), 1);
    ASSERT_EQ(layout.SetRows(1), 1);
    EXPECT_TRUE(layout.Bars().isEmpty());
    EXPECT_EQ(layout.Count(), 1);

    // Hidden bars stay hidden and follow the new grid; the bars it gains show.
    using L = CQTVideoWindowLayout;
    ASSERT_TRUE(layout.ApplyString(QStringLiteral("2/2/4/400:300//")));
    ASSERT_EQ(layout.SetRows(3), 1);
    const struct {
        int key, visible;
    } bars[] = {{L::HorizontalKey(0, 0), 0}, {L::HorizontalKey(0, 1), 0}, {L::VerticalKey(0, 0), 0},
                {L::VerticalKey(1, 0), 0},   {L::HorizontalKey(1, 0), 1}, {L::HorizontalKey(1, 1), 1},
                {L::VerticalKey(2, 0), 1}};
    ASSERT_EQ(layout.Bars().size(), 7);
    for (const auto& b : bars) {
        ASSERT_TRUE(layout.Bars().contains(b.key)) << b.key;
        EXPECT_EQ(layout.Bars().value(b.key).visible, b.visible) << b.key;
    }
    EXPECT_EQ(layout.Bars().value(L::VerticalKey(1, 0)).rect, QRect(195, 100, 10, 100));
}

TEST(VideoWindowLayout, ScaleSpreadsTheRemainderOverTheLastRowAndColumn)
{
    CQTVideoWindowLayout layout = Applied(LAYOUT_4);
    EXPECT_EQ(layout.Scale(400, 300), 0);
    ASSERT_EQ(layout.Scale(403, 301), 1);
    EXPECT_EQ(layout.CellRect(3), Coords(201, 150, 402, 300));
    EXPECT_EQ(layout.Bars().value(CQTVideoWindowLayout::VerticalKey(1, 0)).rect, QRect(196, 150, 10, 151));
    EXPECT_EQ(layout.Bars().value(CQTVideoWindowLayout::HorizontalKey(0, 1)).rect, QRect(201, 145, 202, 10));
}

TEST(VideoWindowLayout, EditorSelectsAndTogglesWholeLines)
{
    // 2 x 2, all visible: the upper half of the vertical bar alone.
    CQTVideoWindowLayout four = Applied(LAYOUT_4);
    ASSERT_EQ(four.SelectBarAt(QPoint(200, 50)), 1);
    EXPECT_EQ(four.Selection().keys(), QList<int>{CQTVideoWindowLayout::VerticalKey(0, 0)});
    ASSERT_EQ(four.ToggleSelectedBars(), 1);
    EXPECT_EQ(four.Count(), 3);

    // Top units merged: the left half of the horizontal bar pulls in its other
    // half and the lower half of the vertical bar.
    ASSERT_EQ(four.SelectBarAt(QPoint(50, 150)), 1);
    EXPECT_EQ(four.Selection().keys(),
              (QList<int>{CQTVideoWindowLayout::HorizontalKey(0, 0), CQTVideoWindowLayout::HorizontalKey(0, 1),
                          CQTVideoWindowLayout::VerticalKey(1, 0)}));
    ASSERT_EQ(four.ToggleSelectedBars(), 1);
    EXPECT_EQ(four.Count(), 1);

    // Six windows: the hidden upper half inside cell 0 pulls in the hidden
    // half below it; showing them splits cell 0.
    CQTVideoWindowLayout six = Applied(LAYOUT_6);
    ASSERT_EQ(six.SelectBarAt(QPoint(133, 50)), 1);
    EXPECT_EQ(six.Selection().keys(),
              (QList<int>{CQTVideoWindowLayout::VerticalKey(0, 0), CQTVideoWindowLayout::VerticalKey(1, 0)}));
    ASSERT_EQ(six.ToggleSelectedBars(), 1);
    EXPECT_EQ(six.Count(), 7);

    EXPECT_EQ(six.SelectBarAt(QPoint(60, 40)), 0);
    EXPECT_EQ(six.ToggleSelectedBars(), 0);
}

TEST(VideoWindowLayout, EditorStrokesAndSelectionRegion)
{
    CQTVideoWindowLayout six = Applied(LAYOUT_6);
    ASSERT_EQ(six.Scale(800, 600), 1);
    // A visible vertical bar: one strip 2 px wide centred in the 10 px strip.
    const int visibleKey = CQTVideoWindowLayout::VerticalKey(2, 0);
    EXPECT_EQ(six.BarStrokes(visibleKey, 2, 4), QVector<QRect>{QRect(265, 400, 2, 200)});
    // A hidden horizontal bar: dashes of 6 px every 10 px, the last one cut.
    const auto dashes = six.BarStrokes(CQTVideoWindowLayout::HorizontalKey(0, 0), 2, 4);
    ASSERT_EQ(dashes.size(), 27);
    EXPECT_EQ(dashes[0], QRect(0, 198, 6, 4));
    EXPECT_EQ(dashes[1], QRect(10, 198, 6, 4));
    EXPECT_EQ(dashes.back(), QRect(260, 198, 6, 4));
    ASSERT_EQ(six.Scale(792, 600), 1);
    EXPECT_EQ(six.BarStrokes(CQTVideoWindowLayout::HorizontalKey(0, 0), 2, 4).back(), QRect(260, 198, 4, 4));
    EXPECT_TRUE(six.BarStrokes(12345, 2, 4).isEmpty());

    ASSERT_EQ(six.SelectBarAt(QPoint(264, 100)), 1);
    EXPECT_EQ(six.SelectionRegion().boundingRect(), QRect(259, 0, 10, 400));
}
