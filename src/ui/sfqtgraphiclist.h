#pragma once
// The thumbnail list: a vertical list of recording cards in a graphics view.
// Cards are selected by a click and report clicks, double clicks and their
// delete button to the sink; the screen decides what to remove.
//
// The list keeps one small record per item and builds cards only for the
// rows the view shows: a folder of 100,000 recordings costs 100,000 records
// and a screenful of cards. Cards are kept for reuse as the view scrolls.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent; owns its
// scene, its records and its cards.

#include <QGraphicsView>
#include <QList>
#include <QString>
#include <memory>
#include <string>
#include <map>
#include <vector>

#include "ui/sfgraphiclist.h"

class CSFQTGraphicsListItem;

class CSFQTGraphicList : public QGraphicsView, public CSFGraphicList {
  Q_OBJECT

 public:
  explicit CSFQTGraphicList(ISFGraphicListEvent* sink);
  ~CSFQTGraphicList() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  BOOL SetSkin(const wchar_t*) override { return 1; }
  void* AddListItem(tagGListItem_Info& info) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetItemSize(int w, int h) override;
  void DeleteListItem(int id) override;
  void DeleteAllListItem() override;
  tagGListItem_Info GetItemInfoByID(int id) override;
  int GetItemNumber() override { return static_cast<int>(m_rows.size()); }
  void SetItemPicture(int id, std::wstring path) override;
  void SetItemFileTime(int id, std::wstring text) override;
  void SetItemFileSize(int id, std::wstring text) override;
  void SetItemProgressPos(int id, int pos) override;
  void ChangeOthersSelectedState(int id) override;
  void DeleteSelectedItem() override;
  BOOL SetItemBtnSkin(ImageButtonStyle* style) override;
  BOOL IsItemIDExist(UINT id) override;
  BOOL IsItemExist(const std::wstring& path) override;
  void Set4KSize(int scale) override { m_scale = scale; }
  void SetItemSelected(int id, bool state) override;
  void SetItemHilight(int id, bool on) override;
  std::vector<int> GetItemIdsNearView() override;

  ISFGraphicListEvent* Sink() const { return sink; }
  // The cards of the rows in view, in row order from the first row shown.
  QList<CSFQTGraphicsListItem*> cards() const;
  // A click selected the row of this card.
  void CardSelected(CSFQTGraphicsListItem* card);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // One item: its record as given and what the setters changed since.
  struct Row {
    intptr_t values[6] = {0, 0, 0, 0, 0, 0};
    int32_t id = 0;
    CPathRef filePath;
    QString picturePath;
    QString time;
    QString size;
    QString shownPicture;  // set by SetItemPicture; null: the record's
    QString shownTime;
    QString shownSize;
    int progress = 0;
    bool pictureSet = false;
    bool timeSet = false;
    bool sizeSet = false;
    bool selected = false;
    bool highlighted = false;
  };

  int Pitch() const { return m_cardHeight + m_spacing; }
  void UpdateSceneRect(int viewHeight);
  // Cards for the rows in view; all == true builds them again (the rows moved).
  void ShowRowsInView(bool all);
  // Cards in view whose short titles are alike show their telling titles.
  void TellAlikeTitlesApart();
  void ShowRow(int row, CSFQTGraphicsListItem* card);
  CSFQTGraphicsListItem* CardOfRow(const Row* row) const;
  void RemoveRow(size_t index);
  tagGListItem_Info RecordOf(const Row& row) const;
  // The same text as the last row's when equal: the texts most rows share
  // ("loading" picture, zero time and size) are stored once.
  QString Shared(const std::wstring& text, QString& last);
  template <typename Fn>
  void ForRowsOf(int id, Fn fn);

  QGraphicsScene* m_scene;
  int m_scale = 1;
  int m_cardWidth = 10;
  int m_cardHeight = 10;
  int m_spacing = 2;
  std::vector<std::unique_ptr<Row>> m_rows;
  std::multimap<int32_t, Row*> m_byId;  // ordered: no rehash as it grows
  size_t m_first = 0;                            // row of m_shown[0]
  std::vector<CSFQTGraphicsListItem*> m_shown;   // cards of rows m_first...
  std::vector<CSFQTGraphicsListItem*> m_spare;   // hidden, for reuse
  QString m_lastPicture;
  QString m_lastTime;
  QString m_lastSize;
  std::wstring m_btnNormal;
  std::wstring m_btnHover;
  std::wstring m_btnPressed;
};
