#pragma once
// The drop-down list of texts, drawn from a skin sprite (closed, open
// downward, open upward) with the current text in white, or in Qt's own look
// when the screen asks for it. Only the user's choices reach the sink; the
// facade's item operations raise no events.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent.

#include <QComboBox>
#include <QPixmap>
#include <QRect>

#include "ui/sfcombobox.h"

class CSFQTComboBox : public QComboBox, public CSFComboBox {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 25;

  explicit CSFQTComboBox(ISFComboBoxEvent* sink);
  ~CSFQTComboBox() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  BOOL SetSkin(ImageComboBoxStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  int AddString(const wchar_t* text) override;
  int DeleteString(UINT index) override;
  int GetLBText(int index, wchar_t* buf, int size) override;
  int SetLBText(int index, const wchar_t* text) override;
  int GetCurSel() override;
  int SetCurSel(int index) override;
  int GetCount() override;
  void EnableWindow(int enable) override;
  void SetOriginStyle(int origin) override;
  void Clear() override;
  void ResetContent() override;

  int paintState() const { return m_state; }
  bool popupOpen() const { return m_popupOpen; }
  // The sprite rectangle that painting uses for the current state.
  QRect CurrentPictureRect() const;

  void showPopup() override;
  void hidePopup() override;

 private slots:
  void OnSelectChanged(int nIndex);
  void OnSelectChangedEx(int nIndex);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  struct SpriteRect {
    QRect rect;
    bool given = false;
    bool stretch = false;
  };
  void Disconnect();
  void Reconnect();
  void SetState(int state);

  SpriteRect m_rects[7];
  int m_state = 0;
  QPixmap m_sprite;
  int m_id = -1;
  bool m_popupOpen = false;
  int m_origin = 0;
  QPixmap m_itemIcon;
};
