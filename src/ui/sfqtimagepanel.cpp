/*
 * Paints a scrollable strip of pictures beside a column of text about the one under the mouse.
 * Layout splits the panel into strip, scroll bar and column, and must set the strip before the
 * scroll range can be computed. PictureRects turns the scroll position into rectangles, which
 * painting and hit testing share, so a picture reacts exactly where its slot lies. Hover and
 * double click store indexes into the record list, and paintEvent reads them to enlarge, frame and
 * describe the pictures.
 */
#include "sfqtimagepanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <iterator>

#include "sftext.h"
#include "ui/sfskin.h"
#include "ui/sfvaluestyles.h"
#include "ui/sfimageconvert.h"

CSFQTImagePanel::CSFQTImagePanel(ISFImagePanelEvent* pSink, QWidget* parent)
    : QWidget(parent), CSFImagePanel(pSink), m_scrollBar(new QScrollBar(Qt::Horizontal, this)) {
  m_scrollBar->hide();
  // Without mouse tracking, move events arrive only while a button is held, and hovering would
  // never set m_hot.
  setAttribute(Qt::WA_MouseTracking, true);
}

CSFQTImagePanel::~CSFQTImagePanel() = default;

int CSFQTImagePanel::Create(const std::wstring&, const RECT& r, void* parent, UINT) {
  setParent(static_cast<QWidget*>(parent));
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  Layout();
  // The unique connection keeps a repeated Create from connecting the slot twice.
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &CSFQTImagePanel::OnScrollBarChanged,
          Qt::UniqueConnection);
  return 1;
}

namespace {

// The order is shared with m_rows: paintEvent fills rows 0 to 3 with type, name, start and end to
// match these labels.
const char* const kInfoLabels[4] = {"Type", "Name", "Start Time", "End Time"};

}  // namespace

// The information column fits its labels in the panel's font: the designed
// 70-pixel labels and 120-pixel values in a 200-pixel column grow together
// when the longest label needs more, so a larger font never pushes a label
// into the picture strip.
void CSFQTImagePanel::Layout() {
  const QFontMetrics fm = fontMetrics();
  int labelWidth = 70;
  for (const char* label : kInfoLabels)
    labelWidth = qMax(labelWidth, fm.horizontalAdvance(QLatin1String(label)) + 4);
  // Values keep the 120:70 ratio to the labels: a label width of 84 gives 144, and the column
  // becomes 5 + 84 + 5 + 144 = 238 pixels instead of 200.
  const int valueWidth = 120 * labelWidth / 70;
  const int rowHeight = qMax(20, fm.height() + 4);
  m_infoWidth = qMax(200, 5 + labelWidth + 5 + valueWidth);
  const QRect r = rect();
  const int w = r.width();
  QRect bar = r;
  bar.setRight(r.right() - m_infoWidth);
  bar.setTop(r.bottom() - 14);
  m_scrollBar->setGeometry(bar);
  m_scrollBar->setPageStep(w);
  m_scrollBar->setSingleStep(w / 10);
  m_scrollBar->show();
  m_stripRect = r;
  m_stripRect.setRight(r.right() - m_infoWidth);
  m_stripRect.setBottom(r.bottom() - 14);
  m_infoRect = r;
  m_infoRect.setLeft(r.right() - m_infoWidth);
  // The range follows the records at once, so a resized panel still scrolls.
  UpdateScrollRange();
  for (int k = 0; k < 4; ++k) {
    m_rows[k].label = QRect(w - m_infoWidth + 5, 5 + rowHeight * k, labelWidth, rowHeight);
    m_rows[k].value = QRect(m_rows[k].label.right() + 5, 5 + rowHeight * k, valueWidth, rowHeight);
  }
}

int CSFQTImagePanel::SetSkin(UIImagePanelStyle* s) {
  if (!s) return 0;
  m_bgColor = SFParseColor(s->strBgColor);
  m_secondColor = SFParseColor(s->strSecondColor);
  m_picRect = QRect(0, 0, s->nPicWidth, s->nPicHeight);
  m_margin = QSize(s->nMarginWidth, s->nMarginHeight);
  m_spacing = s->nSpacing;
  const std::wstring* values[4] = {&s->strTypeValue, &s->strNameValue, &s->strStartValue, &s->strEndValue};
  for (int k = 0; k < 4; ++k) m_rows[k].text = sf_text::FromWide(*values[k]);
  update();
  return 1;
}

