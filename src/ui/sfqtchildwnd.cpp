/*
 * Gives the sink this window's QWidget pointer on construction and null on destruction, so the
 * sink has to outlive the window.
 */
#include "sfqtchildwnd.h"

#include "sftext.h"

CSFQTChildWnd::CSFQTChildWnd(ISFChildWndEvent* pSink) : CSFChildWnd(pSink) {
  if (sink) sink->SetUIWnd(static_cast<QWidget*>(this));
}

CSFQTChildWnd::~CSFQTChildWnd() {
  if (sink) sink->SetUIWnd(nullptr);
}

BOOL CSFQTChildWnd::Create(UINT, const wchar_t* title, int show) {
  setWindowTitle(sf_text::FromWide(title));
  setVisible(show != 0);
  return 1;
}

void CSFQTChildWnd::ShowWindow(int show) { setVisible(show != 0); }
