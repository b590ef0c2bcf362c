// Draws the skin images of the play area (play-window screen, play bar,
// layout bar and chooser, custom layout editor, fisheye popup) with QPainter,
// at normal size into <out>/Skin/ and at double size into <out>/Skin/4K/, and
// writes the list of their names to <out>/Skin/playarea-images.txt.
// Usage: orvane_playskingen <resources folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kIcon(0xc8, 0xcd, 0xd6);
const QColor kAccent(0x35, 0xa3, 0x00);
const QColor kDisabled(0x5a, 0x5e, 0x66);
const QColor kPanel(0x24, 0x24, 0x24);

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Names for the list file, in the order the functions below run. It also takes names of images
// that are drawn elsewhere, so a name here does not mean that this program made the file.
QStringList g_names;
// Root of the output. main sets it before the first Save, which builds its paths from it.
QString g_out;

// Runs the same callback twice, on a w x h image and on one of double size, and passes the scale s
// so that the callback can multiply its own coordinates. A 40 x 40 button gives images of 40 and
// 80 pixels under the same name in two folders, and the name is listed once.
bool Save(const QString& name, int w, int h, const std::function<void(QPainter&, int)>& draw)
{
    bool ok = true;
    for (int s : {1, 2}) {
        QImage img(w * s, h * s, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first. What the callback does not
        // paint stays see-through.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, s);
        // The painter has to let go of the image before it is saved.
        p.end();
        const QString folder = g_out + (s == 1 ? QStringLiteral("/Skin/") : QStringLiteral("/Skin/4K/"));
        // The save stands to the left of && so that it still runs when the other size has failed.
        ok = img.save(folder + name) && ok;
    }
    g_names << name;
    return ok;
}

// Round caps reach half the pen's width past the end points, so strokes go slightly outside the
// rectangle a glyph is given. The margin in Family leaves room for that.
QPen Pen(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// fillPath takes the colour directly and ignores the painter's pen and brush, so callers need not
// set either.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& col)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, col);
}

// Grid of rows x cols in r, with an optional big cell spanning span x span.
void Grid(QPainter& p, const QRectF& r, int rows, int cols, int span, const QColor& c)
{
    // The line width follows the size of the grid but stays at one pixel or more. In a 20 x 20
    // button r is 11.2 wide, which would give 0.8 and is raised to 1; at double size it is 1.6.
    p.setPen(Pen(c, std::max<qreal>(1.0, r.width() / 14)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    const qreal cw = r.width() / cols, ch = r.height() / rows;
    for (int i = 1; i < cols; ++i) {
        const qreal x = r.left() + i * cw;
        p.drawLine(QPointF(x, i < span ? r.top() + span * ch : r.top()), QPointF(x, r.bottom()));
    }
    // Row lines are cut the same way, starting to the right of the big cell.
    for (int j = 1; j < rows; ++j) {
        const qreal y = r.top() + j * ch;
        p.drawLine(QPointF(j < span ? r.left() + span * cw : r.left(), y), QPointF(r.right(), y));
    }
}

// A toggle or push button family in the given states, glyph in the state's colour.
void Family(const QString& stem, int w, int h, const QStringList& states, const Glyph& glyph, bool round = false)
{
    for (const QString& st : states) {
        // No branch matches "_n", so it keeps these defaults: the plain icon colour on no
        // background. An unknown suffix would look the same.
        QColor fg = kIcon, bg = Qt::transparent;
        if (st == QLatin1String("_h")) {
            fg = Qt::white;
            bg = QColor(255, 255, 255, 36);
        } else if (st == QLatin1String("_p") || st == QLatin1String("_check")) {
            fg = Qt::white;
            // The green of kAccent (0x35 is 53, 0xa3 is 163) at 170 of 255 opacity, so the bar
            // behind shows through a little.
            bg = QColor(53, 163, 0, 170);
        } else if (st == QLatin1String("_d")) {
            fg = kDisabled;
        }
        // Capturing by reference works because Save calls the lambda before it returns, while fg,
        // bg and glyph are still alive.
        Save(stem + st + QStringLiteral(".png"), w, h, [&](QPainter& p, int s) {
            const QRectF all(0, 0, w * s, h * s);
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            if (round)
                p.drawEllipse(all.adjusted(s, s, -s, -s));
            else
                p.drawRoundedRect(all, 3 * s, 3 * s);
            // The margin is 22% of the shorter side. A 20 x 20 button gets 4.4 on each side and an
            // 11.2 x 11.2 glyph area; at double size these become 8.8 and 22.4.
            const qreal m = std::min(w, h) * s * 0.22;
            // The glyph starts with no pen and with the background brush still set. One that draws
            // strokes must set a pen first, and closed shapes it draws are filled with bg again
            // unless it clears the brush.
            glyph(p, all.adjusted(m, m, -m, -m), fg);
        });
    }
}

// The usual four states. Dialogs also uses this list to name shared buttons that it does not draw.
const QStringList kNHPD = {QStringLiteral("_n"), QStringLiteral("_h"), QStringLiteral("_p"), QStringLiteral("_d")};

Glyph GridGlyph(int rows, int cols, int span)
{
    // Captures by value, since the returned glyph outlives the arguments of this call.
    return [=](QPainter& p, const QRectF& r, const QColor& c) { Grid(p, r, rows, cols, span, c); };
}

// The glyphs get r already scaled and inset by Family, so they place their points as fractions of
// it and need no scale of their own.
void PlayBar()
{
    Family(QStringLiteral("btn_start"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.fillRect(QRectF(r.left(), r.top(), r.width() * 0.18, r.height()), c);
        // The tip stops at 25% of the width, which leaves a gap of 7% after the 18% bar.
        Triangle(p, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.left() + r.width() * 0.25, r.center().y()}, c);
    });
    auto sync = [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 8));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.3), QPointF(r.right(), r.top() + r.height() * 0.3));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.7), QPointF(r.right(), r.top() + r.height() * 0.7));
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    };
    // This button has a "_check" image and no "_h", so it cannot use kNHPD.
    Family(QStringLiteral("btn_syn"), 20, 20,
           {QStringLiteral("_check"), QStringLiteral("_n"), QStringLiteral("_p"), QStringLiteral("_d")}, sync);
    Family(QStringLiteral("btn_playback"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        Triangle(p, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.left(), r.center().y()}, c);
    });
    Family(QStringLiteral("btn_parse"), 40, 40, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        // With bars a quarter of the width, the left one spans 0.15 to 0.40 and the right one 0.60
        // to 0.85, so the pair is centred with a gap of 0.20.
        const qreal bw = r.width() * 0.25;
        p.fillRect(QRectF(r.left() + bw * 0.6, r.top(), bw, r.height()), c);
        p.fillRect(QRectF(r.right() - bw * 1.6, r.top(), bw, r.height()), c);
    }, true);
    Family(QStringLiteral("btn_pla"), 40, 40, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        // Starting at 15% moves the triangle's centre of gravity from 0.33 to about 0.43 of the
        // width, nearer the middle of the round button.
        Triangle(p, {r.left() + r.width() * 0.15, r.top()}, {r.left() + r.width() * 0.15, r.bottom()},
                 {r.right(), r.center().y()}, c);
    }, true);
    Family(QStringLiteral("btn_stop"), 20, 20, kNHPD,
           [](QPainter& p, const QRectF& r, const QColor& c) { p.fillRect(r.adjusted(1, 1, -1, -1), c); });
    Family(QStringLiteral("btn_prev"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.fillRect(QRectF(r.left(), r.top(), r.width() * 0.18, r.height()), c);
        Triangle(p, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.left() + r.width() * 0.25, r.center().y()}, c);
    });
    Family(QStringLiteral("btn_next"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.fillRect(QRectF(r.right() - r.width() * 0.18, r.top(), r.width() * 0.18, r.height()), c);
        Triangle(p, {r.left(), r.top()}, {r.left(), r.bottom()}, {r.right() - r.width() * 0.25, r.center().y()}, c);
    });
    Family(QStringLiteral("btn_repeat"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 8));
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // starts at 30 degrees and sweeps 300, which leaves a gap of 60 degrees on the right; the
        // arrow head below sits at the gap's upper end.
        p.drawArc(r, 30 * 16, 300 * 16);
        Triangle(p, {r.right() - r.width() * 0.2, r.top()}, {r.right(), r.top() + r.height() * 0.35},
                 {r.right() - r.width() * 0.45, r.top() + r.height() * 0.3}, c);
    });
    Family(QStringLiteral("btn_Videoplayback"), 20, 20, kNHPD, GridGlyph(2, 2, 0));
    Family(QStringLiteral("btn_rate-last"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        // The two triangles share the width, half each, and the right one's tip touches the middle
        // of the left one's base.
        Triangle(p, {r.center().x(), r.top()}, {r.center().x(), r.bottom()}, {r.left(), r.center().y()}, c);
        Triangle(p, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.center().x(), r.center().y()}, c);
    });
    Family(QStringLiteral("btn_rate-next"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        Triangle(p, {r.left(), r.top()}, {r.left(), r.bottom()}, {r.center().x(), r.center().y()}, c);
        Triangle(p, {r.center().x(), r.top()}, {r.center().x(), r.bottom()}, {r.right(), r.center().y()}, c);
    });
    // Shared by the volume and silence buttons, which both capture a copy. The shape ends at 55%
    // of the width, so the right part stays free for the sound wave or the cross.
    auto speaker = [](QPainter& p, const QRectF& r, const QColor& c) {
        QPainterPath s;
        s.moveTo(r.left(), r.top() + r.height() * 0.33);
        s.lineTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.33);
        s.lineTo(r.left() + r.width() * 0.55, r.top());
        s.lineTo(r.left() + r.width() * 0.55, r.bottom());
        s.lineTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.67);
        s.lineTo(r.left(), r.top() + r.height() * 0.67);
        s.closeSubpath();
        p.fillPath(s, c);
    };
    Family(QStringLiteral("btn_volume"), 20, 20, {QStringLiteral("_n"), QStringLiteral("_h")},
           [speaker](QPainter& p, const QRectF& r, const QColor& c) {
               speaker(p, r, c);
               p.setPen(Pen(c, r.width() / 10));
               // Sweeps from 50 degrees below the horizontal to 50 above it, so the wave bulges to
               // the right, away from the speaker.
               p.drawArc(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.2, r.width() * 0.6,
                                r.height() * 0.6), -50 * 16, 100 * 16);
           });
    Family(QStringLiteral("btn_silence"), 20, 20, {QStringLiteral("_n"), QStringLiteral("_h")},
           [speaker](QPainter& p, const QRectF& r, const QColor& c) {
               speaker(p, r, c);
               p.setPen(Pen(c, r.width() / 10));
               p.drawLine(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.3),
                          QPointF(r.right(), r.top() + r.height() * 0.7));
               p.drawLine(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.7),
                          QPointF(r.right(), r.top() + r.height() * 0.3));
           });
    // The volume slider's sprite is the program's shared one (the detail
    // timeline cuts its zoom slider from the same image).
    g_names << QStringLiteral("slider_play-time.png");
}

