/*
 * A frame that gives its sink a pointer to its widget on construction and withdraws it with null
 * on destruction, so the sink holds no dangling window.
 */
#include "sfqtframe.h"

#include "sftext.h"

CSFQTFrame::CSFQTFrame(ISFFrameEvent* pSink) : CSFFrameWnd(pSink) {
  if (sink) sink->SetUIWnd(static_cast<QWidget*>(this));
}

CSFQTFrame::~CSFQTFrame() {
  if (sink) sink->SetUIWnd(nullptr);
}

BOOL CSFQTFrame::Create(const wchar_t*, const wchar_t* windowName, DWORD, const RECT& rect, void* parent,
                        const wchar_t*, DWORD, void*) {
  setWindowTitle(sf_text::FromWide(windowName));
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // setParent leaves the widget hidden, so the frame appears only after ShowWindow.
  setParent(static_cast<QWidget*>(parent));
  return 1;
}

CSFChildWnd* CSFQTFrame::CreateChildWnd(ISFChildWndEvent*) { return nullptr; }
void CSFQTFrame::ShowWindow(int show) { setVisible(show != 0); }
