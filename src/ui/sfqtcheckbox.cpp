/*
 * Turns mouse events into a state, the state into one of eight images, and a completed click into
 * a flipped flag and an event for the parent. SetSkin fills the originals, Rescale derives the
 * drawn set from them after each SetSkin and resize, and paintEvent picks one by enabled, state
 * and flag. SetCheck changes the same flag but only repaints, so neither the sink nor the parent
 * is told.
 */
#include "sfqtcheckbox.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "sfninepart.h"
#include "sftext.h"
#include "ui/sfcustomevent.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"
#include "ui/sfimageconvert.h"

CSFQTCheckBox::CSFQTCheckBox(ISFCheckBoxEvent* pSink, QWidget* parent) : QPushButton(parent), CSFCheckBox(pSink) {
  connect(this, &QPushButton::clicked, this, &CSFQTCheckBox::OnCheckStateChanged);
}

CSFQTCheckBox::~CSFQTCheckBox() = default;

BOOL CSFQTCheckBox::Create(const char* text, DWORD /*style*/, const RECT& rect, void* parent, UINT id) {
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  setText(SFUtf8ToQString(text));
  setParent(static_cast<QWidget*>(parent));
  m_id = id;
  return 1;
}

void CSFQTCheckBox::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTCheckBox::MoveWindow(RECT* r) {
  // Right and bottom count as inside here: {10, 10, 109, 39} gives 100 by 30, while Create makes
  // 99 by 29 of the same numbers.
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTCheckBox::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

void CSFQTCheckBox::SetCheck(int check) {
  const bool c = check != 0;
  if (c == m_checked) return;
  m_checked = c;
  update();
}

int CSFQTCheckBox::GetCheck(int& check) {
  check = m_checked ? 1 : 0;
  return 0;
}

int CSFQTCheckBox::GetWindowTextW(wchar_t* buffer, int size) { return sf_text::CopyToBuffer(text(), buffer, size); }
void CSFQTCheckBox::SetWindowTextW(const wchar_t* t) { setText(sf_text::FromWide(t)); }

BOOL CSFQTCheckBox::SetSkin(ImageCheckBox* style) {
  if (!style) return 0;
  // This order fixes the indexes paintEvent uses: 0 to 2 checked and 3 to 5 unchecked, each as
  // normal, hover, pressed, then 6 checked and 7 unchecked for the disabled box.
  const std::wstring* names[kImages] = {&style->strCheckedNormal,   &style->strCheckedHover,
                                        &style->strCheckedPressed,  &style->strUncheckedNormal,
                                        &style->strUncheckedHover,  &style->strUncheckedPressed,
                                        &style->strCheckedDisabled, &style->strUncheckedDisabled};
  for (int i = 0; i < kImages; ++i) {
    // An empty name keeps the image of an earlier skin.
    if (names[i]->empty()) continue;
    // Names are used as given: relative names resolve against the current folder.
    QPixmap p;
    sf_image::LoadPixmap(sf_text::FromWide(*names[i]), &p);
    m_originals[i] = p;
  }
  Rescale(size());
  update();
  return 1;
}

void CSFQTCheckBox::Rescale(const QSize& target) {
  // The checked hover image decides for all eight. If it is 100 by 30, a box of 80 by 20 gets the
  // top left part of each image, while a box of 120 by 20 is wider and gets nine-part stretching.
  const QSize ref = m_originals[1].size();
  for (int i = 0; i < kImages; ++i) {
    const QPixmap& o = m_originals[i];
    // With no reference image or no box area the original is passed on unscaled, and painting
    // stretches it to the box.
    if (o.isNull() || target.isEmpty() || m_originals[1].isNull()) {
      m_images[i] = o;
      continue;
    }
    if (ref.width() >= target.width() && ref.height() >= target.height()) {
      m_images[i] = (ref == target) ? o : o.copy(QRect(QPoint(0, 0), target));
    } else {
      m_images[i] = sf_ninepart::Stretch(o, target);
    }
  }
}

void CSFQTCheckBox::SetState(State s) {
  if (m_state == s) return;
  m_state = s;
  update();
}

void CSFQTCheckBox::OnCheckStateChanged() {
  // Qt emits clicked only for a completed left click inside the box.
  m_checked = !m_checked;
  update();
  // The flag is flipped before this, and sendEvent returns only after delivery, so a handler that
  // calls GetCheck reads the new value.
  if (QObject* p = parent()) {
    CSFCustomEvent ev(WM_COMMAND, 0, 0, m_id);
    QCoreApplication::sendEvent(p, &ev);
  }
}

void CSFQTCheckBox::enterEvent(QEvent* e) {
  SetState(StateHover);
  QPushButton::enterEvent(e);
}

void CSFQTCheckBox::leaveEvent(QEvent* e) {
  SetState(StateNormal);
  QPushButton::leaveEvent(e);
}

void CSFQTCheckBox::mousePressEvent(QMouseEvent* e) {
  if (sink) sink->BTN_OnLButtonDown();
  SetState(StatePressed);
  QPushButton::mousePressEvent(e);
}

void CSFQTCheckBox::mouseReleaseEvent(QMouseEvent* e) {
  SetState(StateHover);
  // Runs before the base class emits clicked, so the sink still finds the old flag during this
  // call.
  if (sink) sink->BTN_OnLButtonUp();
  QPushButton::mouseReleaseEvent(e);
}

void CSFQTCheckBox::mouseMoveEvent(QMouseEvent* e) {
  if ((e->buttons() & Qt::LeftButton) && sink) sink->BTN_OnMouseMove();
  QPushButton::mouseMoveEvent(e);
}

void CSFQTCheckBox::resizeEvent(QResizeEvent* e) {
  Rescale(size());
  QPushButton::resizeEvent(e);
}

void CSFQTCheckBox::paintEvent(QPaintEvent* e) {
  int index;
  if (!isEnabled())
    index = m_checked ? 6 : 7;
  else if (m_state == StateHover)
    index = m_checked ? 1 : 4;
  else if (m_state == StatePressed)
    index = m_checked ? 2 : 5;
  else
    index = m_checked ? 0 : 3;
  if (m_images[index].isNull()) {
    QPushButton::paintEvent(e);
    return;
  }
  QPainter painter(this);
  painter.drawPixmap(rect(), m_images[index]);
  const QString t = text();
  if (t.isEmpty()) return;
  // A box 100 wide and a text advance of 39 give tw = 40 and a left edge of 30. A text wider than
  // the box gets a negative edge and is cut equally at both ends.
  const int tw = fontMetrics().horizontalAdvance(t) + 1;
  const int th = fontMetrics().height() + 1;
  if (!isEnabled()) painter.setPen(QColor::fromRgba(0xff6b6b6bu));
  painter.drawText(QRect((width() - tw) / 2, (height() - th) / 2, tw, th), t, QTextOption());
}
