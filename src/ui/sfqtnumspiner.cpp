/*
 * Adapts a spin box to the number spinner facade. Arrow clicks, typing, SetCurrentNum and the step
 * methods meet in Qt's valueChanged signal, and OnValueChanged passes the new value to the sink
 * with the id stored by Create. Setting the value that is already there raises nothing.
 */
#include "sfqtnumspiner.h"

#include "sfskinpath.h"
#include "ui/sfvaluestyles.h"

CSFQTNumSpiner::CSFQTNumSpiner(ISFNumSpinerEvent* pSink, QWidget* parent) : QSpinBox(parent), CSFNumSpiner(pSink) {
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &CSFQTNumSpiner::OnValueChanged);
}

CSFQTNumSpiner::~CSFQTNumSpiner() = default;

int CSFQTNumSpiner::Create(const std::wstring&, const RECT& r, void* parent, UINT id) {
  setParent(static_cast<QWidget*>(parent));
  // Right and bottom count as outside here, while MoveWindow(RECT*) counts them as inside: left 10
  // and right 110 give a width of 100 here and 101 there.
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  m_id = static_cast<int>(id);
  return 1;
}

// Narrowing the range can change the value and so notify the sink: with a value of 50, a range of
// 0 to 10 leaves 10.
void CSFQTNumSpiner::SetRange(int min, int max) { setRange(min, max); }
void CSFQTNumSpiner::GetRange(int& min, int& max) {
  min = minimum();
  max = maximum();
}
void CSFQTNumSpiner::SetStep(int step) { setSingleStep(step); }
int CSFQTNumSpiner::GetStep() { return singleStep(); }
// The value is clamped to the current range, so set the range first; Qt starts with 0 to 99, where
// 150 would become 99.
void CSFQTNumSpiner::SetCurrentNum(int v) { setValue(v); }
int CSFQTNumSpiner::GetCurrentNum() { return value(); }
void CSFQTNumSpiner::StepUp() { stepUp(); }
void CSFQTNumSpiner::StepDown() { stepDown(); }

int CSFQTNumSpiner::SetSkin(ImageNumSpinerStyle* s, float) {
  if (!s) return 0;
  auto url = [](const std::wstring& name) { return sf_skinpath::SkinPath(name); };
  QString sheet;
  // Each rule gets its path before it joins the sheet, so a percent sign in one path cannot be
  // taken for the next placeholder.
  sheet += QStringLiteral("QSpinBox { color:white; padding: 0 8px; border-image: url(%1);}").arg(url(s->strBackground));
  sheet += QStringLiteral("QSpinBox::up-button { border-image: url(%1);}").arg(url(s->strUpNormal));
  sheet += QStringLiteral("QSpinBox::up-button:hover {border-image: url(%1);}").arg(url(s->strUpHover));
  // Must follow the hover rule: a pressed button is usually hovered too, and of two equally
  // specific rules the later one wins.
  sheet += QStringLiteral("QSpinBox::up-button:pressed {border-image: url(%1);}").arg(url(s->strUpPressed));
  sheet += QStringLiteral("QSpinBox::up-button:disabled {border-image: url(%1);}").arg(url(s->strUpDisabled));
  sheet += QStringLiteral("QSpinBox::down-button { border-image: url(%1);}").arg(url(s->strDownNormal));
  sheet += QStringLiteral("QSpinBox::down-button:hover {border-image: url(%1);}").arg(url(s->strDownHover));
  sheet += QStringLiteral("QSpinBox::down-button:pressed {border-image: url(%1);}").arg(url(s->strDownPressed));
  sheet += QStringLiteral("QSpinBox::down-button:disabled {border-image: url(%1);}").arg(url(s->strDownDisabled));
  setStyleSheet(sheet);
  return 1;
}

void CSFQTNumSpiner::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTNumSpiner::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTNumSpiner::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
void CSFQTNumSpiner::EnableWindow(int enable) { setEnabled(enable != 0); }
// With wrapping on, a step up from the maximum lands on the minimum, and a step down does the
// reverse.
void CSFQTNumSpiner::SetCircleStep(int wrap) { setWrapping(wrap != 0); }

void CSFQTNumSpiner::OnValueChanged(int v) {
  if (sink) sink->OnCurrentNumChanged(static_cast<UINT>(m_id), v);
}
