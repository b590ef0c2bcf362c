#pragma once
// The record panel: a horizontal strip of record pictures with a scroll bar
// under it and an information column on the right naming the type, name,
// start and end time of the picture under the mouse. A double click on a
// picture asks the sink to play it.
//
// Threading: GUI thread only.

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <list>
#include <vector>

#include "ui/sfimagepanel.h"

class QScrollBar;

class CSFQTImagePanel : public QWidget, public CSFImagePanel {
  Q_OBJECT

 public:
  explicit CSFQTImagePanel(ISFImagePanelEvent* sink, QWidget* parent = nullptr);
  ~CSFQTImagePanel() override;

  int Create(const std::wstring& title, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  int SetSkin(UIImagePanelStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  int GetCount() override;
  int AddItem(const std::wstring& imagePath, const std::wstring& name, const std::wstring& type,
              const std::wstring& start, const std::wstring& end) override;
  void ClearItems() override;
  void DelByItemName(const std::wstring& name) override;
  void SetScrollType(DISPLAY_TYPE) override {}
  // The chosen record's image path, or empty when none is chosen.
  std::wstring GetHotImagePath() override;

  // Rectangles of the visible pictures in panel coordinates, in record order.
  std::vector<QRect> PictureRects() const;
  // Width of the information column (200, more when its labels need it).
  int InfoWidth() const { return m_infoWidth; }
  // The record index under a point, or -1.
  int IndexAt(const QPoint& p) const;
  QScrollBar* scrollBar() const { return m_scrollBar; }
  int hotIndex() const { return m_hot; }
  int chosenIndex() const { return m_chosen; }

 private slots:
  void OnScrollBarChanged(int nVal);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  struct Record {
    QString imagePath, name, type, start, end;
    QPixmap picture;
  };
  struct InfoRow {
    QRect label, value;
    QString text;
  };
  void Layout();
  void UpdateScrollRange();

  std::list<Record> m_records;
  int m_hot = -1;
  int m_chosen = -1;
  QColor m_bgColor = Qt::white;
  QColor m_secondColor = Qt::black;
  int m_spacing = 3;
  QSize m_margin{3, 3};
  QRect m_picRect;
  InfoRow m_rows[4];
  int m_infoWidth = 200;
  QScrollBar* m_scrollBar;
  QRect m_stripRect;
  QRect m_infoRect;
};
