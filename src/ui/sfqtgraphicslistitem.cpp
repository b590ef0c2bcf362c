#include "sfqtgraphicslistitem.h"

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QTextDocument>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <utility>
#include <vector>

#include "sfqtgraphiclist.h"
#include "ui/sfmemorypictures.h"
#include "sfskinpath.h"
#include "sftext.h"

CSFQTGraphicsListItem::CSFQTGraphicsListItem()
    : m_title(new QGraphicsSimpleTextItem(this)),
      m_time(new QGraphicsSimpleTextItem(this)),
      m_size(new QGraphicsSimpleTextItem(this)),
      m_pictureItem(new QGraphicsPixmapItem(this)) {
  setAcceptHoverEvents(true);
  m_title->setBrush(QColor(0xFF, 0xFF, 0xFF));
  m_time->setBrush(QColor(145, 145, 145));
  m_size->setBrush(QColor(145, 145, 145));
  // The card takes the pointer events; its texts only show.
  for (QGraphicsItem* child : {static_cast<QGraphicsItem*>(m_title), static_cast<QGraphicsItem*>(m_time),
                               static_cast<QGraphicsItem*>(m_size), static_cast<QGraphicsItem*>(m_pictureItem)}) {
    child->setAcceptedMouseButtons(Qt::NoButton);
    child->setAcceptHoverEvents(false);
  }
  SetSize(10, 10, 1);
}

CSFQTGraphicsListItem::~CSFQTGraphicsListItem() {
  delete m_title;
  delete m_time;
  delete m_size;
  delete m_pictureItem;
}

void CSFQTGraphicsListItem::SetSize(int w, int h, int scale) {
  prepareGeometryChange();
  m_width = w;
  m_height = h;
  m_scale = scale;
  QFont title = m_title->font();
  title.setPixelSize(std::max(1, 14 * scale));
  m_title->setFont(title);
  QFont small = m_time->font();
  small.setPixelSize(std::max(1, 12 * scale));
  m_time->setFont(small);
  m_size->setFont(small);
}

namespace {

bool IsTimeStamp(const QString& field) {
  if (field.size() != 14) return false;
  for (const QChar c : field)
    if (!c.isDigit()) return false;
  return true;
}

// "ch3", "CH12": a recorder name's channel field.
bool IsChannel(const QString& field) {
  if (field.size() < 3 || !field.startsWith(QLatin1String("ch"), Qt::CaseInsensitive)) return false;
  for (int i = 2; i < field.size(); ++i)
    if (!field[i].isDigit()) return false;
  return true;
}

}  // namespace

// Recorder names carry the vehicle and channel first and the times last
// ("Bus12_ch3_main_20240501120000_20240501120200.dav"): cutting the end or
// the middle leaves every card of a vehicle reading alike. What does not
// fit is given up from the least telling part first: the extension, the
// date of the end time (hhmmss stays), the end time, the fields that are
// neither channel nor time (the stream), the start's year (its month and
// day stay before its time: "0501_120000"), then the end of the vehicle's
// name; the channel and the start stay to the last. The start keeps its day:
// a recorder starts its segments at the same times every day, so cards of
// one channel on other days would read alike without it. A name without a
// channel or time stamp is cut at its end.
QString CSFQTGraphicsListItem::CardTitle(const QString& name, const QFontMetrics& metrics, int width) {
  const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
  if (fits(name)) return name;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString text = dot > 0 ? name.left(dot) : name;
  if (fits(text)) return text;

  QStringList fields = text.split(QLatin1Char('_'));
  int channel = -1;
  QList<int> stamps;
  for (int i = 0; i < fields.size(); ++i) {
    if (IsTimeStamp(fields[i])) {
      if (!stamps.isEmpty()) fields[i] = fields[i].right(6);
      stamps << i;
    } else if (channel < 0 && i > 0 && IsChannel(fields[i])) {
      channel = i;
    }
  }
  if (channel < 0 && stamps.isEmpty()) return metrics.elidedText(text, Qt::ElideRight, width);
  const auto joined = [&](const QList<int>& keep) {
    QStringList out;
    for (int i : keep) out << fields[i];
    return out.join(QLatin1Char('_'));
  };
  QList<int> keep;
  for (int i = 0; i < fields.size(); ++i) keep << i;
  if (fits(joined(keep))) return joined(keep);
  if (stamps.size() > 1) {
    keep.removeAll(stamps.last());
    if (fits(joined(keep))) return joined(keep);
  }
  // The leading fields name the vehicle; the others that tell neither
  // channel nor time go.
  const int head = channel >= 0 ? channel : stamps.first();
  for (int i = head + 1; i < fields.size(); ++i)
    if (i != channel && !stamps.contains(i)) keep.removeAll(i);
  if (fits(joined(keep))) return joined(keep);
  if (!stamps.isEmpty()) {
    const QString start = fields[stamps.first()];
    fields[stamps.first()] = start.mid(4, 4) + QLatin1Char('_') + start.right(6);
    if (fits(joined(keep))) return joined(keep);
  }
  QList<int> tail;
  for (int i : keep)
    if (i >= head) tail << i;
  const QString rest = QLatin1Char('_') + joined(tail);
  const int room = width - metrics.horizontalAdvance(rest);
  QStringList vehicle;
  for (int i = 0; i < head; ++i) vehicle << fields[i];
  if (head > 0 && room > metrics.horizontalAdvance(QChar(0x2026)))
    return metrics.elidedText(vehicle.join(QLatin1Char('_')), Qt::ElideRight, room) + rest;
  return metrics.elidedText(joined(tail), Qt::ElideRight, width);
}