void Layouts()
{
    struct G {
        const char* stem;
        int rows, cols, span;
    };
    // The cell count follows from the grid and its big cell: btn_win6 has 9 - 4 + 1 = 6 cells,
    // btn_win8 has 16 - 9 + 1 = 8 and btn_win13 has 16 - 4 + 1 = 13. With span 0 it is rows times
    // columns.
    const G grids[] = {{"btn_win1", 1, 1, 0},  {"btn_win4", 2, 2, 0},  {"btn_win6", 3, 3, 2},
                       {"btn_win8", 4, 4, 3},  {"btn_win9", 3, 3, 0},  {"btn_win13", 4, 4, 2},
                       {"btn_win16", 4, 4, 0}, {"btn_win25", 5, 5, 0}, {"btn_win36", 6, 6, 0}};
    for (const G& g : grids)
        Family(QString::fromLatin1(g.stem), 20, 20, kNHPD, GridGlyph(g.rows, g.cols, g.span));
    Family(QStringLiteral("btn_layout"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        Grid(p, r, 3, 3, 2, c);
        // Takes the glyph's colour apart to rebuild it with alpha 90, so the big cell is tinted to
        // match the grid lines in whatever state is being drawn.
        p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() * 0.6, r.height() * 0.6), QColor(c.red(), c.green(),
                                                                                               c.blue(), 90));
    });
    Family(QStringLiteral("btn_win-more"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The width is 4.5 dots. The dots step by (width - d) / 2, or 1.75 d, so the gaps are 0.75
        // d and the outer dots touch the sides of r.
        const qreal d = r.width() / 4.5;
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(r.left() + i * (r.width() - d) / 2, r.center().y() - d / 2, d, d));
    });
    // Slot icons of the custom layout editor: the whole 167 x 47 slot, the
    // grid at its left, the slot's label drawn by the radio to the right.
    struct S {
        const char* name;
        int rows, cols, span;
    };
    const S slotIcons[] = {{"layout 1", 1, 1, 0},  {"layout 4", 2, 2, 0},  {"layout 6", 3, 3, 2},
                       {"layout 8", 4, 4, 3},  {"layout 9", 3, 3, 0},  {"layout 13", 4, 4, 2},
                       {"layout 16", 4, 4, 0}, {"layout 20", 5, 5, 2}, {"layout 25", 5, 5, 0},
                       {"layout 36", 6, 6, 0}};
    for (const S& sl : slotIcons) {
        for (const char* st : {"_n", "_h"}) {
            // st[1] is the letter after the underscore.
            const bool hover = st[1] == 'h';
            Save(QString::fromLatin1(sl.name) + QLatin1String(st) + QStringLiteral(".png"), 167, 47,
                 [&](QPainter& p, int s) {
                     // The slot is filled to its edges, so this image has no see-through part,
                     // unlike the glyph buttons.
                     p.fillRect(QRectF(0, 0, 167 * s, 47 * s), hover ? QColor(0x3e, 0x3e, 0x3e) : kPanel);
                     Grid(p, QRectF(24 * s, 8 * s, 40 * s, 30 * s), sl.rows, sl.cols, sl.span,
                          hover ? QColor(0x52, 0xc8, 0x13) : kIcon);
                 });
        }
    }
}

