#pragma once
// The text browser: a read-only scrollable text behind the label's facade.
// Only creation, geometry, visibility, enabling, the context menu, the
// scroll bar and the text itself are its own; every other label operation
// keeps the facade's harmless default.
//
// Threading: GUI thread only.

#include <QTextBrowser>

#include "ui/sfstatic.h"

class CSFQTTextBrowser : public QTextBrowser, public CSFStatic {
  Q_OBJECT

 public:
  explicit CSFQTTextBrowser(ISFStaticEvent* sink, QWidget* parent = nullptr);
  ~CSFQTTextBrowser() override;

  int Create(const std::wstring& text, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  int SetSkin() override { return 1; }
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void EnableWindow(int enable) override;
  void SetContextMenu(int on) override;
  void ShowScrollBar() override;
  void SetScrollTopFlag(int flag) override;
  void SetTextBrowserText(const std::wstring& text) override;

  int scrollTopFlag() const { return m_scrollTop; }

 private:
  int m_scrollTop = 0;
  int m_id = -1;
  int m_scrollBarShown = 0;
};