namespace {

// A recorder name without its extension, split into the vehicle's name (the
// fields before the channel or the first time stamp) and the rest a telling
// title keeps: the channel and the start ("_ch3_20240501120000").
void SplitTelling(const QString& name, QString* vehicle, QString* tail) {
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QStringList all = (dot > 0 ? name.left(dot) : name).split(QLatin1Char('_'));
  QStringList head, rest;
  bool headDone = false;
  int stamps = 0;
  for (int i = 0; i < all.size(); ++i) {
    const bool stamp = IsTimeStamp(all[i]);
    const bool channel = i > 0 && IsChannel(all[i]);
    if (!headDone && !stamp && !channel) {
      head << all[i];
      continue;
    }
    headDone = true;
    if (channel || (stamp && stamps++ == 0)) rest << all[i];
  }
  *vehicle = head.join(QLatin1Char('_'));
  *tail = rest.join(QLatin1Char('_'));
  if (!tail->isEmpty() && !vehicle->isEmpty()) tail->prepend(QLatin1Char('_'));
}

// For each of the others' vehicle names that differs from vehicle, the
// characters [first, second) of vehicle where the two differ: from the first
// character that differs to the last. Where one name only lengthens the
// other ("Van1", "Van12"), the character before the extra ones is taken, so
// that no span is empty.
std::vector<std::pair<int, int>> DifferingSpans(const QString& vehicle, const QStringList& others) {
  const int size = vehicle.size();
  std::vector<std::pair<int, int>> spans;
  for (const QString& other : others) {
    if (other == vehicle || size == 0) continue;
    const int common = std::min(size, other.size());
    int prefix = 0;
    while (prefix < common && vehicle[prefix] == other[prefix]) ++prefix;
    int suffix = 0;
    while (suffix < common - prefix && vehicle[size - 1 - suffix] == other[other.size() - 1 - suffix]) ++suffix;
    int first = prefix;
    int last = size - suffix;
    if (first == last) {
      if (last < size) {
        ++last;
      } else {
        --first;
      }
    }
    spans.emplace_back(first, last);
  }
  return spans;
}

// vehicle shortened to width so that what tells it from each other name
// stays: the characters of the spans come first, a character of each span in
// turn from its start, then the vehicle's own first and last characters
// inwards. Each run of characters left out shows as one ellipsis. Empty when
// not even the first character of every span fits.
QString KeepDifferences(const QString& vehicle, const std::vector<std::pair<int, int>>& spans,
                        const QFontMetrics& metrics, int width) {
  const int size = vehicle.size();
  std::vector<int> order;
  std::vector<bool> listed(static_cast<size_t>(size), false);
  const auto list = [&](int i) {
    if (!listed[static_cast<size_t>(i)]) {
      listed[static_cast<size_t>(i)] = true;
      order.push_back(i);
    }
  };
  size_t cores = 0;
  for (int step = 0;; ++step) {
    bool more = false;
    for (const auto& span : spans) {
      if (span.first + step < span.second) {
        list(span.first + step);
        more = true;
      }
    }
    if (step == 0) cores = order.size();
    if (!more) break;
  }
  for (int i = 0; i < size; ++i) {
    list(i);
    list(size - 1 - i);
  }
  const auto build = [&](size_t count) {
    std::vector<bool> keep(static_cast<size_t>(size), false);
    for (size_t k = 0; k < count; ++k) keep[static_cast<size_t>(order[k])] = true;
    QString text;
    for (int i = 0; i < size; ++i) {
      if (keep[static_cast<size_t>(i)]) {
        text += vehicle[i];
      } else if (i == 0 || keep[static_cast<size_t>(i - 1)]) {
        text += QChar(0x2026);
      }
    }
    return text;
  };
  for (size_t count = order.size(); count >= cores && count > 0; --count) {
    const QString text = build(count);
    if (metrics.horizontalAdvance(text) <= width) return text;
  }
  return QString();
}

}  // namespace

