/*
 * Paints a plain text label from its own fields instead of QLabel's drawing. Setters store colour,
 * weight, size, flags and offset; paintEvent reads them, and FitTo measures with the same font and
 * flags so that size and painting agree. Changing one of these fields does not resize the label:
 * that happens only in Create and in SetStaticText with fit set. Markup in the text is drawn as
 * ordinary characters.
 */
#include "sfqtstatic.h"

#include <QFontMetrics>
#include <QPainter>

#include "sftext.h"
#include "ui/sfskin.h"
#include "ui/sftextformat.h"

namespace {
// Only a label with this object name gets the two style sheets below, which differ in border
// colour and are swapped on focus changes.
const char kShortcutKey[] = "ShortcutKey";
const char kShortcutIdle[] = "QLabel{border: 1px solid rgb(239,83,49);background: rgb(17,17,17)}";
const char kShortcutFocus[] = "QLabel{border: 1px solid rgb(255,255,255);background: rgb(17,17,17)}";
}  // namespace

CSFQTStatic::CSFQTStatic(ISFStaticEvent* pSink, QWidget* parent) : QLabel(parent), CSFStatic(pSink) {}

CSFQTStatic::~CSFQTStatic() = default;

int CSFQTStatic::DrawingFlags(UINT f) {
  int flags = static_cast<int>(SFTextFormatToAlignment(f));
  if (f & DT_WORDBREAK) flags = (flags & ~Qt::TextSingleLine) | Qt::TextWordWrap | Qt::TextDontClip;
  // Tested last, so single line wins when both bits are set.
  if (f & DT_SINGLELINE) flags = (flags & ~Qt::TextWordWrap) | Qt::TextSingleLine;
  return flags;
}

QFont CSFQTStatic::DrawingFont() const {
  QFont f = font();
  f.setWeight(m_bold ? QFont::Bold : QFont::Normal);
  f.setPixelSize(m_pixelSize);
  return f;
}

// Wrapped text is measured within the width of r and grows downwards; other text grows sideways.
// Asked for 100 x 20 with text of 140 x 16, the label becomes 140 x 20.
void CSFQTStatic::FitTo(const QRect& r, const QFont& font) {
  QRect b = QFontMetrics(font).boundingRect(r, m_flags, text());
  if (b.width() < r.width()) b.setWidth(r.width());
  if (b.height() < r.height()) b.setHeight(r.height());
  // Centred or right-aligned text can shift the measured rectangle, so it is put back at the
  // requested corner.
  b.moveTopLeft(r.topLeft());
  setGeometry(b);
}

int CSFQTStatic::Create(const std::wstring& t, DWORD style, const RECT& rc, void* parent, UINT id) {
  setParent(static_cast<QWidget*>(parent));
  setText(sf_text::FromWide(t));
  // Uses the text set above and the current flags, weight and size, so those should be set before
  // Create if they are to count in the fit.
  FitTo(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), DrawingFont());
  setVisible((style & WS_VISIBLE) != 0);
  // Without a focus policy the label cannot be focused by click or Tab.
  setFocusPolicy((style & 0x10000u) ? Qt::StrongFocus : Qt::NoFocus);
  m_id = static_cast<int>(id);
  return 1;
}

void CSFQTStatic::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTStatic::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left, r->bottom - r->top);
}
void CSFQTStatic::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

int CSFQTStatic::GetStaticText(wchar_t* buf, int size) { return sf_text::CopyToBuffer(text(), buf, size); }

void CSFQTStatic::SetStaticText(const std::wstring& t, bool fit) {
  setText(sf_text::FromWide(t));
  // Measured in the font it is drawn in (the style sheet's family, the
  // label's own size), also before the label was first shown.
  if (fit) {
    ensurePolished();
    // Starts from the current geometry, so a longer text enlarges the label but a shorter one
    // never shrinks it.
    FitTo(geometry(), DrawingFont());
  }
  update();
}

