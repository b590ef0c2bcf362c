/*
 * Wraps QComboBox so that calls made by code stay silent: methods that change items or selection
 * cut the two signal connections, do their work and restore them. SetSkin loads the sprite and its
 * rectangles; showPopup and hidePopup keep the open flag, from which CurrentPictureRect chooses
 * the part that paintEvent draws under the text. SetOriginStyle(1) has to come before SetSkin to
 * keep Qt's look, since SetSkin then refuses and paintEvent hands over to the base class.
 */
#include "sfqtcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfliststyles.h"
#include "ui/sfskin.h"

CSFQTComboBox::CSFQTComboBox(ISFComboBoxEvent* pSink) : QComboBox(nullptr), CSFComboBox(pSink) {
  m_rects[0] = SpriteRect();
  setFrame(false);
  view()->viewport()->setFocusPolicy(Qt::NoFocus);
  // An invisible icon, 1 pixel wide and kItemHeight tall, gives the list rows their height.
  // CurrentPictureRect counts on the same constant.
  QPixmap icon(1, kItemHeight);
  icon.fill(Qt::transparent);
  m_itemIcon = icon;
  setIconSize(QSize(1, kItemHeight));
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CSFQTComboBox::OnSelectChanged);
  connect(this, QOverload<int>::of(&QComboBox::activated), this, &CSFQTComboBox::OnSelectChangedEx);
}

CSFQTComboBox::~CSFQTComboBox() = default;

void CSFQTComboBox::Disconnect() {
  disconnect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CSFQTComboBox::OnSelectChanged);
  disconnect(this, QOverload<int>::of(&QComboBox::activated), this, &CSFQTComboBox::OnSelectChangedEx);
}

void CSFQTComboBox::Reconnect() {
  // UniqueConnection keeps a repeated Reconnect from adding a second connection, which would
  // report each choice twice.
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CSFQTComboBox::OnSelectChanged,
          Qt::UniqueConnection);
  connect(this, QOverload<int>::of(&QComboBox::activated), this, &CSFQTComboBox::OnSelectChangedEx,
          Qt::UniqueConnection);
}

