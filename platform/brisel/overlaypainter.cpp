/*
 * Paints one scene onto an image through a single QPainter, turning stored device-space and
 * text-space coordinates into pixels. DrawOverlays builds a short-lived drawer whose constructor
 * fixes the smoothing hints and whether text is possible; Draw then goes through rules, tracked
 * objects, typed shapes and text labels, so later kinds cover earlier ones. Polylines and boxes
 * send their edges to one segment routine, which relies on the pen colour and width remembered
 * beside the painter. The pen must therefore be set before any edge is drawn.
 */
#include "overlaypainter.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace Brisel {
namespace detail {

namespace {

constexpr double kDeviceUnits = kDeviceMax + 1;
// Pixel height of rule names and object ids; it stays the same for every picture size, whereas
// text items scale with the picture.
constexpr int kLabelPixels = 12;

bool CanDrawText()
{
    // The cast gives null both without an application object and with a plain QCoreApplication;
    // fonts need the GUI one.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QColor ToColour(uint32_t rgb)
{
    return QColor(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// The first colour that is set wins: the item's own, then the kind's option, then the built-in
// fallback.
QColor ShapeColour(int32_t own, const KindLook& look, uint32_t fallback)
{
    // The -1 marker has to be tested before ToColour, which keeps the low 24 bits and would turn
    // it into white.
    if (own != kDefaultColour) {
        return ToColour(static_cast<uint32_t>(own));
    }
    if (look.colour != kDefaultColour) {
        return ToColour(static_cast<uint32_t>(look.colour));
    }
    return ToColour(fallback);
}

class SceneDrawer {
public:
    // The scene is held by reference and must outlive the drawer; the painter stays active on the
    // image until the drawer is destroyed.
    SceneDrawer(QImage& image, const OverlayScene& scene)
        : m_size(image.size()), m_painter(&image), m_scene(scene), m_text(CanDrawText())
    {
        m_painter.setRenderHint(QPainter::Antialiasing, scene.smooth);
        m_painter.setRenderHint(QPainter::TextAntialiasing, scene.smooth);
        if (m_text) {
            QFont font = m_painter.font();
            font.setPixelSize(kLabelPixels);
            m_labelFont = font;
        }
    }

    void Draw()
    {
        const OverlayScene& s = m_scene;
        if (s.rules && s.rule.on) {
            for (const Shape& shape : *s.rules) {
                if (shape.direction && !(s.flags & FlagDirections)) {
                    continue;
                }
                DrawShape(shape, s.rule, kRuleColour, (s.flags & FlagRuleNames) != 0);
            }
        }
        // This list serves two kinds, so DrawObjects tests their switches itself: trails can show
        // while boxes are off.
        if (s.objects) {
            DrawObjects(*s.objects);
        }
        DrawTyped();
        if (s.texts && s.text.on && m_text) {
            DrawTexts(*s.texts);
        }
    }

private:
    QPointF Map(Point32 p) const { return MapDevicePoint(p, m_size); }

    // Records colour and width next to the painter's own pen because Segment fills rectangles,
    // which ignore the pen. A width below 1 is raised to 1, as a width of 0 would make those
    // rectangles empty.
    void SetPen(const QColor& colour, int32_t width)
    {
        QPen pen(colour);
        pen.setWidth(std::max(1, width));
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_penColour = colour;
        m_penWidth = std::max(1, width);
    }

    // One segment with the current pen. Without smoothing, horizontal and
    // vertical segments are filled as rectangles: the raster stroker spends
    // far longer on them, and boxes are most of what is drawn.
    void Segment(const QPointF& a, const QPointF& b)
    {
        const QPoint p = a.toPoint();
        const QPoint q = b.toPoint();
        if (!m_scene.smooth && (p.x() == q.x() || p.y() == q.y())) {
            // QRect's corners are inclusive. With width 2, a segment from (10,5) to (20,5) has
            // half = 1 and fills columns 9 to 20 and rows 4 to 5. Both ends are widened like the
            // sides, so the edges of a box meet without gaps at the corners.
            const int half = m_penWidth / 2;
            const QRect r(QPoint(std::min(p.x(), q.x()) - half, std::min(p.y(), q.y()) - half),
                          QPoint(std::max(p.x(), q.x()) - half + m_penWidth - 1,
                                 std::max(p.y(), q.y()) - half + m_penWidth - 1));
            m_painter.fillRect(r, m_penColour);
            return;
        }
        m_painter.drawLine(a, b);
    }

    void Path(const QPolygonF& points, bool closed)
    {
        for (int i = 0; i + 1 < points.size(); ++i) {
            Segment(points[i], points[i + 1]);
        }
        // With two points the closing segment would only retrace the first one.
        if (closed && points.size() > 2) {
            Segment(points.back(), points.front());
        }
    }

    void Box(const QPointF& topLeft, const QPointF& bottomRight)
    {
        const QPointF topRight(bottomRight.x(), topLeft.y());
        const QPointF bottomLeft(topLeft.x(), bottomRight.y());
        Path(QPolygonF({topLeft, topRight, bottomRight, bottomLeft}), true);
    }

    // Leaves a one-pixel pen in the painter while m_penWidth keeps its old value, so SetPen has to
    // run again before further lines. The point given to drawText is the start of the baseline,
    // which puts the label just above and right of the anchor.
    void DrawLabel(const QPointF& at, const std::string& text, const QColor& colour)
    {
        if (!m_text || text.empty()) {
            return;
        }
        m_painter.setFont(m_labelFont);
        m_painter.setPen(colour);
        m_painter.drawText(at + QPointF(2, -3), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }

    void DrawArrow(const QPointF& tail, const QPointF& head)
    {
        m_painter.drawLine(tail, head);
        // Running from head to tail makes the angle point back along the shaft, so each wing is
        // the shaft direction turned by 25 degrees. Below one pixel there is no usable direction
        // and the wings are left out.
        const QLineF line(head, tail);
        if (line.length() < 1.0) {
            return;
        }
        // Short arrows get smaller heads: a 10-pixel shaft has 5-pixel wings, a 100-pixel shaft
        // 12-pixel ones.
        const double headLength = std::min(12.0, line.length() / 2);
        for (double turn : {25.0, -25.0}) {
            QLineF wing = QLineF::fromPolar(headLength, line.angle() + turn);
            wing.translate(head);
            m_painter.drawLine(wing);
        }
    }

    void DrawShape(const Shape& shape, const KindLook& look, uint32_t fallback, bool withLabel)
    {
        if (shape.points.empty()) {
            return;
        }
        const QColor colour = ShapeColour(shape.colour, look, fallback);
        const int32_t width = shape.thin ? std::max(1, look.penWidth / 2) : look.penWidth;
        SetPen(colour, width);
        QPolygonF poly;
        for (const Point32& p : shape.points) {
            poly << Map(p);
        }
        switch (shape.form) {
        case ShapeForm::Polyline:
            Path(poly, false);
            break;
        case ShapeForm::Polygon:
            Path(poly, true);
            break;
        case ShapeForm::Rect:
            if (poly.size() >= 2) {
                const QRectF r(poly[0], poly[1]);
                if (shape.filled) {
                    // The fill goes down before the outline so that the border keeps its full
                    // colour.
                    QColor fill = colour;
                    fill.setAlpha(80);
                    m_painter.fillRect(r, fill);
                }
                Box(poly[0], poly[1]);
            }
            break;
        case ShapeForm::Ellipse:
            if (poly.size() >= 2) {
                // Radii can go through the point mapping because it scales without an offset; x
                // and y scale separately, so a circle in device space becomes an ellipse on a
                // picture that is not square.
                const QPointF radii = MapDevicePoint(shape.points[1], m_size);
                m_painter.drawEllipse(poly[0], radii.x(), radii.y());
            }
            break;
        case ShapeForm::Arrow:
            if (poly.size() >= 2) {
                DrawArrow(poly[0], poly[1]);
            }
            break;
        }
        if (withLabel) {
            DrawLabel(poly[0], shape.label, colour);
        }
    }

    void DrawObjects(const ObjectList& objects)
    {
        const OverlayScene& s = m_scene;
        for (const ObjectItem& o : objects) {
            // An alarm overrides both the object's own colour and the kind's option, but the trail
            // keeps the track colour.
            const QColor colour = o.alarm ? ToColour(kAlarmColour)
                                          : ShapeColour(o.colour, s.object, kObjectColour);
            if (s.track.on && o.trail.size() >= 2) {
                SetPen(ShapeColour(kDefaultColour, s.track, kTrackColour), s.track.penWidth);
                QPolygonF line;
                for (const Point32& p : o.trail) {
                    line << Map(p);
                }
                Path(line, false);
            }
            if (!s.object.on || o.boxes.size() < 2) {
                continue;
            }
            // Corners are stored in pairs, hence the step of 2. The first pair gets the full pen,
            // later ones half of it but at least 1.
            for (size_t k = 0; k + 1 < o.boxes.size(); k += 2) {
                SetPen(colour, k == 0 ? s.object.penWidth : std::max(1, s.object.penWidth / 2));
                Box(Map(o.boxes[k]), Map(o.boxes[k + 1]));
            }
            if (s.flags & FlagObjectIds) {
                DrawLabel(Map(o.boxes[0]), std::to_string(o.id), colour);
            }
        }
    }

    void DrawTyped()
    {
        if (!m_scene.typed.on) {
            return;
        }
        for (const auto& list : m_scene.typedLists) {
            if (!list) {
                continue;
            }
            for (const Shape& shape : *list) {
                DrawShape(shape, m_scene.typed, kTypedColour, false);
            }
        }
    }

    void DrawTexts(const TextList& texts)
    {
        for (const TextLabel& t : texts) {
            QFont font = m_painter.font();
            // Font size follows the picture height alone: 32 on a picture 1080 high gives 33.75,
            // rounded to 34. The minimum of 1 is needed because Qt rejects a pixel size of 0.
            const double pixels = std::max(1.0, t.fontSize * m_size.height() / double(kTextSpace));
            font.setPixelSize(static_cast<int>(std::lround(pixels)));
            m_painter.setFont(font);
            m_painter.setPen(ToColour(t.rgb));
            const QPointF at = MapTextPoint(t.x, t.y, m_size);
            // The text is clipped to this rectangle. A label at x = -1024 starts one picture width
            // left of the image, so two widths are needed to reach the right edge.
            m_painter.drawText(QRectF(at, QSizeF(m_size.width() * 2.0, pixels * 2.0)),
                               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                               QString::fromUtf8(t.text.data(), static_cast<int>(t.text.size())));
        }
    }

    QSize m_size;
    QPainter m_painter;
    const OverlayScene& m_scene;
    bool m_text;
    QFont m_labelFont;
    QColor m_penColour;
    int m_penWidth = 1;
};

}  // namespace

QPointF MapDevicePoint(Point32 p, QSize picture)
{
    // The product is formed in int before the division: 8191 times a side of 16384 is about 134
    // million and fits. Device x 4096 on a picture 1920 wide gives 960.
    return QPointF(p.x * picture.width() / kDeviceUnits, p.y * picture.height() / kDeviceUnits);
}

QPointF MapTextPoint(int32_t x, int32_t y, QSize picture)
{
    return QPointF(x * picture.width() / double(kTextSpace), y * picture.height() / double(kTextSpace));
}

void DrawOverlays(QImage& image, const OverlayScene& scene)
{
    if (image.isNull()) {
        return;
    }
    // The temporary is destroyed at the end of this statement, which ends painting before the
    // caller uses the image.
    SceneDrawer(image, scene).Draw();
}

}  // namespace detail
}  // namespace Brisel
