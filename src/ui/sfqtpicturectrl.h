#pragma once
// The picture control: one skin image stretched over the whole control with
// a centred caption on top. Raises nothing.
//
// Threading: GUI thread only.

#include <QLabel>
#include <QPixmap>
#include <QString>

#include "ui/sfpicturectrl.h"

class CSFQTPictureCtrl : public QLabel, public CSFPictureCtrl {
  Q_OBJECT

 public:
  explicit CSFQTPictureCtrl(ISFPictureCtrlEvent* sink, QWidget* parent = nullptr);
  ~CSFQTPictureCtrl() override;

  int Create(const std::wstring& text, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  int SetSkin() override { return 1; }
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetImage(const std::wstring& name) override;
  void SetDrawPicture(int) override {}
  void* GetHWnd() override;
  void SetPictureCtrlText(const std::wstring& text) override;

  const QPixmap& picture() const { return m_picture; }
  const QString& caption() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_id = -1;
  QPixmap m_picture;
  QString m_text;
};
