/*
 * Wraps Qt's text browser in the label interface, so text, geometry and visibility calls pass
 * almost directly to the Qt widget, with fixed black-on-white colours set in Create.
 */
#include "sfqttextbrowser.h"

#include <QScrollBar>

#include "sftext.h"

CSFQTTextBrowser::CSFQTTextBrowser(ISFStaticEvent* pSink, QWidget* parent)
    : QTextBrowser(parent), CSFStatic(pSink) {}

CSFQTTextBrowser::~CSFQTTextBrowser() = default;

int CSFQTTextBrowser::Create(const std::wstring& t, DWORD style, const RECT& r, void* parent, UINT id) {
  setParent(static_cast<QWidget*>(parent));
  // Qt guesses the format, so text that looks like HTML is shown as rich text.
  setText(sf_text::FromWide(t));
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Follows setParent, which would hide the browser again if it ran later.
  setVisible((style & WS_VISIBLE) != 0);
  setStyleSheet(QStringLiteral("background-color:rgb(255, 255, 255);color: rgb(0, 0, 0);"));
  m_id = static_cast<int>(id);
  return 1;
}

void CSFQTTextBrowser::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTTextBrowser::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left, r->bottom - r->top);
}
void CSFQTTextBrowser::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
void CSFQTTextBrowser::EnableWindow(int enable) {
  setEnabled(enable != 0);
  SetTextColor(enable ? 0u : 0xBCBCBCu);  // the facade's: no effect
}
void CSFQTTextBrowser::SetContextMenu(int on) {
  // When off, Qt leaves the context menu event to the parent widget, which may show its own.
  setContextMenuPolicy(on ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}
void CSFQTTextBrowser::ShowScrollBar() {
  m_scrollBarShown = 1;
  verticalScrollBar()->setEnabled(true);
  verticalScrollBar()->show();
}
void CSFQTTextBrowser::SetScrollTopFlag(int flag) { m_scrollTop = flag; }
// Replaces the whole document, with the same guess between plain and rich text as in Create.
void CSFQTTextBrowser::SetTextBrowserText(const std::wstring& t) { setText(sf_text::FromWide(t)); }
