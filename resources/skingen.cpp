// Draws the skin images of the program's own screens (title bar, main
// window frame, the calendar's month buttons, program icon) with QPainter,
// at normal size into <out>/Skin/ and at double size into <out>/Skin/4K/,
// and the icon into <out>/.
// Usage: orvane_skingen <out folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

const QColor kBar(0x1d, 0x1d, 0x1d);
const QColor kAccent(0x35, 0xa3, 0x00);
const QColor kIcon(0xc8, 0xcd, 0xd6);

using Draw = std::function<void(QPainter&, int)>;

// Draws one image at one scale. The callback gets the same s and multiplies its coordinates by it.
// With transparent set to false the image starts out filled with kBar, so it has no see-through
// parts.
bool Save(const QString& folder, const QString& name, int w, int h, int s, const Draw& draw, bool transparent = true)
{
    QImage img(w * s, h * s, QImage::Format_ARGB32_Premultiplied);
    img.fill(transparent ? Qt::transparent : kBar);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, s);
    // Ends painting before the image is saved.
    p.end();
    return img.save(folder + QLatin1Char('/') + name);
}

// A 16 x 16 glyph button in four states.
bool Button(const QString& folder, const QString& base, int s, const std::function<void(QPainter&, int)>& glyph)
{
    const struct {
        const char* suffix;
        QColor fg;
        QColor bg;
    } states[] = {{"_n", kIcon, Qt::transparent},
                  {"_h", Qt::white, QColor(255, 255, 255, 40)},
                  {"_p", Qt::white, QColor(53, 163, 0, 160)},
                  {"_d", QColor(0x60, 0x64, 0x6b), Qt::transparent}};
    bool ok = true;
    for (const auto& st : states) {
        // Save comes before && so that the remaining states are still drawn after one has failed.
        // SkinFolder chains its calls in the same way.
        ok = Save(folder, base + QLatin1String(st.suffix) + QStringLiteral(".png"), 16, 16, s,
                  [&](QPainter& p, int k) {
                      p.setPen(Qt::NoPen);
                      p.setBrush(st.bg);
                      p.drawRoundedRect(QRectF(0, 0, 16 * k, 16 * k), 3 * k, 3 * k);
                      p.setPen(QPen(st.fg, 1.6 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                      // The background was filled without an outline; from here on it is the
                      // reverse, so the rectangles and circles of a glyph come out as outlines
                      // over the background.
                      p.setBrush(Qt::NoBrush);
                      glyph(p, k);
                  }) && ok;
    }
    return ok;
}

bool Logo(const QString& folder, int s)
{
    return Save(folder, QStringLiteral("logo.png"), 137, 24, s, [](QPainter& p, int k) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(2 * k, 2 * k, 20 * k, 20 * k));
        p.setBrush(Qt::white);
        QPainterPath play;
        play.moveTo(9 * k, 7 * k);
        play.lineTo(17 * k, 12 * k);
        play.lineTo(9 * k, 17 * k);
        play.closeSubpath();
        p.drawPath(play);
        QFont f(QStringLiteral("DejaVu Sans"));
        // A size in pixels rather than points, so the text grows with k and does not depend on the
        // screen's resolution.
        f.setPixelSize(13 * k);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kIcon);
        // The text starts 6 pixels after the disc, which ends at 22, and its box takes the rest of
        // the width: 28 + 109 = 137.
        p.drawText(QRectF(28 * k, 0, 109 * k, 24 * k), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Orvane"));
    });
}

bool Icon(const QString& folder)
{
    // The icon is made in one size, so the callback ignores the scale and uses plain pixels.
    return Save(folder, QStringLiteral("Tessaro.png"), 64, 64, 1, [](QPainter& p, int) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBar);
        p.drawRoundedRect(QRectF(0, 0, 64, 64), 12, 12);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(10, 10, 44, 44));
        p.setBrush(Qt::white);
        QPainterPath play;
        play.moveTo(26, 20);
        play.lineTo(44, 32);
        play.lineTo(26, 44);
        play.closeSubpath();
        p.drawPath(play);
    });
}

