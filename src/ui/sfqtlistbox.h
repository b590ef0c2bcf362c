#pragma once
// The plain list of texts. Mouse presses, releases and moves go to the sink
// only; the list's own mouse handling (selection by mouse) does not run.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent.

#include <QListWidget>

#include "ui/sflistbox.h"

class CSFQTListBox : public QListWidget, public CSFListBox {
  Q_OBJECT

 public:
  explicit CSFQTListBox(ISFListBoxEvent* sink);
  ~CSFQTListBox() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  BOOL SetSkin() override { return 0; }
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  int GetCount() override;
  int GetText(int index, wchar_t* buf, int size) override;
  int GetCurSel() override;
  int SetCurSel(int index) override;
  int AddString(const wchar_t* text) override;
  int DeleteString(UINT index) override;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
};