// Cards whose short titles are alike show what their names differ in: the
// fields that tell the stream and the end go as in the short title, the
// vehicle's name and the whole start (its year too) stay. A smaller font is
// tried first; then the vehicle's name gives up what it shares with the
// alike names and keeps where it differs from each ("Van_North_01" and
// "Van_South_01" keep "Nor" and "Sou", then their first and last
// characters), and the channel and start stay whole. Vehicles that differ
// nowhere lose their middle, not their end (their number usually ends them).
QString CSFQTGraphicsListItem::TellingTitle(const QString& name, const QStringList& alike, QFont* font, int width,
                                            int floorPixels) {
  QString vehicle, tail;
  SplitTelling(name, &vehicle, &tail);
  const QString whole = vehicle + tail;
  for (int pixels = font->pixelSize(); pixels > floorPixels; --pixels) {
    if (QFontMetrics(*font).horizontalAdvance(whole) <= width) return whole;
    font->setPixelSize(pixels - 1);
  }
  const QFontMetrics metrics(*font);
  if (metrics.horizontalAdvance(whole) <= width) return whole;
  const int room = width - metrics.horizontalAdvance(tail);
  QStringList others;
  for (const QString& other : alike) {
    QString otherVehicle, otherTail;
    SplitTelling(other, &otherVehicle, &otherTail);
    others << otherVehicle;
  }
  const std::vector<std::pair<int, int>> spans = DifferingSpans(vehicle, others);
  if (!spans.empty()) {
    const QString kept = KeepDifferences(vehicle, spans, metrics, room);
    if (!kept.isEmpty()) return kept + tail;
  }
  if (!vehicle.isEmpty() && room > metrics.horizontalAdvance(QStringLiteral("A\u2026A")))
    return metrics.elidedText(vehicle, Qt::ElideMiddle, room) + tail;
  return metrics.elidedText(whole, Qt::ElideMiddle, width);
}

void CSFQTGraphicsListItem::SetTelling(bool telling, const QStringList& alike) {
  if (telling == m_telling && (!telling || alike == m_alike)) return;
  m_telling = telling;
  m_alike = telling ? alike : QStringList();
  QFont font = m_title->font();
  font.setPixelSize(std::max(1, 14 * m_scale));
  if (telling) {
    m_title->setText(TellingTitle(m_name, alike, &font, m_titleWidth, std::max(1, 9 * m_scale)));
  } else {
    m_title->setText(CardTitle(m_name, QFontMetrics(font), m_titleWidth));
  }
  m_title->setFont(font);
}