void CSFQTImagePanel::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTImagePanel::MoveWindow(RECT* r) {
  if (r) MoveWindow(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTImagePanel::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
int CSFQTImagePanel::GetCount() { return static_cast<int>(m_records.size()); }

int CSFQTImagePanel::AddItem(const std::wstring& path, const std::wstring& name, const std::wstring& type,
                             const std::wstring& start, const std::wstring& end) {
  Record rec{sf_text::FromWide(path), sf_text::FromWide(name), sf_text::FromWide(type),
             sf_text::FromWide(start), sf_text::FromWide(end), QPixmap()};
  // A record counts as a duplicate only when both path and name match; it is turned down before
  // its picture is loaded. The same name with another path is accepted.
  for (const Record& r : m_records)
    if (r.imagePath == rec.imagePath && r.name == rec.name) return 0;
  sf_image::LoadPixmap(rec.imagePath, &rec.picture);
  m_records.push_back(std::move(rec));
  UpdateScrollRange();
  update();
  return 1;
}

void CSFQTImagePanel::ClearItems() {
  m_records.clear();
  UpdateScrollRange();
  update();
}

// Names need not be unique, so only the first record with this name goes; an unknown name removes
// nothing.
void CSFQTImagePanel::DelByItemName(const std::wstring& name) {
  const QString n = sf_text::FromWide(name);
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    if (it->name == n) {
      m_records.erase(it);
      break;
    }
  }
  UpdateScrollRange();
}

// Answers for the picture last double-clicked, not the one under the mouse. The result is empty
// when there is no choice or its index lies past the end of the records.
std::wstring CSFQTImagePanel::GetHotImagePath() {
  if (m_chosen < 0 || m_chosen >= static_cast<int>(m_records.size())) return std::wstring();
  return sf_text::ToWide(std::next(m_records.begin(), m_chosen)->imagePath);
}

void CSFQTImagePanel::UpdateScrollRange() {
  const int n = static_cast<int>(m_records.size());
  const int strip = m_stripRect.width();
  // Five pictures 100 wide with spacing 10 and margin 20 need 4 * 10 + 500 + 40 = 580 pixels; a
  // strip of 400 then scrolls from 0 to 180. Content narrower than the strip gives the range 0 to
  // 0.
  int total = (n > 0 ? (n - 1) * m_spacing : 0) + n * m_picRect.width() + 2 * m_margin.width();
  if (total < strip) total = strip;
  m_scrollBar->setRange(0, total - strip);
}

// Rectangles come in record order, starting at record 0 even when it is scrolled off to the left,
// so position i in the result is also the record's index. IndexAt and paintEvent rely on this.
std::vector<QRect> CSFQTImagePanel::PictureRects() const {
  std::vector<QRect> out;
  const int n = static_cast<int>(m_records.size());
  if (n == 0) return out;
  const int w = m_picRect.width();
  const int free = m_stripRect.width() - 2 * m_margin.width() - (n - 1) * m_spacing - n * w;
  QRect r = m_picRect;
  // Spare room centres the row: two pictures 100 wide in a strip of 400, with spacing 10 and
  // margin 20, leave 150, so the row shifts by 75. When the pictures overflow, free is negative
  // and the shift is 0.
  r.translate(qMax(0, free >> 1), 0);
  r.translate(m_margin.width() - m_scrollBar->value(), m_margin.height());
  for (int i = 0; i < n; ++i) {
    // Pictures further right would be out of sight, so the result may be shorter than the record
    // list but never longer.
    if (r.left() >= m_stripRect.right()) break;
    out.push_back(r);
    r.translate(w + m_spacing, 0);
  }
  return out;
}

int CSFQTImagePanel::IndexAt(const QPoint& p) const {
  const std::vector<QRect> rects = PictureRects();
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(p)) return static_cast<int>(i);
  return -1;
}

void CSFQTImagePanel::OnScrollBarChanged(int) { update(); }

void CSFQTImagePanel::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click beside the pictures yields -1, which clears the choice and reports nothing to
  // the sink.
  m_chosen = IndexAt(e->pos());
  if (sink && m_chosen >= 0 && m_chosen < static_cast<int>(m_records.size()))
    sink->IMGPNL_OnPlayImage(sf_text::ToWide(std::next(m_records.begin(), m_chosen)->imagePath));
  update();
}

void CSFQTImagePanel::mouseMoveEvent(QMouseEvent* e) {
  m_hot = IndexAt(e->pos());
  update();
}

void CSFQTImagePanel::wheelEvent(QWheelEvent* e) {
  // postEvent takes ownership and deletes the event later, so it needs a heap copy; the original
  // belongs to Qt's current delivery.
  auto* copy = new QWheelEvent(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(),
                               e->buttons(), e->modifiers(), e->phase(), e->inverted());
  QApplication::postEvent(m_scrollBar, copy);
  e->accept();
}

void CSFQTImagePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void CSFQTImagePanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Label widths and row heights come from the font's metrics, so a new font needs a new layout.
  if (e->type() == QEvent::FontChange) Layout();
}

void CSFQTImagePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(m_stripRect, m_bgColor);
  // The texts are rebuilt on each paint; with no picture under the mouse the column shows its
  // labels with empty values.
  for (InfoRow& row : m_rows) row.text.clear();
  const std::vector<QRect> rects = PictureRects();
  auto it = m_records.begin();
  for (size_t i = 0; i < rects.size(); ++i, ++it) {
    const int idx = static_cast<int>(i);
    QRect r = rects[i];
    if (idx == m_hot) {
      // The hovered picture grows by the spacing on each side. Only the drawing grows: hit testing
      // still uses the plain rectangle.
      r.adjust(-m_spacing, -m_spacing, m_spacing, m_spacing);
      m_rows[0].text = it->type;
      m_rows[1].text = it->name;
      m_rows[2].text = it->start;
      m_rows[3].text = it->end;
    }
    p.drawPixmap(r, it->picture);
    if (idx == m_chosen) {
      // The fill covers the picture just drawn, and drawing it again one pixel smaller on each
      // side leaves a blue frame one pixel wide.
      p.fillRect(r, QColor(69, 136, 255));
      p.drawPixmap(r.adjusted(1, 1, -1, -1), it->picture);
    }
  }
  p.fillRect(m_infoRect, QColor(92, 101, 118));
  const QFontMetrics fm = fontMetrics();
  p.setPen(QColor(235, 235, 235));  // light on the column's slate blue
  for (int k = 0; k < 4; ++k) {
    p.drawText(m_rows[k].label, Qt::AlignRight | Qt::AlignVCenter, QLatin1String(kInfoLabels[k]));
    p.drawText(m_rows[k].value, Qt::AlignCenter,
               fm.elidedText(m_rows[k].text, Qt::ElideRight, m_rows[k].value.width()));
  }
}
