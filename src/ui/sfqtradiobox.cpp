/*
 * Draws a skinned radio button that keeps its own checked flag and mouse state. The mouse handlers
 * write m_mouseState and m_checked, and paintEvent chooses the picture from them through
 * CurrentPicture, leaving the drawing to Qt when that picture is missing. A release inside the box
 * flips the flag, then tells the sink, then sends the parent a WM_COMMAND event. A click does not
 * clear neighbouring boxes; that takes SetCheck calls from outside. Animated moves run one at a
 * time, with m_moveAnimation pointing to the current one.
 */
#include "sfqtradiobox.h"

#include <QCoreApplication>
#include <algorithm>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyleOptionButton>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfcustomevent.h"
#include "ui/sfliststyles.h"
#include "ui/sfskin.h"

CSFQTRadioBox::CSFQTRadioBox(ISFRadioBoxEvent* pSink) : QRadioButton(nullptr), CSFRadioBox(pSink), m_font(font()) {
  setFocusPolicy(Qt::NoFocus);
}

CSFQTRadioBox::~CSFQTRadioBox() {
  if (m_moveAnimation) m_moveAnimation->stop();
}

BOOL CSFQTRadioBox::Create(const wchar_t* text, DWORD style, const RECT& rect, void* parent, UINT id) {
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  setText(sf_text::FromWide(text));
  m_id = static_cast<int>(id);
  setCheckable(true);
  // Qt's radio buttons exclude their siblings by default, which would also stop a click from
  // unchecking a checked one; here a click toggles.
  setAutoExclusive(false);
  setParent(static_cast<QWidget*>(parent));
  // Has to follow setParent, which hides the widget when the parent changes.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

BOOL CSFQTRadioBox::SetSkin(ImageRadioBox* s) {
  if (!s) return 0;
  // The order must match the picture indices that CurrentPicture and paintEvent use. An empty name
  // keeps the picture loaded earlier.
  const std::wstring* names[kPictures] = {&s->strCheckedNormal,   &s->strCheckedHover,    &s->strCheckedPressed,
                                          &s->strUncheckedNormal, &s->strUncheckedHover,  &s->strUncheckedPressed,
                                          &s->strCheckedDisabled, &s->strUncheckedDisabled, &s->strIcon};
  for (int i = 0; i < kPictures; ++i)
    if (!names[i]->empty()) m_pictures[i] = sf_skinpath::LoadSkin(*names[i]);
  update();
  return 1;
}

void CSFQTRadioBox::ShowWindow(int show) { setVisible(show != 0); }

void CSFQTRadioBox::MoveWindow(RECT* r, int animate) {
  if (!r) return;
  // Right and bottom are inside the rectangle: 10 to 109 gives a width of 100. Geometry reports
  // the same form, so its result can be passed back here unchanged. Create leaves out the added
  // one.
  const QRect target(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
  if (!animate) {
    setGeometry(target);
    return;
  }
  // A disabled box finishes its running move and ignores the new target; an enabled one drops the
  // old move below.
  if (m_moveAnimation && m_moveAnimation->state() == QAbstractAnimation::Running && !isEnabled()) return;
  if (m_moveAnimation) {
    // The running move gives way to the new one; it is freed later, once,
    // by its owner, and its finish no longer reaches this box.
    QPropertyAnimation* old = m_moveAnimation;
    m_moveAnimation = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->stop();
    old->deleteLater();
  }
  auto* anim = new QPropertyAnimation(this, "geometry", this);
  anim->setDuration(1000);
  // Starting from the present geometry lets an interrupted move carry on from where it stopped,
  // without a jump.
  anim->setStartValue(geometry());
  anim->setEndValue(target);
  anim->setEasingCurve(QEasingCurve::OutBounce);
  connect(anim, &QPropertyAnimation::finished, this, &CSFQTRadioBox::OnAnimationMoveFinished);
  m_moveAnimation = anim;
  anim->start();
}

void CSFQTRadioBox::OnAnimationMoveFinished() {
  auto* anim = qobject_cast<QPropertyAnimation*>(sender());
  if (!anim) return;
  // Clears the pointer only if it still refers to the finished animation, so a newer move is not
  // forgotten.
  if (anim == m_moveAnimation) m_moveAnimation = nullptr;
  // Deferred, since the animation is still emitting its signal while this slot runs.
  anim->deleteLater();
}

void CSFQTRadioBox::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

void CSFQTRadioBox::SetCheck(int check) {
  // Changes only this flag and notifies nobody, so a click handler can call it without causing
  // another click.
  m_checked = check != 0;
  m_mouseState = 0;
  update();
}

int CSFQTRadioBox::GetWindowTextW(wchar_t* buf, int size) {
  // Bounded by the buffer's size and terminated.
  return sf_text::CopyToBuffer(text(), buf, size);
}

void CSFQTRadioBox::SetWindowTextW(const wchar_t* t) {
  setText(sf_text::FromWide(t));
  update();
}

void CSFQTRadioBox::SetBoldHeavy(int bold) {
  m_font = font();
  m_font.setWeight(bold ? 75 : 50);
  update();
}

void CSFQTRadioBox::SetTextColor(COLORREF normal, COLORREF checked) {
  m_textColor = SFColorRefToQColor(normal);
  // Zero means "same as normal", so black, which is also zero, cannot be chosen as a separate
  // checked colour.
  m_checkedTextColor = checked ? SFColorRefToQColor(checked) : m_textColor;
  update();
}

void CSFQTRadioBox::SetTextSize(int pixels) {
  m_textSize = pixels;
  update();
}

void CSFQTRadioBox::SetTextOffset(int offset) {
  m_textGap = offset;
  update();
}

void CSFQTRadioBox::SetTextAlign(DWORD fmt) {
  // DT_LEFT is zero and cannot be tested, so left is what remains when neither bit is set. With
  // both bits set, 0x186 combines 0x182 and 0x184.
  if (fmt & DT_RIGHT)
    m_textFlags = (fmt & DT_CENTER) ? 0x186 : 0x182;
  else
    m_textFlags = (fmt & DT_CENTER) ? 0x184 : 0x180;
  update();
}

void CSFQTRadioBox::GetRadioClientRect(RECT* r) {
  // Corners are inclusive: a box of 100 by 20 gives 0, 0, 99, 19.
  if (r) *r = RECT{0, 0, width() - 1, height() - 1};
}

void CSFQTRadioBox::GetRadioWindowRect(RECT* r) {
  if (!r) return;
  const QPoint tl = mapToGlobal(QPoint(0, 0));
  *r = RECT{tl.x(), tl.y(), tl.x() + width() - 1, tl.y() + height() - 1};
}

void CSFQTRadioBox::Geometry(RECT* r) {
  if (!r) return;
  const QRect g = geometry();
  *r = RECT{g.left(), g.top(), g.left() + g.width() - 1, g.top() + g.height() - 1};
}

void CSFQTRadioBox::SetBkColor(COLORREF checked, COLORREF unchecked) {
  m_checkedBg = SFColorRefToQColor(checked);
  m_uncheckedBg = SFColorRefToQColor(unchecked);
  update();
}

void CSFQTRadioBox::SetToolTipText(const wchar_t* t) { setToolTip(sf_text::FromWide(t)); }

void CSFQTRadioBox::SetEnabled(int enable) {
  setEnabled(enable != 0);
  // Overwrites both text colours, when enabling as well as disabling, so custom colours must be
  // set again after this call.
  SetTextColor(enable ? 0 : RGB(188, 188, 188), 0);
  if (enable && m_mouseState == 3) m_mouseState = 0;
}

void CSFQTRadioBox::setPicTransparence(qreal v) {
  m_opacity = v;
  update();
}

void CSFQTRadioBox::OnClicked(bool checked, QPoint pos) {
  if (sink) sink->RADIO_OnClicked(checked ? 1 : 0, m_id, POINT{pos.x(), pos.y()});
  if (QObject* p = parent()) {
    CSFCustomEvent ev(WM_COMMAND, 0, 0, static_cast<uint32_t>(m_id));
    // sendEvent runs the parent's handler before it returns and takes no ownership, so the event
    // can live on the stack.
    QCoreApplication::sendEvent(p, &ev);
  }
}

void CSFQTRadioBox::mousePressEvent(QMouseEvent* e) {
  m_mouseState = 2;
  update();
  QRadioButton::mousePressEvent(e);
}

void CSFQTRadioBox::mouseReleaseEvent(QMouseEvent* e) {
  m_mouseState = 0;
  const QPoint pos = e->pos();
  const bool inside = rect().contains(pos);
  QPointer<CSFQTRadioBox> self(this);
  // A release outside leaves the flag alone, so dragging off the box cancels the click.
  if (inside) {
    m_checked = !m_checked;
    OnClicked(m_checked, pos);
    if (!self) return;  // the screen closed the window holding the box
  }
  // Qt's own handling keeps its checked flag in step; ours is the one used.
  QRadioButton::mouseReleaseEvent(e);
  update();
}

// Swallows the second press of a double click. Its release still arrives, so a double click flips
// the flag twice and notifies twice.
void CSFQTRadioBox::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void CSFQTRadioBox::enterEvent(QEvent* e) {
  if (sink) sink->RADIO_OnEnterEvent(static_cast<UINT>(m_id), POINT{0, 0});
  m_mouseState = 1;
  update();
  QRadioButton::enterEvent(e);
}

void CSFQTRadioBox::leaveEvent(QEvent* e) {
  if (sink) sink->RADIO_OnLeaveEvent(static_cast<UINT>(m_id), POINT{0, 0});
  m_mouseState = 0;
  update();
  QRadioButton::leaveEvent(e);
}

const QPixmap& CSFQTRadioBox::CurrentPicture() const {
  // Being disabled outranks the mouse state: a checked box that is disabled while hovered uses
  // index 3, CheckedDisabled. Values outside 0 to 3 fall back to the normal picture.
  const int state = isEnabled() ? m_mouseState : 3;
  static const int checkedPics[4] = {CheckedNormal, CheckedHover, CheckedPressed, CheckedDisabled};
  static const int uncheckedPics[4] = {UncheckedNormal, UncheckedHover, UncheckedPressed, UncheckedDisabled};
  const int index = (m_checked ? checkedPics : uncheckedPics)[state < 0 || state > 3 ? 0 : state];
  return m_pictures[index];
}

void CSFQTRadioBox::paintEvent(QPaintEvent* e) {
  const QPixmap& pic = CurrentPicture();
  if (pic.isNull()) {
    QRadioButton::paintEvent(e);
    return;
  }
  // Created only after the fallback above has returned, because two painters must not be active on
  // one widget.
  QPainter p(this);
  p.setOpacity(m_opacity);
  QRect picRect(QPoint(0, 0), pic.size());
  picRect.translate(0, (height() - pic.height()) >> 1);

  const QColor& bg = m_checked ? m_checkedBg : m_uncheckedBg;
  if (bg.isValid()) {
    // The partial fill begins at the picture's right edge and leaves two rows free above and
    // below: at a height of 30 it covers rows 2 to 27.
    if (m_wholeBackground)
      p.fillRect(rect(), bg);
    else
      p.fillRect(QRect(QPoint(picRect.right(), 2), QPoint(width() - 1, height() - 3)), bg);
  }

  const bool hovered = isEnabled() && m_mouseState == 1;
  const QColor pen = (m_checked || hovered) ? m_checkedTextColor : m_textColor;
  p.setPen(pen.isValid() ? pen : QColor(Qt::black));
  QFont f = m_font;
  if (m_textSize != 0) f.setPixelSize(m_textSize);
  p.setFont(f);

  // The width check keeps the loop from standing still. Tiling leaves picRect at the first tile,
  // and the icon and text are placed from there.
  if (m_tile == 1 && pic.width() > 0) {
    for (int x = 0; x < width(); x += pic.width()) p.drawPixmap(x, picRect.top(), pic);
  } else {
    int x = m_picLeft;
    if (m_iconAlign == 1) {
      const int tw = p.fontMetrics().boundingRect(rect(), m_textFlags, text()).width();
      // Centres picture, gap and text as one block. A width of 200, gap 4, text 60 and picture 20
      // give x = 114 / 2 = 57; the text then starts at 83 and ends at 143, leaving 57 on the
      // right.
      x = (width() - m_textGap - tw - pic.width() - 2) / 2;
    }
    picRect.moveLeft(x);
    p.drawPixmap(picRect.topLeft(), pic);
  }
  if (!m_pictures[Icon].isNull()) p.drawPixmap(picRect, m_pictures[Icon]);
  // QRect::right() is the last column inside, hence the added one: a picture 20 wide at 0 with a
  // gap of 4 puts the text at 26. The width is held at zero when the box is too narrow.
  const int textLeft = picRect.right() + 1 + m_textGap + 2;
  p.drawText(QRect(textLeft, 0, std::max(0, width() - textLeft), height()), m_textFlags, text());
}