// Draws what shows in and around the play windows: placeholders, thumbnails and tool buttons.
// Pictures made directly with Save give their coordinates in normal-size pixels times s, while the
// ones made through Family work in r.
void Screen()
{
    g_names << QStringLiteral("bg_monitor.png");  // shared with the watermark window
    Save(QStringLiteral("pic_home bg.png"), 521, 463, [](QPainter& p, int s) {
        // 260.5 is half of the 521 width, but 200 is less than half of the 463 height, so the
        // drawing sits above the middle.
        const QPointF c(260.5 * s, 200 * s);
        p.setPen(Pen(QColor(0x3a, 0x3d, 0x42), 6 * s));
        p.setBrush(QColor(0x22, 0x24, 0x27));
        p.drawRoundedRect(QRectF(c.x() - 120 * s, c.y() - 80 * s, 240 * s, 160 * s), 16 * s, 16 * s);
        Triangle(p, {c.x() - 30 * s, c.y() - 45 * s}, {c.x() - 30 * s, c.y() + 45 * s}, {c.x() + 45 * s, c.y()},
                 QColor(0x35, 0xa3, 0x00, 200));
    });
    for (const char* st : {"_n", "_h", "_p", "_d"}) {
        // "_d" takes the last arm, as would any letter other than n, h or p.
        const QColor fill = st[1] == 'n' ? kAccent : st[1] == 'h' ? QColor(0x45, 0xc3, 0x10)
                          : st[1] == 'p' ? QColor(0x28, 0x80, 0x00) : kDisabled;
        Save(QStringLiteral("open_button") + QLatin1String(st) + QStringLiteral(".png"), 130, 50,
             [fill](QPainter& p, int s) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(fill);
                 p.drawRoundedRect(QRectF(0, 0, 130 * s, 50 * s), 6 * s, 6 * s);
             });
    }
    Save(QStringLiteral("NoVideo.png"), 64, 48, [](QPainter& p, int si) {
        // The scale is copied into a qreal because the braced points passed to Triangle below
        // become QPointF, and an int product inside braces would be a narrowing conversion that
        // does not compile.
        const qreal s = si;
        p.setPen(Pen(QColor(0x3c, 0x3f, 0x44), 3 * s));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8 * s, 10 * s, 36 * s, 28 * s), 4 * s, 4 * s);
        // The triangle's tip touches the right side of the body, at 8 + 36 = 44.
        Triangle(p, {44 * s, 24 * s}, {58 * s, 14 * s}, {58 * s, 34 * s}, QColor(0x3c, 0x3f, 0x44));
    });
    // Thumbnail pictures of the file list: a recording that failed to load,
    // and a protected one.
    Save(QStringLiteral("pic_load failed.png"), 160, 120, [](QPainter& p, int si) {
        const qreal s = si;
        p.fillRect(QRectF(0, 0, 160 * s, 120 * s), QColor(0x19, 0x19, 0x19));
        p.setPen(Pen(QColor(0xc0, 0x40, 0x30), 6 * s));
        p.drawEllipse(QPointF(80 * s, 60 * s), 28 * s, 28 * s);
        // The stroke runs 18 each way on both axes, about 25.5 from the centre. The ring has
        // radius 28 and a pen of 6, so its inner edge is at 25 and the ends of the stroke join it.
        p.drawLine(QPointF(62 * s, 42 * s), QPointF(98 * s, 78 * s));
    });
    Save(QStringLiteral("pic_video_security.png"), 160, 120, [](QPainter& p, int si) {
        const qreal s = si;
        p.fillRect(QRectF(0, 0, 160 * s, 120 * s), QColor(0x19, 0x19, 0x19));
        p.setPen(Pen(kIcon, 5 * s));
        p.setBrush(Qt::NoBrush);
        // Half a turn from three o'clock draws the upper half of the box. It ends at 28 + 18 = 46,
        // the height at which the body's top edge begins.
        p.drawArc(QRectF(64 * s, 28 * s, 32 * s, 36 * s), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(56 * s, 46 * s, 48 * s, 40 * s), 5 * s, 5 * s);
    });
    // The close button has no disabled image, hence the shorter list.
    const QStringList nhp = {QStringLiteral("_n"), QStringLiteral("_h"), QStringLiteral("_p")};
    Family(QStringLiteral("btn_videoclose"), 16, 16, nhp, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 5));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    });
    // The top tool bar shows these three disabled until a recording plays.
    Family(QStringLiteral("btn_videosnap"), 16, 16, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 7));
        p.drawRect(r.adjusted(0, r.height() * 0.2, 0, 0));
        // The body starts 20% down, so its middle is at 0.6 of the height. Moving the lens down by
        // 0.1 from the centre of r puts it there.
        p.drawEllipse(r.center() + QPointF(0, r.height() * 0.1), r.width() / 5, r.width() / 5);
    });
    Family(QStringLiteral("btn_local-amplification"), 16, 16, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 7));
        p.drawEllipse(QRectF(r.left(), r.top(), r.width() * 0.7, r.height() * 0.7));
        // The circle is 0.7 wide and its edge crosses the diagonal at 0.35 + 0.35 x 0.71, about
        // 0.6, which is where the handle starts.
        p.drawLine(QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.6), r.bottomRight());
    });
    Family(QStringLiteral("btn_drag"), 16, 16, kNHPD,
           [](QPainter& p, const QRectF& r, const QColor& c) {
               p.setPen(Pen(c, r.width() / 7));
               p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
               p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
           });
    Save(QStringLiteral("btn_listContract.png"), 20, 100, [](QPainter& p, int si) {
        const qreal s = si;
        // The strip takes 14 of the 20 columns and the other 6 stay see-through. The arrow on it
        // points left.
        p.fillRect(QRectF(0, 0, 14 * s, 100 * s), QColor(0x2a, 0x2c, 0x30));
        Triangle(p, {9 * s, 44 * s}, {9 * s, 56 * s}, {3 * s, 50 * s}, kIcon);
    });
    Save(QStringLiteral("btn_listExpend.png"), 20, 100, [](QPainter& p, int si) {
        const qreal s = si;
        p.fillRect(QRectF(0, 0, 14 * s, 100 * s), QColor(0x2a, 0x2c, 0x30));
        // The base is on the left and the tip on the right, so this arrow points the opposite way
        // to the one in btn_listContract.png.
        Triangle(p, {4 * s, 44 * s}, {4 * s, 56 * s}, {10 * s, 50 * s}, kIcon);
    });
    Save(QStringLiteral("btn_drag screen.png"), 12, 12, [](QPainter& p, int s) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5a, 0x5e, 0x66));
        // Draws diagonals of 1, 2 and 3 dots, starting from the lower right corner. The first dot
        // is at (10, 10) and ends at 12, the edge of the image; the next two are at (10, 6) and
        // (6, 10).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                p.drawRect(QRectF((10 - 4 * j) * s, (10 - 4 * (i - j)) * s - 0, 2 * s, 2 * s));
    });
    Save(QStringLiteral("parting line.png"), 2, 8, [](QPainter& p, int s) { p.fillRect(0, 0, 2 * s, 8 * s, QColor(0x44, 0x47, 0x4d)); });
    // Returns a glyph with four corner marks. The inner lambda copies inward, because it is used
    // after this call has returned.
    auto corners = [](bool inward) {
        return [inward](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(Pen(c, r.width() / 7));
            // Arms of 0.35 leave 0.3 of the side open between neighbouring marks, in both
            // variants.
            const qreal k = r.width() * 0.35;
            const QPointF cs[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
            // Signs that lead from each corner into the rectangle, in the same clockwise order as
            // cs. The two arrays must be kept in step with it.
            const int dx[4] = {1, -1, -1, 1}, dy[4] = {1, 1, -1, -1};
            for (int i = 0; i < 4; ++i) {
                // Outward marks start in the corner and run along the sides. Inward ones start k
                // inside and run back to the sides. With a width of 10, k is 3.5: the top left
                // mark goes from (0, 0) to (3.5, 0) and (0, 3.5), or from (3.5, 3.5) to (0, 3.5)
                // and (3.5, 0).
                const QPointF o = inward ? cs[i] + QPointF(dx[i] * k, dy[i] * k) : cs[i];
                const int sx = inward ? -dx[i] : dx[i], sy = inward ? -dy[i] : dy[i];
                p.drawLine(o, o + QPointF(sx * k, 0));
                p.drawLine(o, o + QPointF(0, sy * k));
            }
        };
    };
    Family(QStringLiteral("btn_fullscreen"), 20, 20, kNHPD, corners(false));
    Family(QStringLiteral("btn_ifullscreen"), 20, 20, kNHPD, corners(true));
    Family(QStringLiteral("btn_fisheye"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 8));
        p.drawEllipse(r);
        p.drawEllipse(r.center(), r.width() / 6, r.width() / 6);
    });
    Family(QStringLiteral("btn_adjust"), 20, 20, kNHPD, [](QPainter& p, const QRectF& r, const QColor& c) {
        p.setPen(Pen(c, r.width() / 8));
        p.drawEllipse(r);
        QPainterPath half;
        half.moveTo(r.center().x(), r.top());
        // arcTo counts in whole degrees, unlike drawArc. From 90, the top, it sweeps 180
        // counter-clockwise along the left side to the bottom, and closing the path adds the
        // straight edge down the middle.
        half.arcTo(r, 90, 180);
        half.closeSubpath();
        p.fillPath(half, c);
    });
    Family(QStringLiteral("btn_split3"), 20, 20, kNHPD, GridGlyph(2, 2, 2));
}

