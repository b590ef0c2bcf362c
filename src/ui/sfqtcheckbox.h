#pragma once
// The image check box: eight images (checked or not, by state) stretched over
// the box with its text centred on top. A completed left click toggles the
// checked flag and sends command 273 to the parent window.
//
// Threading: GUI thread only.

#include <QPixmap>
#include <QPushButton>

#include "ui/sfcheckbox.h"

class CSFQTCheckBox : public QPushButton, public CSFCheckBox {
  Q_OBJECT

 public:
  enum State { StateHover = 0, StatePressed = 1, StateNormal = 2 };
  static constexpr int kImages = 8;

  explicit CSFQTCheckBox(ISFCheckBoxEvent* sink, QWidget* parent = nullptr);
  ~CSFQTCheckBox() override;

  BOOL Create(const char* text, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetCheck(int check) override;
  int GetCheck(int& check) override;
  int GetWindowTextW(wchar_t* buffer, int size) override;
  void SetWindowTextW(const wchar_t* text) override;
  BOOL SetSkin(ImageCheckBox* style) override;

  State state() const { return m_state; }
  // The image as currently scaled to the box (index in the style's order).
  const QPixmap& image(int index) const { return m_images[index]; }

 private slots:
  void OnCheckStateChanged();

 protected:
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void SetState(State s);
  void Rescale(const QSize& size);

  State m_state = StateNormal;
  bool m_checked = false;
  UINT m_id = 0;
  QPixmap m_originals[kImages];  // as loaded; every scaling starts from these
  QPixmap m_images[kImages];     // scaled to the current size
};
