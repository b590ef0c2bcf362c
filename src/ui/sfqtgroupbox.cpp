/*
 * Keeps a plain child widget stretched over the whole titled frame, so that controls placed in the
 * group have a parent of the frame's size. Creation and moves both end in FitContent, which makes
 * frame and content change size together.
 */
#include "sfqtgroupbox.h"

#include "sftext.h"
#include "ui/sfskin.h"

CSFQTGroupBox::CSFQTGroupBox(ISFGroupBoxEvent* pSink)
    : QGroupBox(nullptr), CSFGroupBox(pSink), m_content(new QWidget(this)) {
  m_content->show();
}

CSFQTGroupBox::~CSFQTGroupBox() = default;

void CSFQTGroupBox::FitContent(int w, int h) {
  m_content->setGeometry(0, 0, w, h);
  m_content->setMinimumSize(w, h);
}

BOOL CSFQTGroupBox::Create(const wchar_t* title, DWORD style, const RECT& rect, void* parent, UINT /*id*/) {
  setParent(static_cast<QWidget*>(parent));
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  setGeometry(rect.left, rect.top, w, h);
  FitContent(w, h);
  setTitle(sf_text::FromWide(title));
  // Qt hides a widget when its parent is set, so visibility is settled after setParent, from the
  // WS_VISIBLE bit of style.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

void CSFQTGroupBox::MoveWindow(RECT* r) {
  if (!r) return;
  MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

void CSFQTGroupBox::MoveWindow(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  FitContent(w, h);
}

void CSFQTGroupBox::SetWindowTextW(const wchar_t* text) { setTitle(sf_text::FromWide(text)); }

void CSFQTGroupBox::SetBorderColor(COLORREF color) {
  const QColor c = SFColorRefToQColor(color);
  setStyleSheet(QStringLiteral("QGroupBox{border: 1px solid rgb(%1,%2,%3)}").arg(c.red()).arg(c.green()).arg(c.blue()));
}