void Dialogs()
{
    // Nine-part backgrounds: a dark body with a lighter title strip.
    auto frame = [](const QString& name, int w, int h, int title) {
        Save(name, w, h, [=](QPainter& p, int s) {
            p.fillRect(QRectF(0, 0, w * s, h * s), QColor(0x1d, 0x1d, 0x1d));
            // A title of 0 makes this rectangle empty, so Frame.png gets no strip.
            p.fillRect(QRectF(0, 0, w * s, title * s), QColor(0x2b, 0x2d, 0x31));
            p.setPen(QPen(QColor(0x3a, 0x3d, 0x42), s));
            p.setBrush(Qt::NoBrush);
            // The pen is s wide and centred on its line, so moving the line in by half of that
            // puts the border exactly on the outermost pixels. At normal size and width 156 it
            // covers 0 to 1 and 155 to 156.
            p.drawRect(QRectF(0.5 * s, 0.5 * s, w * s - s, h * s - s));
        });
    };
    frame(QStringLiteral("Frame.png"), 156, 64, 0);
    frame(QStringLiteral("fisheye pop_bg.png"), 200, 202, 27);
    Save(QStringLiteral("bg_layout.png"), 8, 8, [](QPainter& p, int s) { p.fillRect(0, 0, 8 * s, 8 * s, QColor(0x1d, 0x1d, 0x1d)); });
    // The editor's frame, close button and text buttons are the program's
    // shared images (drawn by the recorder-disk tools' skin script).
    for (const char* shared : {"DlgBackgorund.png", "btn_close", "btn_common 01", "btn_common 02"}) {
        const QString name = QString::fromLatin1(shared);
        // A full file name is listed as it stands. The other entries are button stems and expand
        // to four names, so btn_close gives btn_close_n.png, btn_close_h.png and so on.
        if (name.endsWith(QLatin1String(".png"))) {
            g_names << name;
            continue;
        }
        for (const QString& st : kNHPD)
            g_names << name + st + QStringLiteral(".png");
    }
    Save(QStringLiteral("spiner_time_normal.png"), 68, 20, [](QPainter& p, int s) {
        p.setPen(QPen(QColor(0x3a, 0x3d, 0x42), s));
        p.setBrush(QColor(0x14, 0x14, 0x14));
        p.drawRoundedRect(QRectF(0.5 * s, 0.5 * s, 67 * s, 19 * s), 2 * s, 2 * s);
    });
    for (const char* dir : {"spiner_up", "spiner_down"}) {
        // Index 7 is the first letter after "spiner_", u or d.
        const bool up = dir[7] == 'u';
        // The margin comes from the shorter side, 10, so it is 2.2 and the arrow gets 7.6 x 5.6.
        Family(QString::fromLatin1(dir), 12, 10, kNHPD, [up](QPainter& p, const QRectF& r, const QColor& c) {
            if (up)
                Triangle(p, {r.left(), r.bottom()}, {r.right(), r.bottom()}, {r.center().x(), r.top()}, c);
            else
                Triangle(p, {r.left(), r.top()}, {r.right(), r.top()}, {r.center().x(), r.bottom()}, c);
        });
    }
}