BOOL CSFQTComboBox::Create(DWORD style, const RECT& rect, void* parent, UINT id) {
  setParent(static_cast<QWidget*>(parent));
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  m_id = static_cast<int>(id);
  // Changing the parent hides a widget, so visibility is set after it.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

BOOL CSFQTComboBox::SetSkin(ImageComboBoxStyle* s) {
  if (!s || m_origin == 1) return 0;
  m_sprite = sf_skinpath::LoadSkin(s->strImage);
  // Slot order matters: CurrentPictureRect takes 0 for closed, 2 for open downward and 3 for open
  // upward. An empty rectangle leaves its slot as it was.
  const std::wstring* rects[7] = {&s->strNormalRect, &s->strHoverRect,   &s->strDownRect, &s->strUpRect,
                                  &s->strDisableRect, &s->strRect7,      &s->strRect8};
  const std::wstring* modes[7] = {&s->strMode2, &s->strMode3, &s->strMode4, &s->strMode5,
                                  &s->strMode6, &s->strMode7, &s->strMode8};
  for (int i = 0; i < 7; ++i) {
    if (rects[i]->empty()) continue;
    m_rects[i].rect = SFParseRect(*rects[i]);
    m_rects[i].given = true;
    m_rects[i].stretch = *modes[i] == L"stretch";
  }
  setStyleSheet(QStringLiteral(
      "QComboBox {subcontrol-position: bottom;color: white;}"
      "QComboBox QAbstractItemView {border: 1px solid rgb(49,49,49);border-top-width: 0px;outline:0px;"
      "border-radius:0px;border-style: outset;"
      "background-color: rgb(36,36,36);color: white;selection-background-color: rgb(57,57,57);"
      "subcontrol-origin: content;"
      "position: absolute;}"));
  update();
  return 1;
}

void CSFQTComboBox::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTComboBox::MoveWindow(RECT* r) {
  // Right and bottom are inclusive here, so {0, 0, 99, 24} gives 100 by 25; Create treats them as
  // exclusive.
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTComboBox::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

int CSFQTComboBox::AddString(const wchar_t* text) {
  // The first item added to an empty box becomes current, which would otherwise reach the sink as
  // a change.
  Disconnect();
  addItem(QIcon(m_itemIcon), sf_text::FromWide(text));
  const int index = count() - 1;
  Reconnect();
  return index;
}

int CSFQTComboBox::DeleteString(UINT index) {
  // The index is unsigned, so -1 turns into a huge number and is rejected too. Success returns the
  // number of items left: deleting one of three gives 2.
  if (index >= static_cast<UINT>(count())) return -1;
  Disconnect();
  removeItem(static_cast<int>(index));
  Reconnect();
  return count();
}

int CSFQTComboBox::GetLBText(int index, wchar_t* buf, int size) {
  if (index < 0 || index >= count()) return -1;
  return sf_text::CopyToBuffer(itemText(index), buf, size);
}

int CSFQTComboBox::SetLBText(int index, const wchar_t* text) {
  if (index < 0 || index >= count()) return -1;
  Disconnect();
  setItemText(index, sf_text::FromWide(text));
  Reconnect();
  return 0;
}

int CSFQTComboBox::GetCurSel() { return currentIndex(); }

int CSFQTComboBox::SetCurSel(int index) {
  // -1 is refused as well, so this call cannot clear the selection.
  if (index < 0 || index >= count()) return -1;
  Disconnect();
  setCurrentIndex(index);
  Reconnect();
  return currentIndex();
}

int CSFQTComboBox::GetCount() { return count(); }
void CSFQTComboBox::EnableWindow(int enable) { setEnabled(enable != 0); }
void CSFQTComboBox::SetOriginStyle(int origin) { m_origin = origin; }

void CSFQTComboBox::Clear() {
  Disconnect();
  clear();
  Reconnect();
}

void CSFQTComboBox::ResetContent() {
  Disconnect();
  // Going from the end keeps the remaining indexes valid while items disappear.
  for (int i = count() - 1; i >= 0; --i) removeItem(i);
  Reconnect();
}

void CSFQTComboBox::OnSelectChanged(int nIndex) {
  if (sink) sink->SelectChanged(m_id, nIndex);
}

// Qt emits activated for every choice by the user, even of the item already current. A choice that
// changes the index runs OnSelectChanged first, then this.
void CSFQTComboBox::OnSelectChangedEx(int nIndex) {
  if (sink) sink->OnSelectChangedEx(m_id, nIndex);
}

void CSFQTComboBox::SetState(int state) {
  if (m_state == state) return;
  m_state = state;
  update();
}

void CSFQTComboBox::showPopup() {
  SetState(2);
  // SetState only schedules a repaint, so the flag is in place by the time the box is painted.
  m_popupOpen = true;
  QComboBox::showPopup();
}

void CSFQTComboBox::hidePopup() {
  SetState(0);
  m_popupOpen = false;
  QComboBox::hidePopup();
}

void CSFQTComboBox::mousePressEvent(QMouseEvent* e) {
  m_state = 2;
  update();
  QComboBox::mousePressEvent(e);
}

void CSFQTComboBox::mouseReleaseEvent(QMouseEvent* e) {
  m_state = 0;
  QComboBox::mouseReleaseEvent(e);
}

// An ignored event goes on to the parent, so turning the wheel over the box does not change the
// selection.
void CSFQTComboBox::wheelEvent(QWheelEvent* e) { e->ignore(); }

void CSFQTComboBox::focusInEvent(QFocusEvent* e) {
  SetState(0);
  m_popupOpen = false;
  QComboBox::focusInEvent(e);
}

void CSFQTComboBox::enterEvent(QEvent* e) {
  // While the list is the active window the state is left alone, so moving the pointer between box
  // and list does not reset it.
  if (!view()->isActiveWindow()) {
    m_state = 1;
    update();
  }
  QComboBox::enterEvent(e);
}

void CSFQTComboBox::leaveEvent(QEvent* e) {
  if (!view()->isActiveWindow()) {
    m_state = 0;
    update();
  }
  QComboBox::leaveEvent(e);
}

QRect CSFQTComboBox::CurrentPictureRect() const {
  if (!m_popupOpen) return m_rects[0].rect;
  // Open: the list goes above when it does not fit below the box.
  const QPoint top = mapToGlobal(QPoint(0, 0));
  const int rows = std::min(count(), maxVisibleItems());
  const QScreen* scr = screen();
  const int screenBottom = scr ? scr->geometry().bottom() : 0;
  // On a screen whose bottom is 1079, a box at y 900 and 30 tall with 10 rows needs 900 + 30 + 250
  // = 1180, so the upward picture is used. With 5 rows it needs 1055 and gets the downward one.
  if (top.y() + height() + rows * kItemHeight > screenBottom) return m_rects[3].rect;
  return m_rects[2].rect;
}

void CSFQTComboBox::paintEvent(QPaintEvent* e) {
  if (m_origin == 1) {
    QComboBox::paintEvent(e);
    return;
  }
  // Painting rebuilds the state from the popup flag, so a value set by a mouse handler lasts only
  // until the next paint.
  m_state = m_popupOpen ? 2 : 0;
  QPainter p(this);
  const QRect src = CurrentPictureRect();
  if (!m_sprite.isNull() && src.isValid()) p.drawPixmap(rect(), m_sprite, src);
  p.setPen(QColor(255, 255, 255));
  // Keeps the text clear of a square at the right end: a box 120 by 30 centres it in the left 90
  // pixels.
  const QRect textRect(0, 0, std::max(0, width() - height()), height());
  p.drawText(textRect, Qt::AlignCenter, currentText());
}
