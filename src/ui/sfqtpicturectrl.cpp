/*
 * Paints a picture stretched over the control and a centred caption above it. SetImage and
 * SetPictureCtrlText store what paintEvent draws. The label's own painting is not called, so
 * QLabel features such as its style sheet frame or its own pixmap do not show.
 */
#include "sfqtpicturectrl.h"

#include <QPainter>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfimageconvert.h"

CSFQTPictureCtrl::CSFQTPictureCtrl(ISFPictureCtrlEvent* pSink, QWidget* parent)
    : QLabel(parent), CSFPictureCtrl(pSink) {}

CSFQTPictureCtrl::~CSFQTPictureCtrl() = default;

int CSFQTPictureCtrl::Create(const std::wstring& t, DWORD, const RECT& r, void* parent, UINT id) {
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  SetPictureCtrlText(t);
  setAlignment(Qt::AlignCenter);
  setParent(static_cast<QWidget*>(parent));
  m_id = static_cast<int>(id);
  return 1;
}

void CSFQTPictureCtrl::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTPictureCtrl::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTPictureCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

void CSFQTPictureCtrl::SetImage(const std::wstring& name) {
  sf_image::LoadPixmap(sf_skinpath::SkinPath(name), &m_picture);
  update();
}

// Cast to QWidget first, because a void pointer must hold exactly that address to be cast back to
// QWidget*, as Create does with its parent.
void* CSFQTPictureCtrl::GetHWnd() { return static_cast<QWidget*>(this); }

void CSFQTPictureCtrl::SetPictureCtrlText(const std::wstring& t) {
  m_text = sf_text::FromWide(t);
  // paintEvent draws m_text, but the label gets the text too, which keeps its size hint right and
  // schedules the repaint.
  setText(m_text);
}

void CSFQTPictureCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_picture.isNull()) p.drawPixmap(rect(), m_picture);
  p.drawText(rect(), Qt::AlignCenter, m_text);
}
