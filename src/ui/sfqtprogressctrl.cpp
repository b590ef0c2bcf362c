/*
 * Maps the progress facade onto a QProgressBar, whose value and range are the sole store of
 * progress. The look comes from one of two style sheets, and setting either replaces the other
 * completely.
 */
#include "sfqtprogressctrl.h"

#include "sftext.h"

CSFQTProgressCtrl::CSFQTProgressCtrl(ISFProgressCtrlEvent* pSink, QWidget* parent)
    : QProgressBar(parent), CSFProgressCtrl(pSink) {
  setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  setTextVisible(true);
  setAutoFillBackground(true);
  // SetSkin's background rule selects this object name. After SetObjectName gives another one,
  // that rule no longer matches, while its chunk rule still does.
  setObjectName(QStringLiteral("BaseProgress"));
}

CSFQTProgressCtrl::~CSFQTProgressCtrl() = default;

int CSFQTProgressCtrl::Create(DWORD style, const RECT& r, void* parent, UINT id) {
  m_id = id;
  setParent(static_cast<QWidget*>(parent));
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Comes after setParent, because changing the parent hides a widget.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

int CSFQTProgressCtrl::SetSkin(ImageProgressCtrlStyle* style) {
  // The style serves only as a null check; the colours below are fixed.
  if (!style) return 0;
  setStyleSheet(QStringLiteral(
      "QProgressBar#BaseProgress {background-color: rgb(17,17,17);border-radius:2px } "
      "QProgressBar::chunk {border-radius:2px;background-color: rgb(203,2,2);}"));
  return 1;
}

void CSFQTProgressCtrl::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTProgressCtrl::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTProgressCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
// Before a first SetPos the value lies below the minimum: -1 with Qt's default range of 0 to 100.
int CSFQTProgressCtrl::GetPos() { return value(); }
void CSFQTProgressCtrl::GetRange(int& min, int& max) {
  min = minimum();
  max = maximum();
}
// A position outside the range is ignored, not clamped: with 0 to 100, setting 120 leaves the old
// value.
void CSFQTProgressCtrl::SetPos(int pos) { setValue(pos); }
// A range that excludes the current value resets the bar, and 0 to 0 turns it into a busy
// indicator.
void CSFQTProgressCtrl::SetRange(int min, int max) { setRange(min, max); }
void CSFQTProgressCtrl::SetTextVisible(int visible) { setTextVisible(visible != 0); }
void CSFQTProgressCtrl::SetObjectName(const std::wstring& name) { setObjectName(sf_text::FromWide(name)); }

void CSFQTProgressCtrl::SetProgressColor(bool green) {
  // Selects by type without an object name, so these colours apply whatever SetObjectName has set.
  QString sheet = QStringLiteral(
      "QProgressBar {background-color: qlineargradient(x1:0, y1:0.2, x2:0, y2:1, stop:0 #989898, stop:1 "
      "#616461);border-radius:2px;}");
  sheet += green ? QStringLiteral(
                       "QProgressBar::chunk {margin: 0.5px;border-radius:2px;background-color: "
                       "qlineargradient(x1:0, y1:0.2, x2:0, y2:1, stop:0 #92bc15, stop:1 #7aa103);}")
                 : QStringLiteral(
                       "QProgressBar::chunk {margin: 0.5px;border-radius:2px;background-color: "
                       "qlineargradient(x1:0, y1:0.2, x2:0, y2:1, stop:0 #f80102, stop:1 #d71a2a);}");
  setStyleSheet(sheet);
}
