#pragma once
// One card of the thumbnail list: the thumbnail picture, the file name, a
// time text and a size text; it lights up under the mouse and shows a delete
// button while hovered. Clicks reach the list's sink.
//
// Threading: GUI thread only. Ownership: owned by the list that holds it;
// owns its picture and text items.

#include <QFontMetrics>
#include <QGraphicsItem>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QRect>

#include "ui/sfglistiteminfo.h"

class QGraphicsSimpleTextItem;
class QGraphicsPixmapItem;
class ISFGraphicListEvent;

class CSFQTGraphicsListItem : public QGraphicsItem {
 public:
  CSFQTGraphicsListItem();
  ~CSFQTGraphicsListItem() override;

  // Card size and scale; also sets the fonts.
  void SetSize(int w, int h, int scale);
  // Copies the record, loads the picture and button images, lays out.
  void SetInfo(const tagGListItem_Info& info, const std::wstring& btnNormal, const std::wstring& btnHover,
               const std::wstring& btnPressed);
  void SetPicture(const std::wstring& path);
  // picture fitted into the card's picture box at size scale (kept when it fits).
  static QPixmap FitPicture(const QPixmap& picture, int scale);
  // The file name as the card shows it in width pixels: whole when it fits,
  // else shortened so that a recorder name's channel and start time stay
  // readable (see the source for the order); another name is cut at its end.
  static QString CardTitle(const QString& name, const QFontMetrics& metrics, int width);
  // The title of a card whose short title the cards named alike share (two
  // vehicles, or one vehicle's recordings a year apart): the vehicle's name
  // and the start's year stay; the font gives way down to floorPixels first,
  // then the vehicle's name around the part where it differs from those in
  // alike. font is set to the font it takes.
  static QString TellingTitle(const QString& name, const QStringList& alike, QFont* font, int width,
                              int floorPixels);
  // Shows the telling title (true), told apart from the names in alike, or
  // the short one (false).
  void SetTelling(bool telling, const QStringList& alike = QStringList());
  void SetTimeText(const std::wstring& text);
  void SetSizeText(const std::wstring& text);

  int id() const { return m_info.nID; }
  // The file name the title shows.
  const QString& name() const { return m_name; }
  const tagGListItem_Info& info() const { return m_info; }
  bool selected() const { return m_selected; }
  void setSelectedFlag(bool on) {
    m_selected = on;
    update();
  }
  bool highlighted() const { return m_highlighted; }
  void setHighlighted(bool on) {
    m_highlighted = on;
    update();
  }
  int progress() const { return m_progress; }
  void setProgress(int p) {
    m_progress = p;
    update();
  }
  QRect buttonRect() const { return m_btnRect; }
  QString titleText() const;
  QString timeText() const;
  QString sizeText() const;
  QPointF titlePos() const;
  QPointF picturePos() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* e) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* e) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override;

 private:
  ISFGraphicListEvent* Sink() const;
  bool InButton(const QPointF& p) const;

  QPixmap m_picture;
  QPixmap m_btn[3];
  QGraphicsSimpleTextItem* m_title;
  QGraphicsSimpleTextItem* m_time;
  QGraphicsSimpleTextItem* m_size;
  QGraphicsPixmapItem* m_pictureItem;
  tagGListItem_Info m_info;
  QString m_name;       // the file name the title shows
  int m_titleWidth = 0;
  bool m_telling = false;
  QStringList m_alike;  // the names the telling title is told apart from
  QRect m_btnRect{0, 0, 1, 1};
  bool m_selected = false;
  int m_progress = 0;
  int m_width = 10;
  int m_height = 10;
  int m_hoverState = 0;
  int m_scale = 1;
  bool m_highlighted = false;
};