// The card's picture box is that of the "loading" picture, 80 x 45 times the
// size scale; a larger picture (the skin's "unplayable" and "locked" images)
// is fitted into it rather than drawn over the neighbouring cards.
QPixmap CSFQTGraphicsListItem::FitPicture(const QPixmap& picture, int scale) {
  const QSize box(80 * scale, 45 * scale);
  if (picture.isNull() || (picture.width() <= box.width() && picture.height() <= box.height())) return picture;
  return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void CSFQTGraphicsListItem::SetInfo(const tagGListItem_Info& info, const std::wstring& btnNormal,
                                    const std::wstring& btnHover, const std::wstring& btnPressed) {
  const int s = m_scale;
  const int W = m_width;
  const int H = m_height;
  m_info = info;
  m_picture = QPixmap();
  if (!info.strPicturePath.empty()) CSFMemoryPictures::Load(sf_text::FromWide(info.strPicturePath), m_picture);
  m_picture = FitPicture(m_picture, s);
  m_btn[0] = sf_skinpath::LoadSkin(btnNormal);
  m_btn[1] = sf_skinpath::LoadSkin(btnHover);
  m_btn[2] = sf_skinpath::LoadSkin(btnPressed);

  const QSize bs = m_btn[0].size();
  m_btnRect = QRect(QPoint(0, 0), bs);
  m_btnRect.moveLeft(W - 18 * s - bs.width());
  m_btnRect.moveBottom((H - bs.height()) / 2 + bs.height());

  m_pictureItem->setPixmap(m_picture);
  m_pictureItem->setPos(10 * s, (H - m_picture.height()) / 2);
  const int x = 10 * s + m_picture.width() + 10 * s;

  const QString path = sf_text::FromWide(info.strFilePath.Path());
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const QString name = slash < 0 ? path : path.mid(slash + 1);
  m_name = name;
  m_titleWidth = std::max(0, W - 110 * s);
  m_telling = false;
  QFont font = m_title->font();
  font.setPixelSize(std::max(1, 14 * s));
  m_title->setFont(font);
  m_title->setText(CardTitle(name, QFontMetrics(font), m_titleWidth));
  m_title->setToolTip(name);
  const int top = (H - 60 * s) / 2;
  m_title->setPos(x, top + 1);
  m_time->setText(sf_text::FromWide(info.strTime));
  m_time->setPos(x, top + 20 * s + 1);
  m_size->setText(sf_text::FromWide(info.strSize));
  m_size->setPos(x, top + 35 * s + 1);
  update();
}

void CSFQTGraphicsListItem::SetPicture(const std::wstring& path) {
  m_picture = QPixmap();
  if (!path.empty()) CSFMemoryPictures::Load(sf_text::FromWide(path), m_picture);
  m_picture = FitPicture(m_picture, m_scale);
  m_pictureItem->setPixmap(m_picture);
}

void CSFQTGraphicsListItem::SetTimeText(const std::wstring& text) { m_time->setText(sf_text::FromWide(text)); }
void CSFQTGraphicsListItem::SetSizeText(const std::wstring& text) { m_size->setText(sf_text::FromWide(text)); }

QString CSFQTGraphicsListItem::titleText() const { return m_title->text(); }
QString CSFQTGraphicsListItem::timeText() const { return m_time->text(); }
QString CSFQTGraphicsListItem::sizeText() const { return m_size->text(); }
QPointF CSFQTGraphicsListItem::titlePos() const { return m_title->pos(); }
QPointF CSFQTGraphicsListItem::picturePos() const { return m_pictureItem->pos(); }

QRectF CSFQTGraphicsListItem::boundingRect() const { return QRectF(0, 0, m_width, m_height); }

void CSFQTGraphicsListItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing);
  if (option->state & QStyle::State_MouseOver) {
    painter->fillRect(boundingRect(), QColor(89, 89, 89));
    if (m_hoverState >= 1 && m_hoverState <= 3 && !m_btn[m_hoverState - 1].isNull())
      painter->drawPixmap(m_btnRect, m_btn[m_hoverState - 1]);
  } else if (m_selected) {
    painter->fillRect(boundingRect(), QColor(89, 89, 89));
  } else if (m_highlighted) {
    painter->fillRect(boundingRect(), QColor(61, 61, 61));
  }
}

ISFGraphicListEvent* CSFQTGraphicsListItem::Sink() const {
  QGraphicsScene* sc = scene();
  if (!sc || sc->views().isEmpty()) return nullptr;
  auto* list = qobject_cast<CSFQTGraphicList*>(sc->views().first());
  return list ? list->Sink() : nullptr;
}

bool CSFQTGraphicsListItem::InButton(const QPointF& p) const {
  return m_btnRect.contains(QPoint(static_cast<int>(p.x()), static_cast<int>(p.y())));
}

void CSFQTGraphicsListItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  m_hoverState = 1;
  setToolTip(Qt::convertFromPlainText(sf_text::FromWide(m_info.strFilePath.Path()), Qt::WhiteSpaceNoWrap));
  update();
}

void CSFQTGraphicsListItem::hoverMoveEvent(QGraphicsSceneHoverEvent* e) {
  if (InButton(e->pos())) {
    m_hoverState = 2;
  } else {
    m_hoverState = 1;
    setToolTip(Qt::convertFromPlainText(sf_text::FromWide(m_info.strFilePath.Path()), Qt::WhiteSpaceNoWrap));
  }
  update();
}

void CSFQTGraphicsListItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  m_hoverState = 0;
  setToolTip(QString());
  update();
}

void CSFQTGraphicsListItem::mousePressEvent(QGraphicsSceneMouseEvent* e) {
  if (InButton(e->pos())) m_hoverState = 3;
  update();
  e->accept();
}

void CSFQTGraphicsListItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  ISFGraphicListEvent* sink = Sink();
  if (!sink) return;
  if (InButton(e->pos())) {
    sink->OnListItemDelete(id());
  } else {
    auto* list = qobject_cast<CSFQTGraphicList*>(scene()->views().first());
    list->CardSelected(this);
    sink->OnListItemClick(id());
  }
}

void CSFQTGraphicsListItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) {
  if (e->button() != Qt::LeftButton || InButton(e->pos())) return;
  if (ISFGraphicListEvent* sink = Sink()) {
    POINT pt{0, 0};
    sink->OnListItemDbClick(id(), pt, 6);
  }
}