// The calendar's month buttons: a chevron pointing left (previous month) or
// right (next month), dark on the calendar's grey, in the icon format the
// calendar asks for.
bool MonthArrow(const QString& folder, const QString& name, int s, bool left)
{
    return Save(folder, name, 16, 16, s, [left](QPainter& p, int k) {
        p.setPen(QPen(kBar, 2.2 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two directions mirror each other in the 16-pixel width: 5 + 11 = 16 for the tip and
        // 10.5 + 5.5 = 16 for the back.
        const double tip = (left ? 5 : 11) * k, back = (left ? 10.5 : 5.5) * k;
        p.drawPolyline(QPolygonF({QPointF(back, 3 * k), QPointF(tip, 8 * k), QPointF(back, 13 * k)}));
    });
}

// Draws the set for one folder at one scale; main calls it once per size. A folder that cannot be
// made ends it at once, while a failed image lets the rest go on and turns the result false.
bool SkinFolder(const QString& folder, int s)
{
    if (!QDir().mkpath(folder))
        return false;
    bool ok = Logo(folder, s);
    // QImage picks the format from the ending of the name, so these two need Qt's plugin for ICO
    // images.
    ok = MonthArrow(folder, QStringLiteral("prevMonth.ico"), s, true) && ok;
    ok = MonthArrow(folder, QStringLiteral("nextMonth.ico"), s, false) && ok;
    ok = Button(folder, QStringLiteral("btn_close"), s, [](QPainter& p, int k) {
             p.drawLine(QPointF(4.5 * k, 4.5 * k), QPointF(11.5 * k, 11.5 * k));
             p.drawLine(QPointF(11.5 * k, 4.5 * k), QPointF(4.5 * k, 11.5 * k));
         }) && ok;
    ok = Button(folder, QStringLiteral("btn_minimize"), s, [](QPainter& p, int k) {
             p.drawLine(QPointF(4 * k, 11 * k), QPointF(12 * k, 11 * k));
         }) && ok;
    ok = Button(folder, QStringLiteral("btn_maximize"), s, [](QPainter& p, int k) {
             p.drawRect(QRectF(4 * k, 4 * k, 8 * k, 8 * k));
         }) && ok;
    ok = Button(folder, QStringLiteral("btn_restore"), s, [](QPainter& p, int k) {
             p.drawRect(QRectF(4 * k, 6 * k, 6 * k, 6 * k));
             // An open line for the window behind: it starts at the top of the front square, goes
             // round, and stops at (10, 10) on the front square's right side, so the hidden part
             // is left out.
             p.drawPolyline(QPolygonF({QPointF(6 * k, 6 * k), QPointF(6 * k, 4 * k), QPointF(12 * k, 4 * k),
                                       QPointF(12 * k, 10 * k), QPointF(10 * k, 10 * k)}));
         }) && ok;
    ok = Button(folder, QStringLiteral("btn_setting"), s, [](QPainter& p, int k) {
             p.drawEllipse(QPointF(8 * k, 8 * k), 2.5 * k, 2.5 * k);
             p.drawEllipse(QPointF(8 * k, 8 * k), 5.5 * k, 5.5 * k);
         }) && ok;
    ok = Button(folder, QStringLiteral("btn_cpu"), s, [](QPainter& p, int k) {
             p.drawRect(QRectF(4.5 * k, 4.5 * k, 7 * k, 7 * k));
             for (int i = 0; i < 3; ++i) {
                 // Pins at 6, 8 and 10 are centred on the chip, which spans 4.5 to 11.5. They
                 // start at its edge and run 2.5 outward, above and below.
                 const double x = (6 + 2 * i) * k;
                 p.drawLine(QPointF(x, 2 * k), QPointF(x, 4.5 * k));
                 p.drawLine(QPointF(x, 11.5 * k), QPointF(x, 14 * k));
             }
         }) && ok;
    // The main window's frame pieces (a dark band) and its tiled fill.
    ok = Save(folder, QStringLiteral("DlgBackgorund.png"), 148, 140, s,
              [](QPainter& p, int k) {
                  p.fillRect(QRectF(0, 0, 148 * k, 140 * k), QColor(0x23, 0x26, 0x2b));
                  p.setPen(QPen(QColor(0x3a, 0x40, 0x4a), k));
                  // Inset by half the pen's width, so the border falls on the outermost pixels:
                  // 0.5 + 147 + 0.5 = 148.
                  p.drawRect(QRectF(0.5 * k, 0.5 * k, 147 * k, 139 * k));
              },
              false) && ok;
    ok = Save(folder, QStringLiteral("bg_monitor.png"), 8, 8, s,
              [](QPainter& p, int k) { p.fillRect(QRectF(0, 0, 8 * k, 8 * k), QColor(0x17, 0x19, 0x1c)); }, false) &&
         ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is made, because that is when Qt loads its
    // platform plugin. With "offscreen" the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane_skingen <out folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = SkinFolder(out + QStringLiteral("/Skin"), 1);
    // The call comes before && so that the double-size set is drawn even if the first one failed.
    ok = SkinFolder(out + QStringLiteral("/Skin/4K"), 2) && ok;
    ok = Icon(out) && ok;
    return ok ? 0 : 1;
}
