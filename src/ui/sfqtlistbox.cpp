/*
 * Puts the list-box interface on a QListWidget: texts are added, read and removed by index, and an
 * index outside the list is refused before it reaches Qt. Mouse events go to the sink if one is
 * set, so a click leaves the current row alone.
 */
#include "sfqtlistbox.h"

#include "sftext.h"

CSFQTListBox::CSFQTListBox(ISFListBoxEvent* pSink) : QListWidget(nullptr), CSFListBox(pSink) {}

CSFQTListBox::~CSFQTListBox() = default;

BOOL CSFQTListBox::Create(DWORD style, const RECT& rect, void* parent, UINT /*id*/) {
  setParent(static_cast<QWidget*>(parent));
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

void CSFQTListBox::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTListBox::MoveWindow(RECT* r) {
  // Right and bottom count as inside here: {0, 0, 99, 19} gives 100 by 20, where Create would give
  // 99 by 19.
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTListBox::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

int CSFQTListBox::GetCount() { return count(); }

int CSFQTListBox::GetText(int index, wchar_t* buf, int size) {
  if (index < 0 || index >= count()) return -1;
  return sf_text::CopyToBuffer(item(index)->text(), buf, size);
}

int CSFQTListBox::GetCurSel() { return currentRow(); }

int CSFQTListBox::SetCurSel(int index) {
  if (index < 0 || index >= count()) return -1;
  setCurrentRow(index);
  return currentRow();
}

int CSFQTListBox::AddString(const wchar_t* text) {
  addItem(sf_text::FromWide(text));
  return count() - 1;
}

int CSFQTListBox::DeleteString(UINT index) {
  // As unsigned, a -1 becomes huge and fails the test. takeItem hands the item over, so it must be
  // deleted here.
  if (index < static_cast<UINT>(count())) delete takeItem(static_cast<int>(index));
  return count();
}

void CSFQTListBox::mousePressEvent(QMouseEvent*) {
  if (sink) sink->LIST_OnLButtonDown();
}
void CSFQTListBox::mouseReleaseEvent(QMouseEvent*) {
  if (sink) sink->LIST_OnLButtonUp();
}
void CSFQTListBox::mouseMoveEvent(QMouseEvent*) {
  if (sink) sink->LIST_OnMouseMove();
}