void Fisheye()
{
    // Install types: a lens seen from the ceiling, the wall and the floor.
    struct M {
        const char* stem;
        int angle;
    };
    for (const M& m : {M{"radio_topmount", 0}, M{"radio_sidemount", 90}, M{"radio_floormount", 180}}) {
        Family(QString::fromLatin1(m.stem), 33, 33, {QStringLiteral("_n"), QStringLiteral("_h"), QStringLiteral("_p"),
                                                     QStringLiteral("_d")},
               [m](QPainter& p, const QRectF& r, const QColor& c) {
                   // Saving and restoring keeps the move and the rotation inside this glyph. With
                   // the origin at the centre of r, one drawing serves the three mounts: the bar
                   // is on top at 0 degrees, on the right at 90 and at the bottom at 180.
                   p.save();
                   p.translate(r.center());
                   p.rotate(m.angle);
                   const qreal k = r.width() / 2;
                   p.fillRect(QRectF(-k, -k, 2 * k, k * 0.25), c);
                   p.setPen(Pen(c, k / 5));
                   // The lower half of an ellipse whose centre is at -0.3 k, so the lens hangs
                   // below the bar and reaches down to 0.5 k.
                   p.drawArc(QRectF(-k * 0.7, -k * 1.1, k * 1.4, k * 1.6), 180 * 16, 180 * 16);
                   p.restore();
               });
    }
    // Display modes 0..15: a panorama, a circle split in parts, or a grid.
    for (int i = 0; i <= 15; ++i) {
        // Number 10 gets no images and no entries in the list, so the numbering has a gap.
        if (i == 10)
            continue;
        Family(QStringLiteral("radio_submode%1").arg(i), 25, 25, kNHPD, [i](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(Pen(c, r.width() / 10));
            p.setBrush(Qt::NoBrush);
            // Has to be tested first: 0 is divisible by 3 and would otherwise be drawn as a grid.
            if (i == 0) {
                p.drawEllipse(r);
            } else if (i % 3 == 1) {
                p.drawRect(r.adjusted(0, r.height() * 0.25, 0, -r.height() * 0.25));
                // Mode 1 is a single strip; 4, 7 and 13 get a dividing line in the middle.
                if (i > 1)
                    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.25),
                               QPointF(r.center().x(), r.bottom() - r.height() * 0.25));
            } else if (i % 3 == 2) {
                p.drawEllipse(r);
                // The number of spokes is i % 5 + 1: 3 for mode 2, 1 for 5, 4 for 8, 2 for 11 and
                // 5 for 14. They are spread evenly over the full turn, beginning with the one that
                // points right.
                for (int k = 0; k < (i % 5) + 1; ++k) {
                    const qreal a = k * M_PI * 2 / ((i % 5) + 1);
                    p.drawLine(r.center(), r.center() + QPointF(std::cos(a), std::sin(a)) * r.width() / 2);
                }
            } else {
                // The multiples of 3 from 3 up: the odd ones (3, 9, 15) get three columns and the
                // even ones (6, 12) two.
                Grid(p, r, 2, i % 2 ? 3 : 2, 0, c);
            }
        });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes argc by reference and removes the options Qt itself understands, so the check below
    // counts what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane_playskingen <resources folder>\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // Creates the missing parents too, so Skin exists for the normal-size images.
    QDir().mkpath(g_out + QStringLiteral("/Skin/4K"));
    // These calls fill g_names and must come before the list is written. Their order is the order
    // of the names in the file.
    PlayBar();
    Layouts();
    Screen();
    Dialogs();
    Fisheye();
    QFile list(g_out + QStringLiteral("/Skin/playarea-images.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 1;
    QTextStream out(&list);
    for (const QString& n : g_names)
        out << n << '\n';
    return 0;
}