void CSFQTStatic::SetTextAlignFlag(UINT f) {
  // Replaces all flags, including wrap bits from SetWordWrap and SetWrapAnywhere, so call those
  // afterwards.
  m_flags = DrawingFlags(f);
  update();
}
// Returns the converted Qt flags, not the bits given to SetTextAlignFlag.
UINT CSFQTStatic::GetTextAlignFlag() { return static_cast<UINT>(m_flags); }
void CSFQTStatic::SetTextColor(COLORREF c) {
  m_textColor = SFColorRefToQColor(c);
  update();
}
void CSFQTStatic::SetTextBold(int bold) {
  m_bold = bold;
  update();
}
void CSFQTStatic::GetTextSize(int& w, int& h) {
  w = width();
  h = height();
}
void CSFQTStatic::SetBgColor(COLORREF c, int fill) {
  m_bgColor = SFColorRefToQColor(c);
  // paintEvent fills the background only when this is exactly 1.
  m_fillBg = fill;
  update();
}
void CSFQTStatic::SetObjectName(const std::wstring& name) {
  setObjectName(sf_text::FromWide(name));
  if (objectName() == QLatin1String(kShortcutKey)) setStyleSheet(QLatin1String(kShortcutIdle));
}
void CSFQTStatic::SetTextSize(int px) {
  if (px > 0) m_pixelSize = px;
  // Replaces the whole earlier sheet, so on a shortcut label the later of this call and
  // SetObjectName counts until focus changes.
  setStyleSheet(QStringLiteral("QLabel {font-size:%1px;}").arg(px));
}
void CSFQTStatic::GetStaticCtrolPos(RECT& r) { r = SFQRectToRect(geometry()); }
void CSFQTStatic::SetTextOffset(int x) {
  m_textOffset = x;
  update();
}
void CSFQTStatic::SetWordWrap(int wrap) {
  m_wordWrap = wrap;
  if (wrap)
    m_flags |= Qt::TextWordWrap;
  else
    m_flags &= ~Qt::TextWordWrap;
  // The flag above serves the label's own painting; this keeps QLabel's layout in step.
  setWordWrap(wrap != 0);
}
int CSFQTStatic::GetWordWrap() { return m_wordWrap; }
void CSFQTStatic::SetWrapAnywhere(int wrap) {
  m_wrapAnywhere = wrap;
  if (wrap)
    m_flags |= Qt::TextWrapAnywhere;
  else
    m_flags &= ~Qt::TextWrapAnywhere;
}
int CSFQTStatic::GetWrapAnywher() { return m_wrapAnywhere; }
void CSFQTStatic::SetToolTipText(const std::wstring& t) { setToolTip(sf_text::FromWide(t)); }
void CSFQTStatic::SetTooltipEnable(int enable) { m_tooltipEnable = enable; }
RECT CSFQTStatic::GetGeometry() { return SFQRectToRect(geometry()); }
void CSFQTStatic::EnableWindow(int enable) {
  setEnabled(enable != 0);
  // Overwrites any colour set before, so a custom colour must be set again after enabling.
  SetTextColor(enable ? 0u : 0xBCBCBCu);
}

void CSFQTStatic::focusInEvent(QFocusEvent* e) {
  if (objectName() == QLatin1String(kShortcutKey)) setStyleSheet(QLatin1String(kShortcutFocus));
  QLabel::focusInEvent(e);
}

void CSFQTStatic::focusOutEvent(QFocusEvent* e) {
  if (objectName() == QLatin1String(kShortcutKey)) setStyleSheet(QLatin1String(kShortcutIdle));
  QLabel::focusOutEvent(e);
}

void CSFQTStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (m_fillBg == 1) p.fillRect(rect(), m_bgColor);
  const QFont f = DrawingFont();
  // The comparison avoids setting the font again, and so asking for another repaint, when it
  // already matches.
  if (f != font()) setFont(f);
  p.setFont(f);
  p.setPen(m_textColor);
  QRect r = rect();
  // Moves only the left edge: with width 100 and offset 20, centred text is centred in the
  // remaining 80 pixels.
  r.setLeft(m_textOffset);
  p.drawText(r, m_flags, text());
}
